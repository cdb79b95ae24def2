/*
 * Panel that guides a velocity measurement: pick three loggers in order Ref, A, B, enter two
 * distances, calculate through a correlation callback, then adopt the result into the pipes. The
 * step state lives in va_, and the logic lives in free functions of the same names (v_assi_start,
 * assi_pick, v_assi_calc, adopt_v); the panel mirrors their results into labels and a 3×4 table.
 * The order is start, then picks, then calc, then adopt. Adopt is enabled only after a calculation
 * that sets can_adopt. close_panel sets the step back to 0, which makes assistant_active false.
 */
#include "pipes/ui/velocity_panel.h"

#include "base/ui/tags.h"
#include "pipes/pipe_editor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace pelquor {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

// Climbs to the top ancestor of root and returns it if it is the panel itself, else searches below
// it for the name the constructor sets. Returns nullptr for a null root or when no such panel
// exists.
AssistantPicks* find_assistant_picks(QObject* root) {
    QObject* top = root;
    while (top && top->parent())
        top = top->parent();
    if (!top)
        return nullptr;
    if (auto* self = qobject_cast<VelocityPanel*>(top))
        return self;
    return top->findChild<VelocityPanel*>("P_v_assi");
}

// The panel starts hidden with adopt disabled; only v_assi_start shows it.
VelocityPanel::VelocityPanel(GroupState& g, PipeState& pipes, const UnitState& units,
                             const LangTexts& texts, Dialogs& dialogs, const Settings& settings,
                             QWidget* parent)
    : QFrame(parent), g_(g), pipes_(pipes), units_(units), texts_(texts), dialogs_(dialogs),
      settings_(settings) {
    setObjectName("P_v_assi");
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 6, 8, 8);
    v->setSpacing(5);

    title_ = new QLabel("Velocity assistant", this);
    title_->setObjectName("L_v_assi");
    set_tag(title_, text_assistant);
    QFont f = title_->font();
    f.setBold(true);
    title_->setFont(f);
    v->addWidget(title_);

    picture_ = new QLabel(this);
    picture_->setObjectName("I_v_assi");
    mark_picture(picture_);
    set_tag(picture_, text_assistant);
    picture_->setAlignment(Qt::AlignCenter);
    v->addWidget(picture_);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    auto logger_label = [&](const char* name, const char* caption, int col) {
        auto* c = new QLabel(caption, this);
        c->setObjectName(QString(name) + "_caption");
        grid->addWidget(c, 0, col * 2);
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setMinimumWidth(60);
        l->setFrameShape(QFrame::StyledPanel);
        grid->addWidget(l, 0, col * 2 + 1);
        return l;
    };
    lb_ref_ = logger_label("LB_ref", "Ref", 0);
    lb_1_ = logger_label("LB_1", "A", 1);
    lb_2_ = logger_label("LB_2", "B", 2);
    // Distances: digits, comma and point only.
    auto* digits = new QRegularExpressionValidator(QRegularExpression("[0-9.,]*"), this);
    // Both edits share one validator that accepts any mix of digits, commas and points, including
    // several separators; parsing the text is left to v_assi_calc.
    d1_caption_ = new QLabel(this);
    d1_caption_->setObjectName("L_ref_1");
    grid->addWidget(d1_caption_, 1, 0, 1, 3);
    v_ref_1_ = new QLineEdit(this);
    v_ref_1_->setObjectName("V_ref_1");
    v_ref_1_->setValidator(digits);
    grid->addWidget(v_ref_1_, 1, 3, 1, 3);
    d2_caption_ = new QLabel(this);
    d2_caption_->setObjectName("L_1_2");
    grid->addWidget(d2_caption_, 2, 0, 1, 3);
    v_1_2_ = new QLineEdit(this);
    v_1_2_->setObjectName("V_1_2");
    v_1_2_->setValidator(digits);
    grid->addWidget(v_1_2_, 2, 3, 1, 3);
    v->addLayout(grid);

    // Row 0 holds headings, row 1 the Ref→A measurement and row 2 Ref→B. The fixed height fits
    // exactly three 22 px rows plus the frame, so no scroll bars are needed.
    table_ = new QTableWidget(3, 4, this);
    table_->setObjectName("V_assi_SG");
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->setDefaultSectionSize(22);
    table_->setFixedHeight(3 * 22 + 4);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every cell gets an item here, so set_cell can call item() without a null check.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            auto* it = new QTableWidgetItem;
            if (r == 0) {
                QFont bold = it->font();
                bold.setBold(true);
                it->setFont(bold);
                it->setBackground(palette().button());
            }
            table_->setItem(r, c, it);
        }
    v->addWidget(table_);

    lb_vel_ = new QLabel(this);
    lb_vel_->setObjectName("LB_vel");
    lb_pos_ = new QLabel(this);
    lb_pos_->setObjectName("LB_pos");
    for (QLabel* l : {lb_vel_, lb_pos_}) {
        QFont big = l->font();
        big.setBold(true);
        big.setPointSizeF(big.pointSizeF() * 1.2);
        l->setFont(big);
    }
    auto* results = new QHBoxLayout;
    results->addWidget(lb_vel_);
    results->addStretch(1);
    results->addWidget(lb_pos_);
    v->addLayout(results);

    auto* buttons = new QHBoxLayout;
    calc_ = new QPushButton("calc", this);
    calc_->setObjectName("B_v_calc");
    set_tag(calc_, text_calc);
    adopt_ = new QPushButton("adopt", this);
    adopt_->setObjectName("B_v_adopt");
    set_tag(adopt_, text_adopt);
    cancel_ = new QPushButton("cancel", this);
    cancel_->setObjectName("B_v_cancel");
    set_tag(cancel_, text_cancel);
    buttons->addWidget(calc_);
    buttons->addWidget(adopt_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    v->addLayout(buttons);
    connect(calc_, &QPushButton::clicked, this, &VelocityPanel::v_assi_calc);
    connect(adopt_, &QPushButton::clicked, this, &VelocityPanel::adopt_v);
    connect(cancel_, &QPushButton::clicked, this, &VelocityPanel::close_panel);

    setFixedWidth(390);
    adopt_->setEnabled(false);
    draw_picture();
    hide();
}

VelocityEnv VelocityPanel::env() {
    return VelocityEnv{g_, units_, texts_, dialogs_, settings_.m_unit};
}

void VelocityPanel::set_cell(int row, int col, const QString& text) {
    table_->item(row, col)->setText(text);
}

// A fixed schematic of the layout (noise between Ref and A); it does not depend on the
// measurement.
void VelocityPanel::draw_picture() {
    QPixmap pic(330, 64);
    pic.fill(Qt::white);
    QPainter p(&pic);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 90, 200), 6));
    p.drawLine(15, 34, 315, 34);
    // The noise between Ref and A.
    p.setPen(QPen(Qt::red, 2));
    for (int i = 0; i < 8; ++i) {
        const double a = i * 3.14159265 / 4;
        p.drawLine(QPointF(110, 34), QPointF(110 + 11 * std::cos(a), 34 + 11 * std::sin(a)));
    }
    const std::pair<int, const char*> loggers[] = {{35, "Ref"}, {190, "A"}, {295, "B"}};
    for (const auto& [x, name] : loggers) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(250, 200, 40));
        p.drawEllipse(QPoint(x, 34), 9, 9);
        p.drawText(QRect(x - 20, 2, 40, 16), Qt::AlignCenter, name);
    }
    p.end();
    picture_->setPixmap(pic);
}

void VelocityPanel::to_front() {
    // Laid out beside the map it keeps its place; loose, it goes top right.
    QWidget* host = parentWidget();
    // A panel inside the host's layout keeps its place; a loose child is moved to the host's top
    // right, 8 px from the edges.
    const bool laid_out = host && host->layout() && host->layout()->indexOf(this) >= 0;
    if (host && !laid_out)
        move(std::max(0, host->width() - width() - 8), 8);
    show();
    raise();
}

// Resets va_ through the free function, then clears every field and writes the headings. The unit
// is read here, so a unit change shows from the next start.
void VelocityPanel::v_assi_start() {
    pelquor::v_assi_start(va_);
    adopt_->setEnabled(false);
    adjustSize();
    to_front();
    const QString unit = qs(units_.unit_length);
    set_cell(0, 0, qtext(texts_, text_measurement));
    set_cell(0, 1, "LOG");
    set_cell(0, 2, qtext(texts_, text_length) + "[" + unit + "]");
    set_cell(0, 3, qtext(texts_, text_delay) + "[ms]");
    for (int r = 1; r <= 2; ++r)
        for (int c = 0; c < 4; ++c)
            set_cell(r, c, {});
    d1_caption_->setText("Ref - A [" + unit + "]");
    d2_caption_->setText("A - B [" + unit + "]");
    for (QLineEdit* e : {v_ref_1_, v_1_2_})
        e->clear();
    for (QLabel* l : {lb_ref_, lb_1_, lb_2_, lb_vel_, lb_pos_})
        l->clear();
    if (hooks.guide)
        hooks.guide(qtext(texts_, text_guide_ref));
}

// True only while the panel is shown and a step is running; close_panel makes it false.
bool VelocityPanel::assistant_active() const {
    return !isHidden() && va_.assi_step > 0;
}

void VelocityPanel::pick_logger(int slot) {
    // The step is read before assi_pick so the branch follows the step in which this pick was
    // made. A rejected pick changes nothing on screen.
    const int step = va_.assi_step;
    if (!assi_pick(g_, va_, slot))
        return;
    const QString id = "ID" + QString::number(g_.corr_log_set.corr_log[slot].ID);
    int guide = text_guide_calc;
    if (step == 1) {
        lb_ref_->setText(id);
        // Both measurements start at Ref, so its ID goes into the first column of both rows.
        set_cell(1, 0, id);
        set_cell(2, 0, id);
        guide = text_guide_a;
    } else if (step == 2) {
        lb_1_->setText(id);
        set_cell(1, 1, id);
        guide = text_guide_b;
    } else {
        lb_2_->setText(id);
        set_cell(2, 1, id);
        // After B, the distances are filled in automatically but stay editable before calc.
        const AssiDistances d = auto_enter_distances(g_, va_, settings_.m_unit);
        v_ref_1_->setText(qs(d.ref_1));
        v_1_2_->setText(qs(d.a_b));
    }
    to_front();
    if (hooks.guide)
        hooks.guide(qtext(texts_, guide));
}

void VelocityPanel::v_assi_calc() {
    VelocityEnv e = env();
    // Without a correlate hook, a callback that returns NaN is used, so the free function is still
    // called with a valid callable.
    std::function<double(int32_t, int32_t)> correlate = hooks.correlate;
    if (!correlate)
        correlate = [](int32_t, int32_t) { return std::nan(""); };
    // Results are cleared and adopt disabled before calculating, so a failed run leaves no stale
    // values or enabled button.
    adopt_->setEnabled(false);
    lb_vel_->clear();
    lb_pos_->clear();
    const bool ok = pelquor::v_assi_calc(e, va_, v_ref_1_->text().toStdString(),
                                         v_1_2_->text().toStdString(), correlate);
    if (!ok)
        return;
    set_cell(1, 2, qs(decimal_correct(va_.assi_d1)));
    set_cell(1, 3, qs(decimal_correct(va_.assi_dt1)));
    // Row 2 is Ref→B, so its length is d1 + d2. Its delay cell is not filled here.
    set_cell(2, 2, qs(decimal_correct(va_.assi_d1 + va_.assi_d2)));
    lb_vel_->setText("v = " + QString::number(va_.assi_vel) + qs(units_.unit_velocity));
    lb_pos_->setText(qs(decimal_correct(va_.assi_pos)) + qs(units_.unit_length));
    adopt_->setEnabled(va_.can_adopt);
}

// Saving, rebuilding the map and closing happen only when adopt_v accepted the result; otherwise
// the panel stays open unchanged.
void VelocityPanel::adopt_v() {
    VelocityEnv e = env();
    if (!pelquor::adopt_v(e, pipes_, va_))
        return;
    if (hooks.save)
        hooks.save();
    if (hooks.rebuild_map)
        hooks.rebuild_map();
    close_panel();
}

// Step 0 ends the assistant for assistant_active, and guide_done lets the window drop its guide
// text.
void VelocityPanel::close_panel() {
    va_.assi_step = 0;
    adopt_->setEnabled(false);
    hide();
    if (hooks.guide_done)
        hooks.guide_done();
}

} // namespace pelquor
