/*
 * Runs the window's radio work under the one RadioGuard held in the shell state. RadioProgress
 * forwards every progress call to the window's pop-up and records the last text and whether the
 * pop-up is up. run uses those two fields so that operation_ended can move the text to the status
 * bar. GuardedAnnouncements keeps a RadioGuard::Hold from start until stop or ended_elsewhere,
 * which locks every other exchange out of the open device meanwhile. The constructor only builds
 * the RadioContext. wire must be called with a non-null group page before the hooks, panels and
 * commands work, because wire_hooks dereferences it.
 */
#include "app/radio_window.h"

#include "app/main_window.h"
#include "base/files.h"
#include "base/ini_file.h"
#include "base/ui/popup.h"
#include "base/ui/tags.h"
#include "groups/radio_announcements.h"
#include "groups/ui/group_page.h"
#include "radio/logger_ops.h"
#include "radio/ui/config_panel.h"
#include "radio/ui/pinpoint_panel.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLayout>
#include <QShortcut>
#include <QTabWidget>

namespace pelquor {

namespace {
// Colours of the status line that reports a refusal by the guard in wire.
constexpr Tcolor status_red = 255;
constexpr Tcolor status_white = 0xFFFFFF;
} // namespace

// ------------------------------------------------------------------ progress

void RadioProgress::show_easy_guide(int pos, const std::string& text) {
    // Kept for operation_ended, which copies this text to the status line once the pop-up is
    // hidden.
    last = text;
    shown = true;
    w_.progress().show_easy_guide(pos, text);
}
void RadioProgress::inc_easy_guide(int inc) {
    w_.progress().inc_easy_guide(inc);
}
void RadioProgress::hide_easy_guide() {
    // With shown false, operation_ended leaves the status bar alone until another show_easy_guide.
    shown = false;
    w_.progress().hide_easy_guide();
}
void RadioProgress::wait_ms(int ms) {
    w_.progress().wait_ms(ms);
}

// ------------------------------------------------------------- announcements

GuardedAnnouncements::~GuardedAnnouncements() = default;

// Returns true without probing whenever the guard is taken, so the check never competes with a
// running exchange.
bool GuardedAnnouncements::present() {
    // Someone is using the interface right now: it is there.
    if (hold_ || guard_.busy())
        return true;
    // The hold lasts only for the check; check_radio_interface reporting 0 counts as present.
    RadioGuard::Hold h(guard_);
    return check_radio_interface(ctx_) == 0;
}

// A restart of listening reuses the hold it already has. Otherwise a busy guard makes start fail
// before the device is touched.
bool GuardedAnnouncements::start() {
    if (!hold_) {
        auto h = std::make_unique<RadioGuard::Hold>(guard_);
        if (!h->acquired())
            return false;
        hold_ = std::move(h);
    }
    // A temporary wrapper per call; what it starts lives in ctx_.
    RadioAnnouncements inner(ctx_);
    if (inner.start())
        return true;
    // A failed start gives the guard back, so other radio commands are not locked out.
    hold_.reset();
    return false;
}

uint32_t GuardedAnnouncements::read() {
    // Only the listening that holds the guard may read.
    return hold_ ? read_logger_announcement(ctx_) : 0;
}

void GuardedAnnouncements::stop() {
    // Stopping comes before the hold is released, so no other exchange can take the device while
    // it is still listening.
    RadioAnnouncements(ctx_).stop();
    hold_.reset();
}

// ---------------------------------------------------------------- the window

RadioWindow::RadioWindow(TForm1& w) : w_(w), progress_(w) {
    auto& st = w_.state();
    // progress_ is declared before ctx_, so the reference handed in here is to a constructed
    // object.
    ctx_ = std::unique_ptr<RadioContext>(new RadioContext{st.radio,
                                                          st.group,
                                                          st.texts,
                                                          w_.dialogs(),
                                                          progress_,
                                                          w_.clock(),
                                                          with_separator(st.settings.data_dir),
                                                          {}});
    // The same guard that run holds, so listening and ribbon commands exclude each other.
    announcements_ = std::make_unique<GuardedAnnouncements>(*ctx_, st.radio_busy);
}

// The filter goes first, so no Close event reaches stop_all while this object is being torn down.
// The page and the guard lose their callbacks into this object before it goes. The panels are
// QPointers, so they read null if the window has already deleted them.
RadioWindow::~RadioWindow() {
    w_.removeEventFilter(this);
    stop_all();
    if (page_)
        page_->set_announcement_source(nullptr);
    w_.state().radio_busy.on_refused = nullptr;
    delete pinpoint_;
    delete config_;
}

PinpointPanel* RadioWindow::pinpoint_panel() const {
    return pinpoint_.data();
}
ConfigPanel* RadioWindow::config_panel() const {
    return config_.data();
}

void RadioWindow::wire(GroupPage* page) {
    page_ = page;
    w_.state().radio_busy.on_refused = [this] {
        w_.set_status_bar(status_red, status_white, w_.lang_text(700));
    };
    wire_hooks();

    // Over the group page, which the ribbon's main tab shows.
    pinpoint_ = new PinpointPanel(*ctx_, w_.state().radio_busy, w_.work_page(page_group));
    // The panel's last progress text is shown again after operation_ended has moved it to the
    // status line. Showing it sets shown, so the next operation_ended hides it.
    pinpoint_->on_finished = [this] {
        // Its last word stays in the pop-up too, until the user closes it.
        const std::string last = progress_.last;
        operation_ended();
        if (!last.empty())
            progress_.show_easy_guide(0, last);
    };
    // Without a GB_config box config_ stays null, which is why every later use of it checks first.
    if (auto* host = w_.findChild<QGroupBox*>("GB_config")) {
        config_ = new ConfigPanel(*this, host);
        if (!host->layout())
            new QVBoxLayout(host);
        host->layout()->addWidget(config_);
    }
    apply_language_to(pinpoint_, w_.state().texts);
    if (config_)
        apply_language_to(config_, w_.state().texts);
    wire_commands();

    // Developer mode (Alt+F2) also shows the hidden CheckHID button.
    for (auto* s : w_.findChildren<QShortcut*>())
        if (s->key() == QKeySequence(Qt::ALT | Qt::Key_F2) && config_)
            connect(s, &QShortcut::activated, config_, &ConfigPanel::show_dev_functions);
    w_.installEventFilter(this);
}

void RadioWindow::wire_hooks() {
    RadioHooks& r = ctx_->hooks;
    r.close_single_panel = [this] {
        if (auto* single = w_.findChild<QWidget*>("GB_single"))
            single->hide();
    };
    // Every page_ use in these hooks needs the page passed to wire.
    r.save_group = [this] { return page_->workflow().save(); };
    r.cancel_requested = [this] { return w_.popup() && w_.popup()->cancel_requested(); };
    r.reload_group = [this] { page_->load_logger_set(); };
    r.remove_logger = [this](int k) { page_->workflow().delete_n3(k); };
    // Phase 0 stops the countdown; any other phase starts it for that many seconds.
    r.countdown = [this](int phase, int seconds) {
        if (phase == 0)
            w_.stop_countdown();
        else
            w_.start_countdown(phase, seconds);
    };
    r.group_buttons_enabled = [this](bool on) {
        if (page_)
            page_->group_buttons_enabled(on);
    };
    r.listening_ended = [this] {
        // The device is already closed, so only the hold is dropped, not stopped again.
        announcements_->ended_elsewhere();
        page_->listening_ended();
    };
    r.range_selector_changed = [this](int item) { page_->workflow().select_range_item(item); };
    r.range_selector_enabled = [this](bool on) {
        page_->workflow().range_enabled = on;
        page_->range_changed();
    };
    w_.hooks().radio_present = [this] { return announcements_->present(); };

    // Another group on the page: its loggers are not the ones being asked.
    auto& ph = page_->page_hooks;
    // The previous handler is captured by value and still runs first, so hooks set elsewhere are
    // kept.
    ph.group_loaded = [this, before = ph.group_loaded] {
        if (before)
            before();
        if (pinpoint_ && !pinpoint_->isHidden())
            pinpoint_->GB_pinpointClose();
    };
}

void RadioWindow::wire_commands() {
    // Each command goes through run, so it holds the guard and its exceptions become error
    // dialogs.
    w_.set_command("bsSkinButtonLabel69", [this] { run([this] { logger_programmieren(*ctx_); }); });
    w_.set_command("bsSkinButtonLabel43", [this] { run([this] { reset_loggers(*ctx_); }); });
    w_.set_command("bsSkinButtonLabel68", [this] {
        run([this] {
            // Read early: the countdown to the recordings has nothing left to count.
            const int phase = w_.countdown_phase();
            // The countdown is stopped only after a successful read, and only if it was in phase 1
            // or 2 beforehand.
            if (read_group(*ctx_) && (phase == 1 || phase == 2))
                w_.stop_countdown();
        });
    });
    w_.set_command("bsSkinButtonLabel46", [this] { run([this] { pinpoint_->start(); }); });
}

RadioGuard* RadioWindow::guard() {
    return &w_.state().radio_busy;
}

// Returns false without running op when the guard is taken. With ends false, the caller calls
// operation_ended itself.
bool RadioWindow::run(const std::function<void()>& op, bool ends) {
    RadioGuard::Hold hold(w_.state().radio_busy);
    if (!hold)
        return false;
    w_.reset_status_bar();
    // Cleared so that operation_ended reports only this operation's text.
    progress_.last.clear();
    progress_.shown = false;
    bool ok = false;
    // Long radio work can be stopped between its steps.
    if (auto* p = w_.popup())
        p->allow_cancel(true, w_.lang_text(57));
    try {
        op();
        ok = true;
    } catch (const ConversionError& e) {
        w_.dialogs().error(e.message);
    } catch (const std::exception& e) {
        w_.dialogs().error(e.what());
    }
    if (auto* p = w_.popup())
        p->allow_cancel(false);
    if (ends)
        operation_ended();
    return ok;
}

// Nothing happens unless this operation showed progress. When the panel and text colours are
// equal, e.g. both white, the status bar falls back to light grey and black so the text stays
// readable.
void RadioWindow::operation_ended() {
    if (!progress_.shown)
        return;
    progress_.hide_easy_guide();
    if (progress_.last.empty())
        return;
    const ColorTable& c = w_.state().colors;
    const bool readable = c.panels_back != c.text;
    w_.set_status_bar(readable ? c.panels_back : 0xF0F0F0, readable ? c.text : 0,
                      QString::fromStdString(progress_.last));
}

void RadioWindow::stop_all() {
    if (pinpoint_)
        pinpoint_->GB_pinpointClose();
    if (config_)
        config_->stop_firmware_wait();
    // Listening stops only while it holds the guard, so the second call from the destructor after
    // a Close finds nothing left to stop.
    if (announcements_ && announcements_->holding()) {
        announcements_->stop();
        if (page_)
            page_->listening_ended();
    }
}

// Observes events only: every one is passed on to the base class, so the window still closes and
// gets its keys.
bool RadioWindow::eventFilter(QObject* o, QEvent* e) {
    if (o != &w_)
        return QObject::eventFilter(o, e);
    if (e->type() == QEvent::Close) {
        stop_all();
    } else if (e->type() == QEvent::KeyPress && config_) {
        // Alt+F2 reaches the window as a key when its shortcut did not take it.
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_F2 && (k->modifiers() & Qt::AltModifier))
            config_->show_dev_functions();
    }
    return QObject::eventFilter(o, e);
}

} // namespace pelquor
