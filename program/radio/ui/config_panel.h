// The radio box of the options page, inside GB_config: the firmware updates
// of a logger (Button4) and of the interface (Button5), the hidden CheckHID
// button (Button9), and the status readout of one logger: id_edit (Enter
// runs it), bsSkinSpeedButton1 and the lines in Memo4.
#pragma once

#include "radio/firmware.h"
#include "radio/ui/radio_guard.h"

#include <QWidget>

#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace pelquor {

class RadioRunner;

class ConfigPanel : public QWidget {
    Q_OBJECT
  public:
    ConfigPanel(RadioRunner& radio, QWidget* parent);
    ~ConfigPanel() override;

    void read_logger_config(); // bsSkinSpeedButton1, Enter in id_edit
    void Button4Click();       // logger firmware
    void Button5Click();       // interface firmware
    void Button9Click();       // CheckHID
    // One 500 ms tick of the wait for the updated logger's announcement.
    void fw_update_check_timerTimer();
    // Ends the wait: timer off, listening ended, the radio free again.
    void stop_firmware_wait();
    void show_dev_functions();

    bool waiting() const { return fw_.waiting; }
    QTimer* fw_timer() const { return fw_timer_; }

  private:
    RadioRunner& radio_;
    FirmwareWait fw_;
    // Held from the last page sent until the logger announced itself or the
    // wait gave up: the device stays open for listening meanwhile.
    std::unique_ptr<RadioGuard::Hold> wait_hold_;
    QTimer* fw_timer_;
    QLineEdit* id_edit_;
    QPlainTextEdit* memo4_;
    QPushButton* button9_;

    // "Corr" or "Vellmar": true for Corr (closing the box counts as Vellmar).
    bool ask_family();
};

} // namespace pelquor
