/*
 * Builds the group page: an archive tree on the left and, on the right, eight logger boxes with a
 * collection panel lying over them in the same grid cell, plus night-hour combos, instant
 * settings, a range choice and notes. User actions go to ArchiveWorkflow, which is built over the
 * shared GroupState, the tree and the page itself; methods such as tree_changed, show_group and
 * collection_changed refresh the widgets from that state. The filling_ flag is raised while code
 * fills widgets, so that change handlers do not report those fills as user edits. Optional
 * auto-detection (AutoDetect over an AnnouncementSource) runs on a 500 ms timer kept in step by
 * sync_detection, and page_hooks carries optional callbacks to the rest of the window.
 */
#include "groups/ui/group_page.h"

#include "base/settings.h"
#include "base/ui/radio_group.h"
#include "base/ui/ribbon.h"
#include "base/ui/tags.h"
#include "groups/std_group.h"
#include "groups/ui/group_icons.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace pelquor {

namespace {

// Position-edit, play and import buttons of slots 1..8.
constexpr int gps_edit_numbers[] = {0, 11, 15, 16, 35, 39, 47, 50, 51};
// Indexed by slot like gps_edit_numbers: entry 0 fills the unused index, so slot n reads entry n.
constexpr int play_numbers[] = {0, 37, 41, 45, 49, 53, 57, 61, 65};
constexpr int import_numbers[] = {0, 36, 40, 44, 48, 52, 56, 60, 64};

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Gives slot buttons object names of the form bsSkinButtonLabelN, the same pattern the page's
// other labelled buttons use.
QString button_name(int number) {
    return QStringLiteral("bsSkinButtonLabel%1").arg(number);
}

// Slot buttons carry their slot as tag; they are pictures, so the text of
// that number becomes their hint, never their face.
QToolButton* slot_button(const QString& name, int slot, const QString& face, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(face);
    b->setAutoRaise(true);
    set_tag(b, slot);
    mark_picture(b);
    return b;
}

QLabel* tagged_label(const QString& name, const QString& caption, int tag, QWidget* parent) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    set_tag(l, tag);
    return l;
}

QPushButton* tagged(const QString& name, const QString& caption, int tag, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // A tag of 0 leaves the button untagged.
    if (tag)
        set_tag(b, tag);
    return b;
}

// Local epoch seconds shown as they are: no time zone applied.
QDateTime local_time(uint32_t local_epoch) {
    // With Qt::UTC no zone offset is added, so a value of 3600 shows as 01:00 on any machine.
    return QDateTime::fromSecsSinceEpoch(local_epoch, Qt::UTC);
}

} // namespace

// ------------------------------------------------------------------ tree view

ArchiveTreeView::ArchiveTreeView(QWidget* parent) : QTreeWidget(parent) {
    // One column with no header, no editing or dragging and single selection: the view only shows
    // and selects nodes, while the page keeps the data in tree_.
    setObjectName("bsSkinTreeView1");
    setHeaderHidden(true);
    setColumnCount(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

void ArchiveTreeView::mouseReleaseEvent(QMouseEvent* e) {
    // The base handler runs first, so the current item is already updated when leftReleased
    // reaches bsSkinTreeView1MouseUp.
    QTreeWidget::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton)
        emit leftReleased();
}

void ArchiveTreeView::contextMenuEvent(QContextMenuEvent* e) {
    // The item may be null when the click falls on empty space; the page then shows the menu
    // without changing the selection.
    emit contextAsked(itemAt(e->pos()), e->globalPos());
}

// ------------------------------------------------------------------ page

GroupPage::GroupPage(GroupState& g, Settings& settings, const LangTexts& texts, Dialogs& dialogs,
                     AnnouncementSource* source, QWidget* parent)
    : QWidget(parent), g_(g), texts_(texts), dialogs_(dialogs), source_(source) {
    setObjectName("group_page");
    workflow_ = std::make_unique<ArchiveWorkflow>(g, tree_, settings, texts, dialogs, *this);
    // detect_ exists only when a source is given; every later use checks it for null.
    if (source_)
        detect_ = std::make_unique<AutoDetect>(*source_, *workflow_, dialogs_);

    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->setSpacing(6);

    auto* side = new QWidget(this);
    side->setObjectName("group_page_side");
    side_ = new QVBoxLayout(side);
    side_->setContentsMargins(0, 0, 0, 0);
    side->setMinimumWidth(200);
    side->setMaximumWidth(320);
    lay->addWidget(side);
    // build_tree_box adds its box to side_, so side_ has to be created first.
    build_tree_box();

    auto* right = new QWidget(this);
    auto* grid = new QGridLayout(right);
    grid->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(right, 1);

    build_loggers_box();
    build_collection_panel();
    grid->addWidget(gb_loggers_, 0, 0);
    // The collection panel shares cell (0,0) with the loggers box and covers it when shown; the
    // constructor hides it at the end.
    grid->addWidget(gb_logger_add_, 0, 0);
    grid->setRowStretch(0, 1);

    // Recording settings, range and notes under the logger boxes.
    auto* bottom = new QHBoxLayout;
    gb_night_ = new QGroupBox("night", right);
    gb_night_->setObjectName("GB_night");
    set_tag(gb_night_, 249);
    auto* night = new QGridLayout(gb_night_);
    cb_start_ = new QComboBox(gb_night_);
    cb_start_->setObjectName("CB_start");
    cb_stop_ = new QComboBox(gb_night_);
    cb_stop_->setObjectName("CB_stop");
    // Hours 0..23 are added in order, so a combo index equals its hour, which corr_log_set2fields
    // relies on when it sets the index from start and stop.
    for (int h = 0; h < 24; ++h) {
        const QString t = QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0'));
        cb_start_->addItem(t);
        cb_stop_->addItem(t);
    }
    night->addWidget(tagged_label("L_start", "start", 618, gb_night_), 0, 0);
    night->addWidget(cb_start_, 0, 1);
    night->addWidget(tagged_label("L_stop", "stop", 619, gb_night_), 1, 0);
    night->addWidget(cb_stop_, 1, 1);
    // activated fires only on a user choice, not on setCurrentIndex. After the start hour is
    // passed on, the stop combo is re-read from corr_log_set.stop, because the workflow may have
    // changed it.
    connect(cb_start_, &QComboBox::activated, this, [this](int hour) {
        workflow_->start_hour_chosen(hour);
        filling_ = true;
        cb_stop_->setCurrentIndex(g_.corr_log_set.stop);
        filling_ = false;
    });
    connect(cb_stop_, &QComboBox::activated, this,
            [this](int hour) { workflow_->stop_hour_chosen(hour); });
    bottom->addWidget(gb_night_);

    gb_inst_ = new QGroupBox("instant", right);
    gb_inst_->setObjectName("GB_inst");
    set_tag(gb_inst_, 250);
    auto* inst = new QVBoxLayout(gb_inst_);
    inst_label_ = new QLabel(gb_inst_);
    inst_label_->setObjectName("L_inst");
    inst->addWidget(inst_label_);
    // Hidden until set_meas_mode selects mode 2.
    gb_inst_->hide();
    bottom->addWidget(gb_inst_);

    rg_range_ = new RadioGroup("RG_range", "range", {"Corr", "Vellmar"}, right);
    set_tag(rg_range_, 620);
    // Stays disabled until range_changed applies workflow_->range_enabled.
    rg_range_->setEnabled(false);
    connect(rg_range_, &RadioGroup::itemClicked, this, &GroupPage::RG_rangeClick);
    bottom->addWidget(rg_range_);

    auto* notes = new QGroupBox("notes", right);
    notes->setObjectName("GB_notes");
    set_tag(notes, 72);
    auto* nl = new QVBoxLayout(notes);
    memo3_ = new QPlainTextEdit(notes);
    memo3_->setObjectName("Memo3");
    memo3_->setMaximumHeight(90);
    nl->addWidget(memo3_);
    // textChanged also fires on setPlainText; the filling_ check keeps show_group's own fill from
    // being reported as a notes edit.
    connect(memo3_, &QPlainTextEdit::textChanged, this, [this] {
        if (!filling_)
            workflow_->notes_edited(memo3_->toPlainText().toStdString());
    });
    bottom->addWidget(notes, 1);
    grid->addLayout(bottom, 1, 0);

    // Runs after every logger box exists; hiding the collection panel leaves the loggers box
    // visible in the shared cell.
    reset_logger_page();
    gb_logger_add_->hide();
}

GroupPage::~GroupPage() {
    if (detect_)
        detect_->close();
    // Releases the override cursor if the page is destroyed while busy; busy(false) clears busy_,
    // so the loop body runs at most once.
    while (busy_)
        busy(false);
}

// The old detector is closed before it is replaced; sync_detection then sets the checkbox,
// picture, buttons and timer for the new detector, or for none.
void GroupPage::set_announcement_source(AnnouncementSource* source) {
    if (detect_)
        detect_->close();
    source_ = source;
    detect_ = source ? std::make_unique<AutoDetect>(*source, *workflow_, dialogs_) : nullptr;
    sync_detection();
}

void GroupPage::build_tree_box() {
    gb_tree_ = new QGroupBox("archive", this);
    gb_tree_->setObjectName("GB_tree");
    set_tag(gb_tree_, 604);
    auto* v = new QVBoxLayout(gb_tree_);
    auto* search = new QHBoxLayout;
    edit2_ = new QLineEdit(gb_tree_);
    edit2_->setObjectName("Edit2");
    edit2_->setPlaceholderText("name");
    set_tag(edit2_, 621);
    auto* find = tagged("bsSkinButtonLabel28", "suchen", 605, gb_tree_);
    search->addWidget(edit2_, 1);
    search->addWidget(find);
    v->addLayout(search);
    tree_view_ = new ArchiveTreeView(gb_tree_);
    v->addWidget(tree_view_, 1);
    side_->addWidget(gb_tree_, 1);

    connect(find, &QPushButton::clicked, this, &GroupPage::bsSkinButtonLabel28Click);
    // Pressing Enter in the name field searches just like the button.
    connect(edit2_, &QLineEdit::returnPressed, this, &GroupPage::bsSkinButtonLabel28Click);
    connect(tree_view_, &ArchiveTreeView::leftReleased, this, &GroupPage::bsSkinTreeView1MouseUp);
    // clear and setCurrentItem in fill_tree_view also emit currentItemChanged; filling_ keeps
    // those calls from overwriting tree_.selected.
    connect(tree_view_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!filling_)
            tree_.selected = node_of(item);
    });

    popup_ = new QMenu(this);
    popup_->setObjectName("PopupMenu1");
    // Builds each popup action with its name, tag and handler; the returned pointers are kept so
    // PopupMenu1Popup can enable them one by one.
    auto item = [&](const char* name, const char* caption, int tag, void (GroupPage::*fn)()) {
        QAction* a = popup_->addAction(caption);
        a->setObjectName(name);
        set_tag(a, tag);
        connect(a, &QAction::triggered, this, fn);
        return a;
    };
    delete1_ = item("Delete1", "Delete", 202, &GroupPage::Delete1Click);
    new_measurement1_ =
        item("newmeasurement1", "new measurement", 104, &GroupPage::newmeasurement1Click);
    add1_ = item("add1", "add", 200, &GroupPage::add1Click);
    set1_ = item("set1", "set", 206, &GroupPage::set1Click);
    // Enabling is fetched from the workflow just before each showing, so it matches the current
    // selection.
    connect(popup_, &QMenu::aboutToShow, this, &GroupPage::PopupMenu1Popup);
    connect(tree_view_, &ArchiveTreeView::contextAsked, this,
            [this](QTreeWidgetItem* item, const QPoint& pos) {
                // A right-clicked node is handed to the workflow before the menu opens, so
                // aboutToShow already sees it.
                if (item)
                    workflow_->select_right_clicked(node_of(item));
                popup_->popup(pos);
            });
}

void GroupPage::build_loggers_box() {
    gb_loggers_ = new QGroupBox("Logger", this);
    gb_loggers_->setObjectName("GB_loggers");
    auto* grid = new QGridLayout(gb_loggers_);
    grid->setSpacing(6);
    // Boxes are used at indexes 1..max_loggers, matching the 1-based logger slots of the group
    // data.
    for (int n = 1; n <= max_loggers; ++n) {
        LoggerBox& b = boxes_[n];
        const QString num = QString::number(n);
        b.box = new QGroupBox("LOG " + num, gb_loggers_);
        b.box->setObjectName("GB_" + num);
        auto* g = new QGridLayout(b.box);
        g->setContentsMargins(4, 4, 4, 4);
        g->setSpacing(3);

        b.id = new QLineEdit(b.box);
        b.id->setObjectName("LID_" + num);
        b.id->setReadOnly(true);
        b.id->setMaximumWidth(52);
        b.label = new QLineEdit(b.box);
        b.label->setObjectName("LC_" + num);
        set_tag(b.label, n);
        b.gps = slot_button("gps_" + num, n, "", b.box);
        // Starts with the no-position icon; corr_log_set2fields switches it from has_position.
        b.gps->setIcon(position_icon(false));
        b.gps_edit = slot_button(button_name(gps_edit_numbers[n]), n, "…", b.box);
        b.play = slot_button(button_name(play_numbers[n]), n, "▶", b.box);
        b.import = slot_button(button_name(import_numbers[n]), n, "⇪", b.box);
        // Import stays hidden until show_dev_functions shows it in every box.
        b.import->hide();
        b.remove = slot_button("n3_del_" + num, n, "✕", b.box);

        auto* row = new QHBoxLayout;
        row->setSpacing(2);
        row->addWidget(b.id);
        row->addWidget(b.label, 1);
        row->addWidget(b.remove);
        g->addLayout(row, 0, 0, 1, 2);

        b.image = new QLabel(b.box);
        b.image->setObjectName("log_image" + num);
        b.image->setMinimumSize(80, 48);
        b.image->setFrameShape(QFrame::StyledPanel);
        b.image->setScaledContents(true);
        b.simage = new QLabel(b.box);
        b.simage->setObjectName("log_simage" + num);
        b.simage->setMinimumSize(40, 48);
        b.simage->setFrameShape(QFrame::StyledPanel);
        b.simage->setScaledContents(true);
        g->addWidget(b.image, 1, 0);
        g->addWidget(b.simage, 1, 1);
        g->setColumnStretch(0, 2);
        g->setColumnStretch(1, 1);

        b.memo = new QPlainTextEdit(b.box);
        b.memo->setObjectName("M_" + num);
        b.memo->setReadOnly(true);
        b.memo->setMaximumHeight(48);
        b.memo->setMinimumHeight(40);
        b.memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* foot = new QHBoxLayout;
        foot->setSpacing(2);
        foot->addWidget(b.memo, 1);
        auto* buttons = new QGridLayout;
        buttons->setSpacing(0);
        buttons->addWidget(b.gps, 0, 0);
        buttons->addWidget(b.gps_edit, 0, 1);
        buttons->addWidget(b.play, 1, 0);
        buttons->addWidget(b.import, 1, 1);
        foot->addLayout(buttons);
        g->addLayout(foot, 2, 0, 1, 2);
        g->setRowStretch(1, 1);

        // textEdited fires only when the user types, so the setText calls in corr_log_set2fields
        // are not reported back as edits.
        connect(b.label, &QLineEdit::textEdited, this,
                [this, n](const QString& t) { workflow_->label_edited(n, t.toStdString()); });
        connect(b.remove, &QToolButton::clicked, this, [this, n] { n3_del_1Click(n); });
        // A button whose operation is not built says what it will do.
        auto forward = [this, n](std::function<void(int)> GroupPageHooks::*hook, int unbuilt) {
            return [this, n, hook, unbuilt] {
                // A hook set in page_hooks takes the click; without one, the numbered text is
                // shown, and a text number of 0 makes the click do nothing.
                if (page_hooks.*hook)
                    (page_hooks.*hook)(n);
                else if (unbuilt)
                    dialogs_.message(texts_(unbuilt));
            };
        };
        connect(b.gps, &QToolButton::clicked, this,
                forward(&GroupPageHooks::position_clicked, text_no(622)));
        connect(b.gps_edit, &QToolButton::clicked, this,
                forward(&GroupPageHooks::position_edit_clicked, text_no(623)));
        connect(b.play, &QToolButton::clicked, this,
                forward(&GroupPageHooks::play_clicked, text_no(499)));
        connect(b.import, &QToolButton::clicked, this,
                forward(&GroupPageHooks::import_clicked, text_no(499)));
    }
    // Lays the boxes out only after all of them exist.
    format_TS_corrlog();
}

void GroupPage::format_TS_corrlog() {
    auto* grid = static_cast<QGridLayout*>(gb_loggers_->layout());
    for (int n = 1; n <= max_loggers; ++n) {
        grid->removeWidget(boxes_[n].box);
        // Removing first lets this run again on a filled grid. Slot n goes to row (n-1)/4 and
        // column (n-1)%4: slot 6 lands at row 1, column 1, which gives two rows of four.
        grid->addWidget(boxes_[n].box, (n - 1) / 4, (n - 1) % 4);
    }
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, 1);
}

void GroupPage::build_collection_panel() {
    gb_logger_add_ = new QGroupBox("", this);
    gb_logger_add_->setObjectName("GB_logger_add");
    // The filled background makes the panel hide the loggers box beneath it in the shared grid
    // cell.
    gb_logger_add_->setAutoFillBackground(true);
    auto* h = new QHBoxLayout(gb_logger_add_);
    list_ = new QListWidget(gb_logger_add_);
    list_->setObjectName("bsSkinListBox1");
    list_->setMaximumWidth(420);
    h->addWidget(list_, 1);
    auto* col = new QVBoxLayout;
    add_button_ = tagged("bsSkinButtonLabel71", "loggerhinzu", 600, gb_logger_add_);
    remove_button_ = tagged("bsSkinButtonLabel72", "loggerlöschen", 601, gb_logger_add_);
    remove_all_button_ = tagged("bsSkinButtonLabel2", "alleloggerlöschen", 602, gb_logger_add_);
    rename_button_ = tagged("bsSkinButtonLabel74", "gruppenname", 218, gb_logger_add_);
    ok_button_ = tagged("bsSkinButtonLabel73", "ok", 45, gb_logger_add_);
    for (auto* b : {add_button_, remove_button_, remove_all_button_, rename_button_})
        col->addWidget(b);
    auto* detect_row = new QHBoxLayout;
    cb_autodetect_ = new QCheckBox("autodetect", gb_logger_add_);
    cb_autodetect_->setObjectName("CB_autodetect");
    set_tag(cb_autodetect_, 603);
    // Enabled only by sync_detection, and only when detect_ reports enabled.
    cb_autodetect_->setEnabled(false);
    image7_ = new QLabel(gb_logger_add_);
    image7_->setObjectName("Image7");
    image7_->setPixmap(radio_picture());
    image7_->setFixedSize(20, 20);
    mark_picture(image7_);
    image7_->hide();
    detect_row->addWidget(cb_autodetect_);
    detect_row->addWidget(image7_);
    detect_row->addStretch();
    col->addLayout(detect_row);
    col->addStretch();
    col->addWidget(ok_button_);
    h->addLayout(col);
    h->addStretch();

    timer_autodetect_ = new QTimer(this);
    timer_autodetect_->setObjectName("timer_autodetect");
    // The handler stops the timer before each tick and sync_detection restarts it, so ticks never
    // overlap even when a tick blocks.
    timer_autodetect_->setInterval(500);
    connect(timer_autodetect_, &QTimer::timeout, this, &GroupPage::timer_autodetectTimer);
    connect(add_button_, &QPushButton::clicked, this, &GroupPage::bsSkinButtonLabel71Click);
    connect(remove_button_, &QPushButton::clicked, this, &GroupPage::bsSkinButtonLabel72Click);
    connect(remove_all_button_, &QPushButton::clicked, this, &GroupPage::bsSkinButtonLabel2Click);
    connect(rename_button_, &QPushButton::clicked, this, &GroupPage::bsSkinButtonLabel74Click);
    connect(ok_button_, &QPushButton::clicked, this, &GroupPage::bsSkinButtonLabel73Click);
    connect(cb_autodetect_, &QCheckBox::clicked, this, &GroupPage::CB_autodetectClick);
}

void GroupPage::add_correlations_box(QWidget* box) {
    // The box is reparented into the side column next to the archive box and starts hidden.
    box->setParent(this);
    side_->addWidget(box, 1);
    box->hide();
    // The results stand in the archive's place: the way back is on them,
    // with the ribbon's "folder" icon.
    if (auto* lay = qobject_cast<QBoxLayout*>(box->layout())) {
        auto* back = new QToolButton(box);
        back->setObjectName("BL_archive");
        back->setText("archive");
        set_tag(back, 604);
        back->setIcon(Ribbon::glyph_icon(QString::fromUtf8("\u25A4"), QColor(205, 120, 30)));
        back->setIconSize(QSize(18, 18));
        back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        back->setAutoRaise(true);
        back->setCursor(Qt::PointingHandCursor);
        lay->insertWidget(0, back, 0, Qt::AlignLeft);
        connect(back, &QToolButton::clicked, this, [this] { show_tree(); });
    }
}

void GroupPage::show_dev_functions() {
    for (int n = 1; n <= max_loggers; ++n)
        boxes_[n].import->show();
}

TreeNode* GroupPage::node_of(QTreeWidgetItem* item) const {
    if (!item)
        return nullptr;
    // The item's UserRole holds the node pointer stored by fill_tree_view.
    auto* node = reinterpret_cast<TreeNode*>(item->data(0, Qt::UserRole).value<quintptr>());
    // Checking tree_.contains turns an item whose node is no longer in the tree into null instead
    // of a stale pointer.
    return tree_.contains(node) ? node : nullptr;
}

// ------------------------------------------------------------------ handlers

void GroupPage::bsSkinTreeView1MouseUp() {
    // The selection is taken from the view before the workflow loads that node's logger set.
    tree_.selected = node_of(tree_view_->currentItem());
    workflow_->load_logger_set();
}

void GroupPage::PopupMenu1Popup() {
    MenuEnabling m = workflow_->menu_enabling();
    delete1_->setEnabled(m.delete_item);
    new_measurement1_->setEnabled(m.new_measurement);
    add1_->setEnabled(m.add);
    set1_->setEnabled(m.set);
}

void GroupPage::set1Click() {
    workflow_->set_group();
}

void GroupPage::bsSkinButtonLabel28Click() {
    workflow_->search(edit2_->text().toStdString());
}

int GroupPage::selected_row() const {
    // Returns a 1-based row only when the current row is also selected: the third row selected
    // gives 3, and a current but unselected row gives 0.
    return list_->currentRow() >= 0 && list_->currentItem() && list_->currentItem()->isSelected()
               ? list_->currentRow() + 1
               : 0;
}

void GroupPage::bsSkinButtonLabel72Click() {
    workflow_->remove_collected(selected_row());
}

void GroupPage::bsSkinButtonLabel2Click() {
    workflow_->remove_all_collected(selected_row());
}

void GroupPage::bsSkinButtonLabel73Click() {
    // Detection is closed and the panel state refreshed before the workflow confirms the
    // collection.
    if (detect_)
        detect_->close();
    sync_detection();
    workflow_->confirm_collection();
}

void GroupPage::CB_autodetectClick(bool checked) {
    if (detect_)
        detect_->set_checked(checked);
    sync_detection();
}

void GroupPage::listening_ended() {
    if (detect_) {
        detect_->listening = false; // the device is closed already
        detect_->close();
    }
    sync_detection();
}

void GroupPage::group_buttons_enabled(bool on) {
    // The flag is the inverse of on: disabling the group buttons means the radio is listening,
    // which also locks the collection buttons in sync_detection.
    radio_listening_ = !on;
    sync_detection();
}

void GroupPage::timer_autodetectTimer() {
    // A confirmation dialog runs its own event loop: no tick may run inside it.
    timer_autodetect_->stop();
    if (detect_)
        detect_->tick();
    // The timer restarts only if the detector is still running after the tick.
    sync_detection();
}

void GroupPage::sync_detection() {
    const bool listening = detect_ && detect_->listening;
    // Signals of the checkbox are blocked while its state is copied from detect_.
    const QSignalBlocker block(cb_autodetect_);
    cb_autodetect_->setEnabled(detect_ && detect_->enabled);
    cb_autodetect_->setChecked(detect_ && detect_->checked);
    image7_->setVisible(detect_ && detect_->running && detect_->image_visible);
    for (auto* b : {add_button_, remove_button_, remove_all_button_, rename_button_})
        b->setEnabled(!listening && !radio_listening_);
    if (detect_ && detect_->running) {
        // An active timer is left alone, so repeated syncs do not restart its interval.
        if (!timer_autodetect_->isActive())
            timer_autodetect_->start();
    } else {
        timer_autodetect_->stop();
    }
}

// ------------------------------------------------------------------ view

void GroupPage::tree_changed() {
    fill_tree_view(false);
}

void GroupPage::tree_opened() {
    fill_tree_view(true);
}

namespace {
// Joins item texts from the top down with '/', e.g. "A/B/C"; two siblings with the same text give
// the same path.
QString item_path(const QTreeWidgetItem* item) {
    QString path = item->text(0);
    for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent())
        path = p->text(0) + QChar('/') + path;
    return path;
}
} // namespace

void GroupPage::fill_tree_view(bool fresh) {
    filling_ = true;
    // A redraw keeps the folders the user opened and the scroll position; a
    // fresh tree (or the first) opens the top level and the way to the
    // selection only, which keeps an archive of thousands of groups short.
    fresh = fresh || tree_view_->topLevelItemCount() == 0;
    QSet<QString> open;
    if (!fresh)
        for (QTreeWidgetItemIterator it(tree_view_); *it; ++it)
            if ((*it)->isExpanded())
                open.insert(item_path(*it));
    // The scroll position is saved before clear resets it.
    const int scrolled = tree_view_->verticalScrollBar()->value();
    // Updates stay off during the rebuild and come back on before the selection is set.
    tree_view_->setUpdatesEnabled(false);
    tree_view_->clear();
    QTreeWidgetItem* current = nullptr;
    std::vector<QTreeWidgetItem*> expand;
    // Items are built detached and handed to the view at once: one insertion
    // instead of one per node.
    std::function<QTreeWidgetItem*(TreeNode*, const QString&)> make =
        [&](TreeNode* node, const QString& parent_path) {
            auto* item = new QTreeWidgetItem;
            const QString text = qs(node->text);
            const QString path = parent_path.isEmpty() ? text : parent_path + QChar('/') + text;
            item->setText(0, text);
            // Icons are cached by their (image, selected) index pair, so each pair is built only
            // once.
            auto& icon = tree_icons_[{node->image_index, node->selected_index}];
            if (icon.isNull())
                icon = tree_icon(node->image_index, node->selected_index);
            item->setIcon(0, icon);
            item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
            item->setData(0, Qt::UserRole + 1, node->image_index);
            if (node == tree_.selected)
                current = item;
            // A fresh tree opens only top-level items; a redraw reopens exactly the paths that
            // were open before.
            if (fresh ? parent_path.isEmpty() : open.contains(path))
                expand.push_back(item);
            QList<QTreeWidgetItem*> children;
            children.reserve(static_cast<qsizetype>(node->children.size()));
            for (auto& c : node->children)
                children.append(make(c.get(), path));
            // Children are attached while the item is still detached, so the whole tree reaches
            // the view in one addTopLevelItems call.
            item->addChildren(children);
            return item;
        };
    QList<QTreeWidgetItem*> top;
    for (auto& n : tree_.top)
        top.append(make(n.get(), QString()));
    tree_view_->addTopLevelItems(top);
    // Expansion is applied only after insertion, when the items belong to the view.
    for (QTreeWidgetItem* item : expand)
        item->setExpanded(true);
    // Every ancestor of the selected item is opened so the selection is reachable.
    if (current)
        for (QTreeWidgetItem* p = current->parent(); p; p = p->parent())
            p->setExpanded(true);
    tree_view_->setUpdatesEnabled(true);
    if (current) {
        tree_view_->setCurrentItem(current);
        // The saved scroll is restored after setCurrentItem, which may itself have scrolled.
        if (!fresh)
            tree_view_->verticalScrollBar()->setValue(scrolled);
        // A selection out of sight (the group used last, at start) is brought
        // in with its project, not left on the last row.
        if (fresh || !tree_view_->viewport()->rect().contains(tree_view_->visualItemRect(current)))
            bring_into_view(current);
    }
    filling_ = false;
}

void GroupPage::bring_into_view(QTreeWidgetItem* item) {
    // The folder the item lies in (or the item, when it is an open folder)
    // goes to the top, so that what it holds follows below it; an item still
    // out of sight then comes to the middle, never onto the last row.
    QTreeWidgetItem* head = item->isExpanded() || !item->parent() ? item : item->parent();
    tree_view_->scrollToItem(head, QAbstractItemView::PositionAtTop);
    if (!tree_view_->viewport()->rect().contains(tree_view_->visualItemRect(item)))
        tree_view_->scrollToItem(item, QAbstractItemView::PositionAtCenter);
}

void GroupPage::reveal_selected() {
    QTreeWidgetItem* item = tree_view_->currentItem();
    if (item) {
        // A folder found shows its groups; a group keeps its older nights closed.
        const TreeNode* node = node_of(item);
        // Only a non-group folder with children is expanded; a group's children stay closed.
        if (item->childCount() > 0 && node && !node->is_group())
            item->setExpanded(true);
        bring_into_view(item);
    }
    tree_view_->setFocus();
}

void GroupPage::focus_tree() {
    tree_view_->setFocus();
    if (auto* item = tree_view_->currentItem())
        tree_view_->scrollToItem(item);
}

void GroupPage::show_tree_box() {
    // The hook runs before the box becomes visible.
    if (page_hooks.before_show_tree)
        page_hooks.before_show_tree();
    gb_tree_->show();
}

void GroupPage::show_loggers_box() {
    gb_loggers_->show();
}

// Clears every slot, resets titles to "LOGn:" and greys each memo's base colour;
// clear_logger_fields leaves titles, memos and colours alone.
void GroupPage::reset_logger_page() {
    filling_ = true;
    for (int n = 1; n <= max_loggers; ++n) {
        LoggerBox& b = boxes_[n];
        b.label->clear();
        b.id->clear();
        b.box->setTitle("LOG" + QString::number(n) + ":");
        b.image->clear();
        b.simage->clear();
        b.memo->clear();
        QPalette pal = b.memo->palette();
        pal.setColor(QPalette::Base, QColor(192, 192, 192));
        b.memo->setPalette(pal);
    }
    filling_ = false;
}

void GroupPage::clear_logger_fields() {
    filling_ = true;
    for (int n = 1; n <= max_loggers; ++n) {
        boxes_[n].label->clear();
        boxes_[n].id->clear();
        boxes_[n].image->clear();
        boxes_[n].simage->clear();
    }
    filling_ = false;
}

void GroupPage::clear_drawings() {
    for (int n = 1; n <= max_loggers; ++n) {
        boxes_[n].image->clear();
        boxes_[n].simage->clear();
    }
    if (page_hooks.clear_drawings)
        page_hooks.clear_drawings();
}

void GroupPage::corr_log_set2fields() {
    const auto& s = g_.corr_log_set;
    filling_ = true;
    for (int n = 1; n <= s.count && n <= max_loggers; ++n) {
        const auto& l = s.corr_log[n];
        // Slots with an ID of 0 or below are skipped and keep whatever their fields held.
        if (l.ID <= 0)
            continue;
        LoggerBox& b = boxes_[n];
        b.id->setText(QString::number(l.ID));
        // The text is set only when it differs; the cursor then goes to 0 so a long comment shows
        // its start.
        if (b.label->text() != qs(l.comment)) {
            b.label->setText(qs(l.comment));
            b.label->setCursorPosition(0);
        }
        b.box->show();
        b.gps->setIcon(position_icon(l.has_position()));
    }
    // Slots past the count are hidden: count 3 hides 4..8, and a negative count hides all slots
    // 1..8.
    for (int n = std::max(s.count, 0) + 1; n <= max_loggers; ++n)
        boxes_[n].box->hide();
    QString caption = qs(s.comment);
    // A sync_time of 0 leaves the time out of the caption; otherwise sync_time plus meas_delta is
    // shown in short local format.
    if (s.sync_time != 0)
        caption +=
            ", " + QLocale().toString(local_time(s.sync_time + s.meas_delta), QLocale::ShortFormat);
    gb_loggers_->setTitle(caption);
    if (page_hooks.window_caption)
        page_hooks.window_caption(QStringLiteral("TrevoPelquor, %1, ").arg(program_version) +
                                  caption);
    // Hours outside 0..23 leave the combos at their current index.
    if (s.start >= 0 && s.start < 24)
        cb_start_->setCurrentIndex(s.start);
    if (s.stop >= 0 && s.stop < 24)
        cb_stop_->setCurrentIndex(s.stop);
    filling_ = false;
}

void GroupPage::set_meas_mode() {
    const auto& s = g_.corr_log_set;
    // Only modes 1 and 2 change the boxes; any other mode returns before meas_mode_shown is
    // called.
    if (s.meas_mode == 1) {
        gb_night_->show();
        gb_inst_->hide();
        cb_start_->setEnabled(true);
        cb_stop_->setEnabled(true);
    } else if (s.meas_mode == 2) {
        gb_night_->hide();
        gb_inst_->show();
        cb_start_->setEnabled(false);
        cb_stop_->setEnabled(false);
        show_instant_settings();
    } else {
        return;
    }
    if (page_hooks.meas_mode_shown)
        page_hooks.meas_mode_shown(s.meas_mode);
}

void GroupPage::show_instant_settings() {
    const auto& s = g_.corr_log_set;
    // meas_delta is shown in whole minutes: 300 gives "+5 min", 90 gives "+1 min"; blocks 4 and
    // interval 10 add "4 × 10 s".
    inst_label_->setText(
        QStringLiteral("+%1 min\n%2 × %3 s").arg(s.meas_delta / 60).arg(s.blocks).arg(s.interval));
}

void GroupPage::show_group() {
    // Fields, mode, notes, range and method are refreshed in this order before group_loaded runs.
    corr_log_set2fields();
    set_meas_mode();
    filling_ = true;
    if (memo3_->toPlainText() != qs(g_.notes))
        memo3_->setPlainText(qs(g_.notes));
    filling_ = false;
    range_changed();
    if (method_selector_) {
        // The load's own change of the method is no user's choice.
        const bool was = g_.reading_group_file;
        // The earlier value is restored rather than cleared, so a call made while a group file is
        // already being read leaves the flag set.
        g_.reading_group_file = true;
        method_selector_->set_item_index_silent(method_item(g_.corr_log_set));
        g_.reading_group_file = was;
    }
    if (page_hooks.group_loaded)
        page_hooks.group_loaded();
}

void GroupPage::display_wave(int slot) {
    if (page_hooks.display_wave)
        page_hooks.display_wave(slot);
}

void GroupPage::collection_changed() {
    const auto& c = g_.corr_std_grp;
    gb_logger_add_->setTitle(qs(c.comment));
    gb_loggers_->setTitle(qs(c.comment));
    // The current row is kept across the rebuild when it still exists in the new list.
    const int row = list_->currentRow();
    list_->clear();
    for (const auto& r : std_group_rows(c))
        list_->addItem(qs(r));
    if (row >= 0 && row < list_->count())
        list_->setCurrentRow(row);
}

void GroupPage::show_collection(bool visible) {
    if (visible) {
        gb_logger_add_->show();
        // raise puts the panel above the loggers box in the shared cell; the detector is told the
        // panel opened.
        gb_logger_add_->raise();
        if (detect_)
            detect_->panel_opened();
    } else {
        gb_logger_add_->hide();
    }
    sync_detection();
}

void GroupPage::show_ribbon(bool visible) {
    if (page_hooks.show_ribbon)
        page_hooks.show_ribbon(visible);
}

void GroupPage::easy_guide(const std::string& text) {
    if (page_hooks.easy_guide)
        page_hooks.easy_guide(qs(text));
}

void GroupPage::busy(bool on) {
    // Only the first busy(true) pushes a wait cursor and only the matching busy(false) restores
    // it, so repeated calls never stack cursors.
    if (on && !busy_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        busy_ = true;
    } else if (!on && busy_) {
        QApplication::restoreOverrideCursor();
        busy_ = false;
    }
}

void GroupPage::range_changed() {
    // The shown item comes from g_.rg_range_item and the enabled state from
    // workflow_->range_enabled.
    rg_range_->set_item_index_silent(g_.rg_range_item);
    rg_range_->setEnabled(workflow_->range_enabled);
}

} // namespace pelquor
