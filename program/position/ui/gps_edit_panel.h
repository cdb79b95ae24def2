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

    // Keeps the digits, a leading "-" and the decimal separator ("," becomes
    // "."): every way text gets in (keys, paste, drop).
    static QString position_filter(const QString& text);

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
    SerialSetupDialog(QSerialPort& port, const LangTexts& texts, QWidget* parent = nullptr);
    // Applies the choices to the port; the port name also to com_port.
    void apply(std::string& com_port);

    QComboBox* port_name = nullptr;
    QComboBox* baud = nullptr;
    QComboBox* data_bits = nullptr;
    QComboBox* parity = nullptr;
    QComboBox* stop_bits = nullptr;

  private:
    QSerialPort& port_;
};

} // namespace pelquor
