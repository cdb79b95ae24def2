/*
 * Shows the pinpoint mode as a framed panel lying over the parent's pages. start asks
 * start_pinpoint to set up ps_, then places and shows the panel, lays out one box per logger and
 * starts a 700 ms timer. Each tick takes the radio guard, calls pinpoint_tick and copies ps_ into
 * the widgets through show_state; when pinpoint_tick reports no more, the timer stops and
 * on_finished is called. ps_ is the only state drawn from, and the layout follows the panel width
 * and the group's logger count clamped to max_loggers.
 */
#include "radio/ui/pinpoint_panel.h"

#include "base/ui/qt_colors.h"
#include "base/ui/tags.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace pelquor {

namespace {

// Panel geometry: the logger boxes below the gauge; in each box the bar area
// (bars grow up from y 186 of it), then the three text lines and the ID.
constexpr int boxes_top = 50;
constexpr int box_height = 280;
constexpr int bars_top = 20;
constexpr int bars_height = 190;
// 50 + 280 + 12 = 342 px: the gauge strip, one row of boxes and a bottom margin.
constexpr int panel_height = boxes_top + box_height + 12;

// Colours through the Window role, which shows only because the frames fill their background.
void paint_bar(QFrame* bar, Tcolor color) {
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, qcolor(color));
    bar->setPalette(p);
}

QFrame* new_bar(const QString& name, QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setAutoFillBackground(true);
    f->setFrameShape(QFrame::NoFrame);
    return f;
}

// Image10: a small ear of concentric arcs.
QPixmap listening_picture() {
    QPixmap pic(32, 32);
    pic.fill(Qt::transparent);
    QPainter p(&pic);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 90, 170), 2.5));
    p.setBrush(QColor(40, 90, 170));
    p.drawEllipse(QPointF(8, 16), 3.5, 3.5);
    p.setBrush(Qt::NoBrush);
    // Three arcs of radius 8, 14 and 20 around the dot at (8,16), each from -50 to +50 degrees,
    // since Qt counts arc angles in sixteenths of a degree.
    for (int r = 8; r <= 20; r += 6)
        p.drawArc(QRectF(8 - r, 16 - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
    return pic;
}

} // namespace

PinpointPanel::PinpointPanel(RadioContext& ctx, RadioGuard& guard, QWidget* parent)
    : QGroupBox("Pinpoint", parent), ctx_(ctx), guard_(guard) {
    setObjectName("GB_pinpoint");
    set_tag(this, 228);
    setAutoFillBackground(true);
    // It lies over a page: a frame of its own keeps it apart from what is below.
    setStyleSheet("QGroupBox#GB_pinpoint { border: 2px solid palette(mid); border-radius: 4px;"
                  " margin-top: 0px; padding-top: 20px; background-color: palette(window); }"
                  "QGroupBox#GB_pinpoint::title { subcontrol-origin: padding;"
                  " subcontrol-position: top left; left: 10px; top: 2px; }");

    gauge_ = new QProgressBar(this);
    gauge_->setObjectName("bsSkinGauge2");
    gauge_->setRange(0, 100);
    gauge_->setTextVisible(true);
    marker_ = new QFrame(this);
    marker_->setObjectName("Shape1");
    marker_->setAutoFillBackground(true);
    paint_bar(marker_, rgb(220, 0, 0));
    marker_->hide();
    image10_ = new QLabel(this);
    image10_->setObjectName("Image10");
    mark_picture(image10_);
    set_tag(image10_, 228);
    image10_->setPixmap(listening_picture());
    close_ = new QToolButton(this);
    close_->setObjectName("bsSkinButtonLabel3");
    close_->setText(QString::fromUtf8("\u2715"));
    connect(close_, &QToolButton::clicked, this, &PinpointPanel::GB_pinpointClose);

    // Widget arrays are indexed 1..max_loggers to match the logger slots; index 0 stays null.
    for (int n = 1; n <= max_loggers; ++n) {
        auto* box = new QGroupBox(this);
        box->setObjectName(QString("GBL_%1").arg(n));
        // SH_n and SHmin_n are children of this area, so their geometry is relative to it.
        bars_[n] = new QWidget(box);
        sh_[n] = new_bar(QString("SH_%1").arg(n), bars_[n]);
        paint_bar(sh_[n], color_silver);
        shmin_[n] = new_bar(QString("SHmin_%1").arg(n), bars_[n]);
        tl_[n] = new QLabel(box);
        tl_[n]->setObjectName(QString("TL_%1").arg(n));
        tl_[n]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        il_[n] = new QLabel(box);
        il_[n]->setObjectName(QString("IL_%1").arg(n));
        il_[n]->setAlignment(Qt::AlignCenter);
        QFont f = il_[n]->font();
        f.setBold(true);
        il_[n]->setFont(f);
        box_[n] = box;
        box->hide();
    }

    timer_ = new QTimer(this);
    timer_->setObjectName("pinpoint_timer");
    timer_->setInterval(700);
    connect(timer_, &QTimer::timeout, this, &PinpointPanel::pinpoint_timerTimer);
    // Watching the parent lets the panel follow page resizes.
    if (parent)
        parent->installEventFilter(this);
    hide();
}

bool PinpointPanel::eventFilter(QObject* o, QEvent* e) {
    // Resizes while the panel is hidden are ignored; start lays it out again anyway.
    if (o == parentWidget() && e->type() == QEvent::Resize && !isHidden()) {
        place_over_pages();
        set_pinpoint_pictures();
        show_state();
    }
    return QGroupBox::eventFilter(o, e);
}

PinpointPanel::~PinpointPanel() {
    timer_->stop();
}

int PinpointPanel::count() const {
    return std::clamp(ctx_.group.corr_log_set.count, 0, max_loggers);
}

void PinpointPanel::place_over_pages() {
    // Example: a parent 1300 px wide gives a room of 1284, clamped to 1000. Without a parent the
    // width is 800.
    const int room = parentWidget() ? parentWidget()->width() - 16 : 800;
    setGeometry(8, 8, std::clamp(room, 420, 1000), panel_height);
}

void PinpointPanel::start() {
    // Stopping first means a refused start leaves no old tick running.
    timer_->stop();
    if (!start_pinpoint(ctx_, ps_))
        return;
    gauge_->setFormat(QString::fromStdString(ctx_.text(237)));
    place_over_pages();
    show();
    raise();
    set_pinpoint_pictures();
    show_state();
    timer_->start();
}

void PinpointPanel::set_pinpoint_pictures() {
    const int w = width();
    const int n_loggers = count();
    if (n_loggers < 1)
        return;
    // d is the width per logger. Example: width 1000 with 4 loggers gives d 225, box_width
    // min(217, 162, 140) = 140, and box 1 at x 113, box 2 at x 338. A tiny d is floored to a 40 px
    // box.
    const int d = (w - 100) / n_loggers;
    const int box_width = std::max(40, std::min({d - 8, d / 2 + 50, 140}));
    const auto& s = ctx_.group.corr_log_set;
    for (int n = 1; n <= max_loggers; ++n) {
        if (n > n_loggers) {
            box_[n]->hide();
            continue;
        }
        const QString id = QString::number(s.corr_log[n].ID);
        box_[n]->setTitle(id);
        box_[n]->setGeometry(n * d - d / 2, boxes_top, box_width, box_height);
        bars_[n]->setGeometry(6, bars_top, box_width - 12, bars_height);
        // Two bars side by side. At box_width 140 each is 61 px, and SHmin starts at x 67.
        const int bar_w = (box_width - 18) / 2;
        // Height 1 is only a start; show_state sets each bar's top and height from ps_.view.
        sh_[n]->setGeometry(2, 250, bar_w, 1);
        shmin_[n]->setGeometry(bar_w + 6, 250, bar_w, 1);
        tl_[n]->setGeometry(2, bars_top + bars_height + 2, box_width - 4, 48);
        tl_[n]->clear();
        il_[n]->setGeometry(2, box_height - 22, box_width - 4, 18);
        il_[n]->setText(id);
        box_[n]->show();
    }
    // The gauge leaves 120 px on the right for the close button and Image10, with at least 60 px
    // kept.
    gauge_->setGeometry(10, 22, std::max(60, w - 120), 20);
    close_->setGeometry(w - 40, 18, 30, 26);
    image10_->setGeometry(w - 40, boxes_top + 6, 32, 32);
}

void PinpointPanel::pinpoint_timerTimer() {
    if (!ps_.running) {
        timer_->stop();
        return;
    }
    // The exchange that holds the radio may be waiting inside wait_ms or the
    // pop-up: this tick must not start a second one.
    if (guard_.busy())
        return;
    // Acquired for sure after the check above; it is released when the function returns, after
    // on_finished.
    RadioGuard::Hold hold(guard_);
    const bool more = pinpoint_tick(ctx_, ps_);
    show_state();
    if (!more) {
        timer_->stop();
        if (on_finished)
            on_finished();
    }
}

void PinpointPanel::show_state() {
    gauge_->setValue(std::clamp(ps_.gauge, 0, 100));
    gauge_->setVisible(ps_.gauge_visible);
    for (int n = 1; n <= count(); ++n) {
        const PinpointView& v = ps_.view[static_cast<size_t>(n)];
        tl_[n]->setText(QString::fromStdString(v.text));
        sh_[n]->setGeometry(sh_[n]->x(), v.bar_top, sh_[n]->width(), v.bar_height);
        sh_[n]->setVisible(v.bar_visible);
        shmin_[n]->setGeometry(shmin_[n]->x(), v.min_top, shmin_[n]->width(), v.min_height);
        paint_bar(shmin_[n], v.min_color);
    }
    // The clamp keeps box_ indexing valid even if marker_slot is out of range; the marker sits 6
    // px left of its box.
    const int m = std::clamp(ps_.marker_slot, 1, max_loggers);
    marker_->setGeometry(box_[m]->x() - 6, boxes_top, 5, box_height);
    marker_->setVisible(ps_.marker_visible);
}

void PinpointPanel::GB_pinpointClose() {
    // Stopped first so no tick can run after the close.
    timer_->stop();
    // While another exchange holds the radio the device is its own: the
    // pinpoint ticks closed theirs already.
    if (!guard_.busy())
        stop_pinpoint(ctx_, ps_);
    // Set even when stop_pinpoint was skipped, so later ticks and running() see the mode as over.
    ps_.running = false;
    hide();
}

} // namespace pelquor
