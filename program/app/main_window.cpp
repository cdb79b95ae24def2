#include "app/main_window.h"

#include "base/files.h"
#include "base/ini_file.h"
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
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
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
    add_menu("print1", "print", 460, [this] {
        if (current_work_page() == page_correlation && hooks_.print_corr)
            hooks_.print_corr();
        else if (current_work_page() == page_map && hooks_.print_map)
            hooks_.print_map();
        else
            print_window();
    });
    add_menu("help1", "?", 461, [this] { show_help(); });
    add_menu("shutofftimer1", "shutofftimer", 462, [this] { shutoff_counter(); });
    m->addSeparator();
    add_menu("quit1", "quit", 463, [this] { close(); });

    page_control_ = new QTabWidget(central);
    page_control_->setObjectName("bsSkinPageControl1");
    const char* sheet_names[] = {"bsSkinTabSheet1", "bsSkinTabSheet2", "bsSkinTabSheet4",
                                 "bsSkinTabSheet5", "bsSkinTabSheet6"};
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
    ribbon_->set_tab_visible(tab_analysis, false);

    popup_ = new TPopUp(this);
    input_ = new TF_input(this);
    yes_no_ = new TYesNoForm(this);
    register_window(this);
    register_window(popup_);
    register_window(input_);
    register_window(yes_no_);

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
        try {
            pelquor::set_units(state_.units, state_.mat_table, state_.settings.m_unit,
                               state_.folders.config, state_.settings.language, state_.texts);
        } catch (const ConversionError& e) {
            dialogs().error(e.message);
        }
    };
    hooks_.load_materials = hooks_.set_units;
    hooks_.radio_present = [this] {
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
    dialogs_ = d ? d : qt_dialogs_.get();
}
void TForm1::set_clock(const Clock* c) {
    time_source_ = c ? c : qt_clock_.get();
}
Progress& TForm1::progress() {
    return progress_override_ ? *progress_override_ : *static_cast<Progress*>(popup_);
}

QWidget* TForm1::placeholder(int index) {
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
    if (const QString h = qEnvironmentVariable("TREVOPELQUOR_HOME"); !h.isEmpty())
        return h.toStdString();
    // The platform's own answer follows the desktop's user-dirs setting.
    const QString d = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return d.isEmpty() ? documents_folder() : d.toStdString();
}

void TForm1::FormCreate(const std::string& shipped_config) {
    QCoreApplication::setApplicationName("TrevoPelquor");
    state_.folders = make_folders(documents_location(), shipped_config);
    std::string error;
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
    QWidget* sheet = work_page(index);
    if (!sheet || !content)
        return;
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
    if (index >= 0 && index < 5)
        placeholders_[index] = nullptr;
    lay->addWidget(content);
    content->show();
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

// ---------------------------------------------------------------- language

void TForm1::load_language() {
    std::string error;
    if (!pelquor::load_language(state_.texts, state_.folders.config, state_.settings.language,
                                &error))
        dialogs().error(error);
    // Dates and times follow the chosen language, not the desktop's.
    QLocale::setDefault(language_locale(state_.settings.language));
}

void TForm1::register_window(QWidget* w) {
    windows_.removeAll(nullptr);
    if (w && !windows_.contains(w))
        windows_ << w;
}

void TForm1::apply_language() {
    const LangTexts& t = state_.texts;
    auto pick = [&](int n, const char* fallback) {
        return t(n).empty() ? QString(fallback) : qtext(t, n);
    };
    qt_dialogs_->buttons = {pick(49, "Yes"), pick(50, "No"), pick(45, "OK"), pick(57, "Cancel")};
    for (const QPointer<QWidget>& w : windows_)
        if (w)
            apply_language_to(w, t);
}

QString TForm1::lang_text(int n) const {
    return qtext(state_.texts, n);
}

void TForm1::set_text() {
    const LangTexts& t = state_.texts;
    if (auto* rg1 = findChild<RadioGroup*>("RadioGroup1")) {
        rg1->set_item_text(0, qtext(t, 12));
        rg1->set_item_text(1, qtext(t, 13) + " A+B");
        rg1->set_item_text(2, qtext(t, 13) + " A");
        rg1->set_item_text(3, qtext(t, 13) + " B");
    }
    if (auto* rg2 = findChild<RadioGroup*>("RadioGroup2")) {
        rg2->set_item_text(0, qtext(t, 16));
        rg2->set_item_text(1, qtext(t, 17));
    }
    rg_click_->set_item_text(0, qtext(t, 450));
    rg_click_->set_item_text(1, qtext(t, 420));
    for (int i : {0, 1, 2}) // MBC, ABC, the enhanced analysis
        rg_method_->set_item_text(i, qtext(t, i < 2 ? 108 + i : 760));
}

void TForm1::set_hints() {
    if (auto* w = findChild<QWidget*>("Image5"))
        w->setToolTip(lang_text(300));
    if (auto* w = findChild<QWidget*>("Image2"))
        w->setToolTip(lang_text(301));
}

bool TForm1::my_dialog(const QString& button_ok, const QString& button_ca, const QString& text) {
    // The dialog's captions return to 45 and 57 afterwards by construction:
    // the custom captions live only in this one call.
    return !dialogs().two_buttons(text.toStdString(), button_ok.toStdString(),
                                  button_ca.toStdString());
}

// ---------------------------------------------------------------- layout

void TForm1::format_TS_main() {
    setWindowTitle("TrevoPelquor, 1.54");
    GroupState& g = state_.group;
    g.filter1_li = 180;
    g.filter1_re = g.sample_rate / 2;
    if (auto* l = findChild<QLabel*>("L_fli")) {
        l->setText(QString::number(g.filter1_li) + "Hz");
        l->hide();
    }
    if (auto* l = findChild<QLabel*>("L_fre")) {
        l->setText(QString::number(g.filter1_re) + "Hz");
        l->hide();
    }
    if (auto* p = findChild<QWidget*>("Panel2"))
        p->setFixedHeight(std::max(40, state_.settings.coh_height));
    set_text();
    if (hooks_.set_units)
        hooks_.set_units();
    skin_refresh();
    if (!main_formatted_) {
        main_formatted_ = true;
        set_hints();
        if (hooks_.reset_all)
            hooks_.reset_all();
    }
}

void TForm1::format_TS_corrlog() {
    if (hooks_.layout_corrlog)
        hooks_.layout_corrlog();
}

void TForm1::skin_refresh() {
    try {
        load_colortable_ini(state_.colors, state_.folders.config + "colortable.ini");
    } catch (const ConversionError& e) {
        dialogs().error(e.message);
    }
    if (hooks_.setup_images)
        hooks_.setup_images();
    if (status_line_->isHidden())
        reset_status_bar();
}

void TForm1::apply_skin(int index) {
    apply_look(index);
    if (clock_->isActive())
        clockTimer(); // the clock's colours follow the new look
}

void TForm1::Timer3Timer() {
    timer3_->stop();
    format_TS_main();
    format_TS_corrlog();
    apply_language();
    apply_skin(state_.settings.skin_index);
}

void TForm1::bsSkinSplitter2Moved(int panel2_height) {
    if (++splitter_moves_ % 2 != 0)
        return;
    state_.settings.coh_height = panel2_height;
    format_TS_main();
}

// ---------------------------------------------------------------- ribbon

void TForm1::bsRibbon1ChangePage(int index) {
    const int previous = current_work_page();
    for (const char* name : {"circle_marker", "GB_single", "Panel13"})
        if (auto* w = findChild<QWidget*>(name))
            w->hide();
    if (auto* w = findChild<QWidget*>("Image2"))
        w->show();
    rg_click_->set_item_index_silent(0);

    switch (index) {
    case tab_analysis: {
        show_work_page(page_correlation);
        const Tcorr_log_set& s = state_.group.corr_log_set;
        const int p = s.actual_pipe;
        const bool composite =
            p >= 1 && p < static_cast<int>(s.pipes.size()) && s.pipes[p].multi_sec == 1;
        if (auto* b = findChild<QWidget*>("bsSkinButtonLabel21"))
            b->setVisible(!composite);
        break;
    }
    case tab_map:
        show_work_page(page_map);
        ribbon_->set_tab_visible(tab_analysis, false);
        break;
    case tab_options:
        show_work_page(page_options);
        ribbon_->set_tab_visible(tab_analysis, false);
        break;
    default:
        show_work_page(page_group);
        ribbon_->set_tab_visible(tab_analysis, false);
        if (auto* gb = findChild<QWidget*>("GB_correlations"); gb && gb->isVisible())
            bsSkinButtonLabel67Click();
        break;
    }
    if (current_work_page() == page_map) {
        if (hooks_.map_init) {
            hooks_.map_init();
            hooks_.map_init();
        }
        if (auto* w = findChild<QWidget*>("EP_corr_results"))
            w->hide();
    }
    // The pipe page has no save of its own: leaving it writes the group.
    if (previous == page_pipe && current_work_page() != page_pipe && hooks_.save_group)
        hooks_.save_group();
    previous_page_ = current_work_page();
}

void TForm1::show_analysis_tab() {
    ribbon_->set_tab_visible(tab_analysis, true);
    ribbon_->set_current_index(tab_analysis);
}

void TForm1::bsSkinButtonLabel67Click() {
    run_command("bsSkinButtonLabel67");
}
void TForm1::bsSkinButtonLabel68Click() {
    run_command("bsSkinButtonLabel68");
}
void TForm1::bsSkinButtonLabel69Click() {
    run_command("bsSkinButtonLabel69");
}
void TForm1::bsSkinButtonLabel70Click() {
    if (has_command("bsSkinButtonLabel70"))
        run_command("bsSkinButtonLabel70");
    else
        show_work_page(page_group);
}
void TForm1::bsSkinButtonLabel46Click() {
    run_command("bsSkinButtonLabel46");
}
void TForm1::bsSkinButtonLabel43Click() {
    run_command("bsSkinButtonLabel43");
}
void TForm1::bsSkinButtonLabel54Click() {
    run_command("bsSkinButtonLabel54");
}
void TForm1::bsSkinRadioGroup3Click(int item) {
    set_method_item(state_.group.corr_log_set, item);
    if (hooks_.save_group)
        hooks_.save_group();
    if (has_command("bsSkinRadioGroup3"))
        run_command("bsSkinRadioGroup3");
}
void TForm1::bsSkinButtonLabel26Click() {
    run_command("bsSkinButtonLabel26");
}
void TForm1::bsSkinButtonLabel22Click() {
    run_command("bsSkinButtonLabel22");
}
void TForm1::bsSkinButtonLabel23Click() {
    run_command("bsSkinButtonLabel23");
}
void TForm1::bsSkinButtonLabel25Click() {
    run_command("bsSkinButtonLabel25");
}
void TForm1::bsSkinButtonLabel4Click() {
    run_command("bsSkinButtonLabel4");
}
void TForm1::bsSkinButtonLabel76Click() {
    run_command("bsSkinButtonLabel76");
}
void TForm1::bsSkinButtonLabel13Click() {
    run_command("bsSkinButtonLabel13");
}
void TForm1::bsSkinButtonLabel27Click() {
    run_command("bsSkinButtonLabel27");
}
void TForm1::bsSkinButtonLabel5Click() {
    run_command("bsSkinButtonLabel5");
}
void TForm1::bsSkinButtonLabel34Click() {
    run_command("bsSkinButtonLabel34");
}
void TForm1::bsSkinButtonLabel8Click() {
    run_command("bsSkinButtonLabel8");
}
void TForm1::bsSkinButtonLabel10Click() {
    run_command("bsSkinButtonLabel10");
}
void TForm1::bsSkinButtonLabel9Click() {
    run_command("bsSkinButtonLabel9");
}
void TForm1::bsSkinButtonLabel12Click() {
    run_command("bsSkinButtonLabel12");
}
void TForm1::bsSkinButtonLabel21Click() {
    run_command("bsSkinButtonLabel21");
}

// ---------------------------------------------------------------- clock

QString TForm1::time_text(uint32_t local_epoch) const {
    const int s = static_cast<int>(local_epoch % 86400u);
    QString fmt = QLocale().timeFormat(QLocale::LongFormat);
    fmt.remove('t'); // no time zone: the value is local time already
    QString text = QTime(s / 3600, (s / 60) % 60, s % 60).toString(fmt.trimmed());
    for (QChar c : {'a', 'p', 'm', 'A', 'P', 'M'})
        text.remove(c);
    return text.trimmed();
}

void TForm1::clockTimer() {
    sl_time_->setText(time_text(time_source_->local_now()));
    // The look's own text colour, or a warning colour readable on it.
    auto colour = [](QLabel* l, bool warn) {
        const QPalette look = QApplication::palette();
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText,
                   warn ? warning_text_color(look) : look.color(QPalette::WindowText));
        l->setPalette(p);
    };
    switch (state_.group.prog_state) {
    case 0:
        delta_plus_->hide();
        delta_minus_->hide();
        sl_in_->hide();
        act_time_->hide();
        colour(sl_at_, false);
        colour(sl_in_, false);
        break;
    case 1:
        delta_plus_->show();
        delta_minus_->show();
        sl_in_->show();
        act_time_->show();
        colour(sl_at_, false);
        colour(sl_in_, false);
        break;
    case 2:
        delta_plus_->hide();
        delta_minus_->hide();
        sl_in_->hide();
        act_time_->show();
        colour(sl_at_, true);
        colour(sl_in_, true);
        break;
    default:
        break;
    }
    show_measurement_time();
}

void TForm1::show_measurement_time() {
    const GroupState& g = state_.group;
    const Tcorr_log_set& s = g.corr_log_set;
    const uint32_t delta = static_cast<uint32_t>(std::max(0, s.meas_delta));
    if (s.meas_mode != 2) {
        sl_at_->clear();
        sl_in_->clear();
        return;
    }
    if (g.prog_state == 1)
        sl_at_->setText(time_text(time_source_->local_now() + delta));
    else if (s.sync_time != 0)
        sl_at_->setText(time_text(s.sync_time + delta));
    else
        sl_at_->clear();
    sl_in_->setText(QString::number(delta / 60) + " min");
}

void TForm1::set_clock_running(bool on) {
    if (auto* g = findChild<QWidget*>("RG_clock"))
        g->setVisible(on);
    if (on) {
        clockTimer();
        clock_->start();
    } else {
        clock_->stop();
        show_measurement_time();
    }
}

void TForm1::meas_delta_plus() {
    int32_t& d = state_.group.corr_log_set.meas_delta;
    if (d <= 3300)
        d += 300;
    if (hooks_.save_group)
        hooks_.save_group();
    if (hooks_.meas_delta_changed)
        hooks_.meas_delta_changed();
    show_measurement_time();
}

void TForm1::meas_delta_minus() {
    int32_t& d = state_.group.corr_log_set.meas_delta;
    if (d >= 120)
        d -= 60;
    if (hooks_.save_group)
        hooks_.save_group();
    if (hooks_.meas_delta_changed)
        hooks_.meas_delta_changed();
    show_measurement_time();
}

// ---------------------------------------------------------------- countdown

void TForm1::show_countdown_panels(bool visible) {
    for (QFrame* p : count_panels_)
        p->setVisible(visible);
}

void TForm1::start_countdown(int phase, int seconds) {
    countdown_phase_ = phase;
    countdown_remaining_ = std::max(0, seconds);
    sec_timer_->start();
}

void TForm1::stop_countdown() {
    sec_timer_->stop();
    countdown_phase_ = 0;
    show_countdown_panels(false);
}

void TForm1::sec_timerTimer() {
    QString phase_text;
    if (countdown_phase_ == 1) {
        phase_text = lang_text(437);
    } else if (countdown_phase_ == 2) {
        phase_text = lang_text(438);
        progress().hide_easy_guide();
    }
    for (QLabel* l : count_phase_)
        l->setText(phase_text);
    if (countdown_remaining_ > 0) {
        --countdown_remaining_;
        show_countdown_panels(true);
        const QString t =
            QString::asprintf("%02d:%02d", countdown_remaining_ / 60, countdown_remaining_ % 60);
        for (QLabel* l : count_time_)
            l->setText(t);
    } else if (countdown_phase_ == 1) {
        countdown_phase_ = 2;
        countdown_remaining_ = 6 * 60;
    } else {
        // An ended countdown leaves no "00:00" behind.
        stop_countdown();
    }
}

void TForm1::shutoff_counter() {
    if (sec_timer_->isActive())
        show_countdown_panels(false);
    else
        start_countdown(3, 3 * 60);
}

bool TForm1::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::MouseButtonRelease)
        for (QLabel* l : count_time_)
            if (o == l) {
                stop_countdown();
                return true;
            }
    return QMainWindow::eventFilter(o, e);
}

// ---------------------------------------------------------------- status, help

void TForm1::set_status_bar(Tcolor back, Tcolor front, const QString& text) {
    QPalette p = status_line_->palette();
    p.setColor(QPalette::Window, qcolor(back));
    p.setColor(QPalette::WindowText, qcolor(front));
    status_line_->setPalette(p);
    QFont f = status_line_->font();
    f.setPointSize(back == 255 ? 10 : 8);
    status_line_->setFont(f);
    status_line_->setText(text);
    status_line_->show();
}

void TForm1::reset_status_bar() {
    status_line_->hide();
    QPalette p = status_line_->palette();
    p.setColor(QPalette::Window, qcolor(state_.colors.panels_back));
    p.setColor(QPalette::WindowText, qcolor(state_.colors.text));
    status_line_->setPalette(p);
}

QString TForm1::help_file() const {
    const QString dir = QCoreApplication::applicationDirPath() + "/manuals/";
    const QString own = dir + QString::fromStdString(state_.settings.language) + ".pdf";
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
    dev_mode_ = true;
    static constexpr int import_buttons[] = {36, 40, 44, 48, 52, 56, 60, 64};
    for (int n : import_buttons)
        if (auto* b = findChild<QWidget*>(QString("bsSkinButtonLabel%1").arg(n)))
            b->show();
    cb_10audio_->show();
}

void TForm1::print_window() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog d(&printer, this);
    if (d.exec() != QDialog::Accepted)
        return;
    const QPixmap pic = grab();
    QPainter p(&printer);
    const QRect page = p.viewport();
    QSize s = pic.size();
    s.scale(page.size(), Qt::KeepAspectRatio);
    p.setViewport(page.x(), page.y(), s.width(), s.height());
    p.setWindow(pic.rect());
    p.drawPixmap(0, 0, pic);
}

// ---------------------------------------------------------------- events

void TForm1::closeEvent(QCloseEvent* e) {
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
    QMainWindow::keyPressEvent(e);
}

} // namespace pelquor
