/*
 * Two Qt widgets for position setup. GpsEditPanel is a frame that starts hidden; edit(slot) fills
 * it with one logger's stored latitude and longitude texts, and its OK handler writes them back
 * into the logger set only after both fields read as coordinates, then calls the save and refresh
 * hooks in that order. SerialSetupDialog fills its combo boxes from the settings' port name, baud
 * rate and three-character frame text, and apply writes the current choices back to the settings
 * and reconfigures the port the dialog was built with.
 */
#include "position/ui/gps_edit_panel.h"

#include "base/language.h"
#include "base/seams.h"
#include "base/settings.h"
#include "base/ui/tags.h"
#include "groups/group_file.h"
#include "position/coordinate_text.h"
#include "position/ui/gps_receiver.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <optional>

namespace pelquor {

GpsEditPanel::GpsEditPanel(Tcorr_log_set& set, const LangTexts& texts, Dialogs& dialogs,
                           QWidget* parent)
    : QFrame(parent), set_(set), texts_(texts), dialogs_(dialogs) {
    setObjectName("gps_edit_panel");
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* g = new QGridLayout(this);
    caption = new QLabel(this);
    caption->setObjectName("gps_edit_caption");
    g->addWidget(caption, 0, 0, 1, 3);
    // Builds one labelled row: the label's text comes from the language table by tag, and the line
    // edit spans grid columns 1 and 2 so that it sits above the clear and cancel buttons.
    auto field = [&](const char* name, const char* label_name, int tag, int row) {
        auto* l = new QLabel(this);
        l->setObjectName(label_name);
        l->setText(qtext(texts_, tag));
        set_tag(l, tag);
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        // Whatever is typed or pasted stays as it is until OK reads it: a
        // dropped letter could turn south into north.
        g->addWidget(l, row, 0);
        g->addWidget(e, row, 1, 1, 2);
        return e;
    };
    gps_lat = field("gps_lat", "L_gps_lat", 751, 1);
    gps_lon = field("gps_lon", "L_gps_lon", 752, 2);
    auto button = [&](const char* name, const QString& text, int col) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        g->addWidget(b, 3, col);
        return b;
    };
    auto* ok = button("bsSkinButton9", "OK", 0);
    set_tag(ok, 45);
    auto* clear = button("bsSkinButton7", qtext(texts_, 753), 1);
    set_tag(clear, 753);
    auto* cancel = button("bsSkinButton10", "cancel", 2);
    set_tag(cancel, 57);
    connect(ok, &QPushButton::clicked, this, &GpsEditPanel::bsSkinButton9Click);
    // Only the fields are emptied and the logger is not touched; pressing OK afterwards stores the
    // empty texts, because empty input is accepted there as clearing the position.
    connect(clear, &QPushButton::clicked, this, [this] {
        gps_lat->clear();
        gps_lon->clear();
    });
    connect(cancel, &QPushButton::clicked, this, &QWidget::hide);
    // The panel stays hidden until edit shows it for a valid slot.
    hide();
}

// A slot outside 1..max_loggers returns before anything changes, so slot_ keeps its earlier value,
// which is 0 before the first valid call.
void GpsEditPanel::edit(int slot) {
    if (slot < 1 || slot > max_loggers)
        return;
    slot_ = slot;
    const auto& log = set_.corr_log[slot];
    caption->setText(QString::fromStdString("ID " + std::to_string(log.ID) + ", " + log.comment));
    gps_lat->setText(QString::fromStdString(log.latitude));
    gps_lon->setText(QString::fromStdString(log.longitude));
    // The move to (8, 8) is made only when there is a parent, placing the panel near the parent's
    // top-left corner.
    if (parentWidget())
        move(8, 8);
    adjustSize();
    show();
    raise();
    gps_lat->setFocus();
}

void GpsEditPanel::bsSkinButton9Click() {
    // slot_ is still 0 when edit has never accepted a slot, and then there is no logger to write.
    if (slot_ < 1)
        return;
    // Empty clears the position; anything else must read as one coordinate.
    auto read = [](const QLineEdit* e, Axis axis) -> std::optional<std::string> {
        const std::string t = e->text().trimmed().toStdString();
        if (t.empty())
            return t;
        // A result without a value marks the field as unreadable; an empty field instead returns
        // the empty text, which clears the stored coordinate.
        return coordinate_from_text(t, axis);
    };
    const auto lat = read(gps_lat, Axis::latitude);
    const auto lon = read(gps_lon, Axis::longitude);
    if (!lat || !lon) {
        // When both fields fail, lat has no value, so the latitude text is the one named; the
        // longitude is named only when the latitude read correctly.
        const QLineEdit* wrong = lat ? gps_lon : gps_lat;
        dialogs_.message(wrong->text().trimmed().toStdString() + " " + texts_.lang_text(743));
        return;
    }
    // Both values are written only after both have been read, so a bad longitude never leaves a
    // new latitude stored next to the old longitude.
    auto& log = set_.corr_log[slot_];
    log.latitude = *lat;
    log.longitude = *lon;
    if (hooks.save)
        hooks.save();
    if (hooks.refresh)
        hooks.refresh();
    hide();
}

SerialSetupDialog::SerialSetupDialog(QSerialPort& port, const Settings& settings,
                                     const LangTexts& texts, QWidget* parent)
    : QDialog(parent), port_(port) {
    setObjectName("serial_setup");
    setWindowTitle(qtext(texts, 744));
    auto* form = new QFormLayout(this);
    auto combo = [&](const char* name, int tag) {
        auto* c = new QComboBox(this);
        c->setObjectName(name);
        form->addRow(qtext(texts, tag), c);
        return c;
    };
    port_name = combo("CB_port_name", 745);
    // The box can be edited, so a port name that is not currently listed can still be typed in.
    port_name->setEditable(true);
    for (const auto& p : QSerialPortInfo::availablePorts())
        port_name->addItem(p.portName());
    port_name->setCurrentText(QString::fromStdString(settings.com_port));
    baud = combo("CB_baud", 746);
    for (int b : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        baud->addItem(QString::number(b), b);
    // A rate typed into the settings file is offered as it is.
    if (baud->findData(settings.com_baud) < 0)
        baud->addItem(QString::number(settings.com_baud), settings.com_baud);
    // findData always finds the configured rate here, because the step above added it whenever it
    // was missing from the standard list.
    baud->setCurrentIndex(baud->findData(settings.com_baud));
    const SerialFrame frame = serial_frame(settings.com_frame);
    data_bits = combo("CB_data_bits", 747);
    for (int b : {5, 6, 7, 8})
        data_bits->addItem(QString::number(b), b);
    data_bits->setCurrentIndex(data_bits->findData(frame.data_bits));
    parity = combo("CB_parity", 748);
    // Each parity item stores the letter's character code as its data, so apply can cast it back
    // to a char for serial_frame_text.
    parity->addItem("none", int('N'));
    parity->addItem("even", int('E'));
    parity->addItem("odd", int('O'));
    parity->setCurrentIndex(parity->findData(int(frame.parity)));
    stop_bits = combo("CB_stop_bits", 749);
    stop_bits->addItem("1", 1);
    stop_bits->addItem("2", 2);
    stop_bits->setCurrentIndex(stop_bits->findData(frame.stop_bits));
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setText(qtext(texts, 45));
    box->button(QDialogButtonBox::Cancel)->setText(qtext(texts, 57));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(box);
}

// Reads the combos' current values as they stand; the settings are changed in place, and the port
// is reconfigured afterwards.
void SerialSetupDialog::apply(Settings& settings) {
    settings.com_port = port_name->currentText().trimmed().toStdString();
    settings.com_baud = baud->currentData().toInt();
    SerialFrame f;
    f.data_bits = data_bits->currentData().toInt();
    f.parity = static_cast<char>(parity->currentData().toInt());
    f.stop_bits = stop_bits->currentData().toInt();
    // For example, 8 data bits, parity 'N' and 1 stop bit become the text "8N1".
    settings.com_frame = serial_frame_text(f);
    // The port name is set here because apply_serial_settings sets only the baud rate, data bits,
    // parity and stop bits.
    port_.setPortName(QString::fromStdString(settings.com_port));
    apply_serial_settings(port_, settings);
}

} // namespace pelquor
