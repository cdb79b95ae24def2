/*
 * The main window: it builds a ribbon of four tabs with an application menu, a five-sheet page
 * control with a hidden tab bar, a status line, the popup and input dialogs, and the timers. Other
 * parts of the program fill the work sheets through set_work_page, register named commands with
 * set_command, and supply the optional hooks. FormCreate sets up folders, settings and language
 * before the start form. start_form_ok runs the remaining setup after it closes. Dialogs, clock
 * and progress can be swapped at run time, and each falls back to the window's own Qt
 * implementation.
 */
#include "app/main_window.h"

#include "base/files.h"
#include "base/ini_file.h"
#include "base/shipped.h"
#include "base/ui/input_dialog.h"
#include "base/ui/looks.h"
#include "base/ui/popup.h"
#include "base/ui/qt_colors.h"
#include "base/ui/radio_group.h"
#include "base/ui/ribbon.h"
#include "base/ui/tags.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSerialPortInfo>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyle>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace pelquor {

// dialogs_ and time_source_ start on the owned Qt implementations, so they are valid before
// anything calls set_dialogs or set_clock.
TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), qt_dialogs_(std::make_unique<QtDialogs>(this)),
      dialogs_(qt_dialogs_.get()), qt_clock_(std::make_unique<QtClock>()),
      time_source_(qt_clock_.get()) {
    setObjectName("Form1");
    setWindowTitle("TrevoPelquor, 1.54");
    resize(1280, 800);

    auto* central = new QWidget(this);
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    ribbon_ = new Ribbon(central);
    ribbon_->add_page(build_main_tab(), "Pelquor");
    ribbon_->add_page(build_map_tab(), "map");
    ribbon_->add_page(build_options_tab(), "options");
    ribbon_->add_page(build_analysis_tab(), "analysis");
    ribbon_->set_page_height(136);
    v->addWidget(ribbon_);

    QMenu* m = ribbon_->app_menu();
    auto add_menu = [&](const QString& name, const QString& caption, int tag, auto fn) {
        QAction* a = m->addAction(caption);
        a->setObjectName(name);
        set_tag(a, tag);
        connect(a, &QAction::triggered, this, fn);
    };
    add_menu("print1", "print", 460, [this] { print_report(); });
    add_menu("help1", "?", 461, [this] { show_help(); });
    add_menu("shutofftimer1", "shutofftimer", 462, [this] { shutoff_counter(); });
    m->addSeparator();
    add_menu("quit1", "quit", 463, [this] { close(); });

    page_control_ = new QTabWidget(central);
    page_control_->setObjectName("bsSkinPageControl1");
    const char* sheet_names[] = {"bsSkinTabSheet1", "bsSkinTabSheet2", "bsSkinTabSheet4",
                                 "bsSkinTabSheet5", "bsSkinTabSheet6"};
    // Each sheet gets a QVBoxLayout, which set_work_page relies on. The options sheet gets its
    // real page inside a scroll area, and its placeholder slot stays null. Every other sheet shows
    // a placeholder until a page replaces it.
    for (int i = 0; i < 5; ++i) {
        auto* sheet = new QWidget;
        sheet->setObjectName(sheet_names[i]);
        auto* lay = new QVBoxLayout(sheet);
        lay->setContentsMargins(4, 4, 4, 4);
        QWidget* content = i == page_options ? scrolled(build_options_page()) : placeholder(i);
        placeholders_[i] = i == page_options ? nullptr : content;
        lay->addWidget(content);
        page_control_->addTab(sheet, sheet_names[i]);
    }
    // With the tab bar hidden, sheets change only through show_work_page or setCurrentIndex.
    page_control_->tabBar()->hide();
    page_control_->setDocumentMode(true);
    v->addWidget(page_control_, 1);

    status_line_ = new QLabel(central);
    status_line_->setObjectName("StaticText1");
    status_line_->setContentsMargins(8, 2, 8, 2);
    status_line_->setAutoFillBackground(true);
    status_line_->hide();
    v->addWidget(status_line_);
    setCentralWidget(central);

    connect(ribbon_, &Ribbon::currentChanged, this, &TForm1::bsRibbon1ChangePage);
    // The analysis tab stays hidden until some caller makes it visible with set_tab_visible.
    ribbon_->set_tab_visible(tab_analysis, false);

    popup_ = new TPopUp(this);
    input_ = new TF_input(this);
    yes_no_ = new TYesNoForm(this);
    register_window(this);
    register_window(popup_);
    register_window(input_);
    register_window(yes_no_);

    // Only Timer3 starts here. clock and sec_timer are created with a one-second interval but left
    // stopped.
    timer3_ = new QTimer(this);
    timer3_->setObjectName("Timer3");
    timer3_->setInterval(3000);
    connect(timer3_, &QTimer::timeout, this, &TForm1::Timer3Timer);
    timer3_->start();
    clock_ = new QTimer(this);
    clock_->setObjectName("clock");
    clock_->setInterval(1000);
    connect(clock_, &QTimer::timeout, this, &TForm1::clockTimer);
    sec_timer_ = new QTimer(this);
    sec_timer_->setObjectName("sec_timer");
    sec_timer_->setInterval(1000);
    connect(sec_timer_, &QTimer::timeout, this, &TForm1::sec_timerTimer);

    page_control_->setCurrentIndex(page_group);
    previous_page_ = page_group;

    // What already exists is wired; the rest of the hooks are set by the
    // pages that own those operations.
    hooks_.set_units = [this] {
        // A ConversionError from set_units becomes an error dialog instead of leaving the hook.
        try {
            pelquor::set_units(state_.units, state_.mat_table, state_.settings.m_unit,
                               state_.folders.config, state_.settings.language, state_.texts);
        } catch (const ConversionError& e) {
            dialogs().error(e.message);
        }
    };
    // load_materials holds a copy of the same function, so either hook reruns set_units.
    hooks_.load_materials = hooks_.set_units;
    hooks_.radio_present = [this] {
        // The context is rebuilt from the current state on every call. The hook reports true only
        // when check_radio_interface returns 0.
        RadioContext ctx{state_.radio,
                         state_.group,
                         state_.texts,
                         dialogs(),
                         progress(),
                         clock(),
                         state_.settings.data_dir,
                         {}};
        return check_radio_interface(ctx) == 0;
    };

    // keyPressEvent also handles Alt+F2; both paths lead to show_dev_functions.
    auto* dev = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F2), this);
    connect(dev, &QShortcut::activated, this, &TForm1::show_dev_functions);
}

TForm1::~TForm1() {
    // The children outlive the members: nothing may call back into them.
    for (QLabel* l : count_time_)
        l->removeEventFilter(this);
    disconnect(ribbon_, nullptr, this, nullptr);
}

void TForm1::set_dialogs(Dialogs* d) {
    // Passing null restores the window's own QtDialogs.
    dialogs_ = d ? d : qt_dialogs_.get();
}
void TForm1::set_clock(const Clock* c) {
    time_source_ = c ? c : qt_clock_.get();
}
Progress& TForm1::progress() {
    // Without an override, the popup serves as the progress display.
    return progress_override_ ? *progress_override_ : *static_cast<Progress*>(popup_);
}

QWidget* TForm1::placeholder(int index) {
    // Entry 3 is the options sheet, which never receives a placeholder, so its text is 0.
    static constexpr int texts[] = {text_no(495), text_no(496), text_no(497), 0, text_no(498)};
    auto* w = new QFrame;
    w->setFrameShape(QFrame::StyledPanel);
    auto* v = new QVBoxLayout(w);
    auto* l = new QLabel(w);
    l->setObjectName(QString("placeholder%1").arg(index));
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setEnabled(false);
    set_tag(l, texts[index]);
    v->addWidget(l);
    return w;
}

// ---------------------------------------------------------------- options page

// A page that scrolls when the window is narrower or lower than its controls.
QWidget* TForm1::scrolled(QWidget* page) {
    auto* area = new QScrollArea;
    area->setObjectName(page->objectName() + "_scroll");
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(page);
    return area;
}

// ---------------------------------------------------------------- creation

std::string TForm1::documents_location() {
    // The environment variable takes precedence over the platform location; an empty value is
    // ignored.
    if (const QString h = qEnvironmentVariable("TREVOPELQUOR_HOME"); !h.isEmpty())
        return h.toStdString();
    // The platform's own answer follows the desktop's user-dirs setting.
    const QString d = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // When the platform has no documents location, documents_folder() supplies one.
    return d.isEmpty() ? documents_folder() : d.toStdString();
}

void TForm1::FormCreate(const std::string& shipped_config) {
    QCoreApplication::setApplicationName("TrevoPelquor");
    // The order matters. Folders come first because load_ini reads from them, and settings come
    // before language and controls, which read the settings.
    state_.folders = make_folders(documents_location(), shipped_config);
    std::string error;
    // A folder setup failure is only reported; creation continues with the folders as computed.
    if (!setup_folders(state_.folders, &error))
        dialogs().error(error);
    try {
        load_ini(state_.settings, state_.folders);
    } catch (const ConversionError& e) {
        dialogs().error(e.message);
    }
    state_.group.sample_rate = 6554;
    load_language();
    apply_language();
    check_updates(state_.settings, state_.folders, dialogs());
    load_settings_into_controls();
    format_TS_main();
    page_control_->setCurrentIndex(page_group);
    previous_page_ = page_group;
    ribbon_->set_current_index(tab_main);
}

void TForm1::start_form_ok() {
    // The window stays minimized while the hooks run and is maximized once everything is set. Each
    // hook is optional and is skipped when unset.
    showMinimized();
    if (hooks_.load_materials)
        hooks_.load_materials();
    apply_language();
    apply_skin(state_.settings.skin_index);
    format_TS_main();
    if (hooks_.setup_archive)
        hooks_.setup_archive();
    if (hooks_.recall_last_node)
        hooks_.recall_last_node();
    format_TS_corrlog();
    showMaximized();
}

// ---------------------------------------------------------------- work pages

void TForm1::set_work_page(int index, QWidget* content) {
    // The call does nothing when the index has no sheet or the content is null.
    QWidget* sheet = work_page(index);
    if (!sheet || !content)
        return;
    // The static_cast holds because the constructor gave every sheet a QVBoxLayout.
    auto* lay = static_cast<QVBoxLayout*>(sheet->layout());
    while (QLayoutItem* it = lay->takeAt(0)) {
        // Hidden at once: deleteLater alone leaves it drawn over the page
        // until the event loop turns.
        if (QWidget* old = it->widget(); old && old != content) {
            old->hide();
            old->deleteLater();
        }
        delete it;
    }
    // Clearing the placeholder slot means it no longer points at a widget that deleteLater will
    // destroy.
    if (index >= 0 && index < 5)
        placeholders_[index] = nullptr;
    lay->addWidget(content);
    content->show();
    // Language texts are applied to the new content, since it was built after apply_language ran.
    apply_language_to(content, state_.texts);
}

QWidget* TForm1::work_page(int index) const {
    return index >= 0 && index < page_control_->count() ? page_control_->widget(index) : nullptr;
}

int TForm1::current_work_page() const {
    return page_control_->currentIndex();
}
void TForm1::show_work_page(int index) {
    page_control_->setCurrentIndex(index);
}

void TForm1::set_command(const QString& control, std::function<void()> fn) {
    // An empty function unregisters the control. Registering the same name again replaces the
    // earlier command.
    if (fn)
        commands_[control] = std::move(fn);
    else
        commands_.remove(control);
}

void TForm1::run_command(const QString& control) {
    if (auto it = commands_.find(control); it != commands_.end()) {
        it.value()();
        return;
    }
    // A command that is not built says so; it never blames the hardware.
    dialogs().message(state_.texts(499));
}

// ---------------------------------------------------------------- status, help

void TForm1::set_status_bar(Tcolor back, Tcolor front, const QString& text) {
    QPalette p = status_line_->palette();
    p.setColor(QPalette::Window, qcolor(back));
    p.setColor(QPalette::WindowText, qcolor(front));
    status_line_->setPalette(p);
    QFont f = status_line_->font();
    // A back colour of exactly 255, as the correlation status passes with 0x0000ff, gets a
    // 10-point font; any other colour gets 8 points.
    f.setPointSize(back == 255 ? 10 : 8);
    status_line_->setFont(f);
    status_line_->setText(text);
    status_line_->show();
}

void TForm1::reset_status_bar() {
    // The palette goes back to the panel colours, so the line is ready for the next set_status_bar
    // call.
    status_line_->hide();
    QPalette p = status_line_->palette();
    p.setColor(QPalette::Window, qcolor(state_.colors.panels_back));
    p.setColor(QPalette::WindowText, qcolor(state_.colors.text));
    status_line_->setPalette(p);
}

QString TForm1::help_file() const {
    const QString dir = QString::fromStdString(
        shipped_folder(QCoreApplication::applicationDirPath().toStdString(), "manuals") +
        "manuals/");
    const QString own = dir + QString::fromStdString(state_.settings.language) + ".pdf";
    // The manual named after the current language is used when it exists; otherwise the English
    // one.
    return QFileInfo::exists(own) ? own : dir + "english.pdf";
}

void TForm1::show_help() {
    const QString file = help_file();
    QString why;
    if (!QFileInfo::exists(file))
        why = lang_text(632);
    else if (!(open_url ? open_url(QUrl::fromLocalFile(file))
                        : QDesktopServices::openUrl(QUrl::fromLocalFile(file))))
        why = lang_text(633);
    if (!why.isEmpty())
        dialogs().message(
            fill_text(qtext(state_.texts, 638).toStdString(),
                      {QDir::toNativeSeparators(file).toStdString(), why.toStdString()},
                      "The manual is %1.\n%2"));
}

bool TForm1::get_input(const QString& i_label, QString& val, const QString& format) {
    return input_->get_input(i_label, val, format);
}

void TForm1::show_dev_functions() {
    // The flag is set and the hidden import buttons and cb_10audio_ are shown; any button that
    // findChild cannot find is skipped.
    dev_mode_ = true;
    static constexpr int import_buttons[] = {36, 40, 44, 48, 52, 56, 60, 64};
    for (int n : import_buttons)
        if (auto* b = findChild<QWidget*>(QString("bsSkinButtonLabel%1").arg(n)))
            b->show();
    cb_10audio_->show();
}

// ---------------------------------------------------------------- events

void TForm1::closeEvent(QCloseEvent* e) {
    // Settings are written only when saves_on_close allows it. A failed write is reported, yet the
    // close is still accepted.
    if (saves_on_close(state_.settings)) {
        std::string error;
        if (!save_ini(state_.settings, state_.folders, &error))
            dialogs().error(error);
    }
    e->accept();
}

void TForm1::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F2 && (e->modifiers() & Qt::AltModifier)) {
        show_dev_functions();
        return;
    }
    // All other keys go on to the base class.
    QMainWindow::keyPressEvent(e);
}

} // namespace pelquor
