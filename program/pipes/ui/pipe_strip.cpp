/*
 * Draws the current pipe's sections as a horizontal strip scaled to a lag window, with the leak
 * marker, its edge arrows and two distance labels laid over it. set_sections stores the sections
 * (their lags counted from pipe_lo) and the window. paint_strip turns each one into pixels with
 * strip_span and paints it clipped to a target rectangle, so the widget's paintEvent and any other
 * painter share the same code. section_at and hint_at use the same mapping at the widget width for
 * tooltips. place_leak_marker remembers x and qf so resizeEvent can place the marker again, and
 * every change to the marker or labels ends in place_labels, which moves labels away from the LED.
 */
#include "pipes/ui/pipe_strip.h"

#include "base/ui/qt_colors.h"
#include "pipes/leak_position.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace pelquor {

namespace {

// Flange height in pixels: the flanges span 0..39, bolt marks sit just inside that span, and the
// label row starts two pixels below it.
constexpr int flange_h = 40;
const QColor silver(192, 192, 192), grey(128, 128, 128);

// Pixel values far outside the strip are cut before they reach the painter.
int cut(int64_t v, int w) {
    return static_cast<int>(std::clamp<int64_t>(v, -64, int64_t{w} + 64));
}

// Fills r with a gradient a→b→a: vertical (top to bottom) when across is set, horizontal
// otherwise. Rects of zero or negative size are skipped, so a section under about 11 px wide gets
// flanges but no body.
void shaded(QPainter& p, const QRect& r, const QColor& a, const QColor& b, bool across) {
    if (r.width() <= 0 || r.height() <= 0)
        return;
    QLinearGradient g(r.topLeft(),
                      across ? QPointF(r.left(), r.bottom()) : QPointF(r.right(), r.top()));
    g.setColorAt(0, a);
    g.setColorAt(0.5, b);
    g.setColorAt(1, a);
    p.fillRect(r, g);
}

} // namespace

// The window is at least one lag wide, so an empty or inverted window never divides by zero.
// Multiplying before dividing keeps precision. Example: left 100, right 299 (window 200), w = 400,
// start 150, len 50 gives li_pos = 50*400/200 = 100 and laenge = 400*50/200 = 100. A start left of
// the window gives a negative li_pos.
StripSpan strip_span(int64_t section_start, int64_t len, const ViewWindow& v, int w) {
    const int64_t window = std::max<int64_t>(int64_t{v.right} - v.left + 1, 1);
    StripSpan s;
    s.li_pos = (section_start - v.left) * w / window;
    s.laenge = int64_t{w} * len / window;
    return s;
}

QString section_hint(const Tsection& s, const std::string& unit_length,
                     const std::string& unit_velocity, const Tmat_table& table) {
    // The length is formatted by decimal_correct and the velocity by std::to_string, each directly
    // followed by its unit string.
    return QString::fromStdString(material_display_name(table, s.material) + ", DN" + s.diameter +
                                  ", " + decimal_correct(s.length) + unit_length + ", " +
                                  std::to_string(s.vel) + unit_velocity);
}

PipeStrip::PipeStrip(QWidget* parent) : QWidget(parent) {
    setObjectName("PN_Pipes");
    // Tracking delivers mouseMoveEvent with no button held, so the tooltip follows the pointer.
    setMouseTracking(true);
    setMinimumHeight(80);
    marker_ = new QLabel(this);
    marker_->setObjectName("leak_marker");
    marker_->setFixedSize(36, 36);
    marker_->hide();
    auto arrow = [this](const char* name, const QString& glyph) {
        auto* l = new QLabel(glyph, this);
        l->setObjectName(name);
        l->setFixedSize(16, 36);
        l->setAlignment(Qt::AlignCenter);
        QFont f = l->font();
        f.setBold(true);
        f.setPointSize(14);
        l->setFont(f);
        l->setStyleSheet("color: rgb(200,0,0);");
        l->hide();
        return l;
    };
    arrow_left_ = arrow("I_arrow_left", QString::fromUtf8("\u25C0"));
    arrow_right_ = arrow("I_arrow_right", QString::fromUtf8("\u25B6"));
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->hide();
        return l;
    };
    l_a_ = label("L_a");
    l_b_ = label("L_b");
}

// Only the window stored here is used by section_at and the tooltips; paint_strip can be given
// another one.
void PipeStrip::set_sections(std::vector<StripSection> sections, int32_t pipe_lo,
                             const ViewWindow& v, const ColorTable& colors) {
    sections_ = std::move(sections);
    pipe_lo_ = pipe_lo;
    view_ = v;
    colors_ = colors;
    ready_ = true;
    update();
}

void PipeStrip::clear_sections() {
    sections_.clear();
    ready_ = false;
    hide_leak_marker();
    update();
}

// Linear scan over half-open pixel ranges [li_pos, li_pos+laenge); the first hit wins, and a
// zero-width section never matches. Uses the widget's own width, so x must be in widget
// coordinates.
int PipeStrip::section_at(int x) const {
    for (size_t j = 0; j < sections_.size(); ++j) {
        const StripSection& s = sections_[j];
        const StripSpan sp = strip_span(int64_t{s.li} + pipe_lo_, s.len, view_, width());
        if (x >= sp.li_pos && x < sp.li_pos + sp.laenge)
            return static_cast<int>(j) + 1;
    }
    return 0;
}

QString PipeStrip::hint_at(int x) const {
    const int j = section_at(x);
    return j >= 1 ? sections_[static_cast<size_t>(j - 1)].hint : QString();
}

void PipeStrip::paint_strip(QPainter& p, const QRect& r) const {
    paint_strip(p, r, view_);
}

void PipeStrip::paint_strip(QPainter& p, const QRect& r, const ViewWindow& view) const {
    const int w = r.width();
    // Saving, clipping and translating make coordinates local to r and leave the caller's painter
    // unchanged afterwards.
    p.save();
    p.setClipRect(r);
    p.translate(r.topLeft());
    QFont f = p.font();
    f.setPointSize(6);
    p.setFont(f);
    for (size_t j = 0; j < sections_.size(); ++j) {
        const StripSection& s = sections_[j];
        const StripSpan sp = strip_span(int64_t{s.li} + pipe_lo_, s.len, view, w);
        // Sections wholly left or right of the strip are skipped; partly visible ones are drawn
        // and then clipped.
        if (sp.li_pos + sp.laenge < 0 || sp.li_pos > w)
            continue;
        const int64_t x = sp.li_pos, l = sp.laenge;
        const QColor mat = qcolor(s.color);
        // Body first, so the flanges sit on its ends.
        shaded(p, QRect(QPoint(cut(x + 5, w), 10), QPoint(cut(x + l - 6, w), 29)), silver, mat,
               true);
        shaded(p, QRect(cut(x, w), 0, 5, flange_h), silver, grey, false);
        shaded(p, QRect(cut(x + l - 5, w), 0, 5, flange_h), silver, grey, false);
        // Bolt marks near both ends, at the top and bottom of each flange.
        for (int64_t mx : {x + 5, x + l - 8}) {
            shaded(p, QRect(cut(mx, w), 2, 3, 4), grey, Qt::black, false);
            shaded(p, QRect(cut(mx, w), flange_h - 6, 3, 4), grey, Qt::black, false);
        }
        p.fillRect(QRect(cut(x + 8, w), 4, 2, 2), Qt::black);
        p.fillRect(QRect(cut(x + 8, w), flange_h - 6, 2, 2), Qt::black);
        p.setPen(Qt::black);
        // The label is 1-based, matching section_at, and is centred on the section's midpoint.
        p.drawText(QPoint(cut(x + l / 2, w), 17 + QFontMetrics(f).ascent()),
                   QString::number(j + 1));
    }
    // Drawn after the sections so the translucent band lies over them. Its lags are absolute, not
    // offset by pipe_lo_, and it is always at least one lag wide.
    if (band_on_ && !sections_.empty()) {
        const StripSpan sp = strip_span(band_lo_, std::max(band_hi_ - band_lo_, 1), view, w);
        const QRect band(QPoint(cut(sp.li_pos, w), 8), QPoint(cut(sp.li_pos + sp.laenge, w), 31));
        p.fillRect(band, QColor(255, 140, 0, 90));
        p.setPen(QPen(QColor(200, 90, 0), 1));
        p.drawRect(band.adjusted(0, 0, -1, -1));
    }
    p.restore();
}

void PipeStrip::set_uncertainty(bool on, int32_t lag_lo, int32_t lag_hi) {
    band_on_ = on;
    band_lo_ = lag_lo;
    band_hi_ = lag_hi;
    update();
}

void PipeStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    paint_strip(p, rect());
}

void PipeStrip::mouseMoveEvent(QMouseEvent* e) {
    setToolTip(hint_at(e->position().toPoint().x()));
    QWidget::mouseMoveEvent(e);
}

// Tooltip events are answered here from the hint under the pointer and always consumed, so empty
// areas hide any tooltip.
bool PipeStrip::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(e);
        const QString hint = hint_at(he->pos().x());
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(he->globalPos(), hint, this);
        return true;
    }
    return QWidget::event(e);
}

// The width changed, so the stored marker position is mapped again and the labels are re-laid.
void PipeStrip::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    place_labels();
    if (marker_->isVisible())
        place_leak_marker(marker_x_, marker_qf_);
}

// left = x - 18 centres the 36 px marker on x. Example with w = 400: x = 5 gives left -13, which
// snaps to 0 with the left arrow at 36; x = 410 gives 392 > 364, which snaps to 364 with the right
// arrow at 348. Because the test is left < 1, left = 0 also snaps and shows its arrow. The marker
// sits 38 px above the bottom edge.
void PipeStrip::place_leak_marker(int x, int qf) {
    marker_x_ = x;
    marker_qf_ = qf;
    const int w = width();
    arrow_left_->hide();
    arrow_right_->hide();
    int left = x - 18;
    const int top = height() - 38;
    if (left < 1) {
        left = 0;
        arrow_left_->move(left + 36, top);
        arrow_left_->show();
    } else if (left > w - 36) {
        // Past the right edge as the left one: kept whole, with its arrow.
        left = w - 36;
        arrow_right_->move(left - 16, top);
        arrow_right_->show();
    }
    marker_->setPixmap(led_image(qf, 36));
    marker_->move(left, top);
    marker_->show();
    marker_->raise();
    place_labels();
}

void PipeStrip::hide_leak_marker() {
    marker_->hide();
    arrow_left_->hide();
    arrow_right_->hide();
    place_labels();
}

// adjustSize runs first because place_labels works from the labels' widths.
void PipeStrip::set_distances(const QString& a, const QString& b, bool shown) {
    l_a_->setText(a);
    l_b_->setText(b);
    l_a_->adjustSize();
    l_b_->adjustSize();
    l_a_->setVisible(shown);
    l_b_->setVisible(shown);
    place_labels();
}

// A sits 10 px from the left and B 10 px from the right, clamped to 0. isVisibleTo is used so the
// layout is also right while the strip itself is hidden.
void PipeStrip::place_labels() {
    const int y = flange_h + 2;
    l_a_->move(10, y);
    l_b_->move(std::max(width() - 10 - l_b_->width(), 0), y);
    // The LED and its arrow share the labels' row: a label they would cover
    // moves beside them, towards its own end when there is room.
    QRect led;
    for (const QLabel* l : {marker_, arrow_left_, arrow_right_})
        if (l->isVisibleTo(this))
            led |= l->geometry();
    if (led.isNull())
        return;
    for (QLabel* l : {l_a_, l_b_}) {
        if (!l->geometry().intersects(led))
            continue;
        const int left = led.left() - 4 - l->width(), right = led.right() + 5;
        const bool left_fits = left >= 0, right_fits = right + l->width() <= width();
        // A moves left unless only the right side fits; B moves right unless only the left side
        // fits. Example: marker at 0 with arrow up to x = 51 and A 60 px wide: left = -64 does not
        // fit, so A goes to 56.
        const bool to_left = l == l_a_ ? left_fits || !right_fits : left_fits && !right_fits;
        l->move(to_left ? std::max(left, 0) : right, y);
    }
}

} // namespace pelquor
