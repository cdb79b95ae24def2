#include "position/ui/gps_edit_panel.h"

#include "base/language.h"
#include "base/seams.h"
#include "base/ui/tags.h"
#include "groups/group_file.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <algorithm>
#include <cmath>

namespace pelquor {

QString GpsEditPanel::position_filter(const QString& text) {
    // A leading minus is kept: positions south of the equator or west of
    // Greenwich are negative and must be typed as such.
    // A comma is the decimal separator as everywhere else in the program.
    QString out;
    for (QChar c : text)
        if (c == '.' || c == ',')
            out += '.';
        else if ((c >= '0' && c <= '9') || (c == '-' && out.isEmpty()))
            out += c;
    return out;
}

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
    auto field = [&](const char* name, const char* label_name, int tag, int row) {
        auto* l = new QLabel(this);
        l->setObjectName(label_name);
        l->setText(qtext(texts_, tag));
        set_tag(l, tag);
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        // textEdited covers typing and pasting, not the values set from the logger.
        connect(e, &QLineEdit::textEdited, this, [e](const QString& t) {
            const QString f = position_filter(t);
            if (f != t) {
                const int cursor = e->cursorPosition() - static_cast<int>(t.size() - f.size());
                e->setText(f);
                e->setCursorPosition(std::max(0, cursor));
            }
        });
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
    connect(clear, &QPushButton::clicked, this, [this] {
        gps_lat->clear();
        gps_lon->clear();
    });
    connect(cancel, &QPushButton::clicked, this, &QWidget::hide);
    hide();
}

void GpsEditPanel::edit(int slot) {
    if (slot < 1 || slot > max_loggers)
        return;
    slot_ = slot;
    const auto& log = set_.corr_log[slot];
    caption->setText(QString::fromStdString("ID " + std::to_string(log.ID) + ", " + log.comment));
    gps_lat->setText(QString::fromStdString(log.latitude));
    gps_lon->setText(QString::fromStdString(log.longitude));
    if (parentWidget())
        move(8, 8);
    adjustSize();
    show();
    raise();
    gps_lat->setFocus();
}

void GpsEditPanel::bsSkinButton9Click() {
    if (slot_ < 1)
        return;
    const std::string lat = gps_lat->text().trimmed().toStdString();
    const std::string lon = gps_lon->text().trimmed().toStdString();
    // "1.2.3" passes the key filter but is no position.
    auto valid = [](const std::string& t, float limit) {
        return t.empty() || (isFloat(t) && std::abs(my_StrToFloat(t)) <= limit);
    };
    if (!valid(lat, 90.0f) || !valid(lon, 180.0f)) {
        dialogs_.message((valid(lat, 90.0f) ? lon : lat) + " " + texts_.lang_text(743));
        return;
    }
    auto& log = set_.corr_log[slot_];
    log.latitude = lat;
    log.longitude = lon;
    if (hooks.save)
        hooks.save();
    if (hooks.refresh)
        hooks.refresh();
    hide();
}

SerialSetupDialog::SerialSetupDialog(QSerialPort& port, const LangTexts& texts, QWidget* parent)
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
    port_name->setEditable(true);
    for (const auto& p : QSerialPortInfo::availablePorts())
        port_name->addItem(p.portName());
    port_name->setCurrentText(port.portName());
    baud = combo("CB_baud", 746);
    for (int b : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        baud->addItem(QString::number(b), b);
    baud->setCurrentIndex(baud->findData(port.baudRate()));
    data_bits = combo("CB_data_bits", 747);
    for (int b : {5, 6, 7, 8})
        data_bits->addItem(QString::number(b), b);
    data_bits->setCurrentIndex(data_bits->findData(static_cast<int>(port.dataBits())));
    parity = combo("CB_parity", 748);
    parity->addItem("none", QSerialPort::NoParity);
    parity->addItem("even", QSerialPort::EvenParity);
    parity->addItem("odd", QSerialPort::OddParity);
    parity->setCurrentIndex(parity->findData(static_cast<int>(port.parity())));
    stop_bits = combo("CB_stop_bits", 749);
    stop_bits->addItem("1", QSerialPort::OneStop);
    stop_bits->addItem("2", QSerialPort::TwoStop);
    stop_bits->setCurrentIndex(stop_bits->findData(static_cast<int>(port.stopBits())));
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setText(qtext(texts, 45));
    box->button(QDialogButtonBox::Cancel)->setText(qtext(texts, 57));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(box);
}

void SerialSetupDialog::apply(std::string& com_port) {
    const QString name = port_name->currentText().trimmed();
    port_.setPortName(name);
    port_.setBaudRate(baud->currentData().toInt());
    port_.setDataBits(static_cast<QSerialPort::DataBits>(data_bits->currentData().toInt()));
    port_.setParity(static_cast<QSerialPort::Parity>(parity->currentData().toInt()));
    port_.setStopBits(static_cast<QSerialPort::StopBits>(stop_bits->currentData().toInt()));
    com_port = name.toStdString();
}

} // namespace pelquor
