/*
 * Shows the pipe editor as a Qt page: max_sections group boxes in a scrolling grid of five
 * columns, plus a bar with the section count, add and remove buttons, the total length and ok.
 * Each widget action goes through act(), which builds an EditorEnv from the page's references,
 * calls one pipe-editor function on ed_, and then lets refresh() copy ed_ into the widgets while
 * their signals are blocked. The length and velocity fields are read-only, and eventFilter turns a
 * click or key on them into an input dialog. The arrow buttons start a repeat driven by inc_timer
 * and end it on release or when the page hides. The rest of the program is reached only through
 * the optional hooks.
 */
#include "pipes/ui/pipe_page.h"

#include "base/ui/tags.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace pelquor {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The number at the end of a control's name (CB_m3 -> 3).
int box_number(const QObject* o) {
    const QString n = o->objectName();
    // Scans back over trailing digits, so two-digit numbers work (E_l10 gives 10). A name without
    // digits leaves an empty string, which QString::toInt turns into 0, and callers refuse 0.
    int i = n.size();
    while (i > 0 && n[i - 1].isDigit())
        --i;
    return n.mid(i).toInt();
}

QToolButton* arrow_button(const QString& name, Qt::ArrowType arrow, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setArrowType(arrow);
    // Qt's own auto-repeat is off because holding is timed by inc_timer through the pressed and
    // released signals. With no focus, pressing an arrow does not take focus from another widget.
    b->setAutoRepeat(false);
    b->setFixedSize(22, 22);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

PipePage::PipePage(GroupState& g, PipeState& pipes, const Tmat_table& table, const UnitState& units,
                   const LangTexts& texts, Dialogs& dialogs, const Settings& settings,
                   QWidget* parent)
    : QWidget(parent), g_(g), pipes_(pipes), table_(table), units_(units), texts_(texts),
      dialogs_(dialogs), settings_(settings) {
    setObjectName("pipe_page");
    // The height is looked up each time a section is added, so it follows the screen the page is
    // on; 768 is used when no screen is known.
    work_area_height = [this] {
        const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        return s ? s->availableGeometry().height() : 768;
    };
    // 100 ms between ticks. With repeat_tick's growing step, a held length arrow moves 0.1, then
    // 0.6 more, then 1.1 more per tick.
    inc_timer_ = new QTimer(this);
    inc_timer_->setObjectName("inc_timer");
    inc_timer_->setInterval(100);
    connect(inc_timer_, &QTimer::timeout, this, &PipePage::inc_timerTimer);
    // build must come first because refresh writes into the widgets it creates, and
    // prepare_table_fields fills the lists that refresh shows.
    build();
    prepare_table_fields(ed_, table_);
    refresh();
}

EditorEnv PipePage::env() {
    EditorEnv e{g_, table_, units_, texts_, dialogs_, settings_.m_unit};
    // save is wrapped so hooks.save is looked up at each call; the hook may be set after the page
    // is built, or never. m_unit is taken from settings for every new env.
    e.save = [this] {
        if (hooks.save)
            hooks.save();
    };
    return e;
}

// Each editor call from a widget passes through here with a fresh env, so the widgets are always
// rewritten from ed_ afterwards.
template <class F> void PipePage::act(F&& f) {
    EditorEnv e = env();
    f(e);
    refresh();
}

void PipePage::build() {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(6, 6, 6, 6);
    v->setSpacing(6);
    // The boxes scroll, so ten sections never make the window taller than
    // a small screen.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("SB_sections");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* sheet = new QWidget;
    auto* sv = new QVBoxLayout(sheet);
    sv->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    // Boxes fill five columns row by row: box k goes to row (k - 1) / 5 and column (k - 1) % 5, so
    // box 7 sits at row 1, column 1.
    for (int k = 1; k <= max_sections; ++k)
        grid->addWidget(build_box(k), (k - 1) / 5, (k - 1) % 5, Qt::AlignTop);
    for (int c = 0; c < 5; ++c)
        grid->setColumnStretch(c, 1);
    sv->addLayout(grid);
    // The stretch keeps the boxes at the top of the sheet when fewer rows are visible.
    sv->addStretch(1);
    scroll->setWidget(sheet);
    v->addWidget(scroll, 1);

    auto* bar = new QHBoxLayout;
    counter_ = new QLabel(this);
    counter_->setObjectName("L_sections");
    bar->addWidget(counter_);
    add_ = new QPushButton("+", this);
    add_->setObjectName("B_add_section");
    set_tag(add_, text_add_section);
    connect(add_, &QPushButton::clicked, this, &PipePage::add_section_clicked);
    bar->addWidget(add_);
    remove_ = new QPushButton("-", this);
    remove_->setObjectName("B_remove_section");
    set_tag(remove_, text_remove_section);
    connect(remove_, &QPushButton::clicked, this, &PipePage::remove_section_clicked);
    bar->addWidget(remove_);
    bar->addStretch(1);
    total_ = new QLabel(this);
    total_->setObjectName("L_pipe_length");
    QFont f = total_->font();
    f.setBold(true);
    total_->setFont(f);
    bar->addWidget(total_);
    bar->addSpacing(20);
    ok_ = new QPushButton("ok", this);
    ok_->setObjectName("B_pipe_ok");
    set_tag(ok_, text_ok);
    ok_->setMinimumWidth(90);
    connect(ok_, &QPushButton::clicked, this, &PipePage::ok);
    bar->addWidget(ok_);
    v->addLayout(bar);
    captions();
}

QWidget* PipePage::build_box(int k) {
    Box& b = boxes_[k];
    b.box = new QGroupBox(QString("Section %1").arg(k), this);
    b.box->setObjectName(QString("GroupBox%1").arg(k));
    // Box k gets language text text_section_box + k - 1, so box 1 gets 21 and box 10 gets 30.
    set_tag(b.box, text_section_box + k - 1);
    auto* lay = new QGridLayout(b.box);
    lay->setContentsMargins(6, 4, 6, 6);
    lay->setHorizontalSpacing(3);
    lay->setVerticalSpacing(2);
    // Box 1 carries the captions' own names; the other boxes copy them.
    auto caption = [&](const QString& first, const QString& copy) {
        auto* l = new QLabel(b.box);
        l->setObjectName(k == 1 ? first : copy.arg(k));
        return l;
    };
    b.length_caption = caption("label15", "label15_%1");
    b.material_caption = caption("L_material", "L_material%1");
    set_tag(b.material_caption, text_material);
    b.diameter_caption = caption("Label17", "Label17_%1");
    b.velocity_caption = caption("vel", "L_vel%1");

    // Both fields are read-only and filtered, so typing never edits them directly; eventFilter
    // turns a click or key into the input dialog.
    b.e_l = new QLineEdit("100", b.box);
    b.e_l->setObjectName(QString("E_l%1").arg(k));
    b.e_l->setReadOnly(true);
    b.e_l->installEventFilter(this);
    b.ul = arrow_button(QString("PSB_ul%1").arg(k), Qt::UpArrow, b.box);
    b.dl = arrow_button(QString("PSB_dl%1").arg(k), Qt::DownArrow, b.box);
    b.cb_m = new QComboBox(b.box);
    b.cb_m->setObjectName(QString("CB_m%1").arg(k));
    b.cb_m->setMinimumContentsLength(8);
    b.cb_m->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    b.cb_d = new QComboBox(b.box);
    b.cb_d->setObjectName(QString("CB_d%1").arg(k));
    b.cb_d->setMinimumContentsLength(5);
    b.cb_d->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    b.cb = new QCheckBox("Velocity by hand", b.box);
    b.cb->setObjectName(QString("CB_%1").arg(k));
    set_tag(b.cb, text_hand_velocity);
    b.vel = new QLineEdit("100", b.box);
    b.vel->setObjectName(QString("vel_%1").arg(k));
    b.vel->setReadOnly(true);
    b.vel->installEventFilter(this);
    b.uv = arrow_button(QString("PSB_uv%1").arg(k), Qt::UpArrow, b.box);
    b.dv = arrow_button(QString("PSB_dv%1").arg(k), Qt::DownArrow, b.box);

    lay->addWidget(b.length_caption, 0, 0, 1, 3);
    lay->addWidget(b.e_l, 1, 0);
    lay->addWidget(b.ul, 1, 1);
    lay->addWidget(b.dl, 1, 2);
    lay->addWidget(b.material_caption, 2, 0, 1, 3);
    lay->addWidget(b.cb_m, 3, 0, 1, 3);
    lay->addWidget(b.diameter_caption, 4, 0, 1, 3);
    lay->addWidget(b.cb_d, 5, 0, 1, 3);
    lay->addWidget(b.cb, 6, 0, 1, 3);
    lay->addWidget(b.velocity_caption, 7, 0, 1, 3);
    lay->addWidget(b.vel, 8, 0);
    lay->addWidget(b.uv, 8, 1);
    lay->addWidget(b.dv, 8, 2);
    lay->setColumnStretch(0, 1);

    // User actions only: refilling or selecting from code emits none of these.
    connect(b.cb_m, &QComboBox::activated, this,
            [this, k](int item) { act([&](EditorEnv& e) { material_chosen(e, ed_, k, item); }); });
    connect(b.cb_d, &QComboBox::activated, this,
            [this, k](int item) { act([&](EditorEnv& e) { diameter_chosen(e, ed_, k, item); }); });
    connect(b.cb, &QCheckBox::clicked, this, [this, k](bool checked) {
        // The assistant's velocity is read at click time; without a hook it passes 0, which
        // hand_velocity ignores.
        const int32_t assi = hooks.assi_vel ? hooks.assi_vel() : 0;
        act([&](EditorEnv& e) { hand_velocity(e, ed_, k, checked, assi); });
    });
    const std::pair<QToolButton*, RepeatKind> repeats[] = {{b.ul, RepeatKind::length_up},
                                                           {b.dl, RepeatKind::length_down},
                                                           {b.uv, RepeatKind::velocity_up},
                                                           {b.dv, RepeatKind::velocity_down}};
    // Each arrow's pressed signal starts its own kind of repeat for this box; all four share the
    // same release.
    for (const auto& [button, kind] : repeats) {
        connect(button, &QToolButton::pressed, this, [this, k, kind = kind] { press(k, kind); });
        connect(button, &QToolButton::released, this, &PipePage::release);
    }
    return b.box;
}

void PipePage::captions() {
    // The unit texts come from units_ each time this runs; set_units and showEvent run it again so
    // a unit change reaches every box.
    const QString length = qtext(texts_, text_length) + " [" + qs(units_.unit_length) + "]";
    const QString diameter = qtext(texts_, text_diameter) + " [" + qs(units_.unit_diameter) + "]";
    const QString velocity = qtext(texts_, text_velocity) + " [" + qs(units_.unit_velocity) + "]";
    for (int k = 1; k <= max_sections; ++k) {
        boxes_[k].length_caption->setText(length);
        boxes_[k].diameter_caption->setText(diameter);
        boxes_[k].velocity_caption->setText(velocity);
    }
}

void PipePage::refresh() {
    for (int k = 1; k <= max_sections; ++k) {
        Box& b = boxes_[k];
        const SectionBox& s = ed_.box[k];
        // Boxes past ed_.shown are hidden, not removed, so they keep their widgets and contents.
        b.box->setVisible(k <= ed_.shown);
        b.e_l->setText(qs(s.length));
        b.vel->setText(qs(s.velocity));
        {
            // Every signal of the two lists and the checkbox is blocked while they are refilled
            // and selected.
            const QSignalBlocker block_m(b.cb_m), block_d(b.cb_d), block_c(b.cb);
            QStringList materials;
            for (const auto& m : material_items(ed_, k))
                materials << qs(m);
            QStringList items;
            for (int i = 0; i < b.cb_m->count(); ++i)
                items << b.cb_m->itemText(i);
            // The material list is rebuilt only when its items differ; the diameter list is
            // rebuilt every time.
            if (items != materials) {
                b.cb_m->clear();
                b.cb_m->addItems(materials);
            }
            // An index of -1 leaves the list with no current item.
            b.cb_m->setCurrentIndex(s.material_item);
            b.cb_d->clear();
            for (const auto& d : s.diameters)
                b.cb_d->addItem(qs(d));
            b.cb_d->setCurrentIndex(s.diameter_item);
            b.cb->setChecked(s.man);
        }
        // A hand velocity locks both lists and unlocks the velocity field and its arrows; a table
        // velocity does the reverse. The length controls stay enabled either way.
        b.cb_m->setEnabled(!s.man);
        b.cb_d->setEnabled(!s.man);
        b.vel->setEnabled(s.man);
        b.uv->setEnabled(s.man);
        b.dv->setEnabled(s.man);
    }
    counter_->setText(qtext(texts_, text_sections) + ": " + QString::number(ed_.shown));
    total_->setText(qtext(texts_, text_total_length) + ": " + qs(ed_.total_text));
}

bool PipePage::open_for_pair(int32_t log1, int32_t log2, bool from_map) {
    EditorEnv e = env();
    const bool opened = open_pipe_for_pair(e, ed_, pipes_, log1, log2);
    // from_map and the ribbon change only when a pipe was opened, but the widgets are refreshed
    // either way.
    if (opened) {
        ed_.from_map = from_map;
        if (hooks.ribbon_enabled)
            hooks.ribbon_enabled(false);
    }
    refresh();
    return opened;
}

void PipePage::open_current() {
    EditorEnv e = env();
    // Loads the current pipe, then lets rohr_tabelle open the page. For a pipe that cannot be
    // edited, rohr_tabelle returns early, so the ribbon is disabled only when page_open is set
    // afterwards.
    setup_pipe_table_from_open(e, ed_);
    rohr_tabelle(e, ed_);
    if (ed_.page_open && hooks.ribbon_enabled)
        hooks.ribbon_enabled(false);
    refresh();
}

void PipePage::ok() {
    // The timer stops before back_from_table drops the repeat and reads the boxes, so no tick can
    // follow that read.
    inc_timer_->stop();
    if (hooks.ribbon_enabled)
        hooks.ribbon_enabled(true);
    EditorEnv e = env();
    const ViewWindow view = back_from_table(e, ed_, pipes_);
    refresh();
    if (hooks.section_list)
        hooks.section_list();
    if (hooks.set_view)
        hooks.set_view(view);
    if (hooks.reset_status)
        hooks.reset_status();
    if (hooks.rebuild_map)
        hooks.rebuild_map();
    // from_map is read and cleared before leave runs, so the next opening starts from false; the
    // group is saved last, after every hook has run.
    const bool to_map = ed_.from_map;
    ed_.from_map = false;
    if (hooks.leave)
        hooks.leave(to_map);
    if (hooks.save)
        hooks.save();
}

void PipePage::set_units() {
    // This clears the loaded snapshots and unlisted materials; the load below rebuilds them
    // against the table.
    prepare_table_fields(ed_, table_);
    captions();
    // The lists now show the table's first entries: show the pipe again.
    EditorEnv e = env();
    setup_pipe_table_from_open(e, ed_);
    refresh();
}

void PipePage::press(int k, RepeatKind kind) {
    EditorEnv e = env();
    // The timer starts only for an accepted repeat, and refresh shows the first step that
    // start_repeat already made.
    if (start_repeat(e, ed_, k, kind))
        inc_timer_->start();
    refresh();
}

void PipePage::release() {
    // The timer stops first, so no tick runs after stop_repeat has read the boxes.
    inc_timer_->stop();
    act([&](EditorEnv& e) { stop_repeat(e, ed_); });
}

void PipePage::inc_timerTimer() {
    EditorEnv e = env();
    // A tick changes only the box text; nothing is stored until release.
    repeat_tick(e, ed_);
    refresh();
}

void PipePage::add_section_clicked() {
    act([&](EditorEnv& e) { add_section(e, ed_, work_area_height ? work_area_height() : 768); });
}

void PipePage::remove_section_clicked() {
    act([&](EditorEnv& e) { remove_section(e, ed_); });
}

bool PipePage::eventFilter(QObject* o, QEvent* ev) {
    const bool click = ev->type() == QEvent::MouseButtonPress;
    bool key = false;
    if (ev->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(ev)->key();
        // Tab and Backtab pass through so focus can still move across the read-only fields; any
        // other key, or a mouse press, opens the dialog.
        key = k != Qt::Key_Tab && k != Qt::Key_Backtab;
    }
    if (!click && !key)
        return QWidget::eventFilter(o, ev);
    // The box number comes from the field's name, and the field must be that box's own length or
    // velocity field; only an enabled field opens a dialog.
    const int k = box_number(o);
    auto* field = qobject_cast<QLineEdit*>(o);
    if (!field || k < 1 || k > max_sections || !field->isEnabled())
        return QWidget::eventFilter(o, ev);
    if (field == boxes_[k].e_l)
        act([&](EditorEnv& e) { check_l(e, ed_, k); });
    else if (field == boxes_[k].vel)
        act([&](EditorEnv& e) { check_v(e, ed_, k); });
    else
        return QWidget::eventFilter(o, ev);
    // The event is consumed so the field does not also handle the press.
    return true;
}

void PipePage::hideEvent(QHideEvent* e) {
    // Leaving the page ends a repeat whose release it will never see.
    if (inc_timer_->isActive() || ed_.repeat != RepeatKind::none)
        release();
    QWidget::hideEvent(e);
}

void PipePage::showEvent(QShowEvent* e) {
    // Captions and widgets are rewritten on every show, so changes made while the page was hidden
    // appear.
    captions();
    refresh();
    QWidget::showEvent(e);
}

} // namespace pelquor
