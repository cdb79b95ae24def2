/*
 * Builds a ribbon toolbar: RibbonGroup frames hold a row of commands above a small muted caption,
 * and Ribbon shows one page per tab beneath an application menu button and a tab bar. Tabs and
 * pages share indices, because add_page adds to the tab bar and the page stack together. The tab
 * bar's currentChanged switches the stack, refits the height and re-emits the signal. Pages sit in
 * a scroll area that scrolls only sideways. fit_height sets the ribbon's fixed height from
 * set_page_height, the tab row and the pages, and adds one scroll bar's height when the page is
 * wider than the viewport. It runs again on every resize and tab change.
 */
#include "base/ui/ribbon.h"

#include "base/ui/tags.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

namespace pelquor {

// Only the caption label gets the tag, so apply_language_to replaces the caption text and leaves
// the frame alone.
RibbonGroup::RibbonGroup(const QString& name, const QString& caption, int tag, QWidget* parent)
    : QFrame(parent) {
    setObjectName(name);
    setFrameShape(QFrame::StyledPanel);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 3, 4, 1);
    v->setSpacing(1);
    row_ = new QHBoxLayout;
    row_->setSpacing(2);
    // Stretch 1 gives any extra height to the command row, so the caption keeps its natural height
    // at the bottom.
    v->addLayout(row_, 1);
    auto* l = new QLabel(caption, this);
    l->setObjectName(name + "_caption");
    l->setAlignment(Qt::AlignCenter);
    QFont f = l->font();
    // The caption is drawn at 90 percent of the label's default size; a 10 pt font becomes 9 pt.
    f.setPointSizeF(f.pointSizeF() * 0.9);
    l->setFont(f);
    l->setEnabled(false); // drawn in the muted text colour of the look
    set_tag(l, tag);
    v->addWidget(l);
}

// Widgets are appended left to right in call order; the row belongs to the frame's layout.
void RibbonGroup::add(QWidget* w) {
    row_->addWidget(w);
}

Ribbon::Ribbon(QWidget* parent) : QFrame(parent) {
    setObjectName("bsRibbon1");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(2, 2, 2, 0);
    app_button_ = new QToolButton(this);
    app_button_->setObjectName("bsAppMenu1");
    app_button_->setText(QString::fromUtf8("\u2630"));
    app_button_->setPopupMode(QToolButton::InstantPopup);
    app_button_->setMinimumWidth(40);
    // The menu is parented to the button and goes with it; InstantPopup opens it on any click
    // rather than only on the arrow.
    menu_ = new QMenu(app_button_);
    app_button_->setMenu(menu_);
    top->addWidget(app_button_);
    tabs_ = new QTabBar(this);
    tabs_->setObjectName("bsRibbon1_tabs");
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    tabs_->setUsesScrollButtons(false);
    // The bar takes the whole row so that tabs shown later always fit.
    top->addWidget(tabs_, 1);
    v->addLayout(top);
    // The stack is created without a parent; setWidget below hands it to the scroll area.
    stack_ = new QStackedWidget;
    stack_->setObjectName("bsRibbon1_pages");
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("bsRibbon1_scroll");
    scroll_->setFrameShape(QFrame::NoFrame);
    // A resizable widget fills the viewport, but the minimum width set in fit_height can make it
    // wider, and that brings up the horizontal bar.
    scroll_->setWidgetResizable(true);
    // There is no vertical scrolling; the ribbon's height is fitted to the pages instead.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setWidget(stack_);
    v->addWidget(scroll_, 1);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int i) {
        // An index below zero means no tab is current, and the stack must not be given it.
        if (i < 0)
            return;
        stack_->setCurrentIndex(i);
        fit_height();
        // The page shown lays out its texts only now: fit again then.
        QTimer::singleShot(0, this, [this] { fit_height(); });
        // Emitted after the stack has switched and the height is fitted, so listeners already see
        // the new page.
        emit currentChanged(i);
    });
}

void Ribbon::set_page_height(int height) {
    page_height_ = height;
    // A height of zero or less turns off height fitting; the page's minimum width is still kept.
    fit_height();
}

void Ribbon::fit_height() {
    QWidget* page = stack_->currentWidget();
    // The page keeps the width its captions need; the area scrolls instead.
    const int need = page ? page->sizeHint().width() : 0;
    stack_->setMinimumWidth(need);
    // Until a positive page height is set, only the width rule applies.
    if (page_height_ <= 0)
        return;
    const bool too_wide = need > scroll_->viewport()->width();
    // Never lower than the pages need (the stack is as tall as its tallest
    // page): the group captions under the commands would be cut off.
    const int top = layout()->itemAt(0)->sizeHint().height();
    // For example, page_height_ 120, tab row 30, frame 1 and stack 100 give page_need 132 and a
    // height of 132; with a 16 px scroll bar needed, the height is 148.
    const int page_need = top + 2 * frameWidth() +
                          std::max(stack_->sizeHint().height(), stack_->minimumSizeHint().height());
    setFixedHeight(std::max(page_height_, page_need) +
                   (too_wide ? scroll_->horizontalScrollBar()->sizeHint().height() : 0));
}

void Ribbon::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    // A new width can change whether the page is too wide, and with it whether room for the bar is
    // needed.
    fit_height();
}

int Ribbon::add_page(QWidget* page, const QString& caption) {
    // The stack index and the tab index stay equal only while pages are added through this method
    // alone; the tab index is returned.
    stack_->addWidget(page);
    return tabs_->addTab(caption);
}

int Ribbon::count() const {
    return tabs_->count();
}
QWidget* Ribbon::page(int index) const {
    return stack_->widget(index);
}
int Ribbon::current_index() const {
    return tabs_->currentIndex();
}

void Ribbon::set_current_index(int index) {
    // Choosing the tab that is already current returns early and emits no signal.
    if (index == tabs_->currentIndex())
        return;
    // The tab is shown before it is selected, so choosing a page from code also reveals a hidden
    // tab.
    tabs_->setTabVisible(index, true);
    tabs_->setCurrentIndex(index);
}

void Ribbon::set_tab_text(int index, const QString& text) {
    tabs_->setTabText(index, text);
}
QString Ribbon::tab_text(int index) const {
    return tabs_->tabText(index);
}
void Ribbon::set_tab_visible(int index, bool visible) {
    // Hiding a tab leaves its page in the stack and keeps all indices unchanged.
    tabs_->setTabVisible(index, visible);
}
bool Ribbon::is_tab_visible(int index) const {
    return tabs_->isTabVisible(index);
}

QIcon Ribbon::glyph_icon(const QString& glyph, const QColor& c) {
    // The 64 px pixmap is scaled down by QIcon for the 32 px command buttons. The square is inset
    // 4 px with 12 px corners, and the text box is shifted 2 px up to centre the bold glyph
    // visually.
    QPixmap pm(64, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(4, 4, 56, 56), 12, 12);
    QFont f("DejaVu Sans");
    f.setPixelSize(34);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(4, 2, 56, 58), Qt::AlignCenter, glyph);
    return QIcon(pm);
}

QToolButton* Ribbon::command(const QString& name, const QString& caption, int tag,
                             const QIcon& icon, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(icon);
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setMinimumWidth(64);
    // The tag lets apply_language_to replace the caption later.
    b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding); // never elide a caption
    set_tag(b, tag);
    return b;
}

} // namespace pelquor
