// The options page of the main window: logo, label, units, map type, looks,
// serial port, and the panels other subsystems put on it.
#include "app/main_window.h"
#include "base/ini_file.h"
#include "base/ui/looks.h"
#include "base/ui/radio_group.h"
#include "base/ui/tags.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QToolButton>

namespace pelquor {

namespace {

// Both helpers give the new widget an object name and a tag through set_tag; tag 0 is passed where
// the caption stays as written.
QLabel* tagged_label(const QString& name, const QString& caption, int tag, QWidget* parent) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    set_tag(l, tag);
    return l;
}

QPushButton* tagged_button(const QString& name, const QString& caption, int tag, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    set_tag(b, tag);
    return b;
}

} // namespace

// Three equal columns: the user box and the row of choices below it in column 0, the GPS box in
// column 1 and the radio box in column 2, each of the last two spanning both rows.
QWidget* TForm1::build_options_page() {
    auto* w = new QWidget;
    w->setObjectName("options_page");
    auto* grid = new QGridLayout(w);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);

    auto* user = new QGroupBox("user", w);
    user->setObjectName("GB_user");
    set_tag(user, 470);
    auto* ug = new QGridLayout(user);
    ug->addWidget(tagged_label("L_label", "label", 471, user), 0, 0);
    label_edit_ = new QLineEdit(user);
    label_edit_->setObjectName("bsSkinEdit2");
    // textEdited fires only on typing, not on setText, so loading the settings into the box does
    // not write them back.
    connect(label_edit_, &QLineEdit::textEdited, this,
            [this](const QString& t) { state_.settings.label = t.toStdString(); });
    ug->addWidget(label_edit_, 0, 1, 1, 2);
    ug->addWidget(tagged_label("L_logo", "logo", 472, user), 1, 0, Qt::AlignTop);
    logo_list_ = new QListWidget(user);
    logo_list_->setObjectName("bsSkinFileListBox1");
    logo_list_->setFixedHeight(110);
    // The item text is a bare file name from the current directory, so the logo is found relative
    // to the working directory.
    connect(logo_list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) {
        load_logo(it->text());
        state_.settings.logo = it->text().toStdString();
    });
    ug->addWidget(logo_list_, 1, 1);
    logo_ = new QLabel(user);
    logo_->setObjectName("Image19");
    mark_picture(logo_);
    set_tag(logo_, 472);
    logo_->setFixedSize(180, 110);
    logo_->setFrameShape(QFrame::StyledPanel);
    logo_->setAlignment(Qt::AlignCenter);
    ug->addWidget(logo_, 1, 2);
    grid->addWidget(user, 0, 0);
    auto* choices = new QHBoxLayout;
    choices->setSpacing(12);
    grid->addLayout(choices, 1, 0);

    rg_units_ = new RadioGroup("bsSkinRadioGroup1", "units", {"metric", "imperial"}, w);
    set_tag(rg_units_, 64);
    set_tag(rg_units_->button(0), 473);
    set_tag(rg_units_->button(1), 474);
    // The clicked index becomes m_unit (0 metric, 1 imperial); the set_units hook then updates
    // unit texts and limits.
    connect(rg_units_, &RadioGroup::itemClicked, this, [this](int i) {
        state_.settings.m_unit = static_cast<uint8_t>(i);
        if (hooks_.set_units)
            hooks_.set_units();
    });
    choices->addWidget(rg_units_);

    auto* look = new QGroupBox("look", w);
    look->setObjectName("GB_look");
    set_tag(look, 475);
    auto* lv = new QVBoxLayout(look);
    looks_ = new QComboBox(look);
    looks_->setObjectName("bsSkinComboBox7");
    looks_->addItems(look_names());
    looks_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // clear() and addItems() during load_settings_into_controls emit this signal with -1 and 0;
    // looks_filling_ keeps those from overwriting skin_index or applying a look.
    connect(looks_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (looks_filling_ || i < 0)
            return;
        state_.settings.skin_index = i;
        apply_skin(i);
    });
    lv->addWidget(looks_);
    lv->addStretch();
    choices->addWidget(look);

    rg_maptype_ = new RadioGroup("RG_maptype", "map type", {"Map", "Sat"}, w);
    set_tag(rg_maptype_, 476);
    // Starts on Sat without emitting itemClicked, so settings.map_type is untouched until the
    // settings are loaded.
    rg_maptype_->set_item_index_silent(1);
    connect(rg_maptype_, &RadioGroup::itemClicked, this,
            [this](int i) { state_.settings.map_type = i; });
    choices->addWidget(rg_maptype_);

    // Hidden and not placed in any layout, but it still mirrors settings.easygo both ways.
    cb_easygo_ = new QCheckBox("easygo", w);
    cb_easygo_->setObjectName("CB_easygo");
    cb_easygo_->hide();
    connect(cb_easygo_, &QCheckBox::toggled, this,
            [this](bool on) { state_.settings.easygo = on; });

    auto* serial = new QGroupBox("GPS", w);
    serial->setObjectName("GB_serial");
    set_tag(serial, 477);
    auto* sg = new QGridLayout(serial);
    sg->addWidget(tagged_label("L_port", "Port:", 0, serial), 0, 0);
    port_label_ = new QLabel(serial);
    port_label_->setObjectName("L_com_port");
    sg->addWidget(port_label_, 0, 1);
    ports_ = new QPlainTextEdit(serial);
    ports_->setObjectName("Memo5");
    ports_->setReadOnly(true);
    ports_->setFixedHeight(90);
    sg->addWidget(ports_, 1, 0, 1, 2);
    auto* search = tagged_button("bsSkinButton6", "konf", 478, serial);
    auto* conf = tagged_button("bsSkinButton8", "konf", 479, serial);
    sg->addWidget(search, 2, 0);
    sg->addWidget(conf, 2, 1);
    // A registered command for the button takes precedence; otherwise the available serial port
    // names are listed one per line.
    connect(search, &QPushButton::clicked, this, [this] {
        if (has_command("bsSkinButton6")) {
            commands_["bsSkinButton6"]();
            return;
        }
        // Without the receiver code: list the ports, say when there are none.
        QStringList names;
        for (const auto& p : QSerialPortInfo::availablePorts())
            names << p.portName();
        ports_->setPlainText(names.join('\n'));
        // Text 444 is shown only when no port is found.
        if (names.isEmpty())
            dialogs().message(state_.texts(444));
    });
    connect(conf, &QPushButton::clicked, this, [this] {
        if (has_command("bsSkinButton8")) {
            commands_["bsSkinButton8"]();
            return;
        }
        // A cancelled input leaves com_port and its label unchanged; an accepted one is trimmed
        // before it is stored.
        auto port = dialogs().input("GPS", "Port", state_.settings.com_port);
        if (port) {
            state_.settings.com_port = trim(*port);
            port_label_->setText(QString::fromStdString(state_.settings.com_port));
        }
    });
    grid->addWidget(serial, 0, 1, 2, 1);

    // Host of the radio box (firmware, status readout): filled by the radio
    // operations when they are wired.
    auto* config = new QGroupBox("Firmware updates", w);
    config->setObjectName("GB_config");
    set_tag(config, 480);
    // An empty layout, so that the radio operations can add their widgets to this box later.
    new QVBoxLayout(config);
    grid->addWidget(config, 0, 2, 2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    // Stretching the empty row 2 keeps both content rows at the top of the page.
    grid->setRowStretch(2, 1);
    sg->setRowStretch(3, 1);
    return w;
}

// An empty name, a missing file or an unloadable picture leaves the label blank. Otherwise the
// picture is fitted into the label's fixed 180×110 with its aspect ratio kept: a 360×110 picture
// becomes 180×55.
void TForm1::load_logo(const QString& file) {
    QPixmap p;
    if (!file.isEmpty() && QFileInfo::exists(file) && p.load(file))
        logo_->setPixmap(p.scaled(logo_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        logo_->clear();
}

// Lists only files in the current directory whose names match bmp, gif, jpg or png, sorted by name
// and not searching subfolders.
void TForm1::fill_logo_list() {
    logo_list_->clear();
    logo_list_->addItems(
        QDir::current().entryList({"*.bmp", "*.gif", "*.jpg", "*.png"}, QDir::Files, QDir::Name));
}

void TForm1::load_settings_into_controls() {
    const Settings& s = state_.settings;
    label_edit_->setText(QString::fromStdString(s.label));
    fill_logo_list();
    // The stored logo is shown even when it is not among the listed files, as long as it exists
    // relative to the working directory.
    load_logo(QString::fromStdString(s.logo));
    // Any m_unit other than 1 shows metric and any map_type other than 0 shows Sat; the silent
    // setters do not run the click handlers.
    rg_units_->set_item_index_silent(s.m_unit == 1 ? 1 : 0);
    rg_maptype_->set_item_index_silent(s.map_type == 0 ? 0 : 1);
    cb_lines_->setChecked(s.drawpipelines);
    cb_easygo_->setChecked(s.easygo);
    port_label_->setText(QString::fromStdString(s.com_port));
    looks_filling_ = true;
    looks_->clear();
    looks_->addItems(look_names());
    // An out-of-range skin_index selects the first look but is itself kept: with five looks,
    // skin_index 7 shows index 0 and stays 7 in the settings.
    looks_->setCurrentIndex(s.skin_index >= 0 && s.skin_index < looks_->count() ? s.skin_index : 0);
    looks_filling_ = false;
}

} // namespace pelquor
