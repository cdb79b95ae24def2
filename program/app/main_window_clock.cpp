// The main window's clock of the instant mode and the shut-off countdown.
#include "app/main_window.h"

#include "base/files.h"
#include "base/ini_file.h"
#include "base/ui/input_dialog.h"
#include "base/ui/looks.h"
#include "base/ui/popup.h"
#include "base/ui/qt_colors.h"
#include "base/ui/radio_group.h"
#include "base/ui/ribbon.h"
#include "base/ui/tags.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSerialPortInfo>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyle>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace pelquor {

// ---------------------------------------------------------------- clock

QString TForm1::time_text(uint32_t local_epoch) const {
    // Seconds since local midnight, taken modulo one day: local_epoch 90125 gives 90125 % 86400 =
    // 3725, shown as 01:02:05.
    const int s = static_cast<int>(local_epoch % 86400u);
    QString fmt = QLocale().timeFormat(QLocale::LongFormat);
    fmt.remove('t'); // no time zone: the value is local time already
    QString text = QTime(s / 3600, (s / 60) % 60, s % 60).toString(fmt.trimmed());
    // Any a, p or m letters left by a 12-hour locale format are stripped from the finished text,
    // and trimming removes the spaces that stood around them.
    for (QChar c : {'a', 'p', 'm', 'A', 'P', 'M'})
        text.remove(c);
    return text.trimmed();
}

void TForm1::clockTimer() {
    sl_time_->setText(time_text(time_source_->local_now()));
    // The look's own text colour, or a warning colour readable on it.
    auto colour = [](QLabel* l, bool warn) {
        const QPalette look = QApplication::palette();
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText,
                   warn ? warning_text_color(look) : look.color(QPalette::WindowText));
        l->setPalette(p);
    };
    // prog_state 1 shows the delay buttons and SL_in with normal colours; 2 keeps only the
    // actual-time label and colours SL_at and SL_in with the warning colour; 0 hides all of them.
    // Any other value leaves visibility and colours as they were.
    switch (state_.group.prog_state) {
    case 0:
        delta_plus_->hide();
        delta_minus_->hide();
        sl_in_->hide();
        act_time_->hide();
        colour(sl_at_, false);
        colour(sl_in_, false);
        break;
    case 1:
        delta_plus_->show();
        delta_minus_->show();
        sl_in_->show();
        act_time_->show();
        colour(sl_at_, false);
        colour(sl_in_, false);
        break;
    case 2:
        delta_plus_->hide();
        delta_minus_->hide();
        sl_in_->hide();
        act_time_->show();
        colour(sl_at_, true);
        colour(sl_in_, true);
        break;
    default:
        break;
    }
    // Runs on every tick, so in prog_state 1 the measurement time advances with the clock.
    show_measurement_time();
}

void TForm1::show_measurement_time() {
    const GroupState& g = state_.group;
    const Tcorr_log_set& s = g.corr_log_set;
    // A negative meas_delta counts as 0, so adding it to an unsigned epoch cannot wrap.
    const uint32_t delta = static_cast<uint32_t>(std::max(0, s.meas_delta));
    if (s.meas_mode != 2) {
        sl_at_->clear();
        sl_in_->clear();
        return;
    }
    // Before programming the time follows the clock; after that it is fixed at sync_time plus the
    // delay, and a sync_time of 0 means there is no time to show.
    if (g.prog_state == 1)
        sl_at_->setText(time_text(time_source_->local_now() + delta));
    else if (s.sync_time != 0)
        sl_at_->setText(time_text(s.sync_time + delta));
    else
        sl_at_->clear();
    // The delay is kept in seconds and shown in whole minutes: 630 shows "10 min".
    sl_in_->setText(QString::number(delta / 60) + " min");
}

void TForm1::set_clock_running(bool on) {
    // Looked up by object name; if no widget has that name, only the timer is switched.
    if (auto* g = findChild<QWidget*>("RG_clock"))
        g->setVisible(on);
    if (on) {
        // Called once before starting so the labels are current at once instead of after the first
        // interval.
        clockTimer();
        clock_->start();
    } else {
        clock_->stop();
        show_measurement_time();
    }
}

void TForm1::meas_delta_plus() {
    int32_t& d = state_.group.corr_log_set.meas_delta;
    // Raises in 300 s steps up to at most 3600: 3300 becomes 3600, while 3400 or 3600 stays
    // unchanged.
    if (d <= 3300)
        d += 300;
    // The group is saved and the hook runs even when the delay did not change.
    if (hooks_.save_group)
        hooks_.save_group();
    if (hooks_.meas_delta_changed)
        hooks_.meas_delta_changed();
    show_measurement_time();
}

void TForm1::meas_delta_minus() {
    int32_t& d = state_.group.corr_log_set.meas_delta;
    // Lowers in 60 s steps down to at least 60: 120 becomes 60, while 119 or 60 stays unchanged.
    if (d >= 120)
        d -= 60;
    if (hooks_.save_group)
        hooks_.save_group();
    if (hooks_.meas_delta_changed)
        hooks_.meas_delta_changed();
    show_measurement_time();
}

// ---------------------------------------------------------------- countdown

void TForm1::show_countdown_panels(bool visible) {
    for (QFrame* p : count_panels_)
        p->setVisible(visible);
}

void TForm1::start_countdown(int phase, int seconds) {
    countdown_phase_ = phase;
    countdown_remaining_ = std::max(0, seconds);
    sec_timer_->start();
}

void TForm1::stop_countdown() {
    sec_timer_->stop();
    countdown_phase_ = 0;
    show_countdown_panels(false);
}

// One tick a second. start_countdown(1, 2) shows 00:01, then 00:00, then switches to phase 2 with
// 360 s without updating the display, and shows 05:59 on the next tick. Phase 3 has no phase text.
void TForm1::sec_timerTimer() {
    QString phase_text;
    if (countdown_phase_ == 1) {
        phase_text = lang_text(437);
    } else if (countdown_phase_ == 2) {
        phase_text = lang_text(438);
        // Called on every phase-2 tick, not only on entering the phase.
        progress().hide_easy_guide();
    }
    for (QLabel* l : count_phase_)
        l->setText(phase_text);
    if (countdown_remaining_ > 0) {
        --countdown_remaining_;
        show_countdown_panels(true);
        const QString t =
            QString::asprintf("%02d:%02d", countdown_remaining_ / 60, countdown_remaining_ % 60);
        for (QLabel* l : count_time_)
            l->setText(t);
    } else if (countdown_phase_ == 1) {
        countdown_phase_ = 2;
        countdown_remaining_ = 6 * 60;
    } else {
        // An ended countdown leaves no "00:00" behind.
        stop_countdown();
    }
}

// While a countdown runs this only hides the panels, and the next tick that still has time left
// shows them again.
void TForm1::shutoff_counter() {
    if (sec_timer_->isActive())
        show_countdown_panels(false);
    else
        start_countdown(3, 3 * 60);
}

bool TForm1::eventFilter(QObject* o, QEvent* e) {
    // A mouse release on any of the three countdown time labels ends the countdown and is consumed
    // there.
    if (e->type() == QEvent::MouseButtonRelease)
        for (QLabel* l : count_time_)
            if (o == l) {
                stop_countdown();
                return true;
            }
    return QMainWindow::eventFilter(o, e);
}

} // namespace pelquor
