/*
 * Builds the radio box of the options page and sends each of its buttons into a radio operation
 * through the RadioRunner, so every operation runs under the one guard. While the panel exists it
 * owns the status_clear and status_line hooks, which feed the readout lines into Memo4. A logger
 * firmware update runs without ending the operation. If it leaves fw_ waiting, wait_hold_ keeps
 * the guard busy while a 500 ms timer polls fw_update_check_timer, and the hold is released once a
 * tick reports anything but waiting.
 */
#include "radio/ui/config_panel.h"

#include "base/ui/tags.h"
#include "radio/logger_ops.h"
#include "radio/ui/radio_runner.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace pelquor {

namespace {
QPushButton* button(const QString& name, const QString& caption, int tag, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    set_tag(b, tag);
    return b;
}
} // namespace

ConfigPanel::ConfigPanel(RadioRunner& radio, QWidget* parent) : QWidget(parent), radio_(radio) {
    setObjectName("config_panel");
    auto* g = new QGridLayout(this);
    g->setContentsMargins(0, 0, 0, 0);
    auto* b4 = button("Button4", "Update Pelquor", 0, this);
    auto* b5 = button("Button5", "Update Tessrin", 0, this);
    // Stays hidden until show_dev_functions reveals it.
    button9_ = button("Button9", "CheckHID", 0, this);
    button9_->hide();
    g->addWidget(b4, 0, 0);
    g->addWidget(b5, 0, 1);
    g->addWidget(button9_, 0, 2);
    auto* row = new QHBoxLayout;
    auto* id_label = new QLabel("ID", this);
    id_label->setObjectName("L_id");
    row->addWidget(id_label);
    id_edit_ = new QLineEdit(this);
    id_edit_->setObjectName("id_edit");
    row->addWidget(id_edit_, 1);
    auto* read = button("bsSkinSpeedButton1", "readloggerconfig", 481, this);
    row->addWidget(read, 1);
    g->addLayout(row, 1, 0, 1, 3);
    memo4_ = new QPlainTextEdit(this);
    memo4_->setObjectName("Memo4");
    memo4_->setReadOnly(true);
    // The whole readout (22 lines) without scrolling.
    memo4_->setMinimumHeight(340);
    g->addWidget(memo4_, 2, 0, 1, 3);
    g->setColumnStretch(0, 1);
    g->setColumnStretch(1, 1);

    connect(b4, &QPushButton::clicked, this, &ConfigPanel::Button4Click);
    connect(b5, &QPushButton::clicked, this, &ConfigPanel::Button5Click);
    connect(button9_, &QPushButton::clicked, this, &ConfigPanel::Button9Click);
    connect(read, &QPushButton::clicked, this, &ConfigPanel::read_logger_config);
    connect(id_edit_, &QLineEdit::returnPressed, this, &ConfigPanel::read_logger_config);

    fw_timer_ = new QTimer(this);
    fw_timer_->setObjectName("fw_update_check_timer");
    fw_timer_->setInterval(500);
    connect(fw_timer_, &QTimer::timeout, this, &ConfigPanel::fw_update_check_timerTimer);

    // These hooks point into this panel, so the destructor must empty them before Memo4 goes away.
    RadioHooks& h = radio_.context().hooks;
    h.status_clear = [this] { memo4_->clear(); };
    h.status_line = [this](const std::string& line) {
        memo4_->appendPlainText(QString::fromStdString(line));
    };
}

ConfigPanel::~ConfigPanel() {
    RadioHooks& h = radio_.context().hooks;
    h.status_clear = nullptr;
    h.status_line = nullptr;
    // Also runs when no wait is active; then it only stops the timer and drops any hold.
    stop_firmware_wait();
}

bool ConfigPanel::ask_family() {
    return radio_.context().dialogs.two_buttons("", "Corr", "Vellmar");
}

void ConfigPanel::read_logger_config() {
    radio_.run([this] {
        RadioContext& ctx = radio_.context();
        // No interface: nothing happens, not even the question.
        if (check_radio_interface(ctx) != 0)
            return;
        // The ID is trimmed, so an ID typed with stray spaces still reads.
        pelquor::read_logger_config(ctx, ask_family(), id_edit_->text().trimmed().toStdString());
    });
    // Runs even when run refused the start, moving the readout back to its first line.
    memo4_->moveCursor(QTextCursor::Start);
}

void ConfigPanel::Button4Click() {
    // A new update ends the wait for the previous one.
    stop_firmware_wait();
    // ran only becomes true if op ran inside run before run returned; a refused start leaves it
    // false.
    bool ran = false;
    radio_.run(
        [&] {
            ran = true;
            start_logger_firmware_update(radio_.context(), fw_, ask_family());
        },
        false);
    if (!ran)
        return;
    // No wait was started (no update, or it failed), so the operation ends here.
    if (!fw_.waiting) {
        radio_.operation_ended();
        return;
    }
    // The pop-up says "verification" until the logger is back.
    wait_hold_ = std::make_unique<RadioGuard::Hold>(*radio_.guard());
    fw_timer_->start();
}

void ConfigPanel::Button5Click() {
    // Refused while a logger's wait holds the radio.
    radio_.run([this] { start_interface_firmware_update(radio_.context()); });
}

void ConfigPanel::Button9Click() {
    radio_.run([this] { show_radio_interface_info(radio_.context()); });
}

void ConfigPanel::fw_update_check_timerTimer() {
    if (!fw_.waiting) {
        fw_timer_->stop();
        return;
    }
    // The end of the wait shows a message box: no tick may run inside it.
    fw_timer_->stop();
    // Any result but waiting ends the wait: the timer stays stopped and the guard is freed.
    const FirmwareTick t = fw_update_check_timer(radio_.context(), fw_);
    if (t == FirmwareTick::waiting) {
        fw_timer_->start();
        return;
    }
    wait_hold_.reset();
}

void ConfigPanel::stop_firmware_wait() {
    fw_timer_->stop();
    // Listening and the guide are torn down only if a wait was really active; otherwise only the
    // timer and the hold are affected.
    if (fw_.waiting) {
        fw_.waiting = false;
        RadioContext& ctx = radio_.context();
        if (ctx.radio.listening)
            stop_logger_listening(ctx);
        ctx.progress.hide_easy_guide();
    }
    wait_hold_.reset();
}

void ConfigPanel::show_dev_functions() {
    button9_->show();
}

} // namespace pelquor
