/*
 * Handles the serial-port side of the GPS receiver: serial framing, the search for a port that
 * delivers NMEA text, one-shot readings for a logger, and the live map marker. Incoming bytes
 * arrive through ComPort1RxChar and are collected in gps.gps_rx_text, which three timers read:
 * Tgps_check steps through the candidate ports, SP_timer waits for one RMC sentence to store for a
 * logger, and gps_timer keeps moving the marker. busy() is true while any of the timers runs, so
 * check_gps_port, gps_click and toggle_live each refuse to start a task while another one runs.
 * Wait cursors are counted in cursor_depth_, so each one that is set is later removed, at the
 * latest by the destructor.
 */
#include "position/ui/gps_receiver.h"

#include "base/language.h"
#include "base/seams.h"
#include "base/settings.h"
#include "groups/group_file.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTimer>
#include <QWidget>

namespace pelquor {

// Accepts exactly three characters: data bits 5 to 8, parity N, E or O, and stop bits 1 or 2. For
// example, "7E2" gives {7, 'E', 2}, while "8N3" or an empty text gives a default SerialFrame.
SerialFrame serial_frame(const std::string& text) {
    if (text.size() != 3 || text[0] < '5' || text[0] > '8' ||
        std::string("NEO").find(text[1]) == std::string::npos || (text[2] != '1' && text[2] != '2'))
        return {};
    return {text[0] - '0', text[1], text[2] - '0'};
}

// Reverses serial_frame for a valid frame: {8, 'N', 1} becomes "8N1".
std::string serial_frame_text(const SerialFrame& f) {
    return std::to_string(f.data_bits) + f.parity + std::to_string(f.stop_bits);
}

void apply_serial_settings(QSerialPort& port, const Settings& settings) {
    port.setBaudRate(settings.com_baud);
    const SerialFrame f = serial_frame(settings.com_frame);
    // The cast works because Qt's DataBits enum values equal the bit counts, from Data5 = 5 up to
    // Data8 = 8.
    port.setDataBits(static_cast<QSerialPort::DataBits>(f.data_bits));
    // Any parity letter other than E or O results in no parity.
    port.setParity(f.parity == 'E'   ? QSerialPort::EvenParity
                   : f.parity == 'O' ? QSerialPort::OddParity
                                     : QSerialPort::NoParity);
    port.setStopBits(f.stop_bits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
}

// The port is configured here but not opened, and all three timers are created stopped, with 500,
// 500 and 1000 ms intervals.
GpsReceiver::GpsReceiver(GroupState& group, Settings& settings, const LangTexts& texts,
                         Dialogs& dialogs, Progress& progress, QObject* parent)
    : QObject(parent), group_(group), settings_(settings), texts_(texts), dialogs_(dialogs),
      progress_(progress) {
    setObjectName("gps_receiver");
    ComPort1 = new QSerialPort(this);
    ComPort1->setObjectName("ComPort1");
    apply_serial_settings(*ComPort1, settings_);
    ComPort1->setFlowControl(QSerialPort::NoFlowControl);
    connect(ComPort1, &QSerialPort::readyRead, this, &GpsReceiver::ComPort1RxChar);
    auto timer = [this](const char* name, int ms, void (GpsReceiver::*fn)()) {
        auto* t = new QTimer(this);
        t->setObjectName(name);
        t->setInterval(ms);
        connect(t, &QTimer::timeout, this, fn);
        return t;
    };
    Tgps_check = timer("Tgps_check", 500, &GpsReceiver::Tgps_checkTimer);
    SP_timer = timer("SP_timer", 500, &GpsReceiver::SP_timerTimer);
    gps_timer = timer("gps_timer", 1000, &GpsReceiver::gps_timerTimer);
}

GpsReceiver::~GpsReceiver() {
    // Removes every override cursor that a task left set, so the application does not keep the
    // wait cursor after this object is gone.
    while (cursor_depth_ > 0)
        wait_cursor(false);
}

// Qt's override cursors stack, so each call with true must be matched by one call with false; a
// call with false when the depth is zero does nothing.
void GpsReceiver::wait_cursor(bool on) {
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++cursor_depth_;
    } else if (cursor_depth_ > 0) {
        QApplication::restoreOverrideCursor();
        --cursor_depth_;
    }
}

bool GpsReceiver::busy() const {
    return Tgps_check->isActive() || SP_timer->isActive() || gps_timer->isActive();
}

bool GpsReceiver::live() const {
    return gps_timer->isActive();
}

void GpsReceiver::ComPort1RxChar() {
    const QByteArray data = ComPort1->readAll();
    // gps_append_rx keeps only the newest gps_rx_cap characters, so a port that stays open without
    // being read cannot grow the buffer without limit.
    gps_append_rx(gps, data.constData(), static_cast<std::size_t>(data.size()));
}

bool GpsReceiver::open_port(const QString& name) {
    // Any open port is closed and the buffer is emptied first, so text from the previous port
    // never counts for this one.
    close_port();
    gps.gps_rx_text.clear();
    ComPort1->setPortName(name);
    apply_serial_settings(*ComPort1, settings_);
    if (!ComPort1->open(QIODevice::ReadOnly)) {
        const bool denied = ComPort1->error() == QSerialPort::PermissionError;
        std::string why = texts_.lang_text(750) + " " + name.toStdString() + ": " +
                          ComPort1->errorString().toStdString();
        if (denied)
            why += "\n" + texts_.lang_text(883);
        // The search goes on over other ports; a denied one is worth telling.
        if (denied || open_failure_.empty())
            open_failure_ = why;
        last_open_error_ = why;
        return false;
    }
    ComPort1->setDataTerminalReady(false);
    ComPort1->setRequestToSend(false);
    // What the terminal holds from before is not the position of now.
    ComPort1->clear();
    return true;
}

void GpsReceiver::close_port() {
    if (ComPort1->isOpen())
        ComPort1->close();
}

// Lists the ports that are present, and adds the configured name when it matches neither a listed
// name nor the port name that QSerialPortInfo derives from it, such as a full device path.
QStringList GpsReceiver::search_names() const {
    QStringList names;
    for (const auto& p : QSerialPortInfo::availablePorts())
        names << p.portName();
    const QString configured = QString::fromStdString(settings_.com_port).trimmed();
    if (!configured.isEmpty() && !names.contains(configured) &&
        !names.contains(QSerialPortInfo(configured).portName()))
        names << configured;
    return names;
}

void GpsReceiver::check_gps_port() {
    if (busy())
        return;
    names_ = search_names();
    if (hooks.ports)
        hooks.ports(names_);
    if (names_.isEmpty()) {
        dialogs_.message(texts_.lang_text(444));
        return;
    }
    progress_.show_easy_guide(0, texts_.lang_text(443));
    gps.gps_found = false;
    wait_cursor(true);
    gps.gps_port_index = 0;
    // A port that cannot be opened has no data: the next tick moves on.
    open_failure_.clear();
    // Five ticks of 500 ms give each port about 2.5 s to deliver data; a failed open gives 0
    // tries, so the first tick moves on to the next name.
    gps.gps_tries = open_port(names_[0]) ? 5 : 0;
    Tgps_check->start();
}

void GpsReceiver::Tgps_checkTimer() {
    // Once the tries are used up, the next name is opened; after the last name, the search ends
    // with the not-found message.
    if (gps.gps_tries < 1) {
        close_port();
        if (gps.gps_port_index + 1 < names_.size()) {
            ++gps.gps_port_index;
            gps.gps_tries = open_port(names_[gps.gps_port_index]) ? 5 : 0;
        } else {
            Tgps_check->stop();
            progress_.hide_easy_guide();
            wait_cursor(false);
            // A receiver on a port the user may not open is not "no receiver".
            dialogs_.message(texts_.lang_text(444) +
                             (open_failure_.empty() ? "" : "\n" + open_failure_));
        }
        return;
    }
    --gps.gps_tries;
    // The port that delivered the text becomes the configured one in the settings; dropping the
    // examined text keeps only a sentence that is still arriving.
    if (gps_buffer_has_nmea(gps.gps_rx_text)) {
        gps.gps_found = true;
        Tgps_check->stop();
        progress_.hide_easy_guide();
        wait_cursor(false);
        settings_.com_port = names_[gps.gps_port_index].toStdString();
        dialogs_.message(texts_.lang_text(445) + " " + names_[gps.gps_port_index].toStdString());
        gps_drop_examined(gps.gps_rx_text);
    } else if (gps.gps_rx_text.size() > gps_examine_length) {
        gps_drop_examined(gps.gps_rx_text);
    }
}

void GpsReceiver::gps_click(int slot) {
    // One reading at a time: a click while the port is busy changes nothing.
    if (busy() || slot < 1 || slot > max_loggers)
        return;
    gps.gps_logger = slot;
    wait_cursor(true);
    get_gps();
}

void GpsReceiver::get_gps() {
    // Ten ticks of SP_timer at 500 ms give a reading about 5 s.
    gps.gps_tries = 10;
    gps.gps_fields.clear();
    // Always a fresh start: a port left open by the search holds old text.
    if (!open_port(QString::fromStdString(settings_.com_port))) {
        wait_cursor(false);
        dialogs_.message(last_open_error_);
        return;
    }
    SP_timer->start();
}

void GpsReceiver::SP_timerTimer() {
    if (gps.gps_tries < 1) {
        SP_timer->stop();
        close_port();
        wait_cursor(false);
        dialogs_.message(texts_.lang_text(446));
        return;
    }
    --gps.gps_tries;
    const std::string sentence = newest_rmc_sentence(gps.gps_rx_text);
    if (sentence.empty()) {
        // The RMC may be arriving right now: its start stays.
        if (gps.gps_rx_text.size() > gps_examine_length)
            gps_drop_examined(gps.gps_rx_text);
        return;
    }
    // The port is closed and the timer stopped before the confirmation question is shown, so no
    // tick can run while that dialog waits.
    gps.gps_rx_text.clear();
    close_port();
    SP_timer->stop();
    wait_cursor(false);
    gps.gps_sentence = sentence;
    // gps_logger is within 1..max_loggers, because gps_click checked it before starting the
    // reading.
    const int slot = gps.gps_logger;
    auto& log = group_.corr_log_set.corr_log[slot];
    bool stored = false;
    const RmcStatus st = parse_gps_data(
        gps, group_.corr_log_set,
        [&](const std::string& lat, const std::string& lon) {
            return dialogs_.question("LOG" + std::to_string(log.ID) + ": GPS " + lat + ", " + lon +
                                     " " + texts_.lang_text(3));
        },
        stored);
    // A declined question still returns ok with stored false, so only a sentence that did not
    // parse shows the failure message.
    if (st != RmcStatus::ok)
        dialogs_.message(texts_.lang_text(446));
    // The save hook runs only when a position was stored; the refresh hook runs in every case.
    if (stored && hooks.save)
        hooks.save();
    if (hooks.refresh)
        hooks.refresh();
}

// When live, a call stops live mode; otherwise it tries to start it. It returns whether live mode
// is on afterwards.
bool GpsReceiver::toggle_live() {
    if (live()) {
        stop_live();
        return false;
    }
    if (busy())
        return false;
    LiveBounds b;
    // Checked once here: a tick must never divide by an empty span or raise a box.
    if (!map_bounds_usable(group_.corr_log_set, b)) {
        dialogs_.message(texts_.lang_text(740));
        return false;
    }
    if (hooks.before_live)
        hooks.before_live();
    QWidget* layer = hooks.map_layer ? hooks.map_layer() : nullptr;
    layer_ = layer;
    QLabel* given = hooks.marker ? hooks.marker() : nullptr;
    if (given) {
        marker_ = given;
        // A marker layer without a picture of its own gets the crew's dot.
        if (given->pixmap().isNull() && given->text().isEmpty()) {
            QPixmap dot(given->size());
            dot.fill(Qt::transparent);
            QPainter p(&dot);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Qt::white, 2));
            p.setBrush(QColor(224, 32, 32));
            p.drawEllipse(QRectF(dot.rect()).adjusted(3, 3, -3, -3));
            p.end();
            given->setPixmap(dot);
        }
    } else {
        // The marker of its own is created once and kept between sessions, and it is moved to the
        // current layer whenever the layer has changed.
        if (!own_marker_) {
            own_marker_ = new QLabel(layer);
            own_marker_->setObjectName("gps_marker");
            own_marker_->setFixedSize(10, 10);
            own_marker_->setStyleSheet(
                "QLabel { background: #e02020; border: 1px solid white; border-radius: 5px; }"
                "QLabel:disabled { background: #909090; }");
        } else if (layer && own_marker_->parentWidget() != layer) {
            own_marker_->setParent(layer);
        }
        marker_ = own_marker_;
    }
    // The marker is placed at (-10, -10), outside the layer, until the first fix places it.
    marker_->move(-10, -10);
    marker_->show();
    marker_->raise();
    gps.gps_fields.clear();
    // When the port cannot be opened, the marker is hidden and gps_timer is not started, so live()
    // stays false.
    if (!open_port(QString::fromStdString(settings_.com_port))) {
        marker_->hide();
        dialogs_.message(last_open_error_);
        return false;
    }
    // No position yet: the marker says so until the first fix.
    since_fix_.start();
    show_fix(false);
    gps_timer->start();
    return true;
}

// The port is closed last, after the timer has stopped, so no tick reads a closed port.
void GpsReceiver::stop_live() {
    gps_timer->stop();
    if (marker_)
        marker_->hide();
    close_port();
}

void GpsReceiver::show_fix(bool fix) {
    if (!marker_)
        return;
    // Greyed without a fix: the dot is the last position known, not the crew.
    marker_->setEnabled(fix);
    // The property and the enabled state are both set, so a style sheet can select the greyed look
    // through either one.
    marker_->setProperty("gps_fix", fix);
    marker_->setToolTip(fix ? QString() : QString::fromStdString(texts_.lang_text(882)));
    if (!fix && hooks.show_position)
        hooks.show_position(QString::fromStdString(texts_.lang_text(882)));
}

void GpsReceiver::gps_timerTimer() {
    LiveBounds b;
    if (!map_bounds_usable(group_.corr_log_set, b)) {
        // The bounds went away while live: stop first, then one box.
        stop_live();
        dialogs_.message(texts_.lang_text(740));
        return;
    }
    // The buffer is dropped once a sentence has been taken, or once it is too long without one; a
    // sentence that is still arriving is kept in both cases.
    gps.gps_sentence = newest_rmc_sentence(gps.gps_rx_text);
    if (!gps.gps_sentence.empty() || gps.gps_rx_text.size() > gps_examine_length)
        gps_drop_examined(gps.gps_rx_text);
    std::string lat, lon;
    const RmcStatus st = gps.gps_sentence.empty() ? RmcStatus::no_position
                                                  : read_rmc(gps, gps.gps_sentence, lat, lon);
    // A lost fix (status V) or a receiver silent for more than 5 s.
    if (st != RmcStatus::ok || !parse_gps_current(gps)) {
        // A V status greys the marker at once, while a missing or failed sentence greys it only
        // after more than 5000 ms without a fix, so one missed 1 s tick changes nothing.
        if (st == RmcStatus::no_fix || since_fix_.elapsed() > 5000)
            show_fix(false);
        gps.gps_sentence.clear();
        gps.gps_fields.clear();
        return;
    }
    since_fix_.start();
    show_fix(true);
    if (hooks.show_position)
        hooks.show_position(QString::fromStdString(my_FloatToStr(gps.current_longitude) + "," +
                                                   my_FloatToStr(gps.current_latitude)));
    if (!marker_)
        return;
    // The layer given by the hook comes first; without it, the marker's own parent provides the
    // width and height.
    QWidget* layer = layer_ ? layer_.data() : marker_->parentWidget();
    const int w = layer ? layer->width() : 0;
    const int h = layer ? layer->height() : 0;
    const MarkerPoint p = marker_position(b, gps.current_latitude, gps.current_longitude, w, h);
    QPoint at(p.x, p.y);
    // A marker beside the layer (the map's own) is placed in the layer's coordinates.
    if (layer && marker_->parentWidget() && marker_->parentWidget() != layer)
        at = marker_->parentWidget()->mapFromGlobal(layer->mapToGlobal(at));
    // The dot's centre is the position.
    marker_->move(at - QPoint(marker_->width() / 2, marker_->height() / 2));
}

} // namespace pelquor
