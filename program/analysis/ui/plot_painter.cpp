/*
 * Paints the correlation plot, its lag and distance scale, the delay marker, the spectrum or
 * coherence strip and its frequency scale, each into a given rectangle of a QPainter. The painters
 * save the painter, clip to their rectangle and restore it afterwards, so several parts can share
 * one image. The x axis of the spectrum strip spans 0 to half the sample rate; frequency_x,
 * x_frequency and drag_band convert between pixels and hertz for band drags. Long curves go
 * through ColumnPolyline, which keeps only a few points per pixel column.
 */
#include "analysis/ui/plot_painter.h"

#include "analysis/plot_scale.h"
#include "base/ui/qt_colors.h"

#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace pelquor {

namespace {

// A long run of points collapses, per pixel column, into the column's first,
// lowest, highest and last point: the same pixels as every single segment,
// with a few thousand points instead of 16384.
class ColumnPolyline {
  public:
    explicit ColumnPolyline(int reserve) { pts_.reserve(reserve); }
    void add(int x, int y) {
        // Same column: only widen its range and move its last point, with no new vertex.
        if (open_ && x == x_) {
            lo_ = std::min(lo_, y);
            hi_ = std::max(hi_, y);
            last_ = y;
            return;
        }
        flush();
        open_ = true;
        x_ = x;
        first_ = lo_ = hi_ = last_ = y;
    }
    const QPolygon& done() {
        flush();
        return pts_;
    }

  private:
    QPolygon pts_;
    bool open_ = false;
    int x_ = 0, first_ = 0, lo_ = 0, hi_ = 0, last_ = 0;
    void flush() {
        if (!open_)
            return;
        pts_ << QPoint(x_, first_);
        // Example: points y = 5, 9, 2, 4 in one column give (x,5), (x,2), (x,9), (x,4); a column
        // holding one point gives just (x,5).
        if (lo_ != first_ || hi_ != first_) {
            pts_ << QPoint(x_, lo_) << QPoint(x_, hi_);
        }
        if (last_ != pts_.back().y())
            pts_ << QPoint(x_, last_);
        open_ = false;
    }
};

float largest(const float* a, int n) {
    // Starts at 0, so an empty or all-negative array gives 0, which paint_spectrum takes as
    // nothing to draw.
    float m = 0;
    for (int k = 0; k < n; ++k)
        m = std::max(m, a[k]);
    return m;
}

// One spectrum curve scaled by h / max: from bin 0 on, x = k * 2w / n.
void spectrum_curve(QPainter& p, const QRect& r, const float* a, int bins, float max,
                    const QColor& c) {
    const int w = r.width(), h = r.height();
    // With n = 2 * bins, bin k lands at k * w / bins; the 64-bit product keeps k * 2 * w from
    // overflowing. Example: 8192 bins, w 400, bin 4096 gives x 200.
    const int64_t n = int64_t{bins} * 2;
    ColumnPolyline line(4 * w + 8);
    for (int k = 0; k < bins; ++k) {
        const int x = static_cast<int>(int64_t{k} * 2 * w / n);
        // 0 on the last row, max on the first: both inside the picture.
        const int y = (h - 1) - static_cast<int>(std::trunc(a[k] * (h - 1) / max));
        line.add(r.left() + x, r.top() + y);
    }
    p.setPen(QPen(c, 1));
    p.drawPolyline(line.done());
}

} // namespace

int frequency_x(int64_t f, int w, int32_t sample_rate) {
    if (sample_rate <= 0)
        return 0;
    // The width stands for half the sample rate. Example: rate 8000, w 400, f 1000 gives x 100.
    return static_cast<int>(f * 2 * w / sample_rate);
}

int32_t x_frequency(int x, int w, int32_t sample_rate) {
    if (w <= 0)
        return 0;
    // The inverse, truncated: x 100, w 400, rate 8000 gives 1000 Hz.
    return static_cast<int32_t>(std::trunc(double(x) / w * sample_rate / 2));
}

DragBand drag_band(int x0, int x1, int w, int32_t sample_rate) {
    DragBand b;
    b.li = x_frequency(std::min(x0, x1), w, sample_rate);
    b.re = x_frequency(std::max(x0, x1), w, sample_rate);
    // The band starts at 4 Hz or above and is at least 5 Hz wide: a click with no drag at x 0
    // gives 4 to 9.
    if (b.li < 4)
        b.li = 4;
    if (b.re < b.li + 5)
        b.re = b.li + 5;
    return b;
}

void paint_correlation(QPainter& p, const QRect& r, const CorrelationCurve& c,
                       const ColorTable& colors) {
    const int w = r.width(), h = r.height();
    p.save();
    p.setClipRect(r);
    p.fillRect(r, qcolor(colors.correlation_back));
    const ViewWindow& v = c.view;
    if (c.mask_on) {
        // The mask edges are mapped to pixels by get_abs_pos with the same view; min and max let
        // mask_lo exceed mask_hi.
        const int x0 = get_abs_pos(v, c.mask_lo, w, c.n);
        const int x1 = get_abs_pos(v, c.mask_hi, w, c.n);
        p.fillRect(QRect(QPoint(r.left() + std::min(x0, x1), r.top() + 2),
                         QPoint(r.left() + std::max(x0, x1), r.top() + h - 2)),
                   qcolor(colors.correlation_filter));
    }
    if (c.corr_norm) {
        // Lags shown in the view, at least 1, so the divisions below never divide by zero.
        const int64_t m = std::max<int64_t>(int64_t{v.right} - v.left, 1);
        ColumnPolyline line(4 * w + 8);
        line.add(r.left() + 1, r.top() + h - 2);
        for (int64_t i = 1; i <= m; ++i) {
            const int64_t lag = v.left + i;
            // The curve stops at the first lag outside 0 to n-1, so a view past the data ends it
            // early.
            if (lag < 0 || lag >= c.n)
                break;
            const int x = static_cast<int>(i * w / m);
            // 16384 maps to the full height above row h-2. Example: h 100 and a value of 8192 give
            // y 98 - 50 = 48.
            const int y = (h - 2) - static_cast<int>(std::trunc(c.corr_norm[lag] * h / 16384.0f));
            line.add(r.left() + x, r.top() + y);
        }
        p.setPen(QPen(qcolor(colors.correlation_front), 1));
        p.drawPolyline(line.done());
    }
    p.restore();
}

QColor delay_marker_color() {
    return QColor(255, 0, 0, 96);
}

void paint_delay_marker(QPainter& p, const QRect& r, int x) {
    p.save();
    p.setClipRect(r);
    // Translucent: at the full axis the peak is one column wide and lies
    // right under the marker; it must still show through.
    p.fillRect(QRect(r.left() + x, r.top(), 2, r.height()), delay_marker_color());
    p.restore();
}

void paint_correlation_scale(QPainter& p, const QRect& r, const CorrelationScale& s,
                             const ColorTable& colors) {
    const int w = r.width(), h = r.height();
    p.save();
    p.setClipRect(r);
    p.fillRect(r, qcolor(colors.correlation_back));
    QFont f = p.font();
    f.setPointSize(7);
    p.setFont(f);
    const QFontMetrics fm(f);
    // One row: ticks down from its line, labels centred under them, kept
    // inside the picture and never over each other.
    auto row = [&](int line_y, const std::vector<ScaleMark>& marks, const QString& unit,
                   const QColor& c) {
        p.setPen(QPen(c, 1));
        p.drawLine(r.left(), line_y, r.right(), line_y);
        std::vector<int> lefts, rights;
        std::vector<QString> texts;
        for (size_t i = 0; i < marks.size(); ++i) {
            const int x = r.left() + get_abs_pos(s.view, marks[i].lag, w);
            p.drawLine(x, line_y, x, line_y + 3);
            QString t = QString::fromStdString(marks[i].text);
            if (i + 1 == marks.size())
                t += unit;
            const int tw = fm.horizontalAdvance(t);
            // The max keeps the upper bound of the clamp from falling below the lower one when a
            // label is wider than the picture.
            const int left = std::clamp(x - tw / 2, r.left(), std::max(r.right() - tw, r.left()));
            texts.push_back(t);
            lefts.push_back(left);
            rights.push_back(left + tw);
        }
        // Only the labels that labelled_marks flags are drawn; the ticks are all drawn above.
        const std::vector<bool> shown = labelled_marks(lefts, rights, 6);
        for (size_t i = 0; i < texts.size(); ++i)
            if (shown[i])
                p.drawText(QPoint(lefts[i], line_y + 3 + fm.ascent()), texts[i]);
    };
    const QColor front = qcolor(colors.correlation_front);
    // About one delay mark per 70 pixels, never fewer than 2.
    row(r.top(), delay_marks(s.view, s.sample_rate, std::max(w / 70, 2)), "ms", QColor(Qt::black));
    // The distance row is drawn only when the height holds two label rows.
    if (s.pipe && h >= 2 * (fm.height() + 4)) {
        // As many distance marks as the pipe's own pixels hold.
        const PipePixels px = pipe_pixels(*s.pipe, s.pipe_lo, s.view, w);
        row(r.top() + h / 2,
            distance_marks(*s.pipe, s.pipe_lo, s.view, std::max((px.b - px.a) / 60, 1)),
            s.unit_length, front);
    }
    p.restore();
}

void paint_spectrum_setup(QPainter& p, const QRect& r, const SpectrumCurves& s,
                          const ColorTable& colors) {
    const QColor back = qcolor(colors.coherence_back), band = qcolor(colors.coherence_filter);
    if (s.mode == spectrum_single) {
        p.fillRect(r, back);
        return;
    }
    // A notch inverts the colours: the whole strip in band colour, the band itself in background
    // colour.
    p.fillRect(r, s.notch ? band : back);
    const int w = r.width();
    const int x0 = frequency_x(s.band_li, w, s.sample_rate);
    const int x1 = frequency_x(s.band_re, w, s.sample_rate);
    p.fillRect(QRect(QPoint(r.left() + x0, r.top() + 2), QPoint(r.left() + x1, r.bottom() - 2)),
               s.notch ? back : band);
}

int paint_spectrum(QPainter& p, const QRect& r, const SpectrumCurves& s, const ColorTable& colors) {
    p.save();
    p.setClipRect(r);
    paint_spectrum_setup(p, r, s, colors);
    int peak = -1;
    if (s.mode == spectrum_coherence) {
        // 0 .. 1 over the full height, whatever the pair reaches: a low
        // coherence must look low.
        const int y = r.top() + r.height() / 2;
        QPen grid(qcolor(colors.coherence_front), 1, Qt::DashLine);
        p.setPen(grid);
        p.drawLine(r.left(), y, r.right(), y);
        QFont f = p.font();
        f.setPointSize(7);
        p.setFont(f);
        const QFontMetrics fm(f);
        p.drawText(QPoint(r.left() + 2, y - 2), "0.5");
        p.drawText(QPoint(r.left() + 2, r.top() + fm.ascent() + 1), "1");
        if (s.coherence)
            spectrum_curve(p, r, s.coherence, s.bins, 1.0f, qcolor(colors.coherence_front));
    } else if (s.spec_a_abs) {
        const float* a = s.spec_a_abs;
        // The peak is the index of the largest bin of spectrum a and is returned; it stays -1 in
        // coherence mode, without a curve a, or when every value is 0 or below.
        peak = static_cast<int>(std::max_element(a, a + s.bins) - a);
        float max = largest(a, s.bins);
        // Both curves share one scale, so their heights compare; in single mode only a counts.
        if (s.spec_b_abs && s.mode != spectrum_single)
            max = std::max(max, largest(s.spec_b_abs, s.bins));
        if (max <= 0) {
            peak = -1;
        } else if (s.mode == spectrum_single) {
            spectrum_curve(p, r, a, s.bins, max, QColor(0, 227, 129));
        } else {
            if (s.mode == spectrum_ab || s.mode == spectrum_a)
                spectrum_curve(p, r, a, s.bins, max, QColor(255, 128, 0));
            if ((s.mode == spectrum_ab || s.mode == spectrum_b) && s.spec_b_abs)
                spectrum_curve(p, r, s.spec_b_abs, s.bins, max, QColor(255, 255, 0));
        }
    }
    p.restore();
    return peak;
}

void paint_coherence_scale(QPainter& p, const QRect& r, int32_t sample_rate,
                           const ColorTable& colors) {
    const int w = r.width(), h = r.height();
    p.save();
    p.setClipRect(r);
    p.fillRect(r, qcolor(colors.coherence_back));
    const QColor front = qcolor(colors.coherence_front);
    p.setPen(QPen(front, 1));
    p.drawLine(r.left() + 3, r.top() + h - 3, r.left() + w - 1, r.top() + h - 3);
    // Six ticks at 0 to 5 fifths of w - 4, each shifted 2 pixels right.
    for (int j = 0; j <= 5; ++j) {
        const int x = r.left() + j * (w - 4) / 5 + 2;
        p.drawLine(x, r.top() + h - 3, x, r.top() + h - 8);
    }
    QFont f = p.font();
    f.setPointSize(8);
    p.setFont(f);
    const QFontMetrics fm(f);
    // Labels go on the first five ticks only, at d * rate / 10: rate 8000 gives 0, 800, 1600,
    // 2400, 3200, while the right end, 4000, is left unlabelled.
    for (int d = 0; d <= 4; ++d) {
        const int x = r.left() + d * (w - 4) / 5 + 2;
        // The text's top at h - 20, as the label of a canvas would sit.
        p.drawText(QPoint(x, r.top() + h - 20 + fm.ascent()),
                   QString::number(int64_t{d} * sample_rate / 10));
    }
    p.restore();
}

} // namespace pelquor
