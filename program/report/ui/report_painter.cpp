#include "report/ui/report_painter.h"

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
    QFont f("Arial");
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(font_height(points));
    f.setBold(bold);
    p.setFont(f);
}

QPen pen(const QColor& c, int width = 1) {
    QPen q(c);
    q.setWidth(width);
    q.setCapStyle(Qt::FlatCap);
    q.setJoinStyle(Qt::RoundJoin); // a sharp peak must not overshoot its value
    return q;
}

QRect qrect(const PageRect& r) {
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

// A picture painted proportionally and centred into target; with
// enlarge false it keeps its natural size when that fits.
void paint_picture(QPainter& p, const QImage& img, const QRect& target, bool enlarge) {
    if (img.isNull() || target.width() <= 0 || target.height() <= 0)
        return;
    // Natural size on paper at the picture's own resolution (screen pictures: 96 dpi).
    const double dpm = img.dotsPerMeterX() > 0 ? img.dotsPerMeterX() : 96 / 0.0254;
    QSizeF natural(img.width() / dpm * 10000.0, img.height() / dpm * 10000.0);
    QSizeF size = natural.scaled(QSizeF(target.size()), Qt::KeepAspectRatio);
    if (!enlarge && natural.width() <= target.width() && natural.height() <= target.height())
        size = natural;
    const QRectF r(target.left() + (target.width() - size.width()) / 2,
                   target.top() + (target.height() - size.height()) / 2, size.width(),
                   size.height());
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(r, img);
    p.restore();
}

const QColor silver(192, 192, 192);

} // namespace

int32_t font_height(double points) {
    return static_cast<int32_t>(std::lround(points * 3.5));
}

PageRect set_tenths_of_mm(QPainter& p, const QRect& device_rect, const QSizeF& size_mm) {
    const int32_t w = static_cast<int32_t>(std::lround(size_mm.width() * 10));
    const int32_t h = static_cast<int32_t>(std::lround(size_mm.height() * 10));
    p.setViewport(device_rect);
    p.setWindow(0, 0, w, h);
    return {0, 0, w, h};
}

void print_header(QPainter& p, const PageRect& b, const ReportData& d) {
    const int32_t left = b.left + 100, top = b.top + 50;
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
    for (int i = 0; i < d.comment.size(); ++i)
        text_at(p, left, top + 70 + 50 * i, d.comment[i], Align::left);
}

void print_comment(QPainter& p, const PageRect& page, const PageRect& k, const ReportData& d) {
    p.setPen(pen(Qt::black));
    set_font(p, 12);
    text_at(p, page.left, k.bottom + 500, d.comment_title, Align::left);
    set_font(p, 10);
    for (int i = 0; i < d.comment.size(); ++i) {
        const int32_t y = k.bottom + 540 + 40 * i;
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

    const int32_t xl = q.left + band_x(d.filter1_li, w, fs);
    const int32_t xr = q.left + band_x(d.filter1_re, w, fs);
    auto fill = [&](int32_t x0, int32_t x1) {
        x0 = std::clamp(x0, q.left, q.right);
        x1 = std::clamp(x1, q.left, q.right);
        if (x1 > x0)
            p.fillRect(QRect(QPoint(x0, q.top + 4), QPoint(x1 - 1, q.bottom - 3)), silver);
    };
    if (d.notch) {
        fill(q.left, xl);
        fill(xr, q.right);
    } else {
        fill(xl, xr);
    }

    const int32_t axis = q.bottom + 20;
    p.setPen(pen(Qt::black));
    p.drawLine(q.left, axis, q.right - 1, axis);
    std::vector<int32_t> ticks{q.left};
    for (int j = 1; j <= 4; ++j)
        ticks.push_back(q.left + static_cast<int32_t>(static_cast<int64_t>(j) * w / 5));
    ticks.push_back(q.left + w - 1);
    for (int32_t x : ticks)
        p.drawLine(x, axis, x, q.bottom + 10);
    set_font(p, 6);
    const auto labels = frequency_labels(fs);
    text_at(p, q.left, q.bottom + 50, QString::fromStdString(labels[0]), Align::left);
    for (int j = 1; j <= 4; ++j)
        text_at(p, ticks[j], q.bottom + 50, QString::fromStdString(labels[j]), Align::centre);
    text_at(p, q.left + w, q.bottom + 50, QString::fromStdString(labels[5]), Align::right);

    // Curves from scaled copies: the screen keeps its own arrays.
    std::vector<std::pair<std::vector<float>, QColor>> curves;
    if (d.spectrum_mode == 0) {
        auto c = scaled_curves({&d.cross_abs}, h);
        if (!c.empty())
            curves.emplace_back(std::move(c[0]), QColor(Qt::blue));
    } else {
        auto c = scaled_curves({&d.spec_a_abs, &d.spec_b_abs}, h);
        if (!c.empty()) {
            if (d.spectrum_mode == 1 || d.spectrum_mode == 2)
                curves.emplace_back(std::move(c[0]), QColor(255, 128, 0));
            if (d.spectrum_mode == 1 || d.spectrum_mode == 3)
                curves.emplace_back(std::move(c[1]), QColor(255, 255, 0));
        }
    }
    p.save();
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
    text_at(p, xl, q.top + 50, d.fli_text, Align::left);
    text_at(p, xr, q.top + 100, d.fre_text, Align::right);
}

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
    text_at(p, k.left, k.bottom + 100, d.la + ": " + d.dist_a, Align::left);
    text_at(p, k.right, k.bottom + 100, d.dist_b + ": " + d.lb, Align::right);
    if (!d.analysis_note.isEmpty()) {
        set_font(p, 8);
        text_at(p, k.left, k.bottom + 150, d.analysis_note, Align::left);
    }

    p.save();
    p.setClipRect(qrect(k));
    if (d.mask_on) {
        int32_t x0 = get_abs_pos(v, d.mask_lo, w), x1 = get_abs_pos(v, d.mask_hi, w);
        if (x1 < x0)
            std::swap(x0, x1);
        p.fillRect(QRect(QPoint(k.left + x0, k.top + 2), QPoint(k.left + x1, k.bottom - 3)),
                   silver);
    }
    const int32_t m = v.right - v.left;
    if (static_cast<int64_t>(d.corr_norm.size()) > v.right && m > 0) {
        p.setPen(pen(Qt::blue));
        QPolygon line;
        line.reserve(m + 1);
        line << QPoint(k.left, k.bottom - 5);
        for (int32_t i = 1; i <= m; ++i)
            line << QPoint(k.left + static_cast<int32_t>(static_cast<int64_t>(i) * w / m),
                           correlation_y(d.corr_norm[v.left + i], k));
        p.drawPolyline(line);
    }
    const int32_t mx = get_abs_pos(v, d.marker_index, w);
    const bool marker_shown = d.marker_index >= v.left && d.marker_index <= v.right;
    if (marker_shown) {
        p.setPen(pen(Qt::red, 5));
        p.drawLine(k.left + mx, k.top + 4, k.left + mx, k.bottom - 4);
    }
    p.restore();
    if (marker_shown) {
        p.setPen(pen(Qt::black));
        set_font(p, 12, true);
        text_at(p, k.left + mx, k.top + 50, d.delay_text, Align::centre);
    }
    paint_picture(p, d.pipe_strip,
                  QRect(QPoint(k.left, k.bottom + 5), QPoint(k.right, k.bottom + 105)), true);
    print_grid(p, k, d);
}

void print_grid(QPainter& p, const PageRect& k, const ReportData& d) {
    if (!d.pipe || !printable_pipe(*d.pipe))
        return;
    const Ttotal_pipe& pipe = *d.pipe;
    const int32_t y0 = k.bottom + 160, row = 40;
    set_font(p, 8);
    for (int s = 1; s <= pipe.sections; ++s) {
        const int32_t x = k.left + grid_column_width * (s - 1);
        const QColor colour =
            s < static_cast<int>(d.section_colors.size()) ? d.section_colors[s] : QColor(Qt::black);
        const GridColumn c = grid_column(pipe.pipe[s]);
        p.fillRect(QRect(x, y0 + 40, grid_column_width, row), colour);
        p.setPen(pen(Qt::white));
        text_at(p, x + 5, y0 + 40, d.section_word + " " + QString::number(s), Align::left);
        p.fillRect(QRect(x, y0 + 80, grid_column_width, 4 * row), Qt::white);
        p.setPen(pen(colour));
        const QString lines[] = {
            QString::fromStdString(c.length), QString::fromStdString(c.diameter),
            QString::fromStdString(c.material), QString::fromStdString(c.velocity)};
        for (int i = 0; i < 4; ++i)
            text_at(p, x + 5, y0 + 80 + row * i, lines[i], Align::left);
    }
}

void print_corr(QPainter& p, const PageRect& b, const ReportData& d) {
    print_header(p, b, d);
    const PageRect page = get_page_rect(b);
    const PageRect coh = coherence_box(page), corr = correlation_box(page);
    print_comment(p, page, corr, d);
    print_coherence(p, coh, d);
    print_correlation(p, corr, d);
}

bool print_sketch(QPainter& p, const PageRect& b, const ReportData& d) {
    if (d.sketch.width() < 2 || d.sketch.height() < 2)
        return false;
    print_header(p, b, d);
    print_info(p, b, d);
    // The picture starts below the info block so it never covers its lines.
    const int32_t top =
        std::max(b.top + 150, info_top(b) + 70 + 50 * static_cast<int32_t>(d.comment.size()));
    paint_picture(p, d.sketch, QRect(QPoint(b.left + 100, top), QPoint(b.right, b.bottom)), true);
    return true;
}

} // namespace pelquor
