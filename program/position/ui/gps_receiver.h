// The GPS receiver on a serial port: port search, one reading per logger,
// and the live position marker on the map.
#pragma once

#include "groups/group_model.h"
#include "position/nmea.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <string>

class QSerialPort;
class QTimer;
class QWidget;

namespace pelquor {

class Dialogs;
class LangTexts;
class Progress;
struct Settings;

// A serial frame as the settings write it: "8N1" is 8 data bits, no parity
// (or E, O), 1 stop bit. Anything else reads as 8N1.
struct SerialFrame {
    int data_bits = 8;
    char parity = 'N';
    int stop_bits = 1;
};
SerialFrame serial_frame(const std::string& text);
std::string serial_frame_text(const SerialFrame& f);

// Baud rate and frame of the settings (com_baud, com_frame) on the port.
void apply_serial_settings(QSerialPort& port, const Settings& settings);

class GpsReceiver : public QObject {
    Q_OBJECT
  public:
    struct Hooks {
        std::function<void()> save;                        // write the group file
        std::function<void()> refresh;                     // logger fields of the window
        std::function<void(const QStringList&)> ports;     // Memo5
        std::function<QWidget*()> map_layer;               // where the live marker moves
        std::function<QLabel*()> marker;                   // the map's own marker, if it has one
        std::function<void(const QString&)> show_position; // Label1
        std::function<void()> before_live;                 // background correlation
    };
    Hooks hooks;

    GpsReceiver(GroupState& group, Settings& settings, const LangTexts& texts, Dialogs& dialogs,
                Progress& progress, QObject* parent = nullptr);
    ~GpsReceiver() override;

    QSerialPort* ComPort1 = nullptr;
    QTimer* Tgps_check = nullptr;
    QTimer* SP_timer = nullptr;
    QTimer* gps_timer = nullptr;
    GpsState gps;

    // Port names the search tries: the present ports, then the configured
    // one (pseudo-terminals and links are not enumerated).
    QStringList search_names() const;
    void check_gps_port();
    // gps_1Click .. gps_8Click; ignored while the port is busy.
    void gps_click(int slot);
    void get_gps();
    // bsSkinButtonLabel34: true when the live position is on afterwards.
    bool toggle_live();
    bool live() const;
    QLabel* marker() const { return marker_; }
    bool busy() const;

  private:
    GroupState& group_;
    Settings& settings_;
    const LangTexts& texts_;
    Dialogs& dialogs_;
    Progress& progress_;
    QStringList names_;
    QPointer<QLabel> marker_;
    QPointer<QLabel> own_marker_;
    QPointer<QWidget> layer_;
    int cursor_depth_ = 0;
    // Why the last port did not open, and the most telling failure of a search.
    std::string last_open_error_;
    std::string open_failure_;
    QElapsedTimer since_fix_;

    void ComPort1RxChar();
    void Tgps_checkTimer();
    void SP_timerTimer();
    void gps_timerTimer();
    bool open_port(const QString& name);
    void close_port();
    void wait_cursor(bool on);
    void stop_live();
    void show_fix(bool fix);
};

} // namespace pelquor
