// The ribbon pages of the main window: the command table and the groups
// that hold more than commands (clock, countdown, choices).
#include "app/main_window.h"
#include "base/ui/radio_group.h"
#include "base/ui/ribbon.h"
#include "base/ui/tags.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

namespace pelquor {

// Builds one countdown panel: a centred phase label over a large, bold, clickable time label,
// hidden at first and recorded in the three count_* arrays under slot n-1. Callers pass 1, 2 and
// 3, one per ribbon page (main, map, options), so n must start at 1 and fit the arrays.
QFrame* TForm1::build_countdown_panel(int n) {
    // Panel 1 keeps the bare names and the others get the number: n = 1 gives "panel_countdown",
    // "label_shutoff" and "SL_count_down", while n = 2 gives "panel_countdown2", "label_shutoff2"
    // and "SL_count_down2".
    const QString sfx = n == 1 ? QString() : QString::number(n);
    auto* p = new QFrame;
    p->setObjectName("panel_countdown" + sfx);
    p->setFrameShape(QFrame::StyledPanel);
    auto* v = new QVBoxLayout(p);
    v->setContentsMargins(8, 4, 8, 4);
    auto* phase = new QLabel(p);
    phase->setObjectName("label_shutoff" + sfx);
    phase->setAlignment(Qt::AlignCenter);
    phase->setMinimumWidth(150);
    auto* time = new QLabel("00:00", p);
    time->setObjectName("SL_count_down" + sfx);
    time->setAlignment(Qt::AlignCenter);
    QFont f = time->font();
    // The time reads at 1.8 times the label's default point size.
    f.setPointSizeF(f.pointSizeF() * 1.8);
    f.setBold(true);
    time->setFont(f);
    time->setCursor(Qt::PointingHandCursor);
    // The form's own eventFilter receives this label's events, which is how a click on the time is
    // noticed; the hand cursor marks it as clickable.
    time->installEventFilter(this);
    v->addWidget(phase);
    v->addWidget(time);
    // Each panel stays hidden until code elsewhere shows it.
    p->hide();
    // Slot n-1 is the zero-based index, so panel 1 lands in slot 0 and panel 3 in slot 2.
    count_panels_[n - 1] = p;
    count_phase_[n - 1] = phase;
    count_time_[n - 1] = time;
    return p;
}

namespace {

// One row per ribbon command: the group it sits in, its control name,
// caption, tag, icon (symbol and colour) and handler.
struct RibbonCommand {
    // Must match, character for character, the group name passed to command_group, or the row
    // never becomes a button.
    const char* group;
    const char* name;
    const char* caption;
    // Stored on the button through Ribbon::command, like the tags set with set_tag elsewhere.
    int tag;
    const char* glyph;
    QRgb color;
    // Member handler connected to the button's clicked signal; clicked's bool argument is dropped
    // because the slot takes none.
    void (TForm1::*fn)();
    // Only the "live" row sets this, making that button toggle on and off.
    bool checkable = false;
};

constexpr QRgb orange = qRgb(205, 120, 30), blue = qRgb(38, 110, 190), red = qRgb(190, 50, 50),
               teal = qRgb(20, 130, 140), green = qRgb(46, 140, 70), purple = qRgb(120, 70, 160),
               grey = qRgb(90, 100, 115);

// Within each group, buttons appear in the order of these rows. Several rows share a caption
// ("correlate", "open", "GPS", "Zoom") and differ only by control name, tag and icon. Most
// handlers just pass their own control name to run_command.
const RibbonCommand ribbon_commands[] = {
    {"RG_loggers", "bsSkinButtonLabel70", "folder", 210, "\u25A4", orange,
     &TForm1::bsSkinButtonLabel70Click},
    {"RG_loggers", "bsSkinButtonLabel69", "program", 211, "\u21E7", blue,
     &TForm1::bsSkinButtonLabel69Click},
    {"RG_loggers", "bsSkinButtonLabel68", "read", 212, "\u21E9", blue,
     &TForm1::bsSkinButtonLabel68Click},
    {"RG_loggers", "bsSkinButtonLabel43", "reset", 214, "\u21BB", red,
     &TForm1::bsSkinButtonLabel43Click},
    {"RG_loggers", "bsSkinButtonLabel46", "pinpoint", 228, "\u25CE", teal,
     &TForm1::bsSkinButtonLabel46Click},
    {"RG_correlation", "bsSkinButtonLabel67", "correlate", 226, "\u223F", green,
     &TForm1::bsSkinButtonLabel67Click},
    {"RG_correlation", "bsSkinButtonLabel54", "correlate", 69, "\u2605", green,
     &TForm1::bsSkinButtonLabel54Click},
    {"RG_mapfile", "bsSkinButtonLabel26", "open", 2, "\u25A7", orange,
     &TForm1::bsSkinButtonLabel26Click},
    {"RG_mapfile", "bsSkinButtonLabel22", "open", 316, "\u2715", grey,
     &TForm1::bsSkinButtonLabel22Click},
    {"RG_pipes", "bsSkinButtonLabel76", "neues rohr", 257, "\u271A", blue,
     &TForm1::bsSkinButtonLabel76Click},
    {"RG_pipes", "bsSkinButtonLabel23", "löschen", 202, "\u2716", red,
     &TForm1::bsSkinButtonLabel23Click},
    {"RG_positions", "bsSkinButtonLabel25", "GPS", 0, "\u25C9", teal,
     &TForm1::bsSkinButtonLabel25Click},
    {"RG_positions", "bsSkinButtonLabel4", "GPS", 447, "\u21C4", teal,
     &TForm1::bsSkinButtonLabel4Click},
    {"RG_positions", "bsSkinButtonLabel34", "live", 431, "\u27A4", teal,
     &TForm1::bsSkinButtonLabel34Click, true},
    {"RG_mapanalysis", "bsSkinButtonLabel13", "v-assi", 407, "v", purple,
     &TForm1::bsSkinButtonLabel13Click},
    {"RG_mapanalysis", "bsSkinButtonLabel27", "multi_sec_corr", 421, "\u21CB", purple,
     &TForm1::bsSkinButtonLabel27Click},
    {"RG_mapanalysis", "bsSkinButtonLabel5", "Highlight", 430, "\u2739", purple,
     &TForm1::bsSkinButtonLabel5Click},
    {"RG_help", "BL_help", "?", 461, "?", blue, &TForm1::show_help},
    {"RG_help", "BL_shutoff", "shutofftimer", 462, "\u25F7", red, &TForm1::shutoff_counter},
    {"RG_pair", "bsSkinButtonLabel8", "Filter analysis", 85, "\u2261", green,
     &TForm1::bsSkinButtonLabel8Click},
    {"RG_pair", "bsSkinButtonLabel10", "V-Messung", 51, "v", purple,
     &TForm1::bsSkinButtonLabel10Click},
    {"RG_pair", "bsSkinButtonLabel9", "Zoom", 989, "\u2295", grey,
     &TForm1::bsSkinButtonLabel9Click},
    {"RG_pair", "bsSkinButtonLabel12", "Zoom", 990, "\u229E", grey,
     &TForm1::bsSkinButtonLabel12Click},
    {"RG_pair", "bsSkinButtonLabel21", "rohrtabelle", 42, "\u25A6", orange,
     &TForm1::bsSkinButtonLabel21Click},
};

// Returns the page and, through row, its horizontal layout. Because the page owns that layout,
// command_group can later reach it through page->layout().
QWidget* ribbon_page(const char* name, int tag, QHBoxLayout** row) {
    auto* page = new QWidget;
    page->setObjectName(name);
    set_tag(page, tag);
    *row = new QHBoxLayout(page);
    (*row)->setContentsMargins(4, 2, 4, 2);
    return page;
}

} // namespace

// Makes a RibbonGroup, scans the whole command table for rows of this group, and adds one button
// per matching row, in table order. It then appends the group to the page's layout, so groups line
// up left to right in call order. A name with no rows gives an empty group. The page must come
// from ribbon_page, or layout() has nothing to add to.
RibbonGroup* TForm1::command_group(QWidget* page, const char* name, const char* caption, int tag) {
    auto* g = new RibbonGroup(name, caption, tag, page);
    for (const RibbonCommand& c : ribbon_commands) {
        // Compares contents, not pointers, so any spelling of the same name matches.
        if (qstrcmp(c.group, name) != 0)
            continue;
        auto* b =
            Ribbon::command(c.name, QString::fromUtf8(c.caption), c.tag,
                            Ribbon::glyph_icon(QString::fromUtf8(c.glyph), QColor(c.color)), g);
        b->setCheckable(c.checkable);
        // The connection is made to this form, so every command button calls its handler on the
        // window.
        connect(b, &QToolButton::clicked, this, c.fn);
        g->add(b);
    }
    // The group is appended right away, before the caller adds its extra widgets to it.
    page->layout()->addWidget(g);
    return g;
}

// Groups land in the row in build order: Loggers, Correlation, the hidden clock, countdown panel
// 1, then a stretch that keeps them packed to the left.
QWidget* TForm1::build_main_tab() {
    QHBoxLayout* h;
    QWidget* page = ribbon_page("bsRibbonPage6", 465, &h);
    RibbonGroup* g1 = command_group(page, "RG_loggers", "Loggers", 485);
    cb_10audio_ = new QCheckBox("Read all 10 audioblocks", g1);
    cb_10audio_->setObjectName("CB_10audio");
    set_tag(cb_10audio_, 483);
    // The checkbox is added to the group but stays hidden.
    cb_10audio_->hide();
    g1->add(cb_10audio_);

    RibbonGroup* g2 = command_group(page, "RG_correlation", "Correlation", 486);
    rg_click_ = new RadioGroup("bsSkinRadioGroup2", "Click in correlation window opens",
                               {"hauptfenster", "einzel"}, g2);
    set_tag(rg_click_, 110);
    g2->add(rg_click_);
    rg_method_ = new RadioGroup("bsSkinRadioGroup3", "MBC / ABC", {"MBC", "ABC", "Enhanced"}, g2);
    set_tag(rg_method_, 111);
    // ABC is selected before the connect on the next line, so this initial choice never reaches
    // bsSkinRadioGroup3Click and never saves the group.
    rg_method_->set_item_index_silent(1);
    connect(rg_method_, &RadioGroup::itemClicked, this, &TForm1::bsSkinRadioGroup3Click);
    g2->add(rg_method_);

    // The clock has no command rows, so it is built by hand and added to the row directly rather
    // than through command_group.
    auto* g3 = new RibbonGroup("RG_clock", "Clock", 488, page);
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(2);
    grid->setHorizontalSpacing(8);
    sl_time_ = new QLabel("--:--:--", g3);
    sl_time_->setObjectName("SL_time");
    QFont big = sl_time_->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    sl_time_->setFont(big);
    act_time_ = new QLabel("act time", g3);
    act_time_->setObjectName("bsSkinStdLabel30");
    set_tag(act_time_, 484);
    sl_at_ = new QLabel(g3);
    sl_at_->setObjectName("SL_at");
    sl_in_ = new QLabel(g3);
    sl_in_->setObjectName("SL_in");
    delta_plus_ = new QToolButton(g3);
    delta_plus_->setObjectName("bsSkinButtonLabel38");
    delta_plus_->setText("+");
    delta_minus_ = new QToolButton(g3);
    delta_minus_->setObjectName("bsSkinButtonLabel42");
    delta_minus_->setText(QString::fromUtf8("\u2212"));
    connect(delta_plus_, &QToolButton::clicked, this, &TForm1::meas_delta_plus);
    connect(delta_minus_, &QToolButton::clicked, this, &TForm1::meas_delta_minus);
    // Grid rows: 0 holds the time across all three columns; 1 holds "act time" with SL_at over
    // columns 1–2; 2 holds minus, SL_in and plus.
    grid->addWidget(sl_time_, 0, 0, 1, 3);
    grid->addWidget(act_time_, 1, 0);
    grid->addWidget(sl_at_, 1, 1, 1, 2);
    grid->addWidget(delta_minus_, 2, 0);
    grid->addWidget(sl_in_, 2, 1);
    grid->addWidget(delta_plus_, 2, 2);
    g3->row()->addLayout(grid);
    // Of the clock's labels, only SL_time and SL_at stay visible within the group.
    for (QWidget* w : {static_cast<QWidget*>(act_time_), static_cast<QWidget*>(sl_in_),
                       static_cast<QWidget*>(delta_plus_), static_cast<QWidget*>(delta_minus_)})
        w->hide();
    g3->hide(); // shown while the clock runs
    h->addWidget(g3);
    h->addWidget(build_countdown_panel(1));
    // The stretch goes last so the groups and the panel keep their natural widths at the left.
    h->addStretch();
    return page;
}

// The map page holds four command groups and countdown panel 2; only Pipes gains an extra widget,
// the pipelines checkbox.
QWidget* TForm1::build_map_tab() {
    QHBoxLayout* h;
    QWidget* page = ribbon_page("bsRibbonPage4", 466, &h);
    command_group(page, "RG_mapfile", "Map", 490);
    RibbonGroup* g2 = command_group(page, "RG_pipes", "Pipes", 491);
    cb_lines_ = new QCheckBox("pipelines", g2);
    cb_lines_->setObjectName("CB_lines");
    set_tag(cb_lines_, 482);
    // The box is checked before the connect, so building the tab never writes drawpipelines.
    cb_lines_->setChecked(true);
    connect(cb_lines_, &QCheckBox::toggled, this, [this](bool on) {
        state_.settings.drawpipelines = on;
        // The map is rebuilt at once only while it is the shown work page. Otherwise the new
        // setting takes effect on the next map_init, which runs on every entry to the map.
        if (hooks_.map_init && current_work_page() == page_map)
            hooks_.map_init();
    });
    g2->add(cb_lines_);
    command_group(page, "RG_positions", "Positions", 492);
    command_group(page, "RG_mapanalysis", "Analysis", 493);
    h->addWidget(build_countdown_panel(2));
    h->addStretch();
    return page;
}

// The options page holds only the Help group and countdown panel 3.
QWidget* TForm1::build_options_tab() {
    QHBoxLayout* h;
    QWidget* page = ribbon_page("bsRibbonPage5", 467, &h);
    command_group(page, "RG_help", "Help", 494);
    h->addWidget(build_countdown_panel(3));
    h->addStretch();
    return page;
}

// The analysis page reuses tag 486 of the main page's Correlation group and has no countdown
// panel.
QWidget* TForm1::build_analysis_tab() {
    QHBoxLayout* h;
    QWidget* page = ribbon_page("bsRibbonPage1", 468, &h);
    command_group(page, "RG_pair", "Correlation", 486);
    h->addStretch();
    return page;
}

// ---------------------------------------------------------------- ribbon

void TForm1::bsRibbon1ChangePage(int index) {
    // The page is read before the switch below, so the pipe-page save at the end can see where the
    // user came from.
    const int previous = current_work_page();
    // Widgets are looked up by name; any that do not exist are skipped.
    for (const char* name : {"circle_marker", "GB_single", "Panel13"})
        if (auto* w = findChild<QWidget*>(name))
            w->hide();
    if (auto* w = findChild<QWidget*>("Image2"))
        w->show();
    // Every page change sets the click target back to item 0, the first choice.
    rg_click_->set_item_index_silent(0);

    // Every tab except analysis hides the analysis tab; only show_analysis_tab and
    // PipeWiring::leave make it visible again.
    switch (index) {
    case tab_analysis: {
        show_work_page(page_correlation);
        const Tcorr_log_set& s = state_.group.corr_log_set;
        const int p = s.actual_pipe;
        // The pipe table button is hidden for a multi-section pipe. Index 0 and out-of-range
        // indexes count as not composite: with actual_pipe 2, three pipes and pipes[2].multi_sec 1
        // the button hides, while actual_pipe 0 always leaves it shown.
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
        // When the correlations box is still showing on entry to the group page, the correlate
        // button's own handler runs.
        if (auto* gb = findChild<QWidget*>("GB_correlations"); gb && gb->isVisible())
            bsSkinButtonLabel67Click();
        break;
    }
    // This tests the page actually shown, not the tab index. The map_init hook runs twice on each
    // entry, and the correlation results panel is hidden.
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
    // Recorded after any save, so it always holds the page in force once this call returns.
    previous_page_ = current_work_page();
}

// Printing follows the shown work page. Any other page, or the map or correlation page with its
// hook unset, falls through to print_last_seen; with that hook unset too, nothing prints.
void TForm1::print_report() {
    if (current_work_page() == page_correlation && hooks_.print_corr)
        hooks_.print_corr();
    else if (current_work_page() == page_map && hooks_.print_map)
        hooks_.print_map();
    else if (hooks_.print_last_seen)
        hooks_.print_last_seen();
}

// The tab is made visible before it is selected.
void TForm1::show_analysis_tab() {
    ribbon_->set_tab_visible(tab_analysis, true);
    ribbon_->set_current_index(tab_analysis);
}

// Each handler below passes its ribbon control name to run_command; the wiring classes register
// the action under that same name with set_command.
void TForm1::bsSkinButtonLabel67Click() {
    run_command("bsSkinButtonLabel67");
}
void TForm1::bsSkinButtonLabel68Click() {
    run_command("bsSkinButtonLabel68");
}
void TForm1::bsSkinButtonLabel69Click() {
    run_command("bsSkinButtonLabel69");
}
// With no action registered, this button just shows the group page.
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
// The method is stored and the group saved before any registered command runs, so that command
// already sees the new choice.
void TForm1::bsSkinRadioGroup3Click(int item) {
    set_method_item(state_.group.corr_log_set, item);
    if (hooks_.save_group)
        hooks_.save_group();
    // The extra command is optional; without one the click only stores and saves.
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

} // namespace pelquor
