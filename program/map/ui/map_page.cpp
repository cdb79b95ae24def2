/*
 * Builds and runs the map page: a drawing tool bar, a scrolling picture with one draggable label
 * per logger slot, and a side column of panels. render is the centre of it: it takes the
 * background picture, places the logger markers, paints pipes and sketch symbols onto a copy and
 * shows that copy. karteerstellen_init first rereads the background from the group's picture file
 * when asked to, or when none is held. Every mouse event on the picture and the markers arrives
 * through eventFilter, which routes it to sketch drawing, pipe or pair picking, pipe deletion or
 * marker dragging, depending on the draw tool and the mode flags. Work outside the page, such as
 * saving the group or opening the pipe table, goes through the hooks callbacks, and each one is
 * skipped when unset.
 */
#include "map/ui/map_page.h"

#include "base/files.h"
#include "base/ini_file.h"
#include "base/ui/qt_colors.h"
#include "base/ui/tags.h"
#include "map/map_picture.h"
#include "map/ui/map_page_parts.h"
#include "pipes/ui/assistant_picks.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QFrame>
#include <QHash>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <algorithm>
#include <cmath>

static void init_map_icons() {
    // Q_INIT_RESOURCE has to be called outside any namespace, so it sits in this free function and
    // the constructor calls it.
    Q_INIT_RESOURCE(map_icons);
}

namespace pelquor {

using namespace map_parts;

QImage MapPage::icon(const QString& name) {
    // Each icon is read from the embedded resources once and kept for the life of the program; a
    // name with no resource caches a null image.
    static QHash<QString, QImage> cache;
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.insert(name, QImage(":/map/icons/" + name + ".svg"));
    return *it;
}

MapPage::MapPage(Env env, QWidget* parent) : QWidget(parent), env_(env) {
    init_map_icons();
    setObjectName("map_page");
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);

    auto* bar = new QFrame(this);
    bar->setObjectName("GB_draw");
    bar->setFrameShape(QFrame::StyledPanel);
    auto* bv = new QVBoxLayout(bar);
    bv->setContentsMargins(2, 2, 2, 2);
    build_tools(bv);
    h->addWidget(bar);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("SB_map");
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    host_ = new QWidget;
    host_->setObjectName("map_host");
    map_ = new QLabel(host_);
    map_->setObjectName("Image_map");
    map_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    map_->setMouseTracking(true);
    // Mouse events of the picture are handled in eventFilter rather than in a subclass of the
    // label.
    map_->installEventFilter(this);
    plan2_ = new QLabel(host_);
    plan2_->setObjectName("plan2");
    // Plan2 and the position marker let mouse events pass through to the picture below them.
    plan2_->setAttribute(Qt::WA_TransparentForMouseEvents);
    plan2_->hide();
    pos_marker_ = new QLabel(host_);
    pos_marker_->setObjectName("pos_marker");
    pos_marker_->setFixedSize(24, 24);
    pos_marker_->setAttribute(Qt::WA_TransparentForMouseEvents);
    pos_marker_->hide();
    // Markers run 1..max_loggers, like logger slots; index 0 is not filled here.
    for (int i = 1; i <= max_loggers; ++i) {
        auto* m = new QLabel(host_);
        m->setObjectName(QString("L%1").arg(i));
        m->setFixedSize(marker_width, marker_height);
        m->setCursor(Qt::SizeAllCursor);
        // Left-aligned: a long comment is cut, the ID stays readable.
        m->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m->setIndent(2);
        // Each marker's mouse events go through eventFilter, which picks or drags it.
        m->installEventFilter(this);
        m->hide();
        markers_[static_cast<size_t>(i)] = m;
    }
    scroll_->setWidget(host_);
    h->addWidget(scroll_, 1);
    // Panels stand beside the map, never over it: the map scrolls in the
    // room left, so every logger and pipe stays within reach.
    side_ = new QScrollArea(this);
    side_->setObjectName("SB_map_panels");
    side_->setWidgetResizable(true);
    side_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    side_->setFrameShape(QFrame::NoFrame);
    auto* column = new QWidget;
    column->setObjectName("map_panels");
    side_column_ = new QVBoxLayout(column);
    side_column_->setContentsMargins(0, 0, 0, 0);
    side_column_->setSpacing(4);
    // The stretch stays last: add_side_panel inserts each panel before it, so panels stack from
    // the top.
    side_column_->addStretch(1);
    side_->setWidget(column);
    side_->hide();
    h->addWidget(side_);
    build_results();
    add_side_panel(results_);
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape_->setContext(Qt::WindowShortcut);
    // Esc is enabled only while a pick or delete mode is on (see sync_escape), so at other times
    // the key reaches other widgets.
    escape_->setEnabled(false);
    connect(escape_, &QShortcut::activated, this, &MapPage::leave_modes);
    render();
}

void MapPage::add_side_panel(QWidget* panel) {
    side_column_->insertWidget(side_column_->count() - 1, panel);
    // The filter sees the panel being shown and hidden, so the column's width follows the visible
    // panels (see eventFilter).
    panel->installEventFilter(this);
    update_side();
}

void MapPage::update_side() {
    int width = 0;
    QWidget* column = side_->widget();
    for (QWidget* panel : column->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!panel->isHidden()) {
            // A fixed width as set, else what the panel asks for.
            const int w = panel->maximumWidth() < QWIDGETSIZE_MAX
                              ? panel->maximumWidth()
                              : std::max(panel->minimumWidth(), panel->sizeHint().width());
            // The column is as wide as the widest visible panel.
            width = std::max(width, w);
        }
    // With no visible panel the column is hidden and the map gets the whole width.
    if (width == 0) {
        side_->hide();
        return;
    }
    // Room for the vertical scroll bar is added, so the bar does not cover a panel.
    side_->setFixedWidth(width + side_->verticalScrollBar()->sizeHint().width());
    side_->show();
}

void MapPage::showEvent(QShowEvent* e) {
    // Captions and look change while the page is hidden: the tools are as
    // wide as the widest caption now needs, or "Rechteck" is cut.
    int width = 64;
    for (QToolButton* b : tools_)
        if (b) {
            // The minimum is cleared before the size hint is read, so each button is measured
            // afresh.
            b->setMinimumWidth(0);
            width = std::max(width, b->sizeHint().width());
        }
    // Every button gets the widest hint, at least 64 pixels, so the bar's column is even.
    for (QToolButton* b : tools_)
        if (b)
            b->setMinimumWidth(width);
    QWidget::showEvent(e);
}

QLabel* MapPage::marker(int slot) const {
    // A slot outside 1..max_loggers gives nullptr.
    return slot >= 1 && slot <= max_loggers ? markers_[static_cast<size_t>(slot)] : nullptr;
}

void MapPage::build_tools(QVBoxLayout* bar) {
    auto* caption = new QLabel("draw", this);
    caption->setObjectName("L_draw");
    set_tag(caption, text_draw);
    bar->addWidget(caption);
    size_t k = 0;
    for (const ToolDef& t : tool_defs) {
        auto* b = new QToolButton(this);
        b->setObjectName(t.name);
        b->setText(t.icon);
        set_tag(b, t.text);
        b->setIcon(QIcon(QPixmap::fromImage(icon(t.icon))));
        b->setIconSize(QSize(24, 24));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        // Delete-last and text run once on a click, so only the other tools can stay checked.
        b->setCheckable(t.dt != dt_none && t.dt != dt_text);
        b->setMinimumWidth(64);
        const int dt = t.dt;
        // dt is captured by value, giving each button its own action.
        connect(b, &QToolButton::clicked, this, [this, dt] {
            if (dt == dt_none)
                delete_last_symbol();
            else if (dt == dt_text)
                text_tool();
            else
                choose_tool(dt);
        });
        bar->addWidget(b);
        tools_[k++] = b;
    }
    bar->addStretch();
}

std::string MapPage::folder() const {
    // Without a hook the folder is empty, which save_group_symbols_ini treats as no group.
    return hooks.group_folder ? hooks.group_folder() : std::string();
}

void MapPage::save_group() {
    if (hooks.save)
        hooks.save();
}

// ------------------------------------------------------------ picture

qint64 MapPage::picture_pixel_limit() {
    qint64 limit = max_picture_pixels;
    // Qt refuses a decoded picture above its allocation limit (MB); the map
    // holds every picture at 4 bytes a pixel.
    if (const int mb = QImageReader::allocationLimit(); mb > 0)
        limit = std::min(limit, qint64(mb) * 1024 * 1024 / 4);
    return limit;
}

QImage MapPage::read_picture(const QString& path, std::string* error) const {
    const qint64 limit = picture_pixel_limit();
    auto too_large = [&](QSize size) {
        // Megapixels with one decimal, cut rather than rounded up past the limit.
        const QString mp = QString::number(std::floor(double(limit) / 1e5) / 10, 'f', 1);
        *error = lang(text_picture_too_large) + " " + mp.toStdString() + ": " + path.toStdString() +
                 " (" + std::to_string(size.width()) + " x " + std::to_string(size.height()) + ")";
    };
    QImageReader reader(path);
    // The size from the file header is checked before decoding, so an oversized picture is refused
    // without being decoded; when the header gives no size, the decoded image is checked instead.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > limit) {
        too_large(size);
        return {};
    }
    QImage img = reader.read();
    if (img.isNull()) {
        *error = lang(text_picture_unreadable) + " " + path.toStdString() + " (" +
                 reader.errorString().toStdString() + ")";
    } else if (qint64(img.width()) * img.height() > limit) {
        too_large(img.size());
        img = QImage();
    }
    return img;
}

bool MapPage::open_sketch(const QString& name) {
    std::string error;
    const QImage img = read_picture(name, &error);
    if (img.isNull()) {
        env_.dialogs.error(error);
        return false;
    }
    std::string pic;
    // Only after the copy succeeds does the group get the new picture name and get saved.
    if (!copy_picture_into(name.toStdString(), folder(), pic, &error)) {
        env_.dialogs.error(error);
        return false;
    }
    set().picture_name = pic;
    save_group();
    // Every background is held as premultiplied ARGB32, whatever the file's format.
    background_ = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    map_width_ = background_.width();
    map_height_ = background_.height();
    // A new picture clears the remembered failure, so a later unreadable file is reported again.
    failed_picture_.clear();
    return true;
}

void MapPage::open_sketch_dialog() {
    const auto name = env_.dialogs.open_file("open", env_.settings.data_dir,
                                             "*.bmp;*.gif;*.jpg;*.png|*.bmp;*.gif;*.jpg;*.png");
    if (!name || name->empty())
        return;
    // true rereads the picture through the name just stored in the group.
    if (open_sketch(qs(*name)))
        karteerstellen_init(true);
}

void MapPage::clear_sketch() {
    set().picture_name.clear();
    save_group();
    background_ = QImage();
    // The picture label is emptied at once; the blank sheet appears at the next render, which
    // finds no background.
    map_->setPixmap(QPixmap());
    plan2_->hide();
}

void MapPage::karteerstellen_init(bool map) {
    // true forces a reread of the group's picture; false reuses the held background unless none is
    // held.
    if (map || background_.isNull()) {
        const std::string path = picture_file(folder(), set().picture_name);
        QImage img;
        if (!path.empty() && file_exists(path)) {
            std::string error;
            img = read_picture(qs(path), &error);
            // Say it once per picture, not at every rebuild.
            if (img.isNull() && failed_picture_ != qs(path)) {
                failed_picture_ = qs(path);
                env_.dialogs.error(error);
            }
        }
        // Whatever could not be read shows the blank sheet, never the
        // picture of the group before.
        if (!img.isNull()) {
            background_ = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        } else {
            background_ =
                QImage(blank_map_width, blank_map_height, QImage::Format_ARGB32_Premultiplied);
            background_.fill(Qt::white);
        }
        map_width_ = background_.width();
        map_height_ = background_.height();
    }
    render();
}

void MapPage::render() {
    // Without any background the white blank sheet is used, and its size becomes the map size.
    if (background_.isNull()) {
        background_ =
            QImage(blank_map_width, blank_map_height, QImage::Format_ARGB32_Premultiplied);
        background_.fill(Qt::white);
        map_width_ = blank_map_width;
        map_height_ = blank_map_height;
    }
    // Host, picture and plan2 all take the map size, so the scroll area covers the whole picture.
    host_->setFixedSize(map_width_, map_height_);
    map_->setGeometry(0, 0, map_width_, map_height_);
    plan2_->setGeometry(0, 0, map_width_, map_height_);
    // Drawing goes onto a copy, so background_ stays free of pipes and symbols for the next
    // render.
    composed_ = background_.copy();
    // Markers are placed before the pipes are drawn, because draw_pipes reads their geometry to
    // keep labels clear of them.
    logger_positionieren();
    {
        QPainter p(&composed_);
        p.setRenderHint(QPainter::Antialiasing);
        draw_pipes(p);
        draw_symbols(p);
    }
    map_->setPixmap(QPixmap::fromImage(composed_));
    create_plan2();
    // Markers are raised last, so they lie above the picture and plan2 and get the mouse.
    for (QLabel* m : markers_)
        if (m)
            m->raise();
}

void MapPage::logger_positionieren() {
    // Unplaced loggers get their diagonal point first, so every shown marker has a point.
    diagonal_for_unplaced(set());
    const int n = std::clamp(set().count, 0, max_loggers);
    // Every slot is visited so that markers of slots beyond count are hidden, for example after a
    // group with fewer loggers is loaded.
    for (int i = 1; i <= max_loggers; ++i) {
        QLabel* m = markers_[static_cast<size_t>(i)];
        if (i > n) {
            m->hide();
            continue;
        }
        const Tcorr_log& l = set().corr_log[static_cast<size_t>(i)];
        // Styled before being moved: the width style_marker sets is used when the marker is kept
        // inside the picture.
        style_marker(i);
        // Whole on the picture, so a logger placed beyond a smaller plan can
        // still be picked and dragged onto it; its point stays as stored.
        const MapPoint at =
            marker_in_picture({l.x_c, l.y_c}, m->width(), m->height(), map_width_, map_height_);
        m->move(at.x, at.y);
        m->show();
    }
}

QString MapPage::marker_text(int slot) const {
    const Tcorr_log& l = env_.g.corr_log_set.corr_log[static_cast<size_t>(slot)];
    // Example: ID 7 with the comment "hydrant north" gives "7: hydrant north".
    return QString::number(l.ID) + ": " + qs(l.comment);
}

void MapPage::style_marker(int slot) {
    const Tcorr_log& l = set().corr_log[static_cast<size_t>(slot)];
    QLabel* m = markers_[static_cast<size_t>(slot)];
    const QColor c = qcolor(l.color);
    m->setStyleSheet(
        QString("QLabel { background: %1; color: white; border: 1px solid black; }").arg(c.name()));
    // The ID first and as much of the name as fits; the whole in the tooltip.
    // Loggers named alike ("hydrant ...") need more than the ID and a few
    // letters, so the marker grows with the name up to a bound.
    const QString full = marker_text(slot);
    const QFontMetrics fm(m->font());
    // Room for both borders, the indent and 2 spare pixels, so the elided text fits inside the
    // label.
    const int frame = 2 * marker_border + m->indent() + 2;
    // Example: a 150-pixel text with a 6-pixel frame asks for 156, which is then clamped into
    // marker_width..marker_max_width.
    const int width =
        std::clamp(fm.horizontalAdvance(full) + frame, marker_width, marker_max_width);
    m->setFixedWidth(width);
    m->setText(fm.elidedText(full, Qt::ElideRight, width - frame));
    m->setToolTip(full);
}

QRect MapPage::paper_marker_rect(int slot, const QFontMetrics& fm) const {
    // On paper there is no tooltip: the label grows to the whole name.
    const int width = std::max(marker_width, fm.horizontalAdvance(marker_text(slot)) + 6);
    // Starts at the screen marker's place, so it is only right once logger_positionieren has moved
    // the markers.
    QRect r(markers_[static_cast<size_t>(slot)]->pos(), QSize(width, marker_height));
    // A label at the right edge is drawn leftwards rather than cut.
    if (r.right() >= map_width_)
        r.moveRight(map_width_ - 1);
    if (r.left() < 0)
        r.moveLeft(0);
    return r;
}

void MapPage::draw_marker(QPainter& p, int slot) const {
    const Tcorr_log& l = env_.g.corr_log_set.corr_log[static_cast<size_t>(slot)];
    const QString text = marker_text(slot);
    const QRect r = paper_marker_rect(slot, p.fontMetrics());
    p.fillRect(r, qcolor(l.color));
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    // Shrunk by one pixel, so the right and bottom border lines fall inside r.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(Qt::white);
    p.drawText(r.adjusted(3, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void MapPage::place_loggers(const QImage& captured) {
    if (captured.isNull())
        return;
    const std::string path = folder() + "map.bmp";
    QSaveFile f(qs(path));
    // QSaveFile writes to a temporary file and replaces map.bmp only on commit, so a failed write
    // leaves the old file as it was.
    if (!f.open(QIODevice::WriteOnly) || !captured.save(&f, "BMP") || !f.commit()) {
        env_.dialogs.error(path + ": " + f.errorString().toStdString());
        return;
    }
    set().picture_name = "map.bmp";
    background_ = captured.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    map_width_ = background_.width();
    map_height_ = background_.height();
    // Logger points are recomputed from the group's stored bounds for the captured picture's size,
    // before the group is saved.
    pelquor::place_loggers(set(), map_width_, map_height_);
    save_group();
    // true rereads map.bmp, which was just written.
    karteerstellen_init(true);
}

bool MapPage::may_replace_picture() {
    const std::string own = picture_file(folder(), set().picture_name);
    const std::string map_bmp = folder() + "map.bmp";
    // Asks about the first existing file only, the group's own picture before map.bmp; a no
    // cancels the whole step.
    for (const std::string& path : {own, map_bmp})
        if (!path.empty() && file_exists(path))
            return env_.dialogs.question(lang(text_replace_picture) + " " + path);
    return true;
}

void MapPage::place_loggers_offline() {
    // The picture may be a captured web map that cannot be had again.
    if (!may_replace_picture())
        return;
    QImage blank(offline_map_width, offline_map_height, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const std::string path = folder() + "map.bmp";
    QSaveFile f(qs(path));
    if (!f.open(QIODevice::WriteOnly) || !blank.save(&f, "BMP") || !f.commit()) {
        env_.dialogs.error(path + ": " + f.errorString().toStdString());
        return;
    }
    set().picture_name = "map.bmp";
    background_ = blank.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    map_width_ = offline_map_width;
    map_height_ = offline_map_height;
    // When no logger is located, the loggers keep their points, and the blank sheet is still saved
    // and shown.
    pelquor::place_loggers_offline(set());
    save_group();
    karteerstellen_init(true);
}

// ------------------------------------------------------------ pick modes

void MapPage::start_pipe_mode() {
    pipe_mode_ = true;
    // first_pick_ 0 means no logger is picked yet.
    first_pick_ = 0;
    sync_escape();
    if (hooks.guide)
        hooks.guide(qs(lang(text_guide_first)));
}

void MapPage::start_pair_mode() {
    pair_mode_ = true;
    first_pick_ = 0;
    sync_escape();
    if (hooks.guide)
        hooks.guide(qs(lang(text_guide_first)));
}

void MapPage::start_delete_mode() {
    // The delete button again leaves the mode, as Esc does.
    if (delete_mode_) {
        leave_modes();
        return;
    }
    delete_mode_ = true;
    sync_escape();
    // Focus lets keyPressEvent see Esc as well as the shortcut.
    setFocus(Qt::OtherFocusReason);
    if (hooks.guide)
        hooks.guide(qs(lang(text_guide_delete)));
}

void MapPage::leave_modes() {
    // guide_done is called only when some mode was actually on.
    const bool any = pipe_mode_ || pair_mode_ || delete_mode_;
    delete_mode_ = false;
    end_pick(any);
}

void MapPage::sync_escape() {
    escape_->setEnabled(pipe_mode_ || pair_mode_ || delete_mode_);
}

void MapPage::end_pick(bool done) {
    pipe_mode_ = false;
    pair_mode_ = false;
    first_pick_ = 0;
    sync_escape();
    if (done && hooks.guide_done)
        hooks.guide_done();
}

void MapPage::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && (pipe_mode_ || pair_mode_ || delete_mode_)) {
        leave_modes();
        return;
    }
    QWidget::keyPressEvent(e);
}

void MapPage::BearbeitenMouseDown(int slot) {
    if (!logger_slot_valid(set(), slot))
        return;
    if (AssistantPicks* a = hooks.assistant ? hooks.assistant() : nullptr;
        a && a->assistant_active()) {
        a->pick_logger(slot);
        return;
    }
    if (!pipe_mode_ && !pair_mode_)
        return;
    if (first_pick_ == 0) {
        first_pick_ = slot;
        if (hooks.guide)
            hooks.guide(qs(lang(text_guide_second)));
        return;
    }
    // Mode and first pick are read before end_pick clears them.
    const int first = first_pick_;
    const bool pipe = pipe_mode_;
    end_pick(true);
    // Picking the same logger twice ends the mode and does nothing else.
    if (first == slot)
        return;
    if (pipe) {
        if (hooks.open_pipe_table)
            hooks.open_pipe_table(first, slot);
        return;
    }
    // As the pipe is stored, so the leak distance is not mirrored.
    const auto [a, b] = pair_in_pipe_order(set(), first, slot);
    if (hooks.correlate_pair)
        hooks.correlate_pair(a, b);
}

void MapPage::planMouseMove(QPoint at) {
    map_->setCursor(hand_cursor_at(set(), at.x(), at.y()) ? Qt::PointingHandCursor
                                                          : Qt::ArrowCursor);
    // Acts only while a shape is being dragged; icons and texts are placed on the press.
    if (!drawing_ || !is_shape_kind(draw_tool_))
        return;
    // Rubber band: the map again with the shape to the mouse.
    QImage band = composed_.copy();
    {
        // Each move paints onto a fresh copy of composed_, so only the latest outline shows.
        QPainter p(&band);
        p.setRenderHint(QPainter::Antialiasing);
        Tsymbol s;
        s.x1 = anchor_.x();
        s.y1 = anchor_.y();
        s.x2 = at.x();
        s.y2 = at.y();
        s.dt = draw_tool_;
        draw_symbol(p, s);
    }
    map_->setPixmap(QPixmap::fromImage(band));
}

void MapPage::PlanMouseDown(Qt::MouseButton b, QPoint at) {
    if (b != Qt::LeftButton || draw_tool_ == 0)
        return;
    Tsymbol s;
    s.x1 = at.x();
    s.y1 = at.y();
    s.dt = draw_tool_;
    if (is_shape_kind(draw_tool_)) {
        // A second press during a drag is ignored.
        if (drawing_)
            return;
        s.x2 = at.x();
        s.y2 = at.y();
        // The shape is added at once with both points at the press; planMouseUp then sets its
        // second point and saves the sketch.
        if (!add_symbol(sketch_, s)) {
            env_.dialogs.message(lang(text_sketch_full));
            return;
        }
        drawing_ = true;
        anchor_ = at;
        return;
    }
    // Icons and texts have no second point, so 0, 0 is written.
    s.x2 = 0;
    s.y2 = 0;
    if (draw_tool_ == dt_text)
        s.c = sketch_text_.toStdString();
    append_symbol(s);
    if (draw_tool_ == dt_text) {
        // The text tool works once: after one text is placed, no tool is active.
        draw_tool_ = 0;
        mark_tools();
    }
    render();
}

void MapPage::planMouseUp(Qt::MouseButton b, QPoint at) {
    if (b != Qt::LeftButton)
        return;
    if (drawing_) {
        // The shape being dragged is the last symbol, the one added on the press.
        if (sketch_.count >= 1) {
            Tsymbol& s = sketch_.symbol[static_cast<size_t>(sketch_.count)];
            s.x2 = at.x();
            s.y2 = at.y();
        }
        drawing_ = false;
        save_group_symbols_ini();
        render();
        return;
    }
    if (draw_tool_ != 0)
        return;
    // Only the first pipe hit: a deletion shifts the pipes behind it.
    const int k = pipe_label_at(set(), at.x(), at.y());
    // 0 means no pipe label is under the mouse.
    if (k == 0)
        return;
    // A copy, so its loggers and length stay available for the question after the array changes.
    const Ttotal_pipe pipe = set().pipes[static_cast<size_t>(k)];
    check4pipe(env_.g, env_.pipes, pipe.log1, pipe.log2);
    // In delete mode a label click asks whether to delete that pipe, and the mode ends whatever
    // the answer.
    if (delete_mode_) {
        delete_mode_ = false;
        sync_escape();
        const std::string question = lang(text_delete_pipe) + "\n" +
                                     marker_text(pipe.log1).toStdString() + " - " +
                                     marker_text(pipe.log2).toStdString() + ", " +
                                     decimal_correct(pipe.length) + env_.units.unit_length;
        if (!env_.dialogs.question(question)) {
            if (hooks.guide_done)
                hooks.guide_done();
            return;
        }
        std::string error;
        if (delete_pipe(env_.g, env_.pipes, k, env_.settings.data_dir, &error) ==
            SaveResult::failed)
            env_.dialogs.error(error);
        karteerstellen_init(false);
        if (hooks.guide_done)
            hooks.guide_done();
        return;
    }
    // Outside delete mode a label click correlates the pipe's two loggers.
    if (hooks.reset_view)
        hooks.reset_view();
    if (set().actual_pipe > 0 && hooks.section_list)
        hooks.section_list();
    if (hooks.correlate_pair)
        hooks.correlate_pair(pipe.log1, pipe.log2);
}

bool MapPage::eventFilter(QObject* o, QEvent* e) {
    const auto type = e->type();
    // Showing or hiding a side panel resizes the column, and the event is passed on.
    if ((type == QEvent::ShowToParent || type == QEvent::HideToParent) && side_ &&
        o->isWidgetType() && static_cast<QWidget*>(o)->parentWidget() == side_->widget()) {
        update_side();
        return false;
    }
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
                       type == QEvent::MouseButtonRelease;
    if (!mouse)
        return QWidget::eventFilter(o, e);
    auto* me = static_cast<QMouseEvent*>(e);
    const QPoint pos = me->position().toPoint();
    if (o == map_) {
        if (type == QEvent::MouseButtonPress)
            PlanMouseDown(me->button(), pos);
        else if (type == QEvent::MouseMove)
            planMouseMove(pos);
        else
            planMouseUp(me->button(), pos);
        // Mouse events on the picture end here.
        return true;
    }
    for (int i = 1; i <= max_loggers; ++i) {
        QLabel* m = markers_[static_cast<size_t>(i)];
        if (o != m)
            continue;
        if (type == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
            // Read before BearbeitenMouseDown, which may end the pick mode.
            const bool picking =
                pipe_mode_ || pair_mode_ ||
                (hooks.assistant && hooks.assistant() && hooks.assistant()->assistant_active());
            BearbeitenMouseDown(i);
            if (!picking) {
                drag_slot_ = i;
                // drag_offset_ is where the marker was grabbed, and drag_start_ is where it was
                // shown.
                drag_offset_ = pos;
                drag_start_ = m->pos();
            }
        } else if (type == QEvent::MouseMove && drag_slot_ == i) {
            // The marker follows the mouse but stays whole within the picture.
            const QPoint top = m->mapToParent(pos) - drag_offset_;
            const MapPoint c = marker_in_picture({top.x(), top.y()}, m->width(), m->height(),
                                                 map_width_, map_height_);
            m->move(c.x, c.y);
        } else if (type == QEvent::MouseButtonRelease && drag_slot_ == i) {
            drag_slot_ = 0;
            const QPoint top = m->mapToParent(pos) - drag_offset_;
            const MapPoint c = marker_in_picture({top.x(), top.y()}, m->width(), m->height(),
                                                 map_width_, map_height_);
            // A click without a move keeps the stored point, also of a
            // logger whose marker is shown at the edge of a smaller plan.
            if (QPoint(c.x, c.y) == drag_start_)
                return true;
            // The marker's new top-left becomes the logger's stored point.
            Tcorr_log& l = set().corr_log[static_cast<size_t>(i)];
            l.x_c = c.x;
            l.y_c = c.y;
            save_group();
            // Re-renders the layers; the marker handling this event stays.
            karteerstellen_init(false);
        }
        // Every mouse event on a marker stops here.
        return true;
    }
    return QWidget::eventFilter(o, e);
}

} // namespace pelquor
