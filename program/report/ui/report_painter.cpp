/*
 * Paints the report pages with QPainter in a window of tenths of a millimetre that
 * set_tenths_of_mm maps onto the device, so every offset from report_layout applies directly.
 * print_corr lays out the correlation page: the header first, then the verdict, whose returned
 * bottom pushes the correlation box down. The comment, the coherence box and the correlation box
 * follow, and print_correlation paints the scale, pipe strip and section grid beneath its box.
 * print_sketch paints the second page only when a sketch exists. Fonts are sized in the same units
 * through font_height, so text heights and line spacings share one scale.
 */
#include "report/ui/report_painter.h"

#include "analysis/plot_scale.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace pelquor {

namespace {

enum class Align { left, right, centre };

constexpr int32_t wide = 100000; // room for any line of text

// Text with its top edge at y; x is its left end, right end or middle.
void text_at(QPainter& p, int32_t x, int32_t y, const QString& s, Align a) {
    // A rectangle far wider than any line keeps drawText from wrapping or clipping, so only the
    // anchor edge matters; twice the pixel size leaves room for descenders.
    const int32_t h = p.font().pixelSize() * 2;
    QRect r;
    int flags = Qt::AlignTop | Qt::TextSingleLine;
    switch (a) {
    case Align::left:
        r = QRect(x, y, wide, h);
        flags |= Qt::AlignLeft;
        break;
    case Align::right:
        r = QRect(x - wide, y, wide, h);
        flags |= Qt::AlignRight;
        break;
    case Align::centre:
        r = QRect(x - wide / 2, y, wide, h);
        flags |= Qt::AlignHCenter;
        break;
    }
    p.drawText(r, flags, s);
}

void set_font(QPainter& p, double points, bool bold = false) {
    p.setFont(report_font(points, bold));
}

QPen pen(const QColor& c, int width = 1) {
    QPen q(c);
    q.setWidth(width);
    q.setCapStyle(Qt::FlatCap);
    q.setJoinStyle(Qt::RoundJoin); // a sharp peak must not overshoot its value
    return q;
}

QRect qrect(const PageRect& r) {
    // QRect's corner form is inclusive, so right - 1 and bottom - 1 give a QRect exactly right -
    // left wide.
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

// A picture painted proportionally and centred into target; with
// enlarge false it keeps its natural size when that fits.
void paint_picture(QPainter& p, const QImage& img, const QRect& target, bool enlarge) {
    if (img.isNull() || target.width() <= 0 || target.height() <= 0)
        return;
    // Natural size on paper at the picture's own resolution (screen pictures: 96 dpi).
    const double dpm = img.dotsPerMeterX() > 0 ? img.dotsPerMeterX() : 96 / 0.0254;
    // Pixels over dots per metre gives metres, and times 10000 gives tenths of a millimetre: a
    // width of 192 pixels at 96 dpi is 2 inches, or 508 tenths.
    QSizeF natural(img.width() / dpm * 10000.0, img.height() / dpm * 10000.0);
    QSizeF size = natural.scaled(QSizeF(target.size()), Qt::KeepAspectRatio);
    // Without enlarge, a picture that fits keeps its natural size; one larger than the target is
    // always shrunk to fit, keeping its aspect.
    if (!enlarge && natural.width() <= target.width() && natural.height() <= target.height())
        size = natural;
    const QRectF r(target.left() + (target.width() - size.width()) / 2,
                   target.top() + (target.height() - size.height()) / 2, size.width(),
                   size.height());
    // save and restore keep the smoothing hint from reaching the painting that follows.
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(r, img);
    p.restore();
}

const QColor silver(192, 192, 192);

} // namespace

int32_t font_height(double points) {
    // Points to tenths of a millimetre: a point is about 0.353 mm, so 10 pt gives 35 and 12 pt
    // gives 42.
    return static_cast<int32_t>(std::lround(points * 3.5));
}

QFont report_font(double points, bool bold) {
    QFont f("Arial");
    f.setStyleHint(QFont::SansSerif);
    // The pixel size is in window units, which set_tenths_of_mm makes tenths of a millimetre, so
    // the font's height on paper does not depend on the device resolution.
    f.setPixelSize(font_height(points));
    f.setBold(bold);
    return f;
}

QStringList wrapped(const QFontMetrics& fm, const QString& text, int width) {
    QStringList lines;
    QString line;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + ' ' + word;
        // Greedy fill: a word starts a new line only when the current line is non-empty, so a
        // single word wider than width still gets a line of its own.
        if (!line.isEmpty() && fm.horizontalAdvance(longer) > width) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

PageRect set_tenths_of_mm(QPainter& p, const QRect& device_rect, const QSizeF& size_mm) {
    const int32_t w = static_cast<int32_t>(std::lround(size_mm.width() * 10));
    const int32_t h = static_cast<int32_t>(std::lround(size_mm.height() * 10));
    // The window maps the page's size in tenths of a millimetre onto the device rectangle: A4
    // portrait, 210 by 297 mm, becomes 2100 by 2970.
    p.setViewport(device_rect);
    p.setWindow(0, 0, w, h);
    return {0, 0, w, h};
}

void print_header(QPainter& p, const PageRect& b, const ReportData& d) {
    const int32_t left = b.left + 100, top = b.top + 50;
    // The logo gets a band 50 high from the header's top left, and the caption and user label
    // share that first line of text.
    paint_picture(p, d.logo, QRect(QPoint(left, top), QPoint(b.right, top + 50)), false);
    p.setPen(pen(Qt::black));
    set_font(p, 8);
    text_at(p, b.right, top, d.program_caption, Align::right);
    text_at(p, left, top, d.user_label, Align::left);
    set_font(p, 10);
    text_at(p, left, top + 50, d.measurement_time, Align::left);
}

// The header's time line ends at top + 85, so the block starts below it.
static int32_t info_top(const PageRect& b) {
    return b.top + 50 + 100;
}

void print_info(QPainter& p, const PageRect& b, const ReportData& d) {
    const int32_t left = b.left + 100, top = info_top(b);
    p.setPen(pen(Qt::black));
    set_font(p, 12);
    text_at(p, left, top, d.group_caption, Align::left);
    set_font(p, 10);
    // Comment lines start 70 below the caption and are 50 apart; print_sketch uses the same
    // numbers to place its picture below them.
    for (int i = 0; i < d.comment.size(); ++i)
        text_at(p, left, top + 70 + 50 * i, d.comment[i], Align::left);
}

void print_comment(QPainter& p, const PageRect& page, const PageRect& k, const ReportData& d) {
    p.setPen(pen(Qt::black));
    set_font(p, 12);
    text_at(p, page.left, k.bottom + comment_top, d.comment_title, Align::left);
    set_font(p, 10);
    for (int i = 0; i < d.comment.size(); ++i) {
        // Lines are 40 apart, starting 40 below the comment title.
        const int32_t y = k.bottom + comment_top + 40 + 40 * i;
        if (y + font_height(10) > page.bottom)
            break; // the rest would run off the paper
        text_at(p, page.left, y, d.comment[i], Align::left);
    }
}

void print_coherence(QPainter& p, const PageRect& q, const ReportData& d) {
    const int32_t w = q.width(), h = q.height(), fs = d.sample_rate;
    p.setPen(pen(Qt::black));
    set_font(p, 12, true);
    text_at(p, q.left, q.top - 50, d.coherence_title, Align::left);
    p.setBrush(Qt::NoBrush);
    p.drawRect(qrect(q));

    // band_x maps the filter edges from Hz to x, and fill clamps them into the box, skipping an
    // empty or inverted range.
    const int32_t xl = q.left + band_x(d.filter1_li, w, fs);
    const int32_t xr = q.left + band_x(d.filter1_re, w, fs);
    auto fill = [&](int32_t x0, int32_t x1) {
        x0 = std::clamp(x0, q.left, q.right);
        x1 = std::clamp(x1, q.left, q.right);
        if (x1 > x0)
            p.fillRect(QRect(QPoint(x0, q.top + 4), QPoint(x1 - 1, q.bottom - 3)), silver);
    };
    // With notch set, the two outer bands are shaded; otherwise the band between the edges is
    // shaded.
    if (d.notch) {
        fill(q.left, xl);
        fill(xr, q.right);
    } else {
        fill(xl, xr);
    }

    const int32_t axis = q.bottom + 20;
    p.setPen(pen(Qt::black));
    p.drawLine(q.left, axis, q.right - 1, axis);
    // Six ticks at fifths of the width; the last sits at w - 1 so it stays on the box's drawn
    // edge.
    std::vector<int32_t> ticks{q.left};
    for (int j = 1; j <= 4; ++j)
        ticks.push_back(q.left + static_cast<int32_t>(static_cast<int64_t>(j) * w / 5));
    ticks.push_back(q.left + w - 1);
    for (int32_t x : ticks)
        p.drawLine(x, axis, x, q.bottom + 10);
    set_font(p, 6);
    const auto labels = frequency_labels(fs);
    // The end labels are aligned inward, left and right, so they do not overhang the box; the four
    // middle labels are centred on their ticks.
    text_at(p, q.left, q.bottom + 50, QString::fromStdString(labels[0]), Align::left);
    for (int j = 1; j <= 4; ++j)
        text_at(p, ticks[j], q.bottom + 50, QString::fromStdString(labels[j]), Align::centre);
    text_at(p, q.left + w, q.bottom + 50, QString::fromStdString(labels[5]), Align::right);

    // Curves from scaled copies: the screen keeps its own arrays.
    std::vector<std::pair<std::vector<float>, QColor>> curves;
    if (d.spectrum_mode == 0) {
        // 0 .. 1 on the box's height, a dashed line at 0.5.
        const int32_t y = curve_y(h * 0.5f, q);
        QPen grid = pen(QColor(110, 110, 110), 2);
        grid.setStyle(Qt::DashLine);
        p.setPen(grid);
        p.drawLine(q.left, y, q.right - 1, y);
        set_font(p, 6);
        p.setPen(pen(Qt::black));
        text_at(p, q.left + 5, y - font_height(6) - 5, "0.5", Align::left);
        // With fewer than 8192 values no curve is drawn, only the dashed line.
        if (d.coherence.size() >= 8192) {
            std::vector<float> c(8192);
            for (size_t k = 0; k < c.size(); ++k)
                c[k] = std::isfinite(d.coherence[k]) ? std::clamp(d.coherence[k], 0.0f, 1.0f) * h
                                                     : 0.0f;
            curves.emplace_back(std::move(c), QColor(Qt::blue));
        }
    } else {
        // Both spectra share one scale, so their heights compare: mode 1 draws both, 2 only
        // spec_a_abs and 3 only spec_b_abs.
        auto c = scaled_curves({&d.spec_a_abs, &d.spec_b_abs}, h);
        if (!c.empty()) {
            if (d.spectrum_mode == 1 || d.spectrum_mode == 2)
                curves.emplace_back(std::move(c[0]), QColor(255, 128, 0));
            if (d.spectrum_mode == 1 || d.spectrum_mode == 3)
                curves.emplace_back(std::move(c[1]), QColor(255, 255, 0));
        }
    }
    p.save();
    // Clipped to the box, so points held at the top or running past the right edge never mark
    // outside the frame.
    p.setClipRect(qrect(q));
    for (const auto& [v, colour] : curves) {
        p.setPen(pen(colour));
        QPolygon line;
        line.reserve(static_cast<int>(v.size()));
        for (size_t k = 0; k < v.size(); ++k)
            line << QPoint(q.left + 5 +
                               static_cast<int32_t>(static_cast<int64_t>(k) * 2 * w / 16384),
                           curve_y(v[k], q));
        p.drawPolyline(line);
    }
    p.restore();

    p.setPen(pen(Qt::black));
    set_font(p, 8);
    // The two edge texts stand 50 and 100 below the top, so they stay apart vertically even when
    // the edges lie close.
    text_at(p, xl, q.top + 50, d.fli_text, Align::left);
    text_at(p, xr, q.top + 100, d.fre_text, Align::right);
}

namespace {

// Marks under the curve: distance from end A with a pipe, else the delay.
void print_scale(QPainter& p, const PageRect& k, const ViewWindow& v, const ReportData& d) {
    const int32_t w = k.width();
    std::vector<ScaleMark> marks;
    QString unit = "ms";
    if (d.pipe && d.pipe_mappable) {
        const PipePixels px = pipe_pixels(*d.pipe, d.pipe_lo, v, w);
        // The distance marks get a spacing from the pipe's pixel extent, at least 1; when they
        // come back empty, the delay marks below take over with ms.
        marks = distance_marks(*d.pipe, d.pipe_lo, v, std::max((px.b - px.a) / 150, 1));
        unit = d.unit_length;
    }
    if (marks.empty()) {
        marks = delay_marks(v, d.sample_rate, std::max(w / 160, 2));
        unit = "ms";
    }
    const int32_t line = k.bottom + scale_top + 3;
    p.setPen(pen(Qt::black, 2));
    p.drawLine(k.left, line, k.right - 1, line);
    set_font(p, 7);
    const QFontMetrics fm(p.font());
    std::vector<int> lefts, rights;
    std::vector<QString> texts;
    for (size_t i = 0; i < marks.size(); ++i) {
        const int32_t x = k.left + get_abs_pos(v, marks[i].lag, w);
        p.drawLine(x, line, x, line + 15);
        QString t = QString::fromStdString(marks[i].text);
        // Only the last label carries the unit.
        if (i + 1 == marks.size())
            t += unit;
        // Centred under the tick, kept inside the box's width.
        const int32_t tw = fm.horizontalAdvance(t);
        const int32_t left = std::clamp(x - tw / 2, k.left, std::max(k.right - tw, k.left));
        texts.push_back(t);
        lefts.push_back(left);
        rights.push_back(left + tw);
    }
    // Which labels print is left to labelled_marks, given each label's left and right ends and 15;
    // a tick is drawn for every mark either way.
    const std::vector<bool> shown = labelled_marks(lefts, rights, 15);
    for (size_t i = 0; i < texts.size(); ++i)
        if (shown[i])
            text_at(p, lefts[i], line + 18, texts[i], Align::left);
}

} // namespace

void print_correlation(QPainter& p, const PageRect& k, const ReportData& d) {
    const int32_t w = k.width();
    // A window built elsewhere is bounded again before it indexes the curve.
    const ViewWindow v = make_view(d.view.left, d.view.right);
    p.setPen(pen(Qt::black));
    p.setBrush(Qt::NoBrush);
    p.drawRect(qrect(k));
    set_font(p, 12, true);
    text_at(p, k.left, k.top - 50, d.correlation_title, Align::left);
    set_font(p, 12);
    // Without distances (none on the page) the loggers alone.
    text_at(p, k.left, k.bottom + pair_line, d.dist_a.isEmpty() ? d.la : d.la + ": " + d.dist_a,
            Align::left);
    text_at(p, k.right, k.bottom + pair_line, d.dist_b.isEmpty() ? d.lb : d.dist_b + ": " + d.lb,
            Align::right);
    if (!d.analysis_note.isEmpty()) {
        set_font(p, 8);
        text_at(p, k.left, k.bottom + note_line, d.analysis_note, Align::left);
    }

    p.save();
    p.setClipRect(qrect(k));
    if (d.mask_on) {
        // The mask bounds may map to x in either order; swapping them keeps the fill rectangle
        // positive.
        int32_t x0 = get_abs_pos(v, d.mask_lo, w), x1 = get_abs_pos(v, d.mask_hi, w);
        if (x1 < x0)
            std::swap(x0, x1);
        p.fillRect(QRect(QPoint(k.left + x0, k.top + 2), QPoint(k.left + x1, k.bottom - 3)),
                   silver);
    }
    const int32_t mx = get_abs_pos(v, d.marker_index, w);
    // The marker needs a correlated pair, a curve, and an index inside the printed window;
    // otherwise neither its line nor the delay text appears.
    const bool marker_shown = d.not_correlated.isEmpty() && !d.corr_norm.empty() &&
                              d.marker_index >= v.left && d.marker_index <= v.right;
    // The marker first and translucent, the curve over it: the peak it
    // marks stays in sight.
    if (marker_shown) {
        p.setPen(pen(QColor(255, 0, 0, 110), 5));
        p.drawLine(k.left + mx, k.top + 4, k.left + mx, k.bottom - 4);
    }
    const int32_t m = v.right - v.left;
    // The curve needs values through v.right. It starts on the base line at the left edge and
    // takes index v.left + i at x = i * w / m, so the last point meets the right edge; m = 400
    // over w = 1900 gives 4.75 units per step.
    if (static_cast<int64_t>(d.corr_norm.size()) > v.right && m > 0) {
        p.setPen(pen(Qt::blue, 2));
        QPolygon line;
        line.reserve(m + 1);
        line << QPoint(k.left, k.bottom - 5);
        for (int32_t i = 1; i <= m; ++i)
            line << QPoint(k.left + static_cast<int32_t>(static_cast<int64_t>(i) * w / m),
                           correlation_y(d.corr_norm[v.left + i], k));
        p.drawPolyline(line);
    }
    p.restore();
    if (marker_shown) {
        p.setPen(pen(Qt::black));
        set_font(p, 12, true);
        text_at(p, k.left + mx, k.top + 50, d.delay_text, Align::centre);
        // Under the delay, where the curve's peak (a quarter of the box) never reaches.
        set_font(p, 10, true);
        const QStringList lines = wrapped(p.fontMetrics(), d.pair_status, w * 9 / 10);
        for (int i = 0; i < lines.size(); ++i)
            text_at(p, k.left + w / 2, k.top + 110 + 45 * i, lines[i], Align::centre);
    } else if (!d.not_correlated.isEmpty()) {
        p.setPen(pen(Qt::black));
        set_font(p, 12, true);
        // Raised by one 12-point line height so the message sits near the vertical middle.
        text_at(p, k.left + w / 2, k.top + k.height() / 2 - font_height(12), d.not_correlated,
                Align::centre);
    }
    print_scale(p, k, v, d);
    const QRect strip_rect(QPoint(k.left, k.bottom + strip_top),
                           QPoint(k.right - 1, k.bottom + strip_bottom - 1));
    if (d.strip) {
        // Drawn for the printed window at the box's shape: it lines up with
        // the curve on any paper.
        const int ph = 80;
        // 80 pixels high, with the width that keeps the strip's shape: the strip is 100 units
        // high, so a box 1900 wide asks for 1520 by 80.
        const int pw = std::max(1, static_cast<int>(int64_t{strip_rect.width()} * ph /
                                                    std::max(strip_rect.height(), 1)));
        const QImage img = d.strip(v, QSize(pw, ph));
        if (!img.isNull()) {
            p.save();
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(strip_rect, img);
            p.restore();
        }
    } else {
        // Without a strip callback the prepared picture fills the strip, enlarged when it is
        // smaller.
        paint_picture(p, d.pipe_strip, strip_rect, true);
    }
    print_grid(p, k, d);
}

void print_grid(QPainter& p, const PageRect& k, const ReportData& d) {
    // No pipe, or a pipe outside 1 .. 10 sections, prints no table.
    if (!d.pipe || !printable_pipe(*d.pipe))
        return;
    const Ttotal_pipe& pipe = *d.pipe;
    const int32_t y0 = k.bottom + grid_top, row = 40;
    set_font(p, 8);
    for (int s = 1; s <= pipe.sections; ++s) {
        const int32_t x = k.left + grid_column_width * (s - 1);
        // Colours and materials are indexed by section number from 1; a section past the end of
        // either list falls back to black or to the pipe's own material text.
        const QColor colour =
            s < static_cast<int>(d.section_colors.size()) ? d.section_colors[s] : QColor(Qt::black);
        const GridColumn c =
            grid_column(pipe.pipe[s], d.unit_length.toStdString(), d.unit_velocity.toStdString());
        // The header row is filled with the section colour and lettered in white; the four rows
        // below are white, with text in that colour 40 apart.
        p.fillRect(QRect(x, y0 + 40, grid_column_width, row), colour);
        p.setPen(pen(Qt::white));
        text_at(p, x + 5, y0 + 40, d.section_word + " " + QString::number(s), Align::left);
        p.fillRect(QRect(x, y0 + 80, grid_column_width, 4 * row), Qt::white);
        p.setPen(pen(colour));
        const QString material = s < static_cast<int>(d.section_materials.size())
                                     ? d.section_materials[s]
                                     : QString::fromStdString(c.material);
        const QString lines[] = {QString::fromStdString(c.length),
                                 QString::fromStdString(c.diameter), material,
                                 QString::fromStdString(c.velocity)};
        for (int i = 0; i < 4; ++i)
            text_at(p, x + 5, y0 + 80 + row * i, lines[i], Align::left);
    }
}

void print_corr(QPainter& p, const PageRect& b, const ReportData& d) {
    print_header(p, b, d);
    const PageRect page = get_page_rect(b);
    const PageRect coh = coherence_box(page);
    // The verdict is printed first because its returned bottom decides where the correlation box
    // starts; the comment and both boxes then use that layout.
    const PageRect corr = correlation_box(page, print_verdict(p, page, d));
    print_comment(p, page, corr, d);
    print_coherence(p, coh, d);
    print_correlation(p, corr, d);
}

bool print_sketch(QPainter& p, const PageRect& b, const ReportData& d) {
    // A sketch under 2 pixels either way counts as none, and false tells the caller nothing was
    // painted.
    if (d.sketch.width() < 2 || d.sketch.height() < 2)
        return false;
    print_header(p, b, d);
    print_info(p, b, d);
    // The picture starts below the info block so it never covers its lines.
    const int32_t top =
        std::max(b.top + 150, info_top(b) + 70 + 50 * static_cast<int32_t>(d.comment.size()));
    // The picture fills the rest of the page down to b.bottom, enlarged when it is smaller.
    paint_picture(p, d.sketch, QRect(QPoint(b.left + 100, top), QPoint(b.right, b.bottom)), true);
    return true;
}

} // namespace pelquor
