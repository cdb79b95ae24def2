// The manual entry of a logger's position (gps_edit_panel) and the serial
// port's setup dialog.
#pragma once

#include "groups/group_model.h"

#include <QDialog>
#include <QFrame>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSerialPort;

namespace pelquor {

class Dialogs;
class LangTexts;
struct Settings;

class GpsEditPanel : public QFrame {
    Q_OBJECT
  public:
    struct Hooks {
        std::function<void()> save;
        std::function<void()> refresh;
    };
    Hooks hooks;

    GpsEditPanel(Tcorr_log_set& set, const LangTexts& texts, Dialogs& dialogs,
                 QWidget* parent = nullptr);

    // bsSkinButtonLabel11 and its siblings: the panel for logger slot.
    void edit(int slot);
    int slot() const { return slot_; }

    QLabel* caption = nullptr;
    QLineEdit* gps_lat = nullptr;
    QLineEdit* gps_lon = nullptr;

  private:
    Tcorr_log_set& set_;
    const LangTexts& texts_;
    Dialogs& dialogs_;
    int slot_ = 0;

    void bsSkinButton9Click(); // OK
};

class SerialSetupDialog : public QDialog {
    Q_OBJECT
  public:
    // Shows the settings' port, baud rate and frame.
    SerialSetupDialog(QSerialPort& port, const Settings& settings, const LangTexts& texts,
                      QWidget* parent = nullptr);
    // Stores the choices in the settings (com_port, com_baud, com_frame),
    // which the settings file keeps, and applies them to the port.
    void apply(Settings& settings);

    QComboBox* port_name = nullptr;
    QComboBox* baud = nullptr;
    QComboBox* data_bits = nullptr;
    QComboBox* parity = nullptr;
    QComboBox* stop_bits = nullptr;

  private:
    QSerialPort& port_;
};

} // namespace pelquor
