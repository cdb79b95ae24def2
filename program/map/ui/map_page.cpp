#include "map/ui/map_page.h"

#include "base/files.h"
#include "base/ini_file.h"
#include "base/ui/qt_colors.h"
#include "base/ui/tags.h"
#include "map/map_picture.h"
#include "pipes/ui/assistant_picks.h"

#include <QBoxLayout>
#include <QFrame>
#include <QHash>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QScrollArea>
#include <QToolButton>
#include <algorithm>

static void init_map_icons() {
    Q_INIT_RESOURCE(map_icons);
}

namespace pelquor {

namespace {

// Language texts of the page.
constexpr int text_draw = text_no(720);
constexpr int text_sketch_full = text_no(729);
constexpr int text_picture_unreadable = text_no(730);
constexpr int text_green_pairs = text_no(731);
constexpr int text_yellow_pairs = text_no(732);
constexpr int text_results = text_no(733);
constexpr int text_sketch_unsaved = text_no(734);
constexpr int text_guide_delete = text_no(255);
constexpr int text_guide_first = text_no(256);
constexpr int text_guide_second = text_no(258);
constexpr int text_text_prompt = text_no(418);

constexpr int marker_width = 70;
constexpr int marker_height = 20;
// Pictures larger than this are refused rather than decoded.
constexpr qint64 max_picture_pixels = 50'000'000;
// Symbol points from a file are held to this range before they are drawn.
constexpr int max_draw_coordinate = 100'000;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

QPoint clamp_draw(int x, int y) {
    return {std::clamp(x, -max_draw_coordinate, max_draw_coordinate),
            std::clamp(y, -max_draw_coordinate, max_draw_coordinate)};
}

struct ToolDef {
    int dt;
    const char* name;
    const char* icon;
    int text;
};
// The drawing bar, top to bottom; dt 0 is "back".
const ToolDef tool_defs[] = {
    {dt_hydrant, "BL_hydrant", "hydrant", text_no(721)},
    {dt_valve, "BL_valve", "valve", text_no(722)},
    {dt_leak, "BL_leak", "leak", text_no(723)},
    {dt_line, "BL_line", "line", text_no(724)},
    {dt_rectangle, "BL_rectangle", "rectangle", text_no(725)},
    {dt_circle, "BL_circle", "circle", text_no(726)},
    {dt_text, "BL_text", "text", text_no(727)},
    {dt_none, "BL_back", "back", text_no(728)},
};

const char* icon_of_kind(int dt) {
    switch (dt) {
    case dt_hydrant:
        return "hydrant";
    case dt_valve:
        return "valve";
    case dt_leak:
        return "leak";
    default:
        return nullptr;
    }
}

} // namespace

QImage MapPage::icon(const QString& name) {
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
    map_->installEventFilter(this);
    plan2_ = new QLabel(host_);
    plan2_->setObjectName("plan2");
    plan2_->setAttribute(Qt::WA_TransparentForMouseEvents);
    plan2_->hide();
    pos_marker_ = new QLabel(host_);
    pos_marker_->setObjectName("pos_marker");
    pos_marker_->setFixedSize(24, 24);
    pos_marker_->setAttribute(Qt::WA_TransparentForMouseEvents);
    pos_marker_->hide();
    for (int i = 1; i <= max_loggers; ++i) {
        auto* m = new QLabel(host_);
        m->setObjectName(QString("L%1").arg(i));
        m->setFixedSize(marker_width, marker_height);
        m->setCursor(Qt::SizeAllCursor);
        // Left-aligned: a long comment is cut, the ID stays readable.
        m->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m->setIndent(2);
        m->installEventFilter(this);
        m->hide();
        markers_[static_cast<size_t>(i)] = m;
    }
    scroll_->setWidget(host_);
    h->addWidget(scroll_, 1);
    build_results();
    render();
}

QLabel* MapPage::marker(int slot) const {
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
        b->setCheckable(t.dt != dt_none && t.dt != dt_text);
        b->setMinimumWidth(64);
        const int dt = t.dt;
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

void MapPage::build_results() {
    results_ = new QFrame(this);
    results_->setObjectName("GB_highlight");
    results_->setFrameShape(QFrame::StyledPanel);
    results_->setAutoFillBackground(true);
    auto* v = new QVBoxLayout(results_);
    v->setContentsMargins(4, 4, 4, 4);
    auto* title = new QLabel("Results", results_);
    title->setObjectName("L_highlight");
    set_tag(title, text_results);
    v->addWidget(title);
    auto* buttons = new QHBoxLayout;
    for (int qf : {3, 2}) {
        auto* b = new QToolButton(results_);
        b->setObjectName(qf == 3 ? "BL_green" : "BL_yellow");
        b->setText(qf == 3 ? "green pairs" : "yellow pairs");
        set_tag(b, qf == 3 ? text_green_pairs : text_yellow_pairs);
        b->setIcon(QIcon(led_image(qf, 14)));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        connect(b, &QToolButton::clicked, this, [this, qf] { highlight_multi(qf); });
        buttons->addWidget(b);
    }
    v->addLayout(buttons);
    result_rows_ = new QVBoxLayout;
    result_rows_->setSpacing(1);
    for (int k = 1; k <= max_pairs; ++k) {
        auto* b = new QToolButton(results_);
        b->setObjectName(QString("BL_map_result%1").arg(k));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(b, &QToolButton::clicked, this, [this, b] { highlight_single(tag_of(b)); });
        b->hide();
        result_rows_->addWidget(b);
        result_buttons_[static_cast<size_t>(k)] = b;
    }
    v->addLayout(result_rows_);
    v->addStretch();
    results_->setFixedWidth(300);
    results_->hide();
}

std::string MapPage::folder() const {
    return hooks.group_folder ? hooks.group_folder() : std::string();
}

void MapPage::save_group() {
    if (hooks.save)
        hooks.save();
}

// ------------------------------------------------------------ picture

QImage MapPage::read_picture(const QString& path, QString* why) const {
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > max_picture_pixels) {
        *why = QString("%1 x %2").arg(size.width()).arg(size.height());
        return {};
    }
    QImage img = reader.read();
    if (img.isNull())
        *why = reader.errorString();
    else if (qint64(img.width()) * img.height() > max_picture_pixels) {
        *why = QString("%1 x %2").arg(img.width()).arg(img.height());
        img = QImage();
    }
    return img;
}

bool MapPage::open_sketch(const QString& name) {
    QString why;
    const QImage img = read_picture(name, &why);
    if (img.isNull()) {
        env_.dialogs.error(lang(text_picture_unreadable) + " " + name.toStdString() + " (" +
                           why.toStdString() + ")");
        return false;
    }
    std::string pic, error;
    if (!copy_picture_into(name.toStdString(), folder(), pic, &error)) {
        env_.dialogs.error(error);
        return false;
    }
    set().picture_name = pic;
    save_group();
    background_ = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    map_width_ = background_.width();
    map_height_ = background_.height();
    failed_picture_.clear();
    return true;
}

void MapPage::open_sketch_dialog() {
    const auto name = env_.dialogs.open_file("open", env_.settings.data_dir,
                                             "*.bmp;*.gif;*.jpg;*.png|*.bmp;*.gif;*.jpg;*.png");
    if (!name || name->empty())
        return;
    if (open_sketch(qs(*name)))
        karteerstellen_init(true);
}

void MapPage::clear_sketch() {
    set().picture_name.clear();
    save_group();
    background_ = QImage();
    map_->setPixmap(QPixmap());
    plan2_->hide();
}

void MapPage::karteerstellen_init(bool map) {
    if (map || background_.isNull()) {
        const std::string path = picture_file(folder(), set().picture_name);
        QImage img;
        if (!path.empty() && file_exists(path)) {
            QString why;
            img = read_picture(qs(path), &why);
            // Say it once per picture, not at every rebuild.
            if (img.isNull() && failed_picture_ != qs(path)) {
                failed_picture_ = qs(path);
                env_.dialogs.error(lang(text_picture_unreadable) + " " + path + " (" +
                                   why.toStdString() + ")");
            }
        }
        if (!img.isNull()) {
            background_ = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        } else if (path.empty() || !file_exists(path) || background_.isNull()) {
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
    if (background_.isNull()) {
        background_ =
            QImage(blank_map_width, blank_map_height, QImage::Format_ARGB32_Premultiplied);
        background_.fill(Qt::white);
        map_width_ = blank_map_width;
        map_height_ = blank_map_height;
    }
    host_->setFixedSize(map_width_, map_height_);
    map_->setGeometry(0, 0, map_width_, map_height_);
    plan2_->setGeometry(0, 0, map_width_, map_height_);
    composed_ = background_.copy();
    logger_positionieren();
    {
        QPainter p(&composed_);
        p.setRenderHint(QPainter::Antialiasing);
        draw_pipes(p);
        draw_symbols(p);
    }
    map_->setPixmap(QPixmap::fromImage(composed_));
    create_plan2();
    for (QLabel* m : markers_)
        if (m)
            m->raise();
}

void MapPage::logger_positionieren() {
    diagonal_for_unplaced(set());
    const int n = std::clamp(set().count, 0, max_loggers);
    for (int i = 1; i <= max_loggers; ++i) {
        QLabel* m = markers_[static_cast<size_t>(i)];
        if (i > n) {
            m->hide();
            continue;
        }
        const Tcorr_log& l = set().corr_log[static_cast<size_t>(i)];
        const MapPoint at = clamp_to_picture({l.x_c, l.y_c}, map_width_, map_height_);
        m->move(at.x, at.y);
        style_marker(i);
        m->show();
    }
}

void MapPage::style_marker(int slot) {
    const Tcorr_log& l = set().corr_log[static_cast<size_t>(slot)];
    QLabel* m = markers_[static_cast<size_t>(slot)];
    m->setText(QString::number(l.ID) + ": " + qs(l.comment));
    m->setToolTip(m->text());
    const QColor c = qcolor(l.color);
    m->setStyleSheet(
        QString("QLabel { background: %1; color: white; border: 1px solid black; }").arg(c.name()));
}

void MapPage::draw_marker(QPainter& p, int slot) const {
    const Tcorr_log& l = env_.g.corr_log_set.corr_log[static_cast<size_t>(slot)];
    const QRect r(markers_[static_cast<size_t>(slot)]->pos(), QSize(marker_width, marker_height));
    p.fillRect(r, qcolor(l.color));
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(Qt::white);
    p.drawText(r.adjusted(3, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter,
               markers_[static_cast<size_t>(slot)]->text());
}

void MapPage::place_loggers(const QImage& captured) {
    if (captured.isNull())
        return;
    const std::string path = folder() + "map.bmp";
    QSaveFile f(qs(path));
    if (!f.open(QIODevice::WriteOnly) || !captured.save(&f, "BMP") || !f.commit()) {
        env_.dialogs.error(path + ": " + f.errorString().toStdString());
        return;
    }
    set().picture_name = "map.bmp";
    background_ = captured.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    map_width_ = background_.width();
    map_height_ = background_.height();
    pelquor::place_loggers(set(), map_width_, map_height_);
    save_group();
    karteerstellen_init(true);
}

void MapPage::place_loggers_offline() {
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
    pelquor::place_loggers_offline(set());
    save_group();
    karteerstellen_init(true);
}

// ------------------------------------------------------------ drawing

void MapPage::draw_pipes(QPainter& p) {
    Tcorr_log_set& s = set();
    QFont f = p.font();
    f.setPixelSize(12);
    p.setFont(f);
    for (int i = 1; i <= std::min(s.pipes_count, max_pipes); ++i) {
        if (!pipe_drawn(s, i))
            continue;
        Ttotal_pipe& pipe = s.pipes[static_cast<size_t>(i)];
        const int mat = get_mat_index(env_.mat_table, pipe.pipe[1].material);
        const QColor c = qcolor(env_.colors.material(mat));
        const MapPoint a = logger_point(s, pipe.log1), b = logger_point(s, pipe.log2);
        if (env_.settings.drawpipelines) {
            p.setPen(QPen(c, 4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(clamp_draw(a.x, a.y), clamp_draw(b.x, b.y));
        }
        const MapPoint m = label_point(a, b);
        pipe.active_area.x_c = m.x;
        pipe.active_area.y_c = m.y;
        const QString text = qs(decimal_correct(pipe.length) + env_.units.unit_length);
        QRect r = p.fontMetrics().boundingRect(text).adjusted(-2, 0, 2, 0);
        r.moveTopLeft(clamp_draw(m.x, m.y));
        p.fillRect(r, Qt::white);
        p.setPen(Qt::black);
        p.drawText(r, Qt::AlignCenter, text);
    }
    const QImage logger = icon("logger");
    for (int i = 1; i <= std::min(s.count, max_loggers); ++i) {
        const Tcorr_log& l = s.corr_log[static_cast<size_t>(i)];
        p.drawImage(clamp_draw(l.x_c - 14, l.y_c - 46), logger);
    }
}

void MapPage::draw_symbol(QPainter& p, const Tsymbol& s) const {
    p.setPen(QPen(Qt::blue, 2));
    p.setBrush(Qt::NoBrush);
    const QPoint a = clamp_draw(s.x1, s.y1), b = clamp_draw(s.x2, s.y2);
    if (const char* name = icon_of_kind(s.dt)) {
        p.drawImage(a - QPoint(12, 12), icon(name));
    } else if (s.dt == dt_line) {
        p.drawLine(a, b);
    } else if (s.dt == dt_rectangle) {
        p.drawRect(QRect(a, b).normalized());
    } else if (s.dt == dt_circle) {
        p.drawEllipse(QRect(a, b).normalized());
    } else if (s.dt == dt_text && !s.c.empty()) {
        QFont f("Arial");
        f.setPointSize(10);
        p.setFont(f);
        const QString text = qs(s.c);
        QRect r = p.fontMetrics().boundingRect(text).adjusted(-2, -1, 2, 1);
        r.moveTopLeft(a);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::yellow);
        p.drawRect(r);
        p.drawText(r, Qt::AlignCenter, text);
    }
}

void MapPage::draw_symbols(QPainter& p) const {
    for (int i = 1; i <= std::clamp(sketch_.count, 0, max_symbols); ++i)
        draw_symbol(p, sketch_.symbol[static_cast<size_t>(i)]);
}

QImage MapPage::compose_map() const {
    QImage out = composed_.isNull() ? QImage(map_width_, map_height_, QImage::Format_ARGB32)
                                    : composed_.convertToFormat(QImage::Format_ARGB32);
    if (composed_.isNull())
        out.fill(Qt::white);
    QPainter p(&out);
    if (plan2_->isVisibleTo(this) && !plan2_img_.isNull())
        p.drawImage(0, 0, plan2_img_);
    for (int i = 1; i <= std::min(env_.g.corr_log_set.count, max_loggers); ++i)
        draw_marker(p, i);
    return out;
}

// ------------------------------------------------------------ sketch

void MapPage::load_sketch(const std::string& group_folder) {
    std::string error;
    if (!parse_group_symbols_ini(sketch_, with_separator(group_folder) + symbol_file_name, &error))
        env_.dialogs.error(error);
    draw_tool_ = 0;
    drawing_ = false;
    mark_tools();
}

bool MapPage::save_group_symbols_ini() {
    const std::string f = folder();
    if (f.empty() || env_.g.group_not_loaded)
        return false;
    std::string error;
    if (!pelquor::save_group_symbols_ini(sketch_, f + symbol_file_name, &error)) {
        env_.dialogs.error(lang(text_sketch_unsaved) + " " + error);
        return false;
    }
    return true;
}

void MapPage::delete_last_symbol() {
    drawing_ = false;
    if (!pelquor::delete_last_symbol(sketch_))
        return;
    save_group_symbols_ini();
    karteerstellen_init(false);
}

void MapPage::choose_tool(int dt) {
    drawing_ = false;
    draw_tool_ = draw_tool_ == dt ? 0 : dt;
    mark_tools();
}

void MapPage::text_tool() {
    const auto text = env_.dialogs.input("text", lang(text_text_prompt), "");
    // An empty answer is a cancel: the tool stays as it was.
    if (!text || trim(*text).empty())
        return;
    drawing_ = false;
    sketch_text_ = qs(*text);
    draw_tool_ = dt_text;
    mark_tools();
}

void MapPage::mark_tools() {
    for (size_t k = 0; k < std::size(tool_defs); ++k)
        if (tools_[k] && tools_[k]->isCheckable())
            tools_[k]->setChecked(tool_defs[k].dt == draw_tool_);
}

void MapPage::append_symbol(const Tsymbol& s) {
    if (!add_symbol(sketch_, s)) {
        env_.dialogs.message(lang(text_sketch_full));
        drawing_ = false;
        return;
    }
    save_group_symbols_ini();
}

// ------------------------------------------------------------ pick modes

void MapPage::start_pipe_mode() {
    pipe_mode_ = true;
    first_pick_ = 0;
    if (hooks.guide)
        hooks.guide(qs(lang(text_guide_first)));
}

void MapPage::start_pair_mode() {
    pair_mode_ = true;
    first_pick_ = 0;
    if (hooks.guide)
        hooks.guide(qs(lang(text_guide_first)));
}

void MapPage::start_delete_mode() {
    delete_mode_ = true;
    if (hooks.guide)
        hooks.guide(qs(lang(text_guide_delete)));
}

void MapPage::end_pick(bool done) {
    pipe_mode_ = false;
    pair_mode_ = false;
    first_pick_ = 0;
    if (done && hooks.guide_done)
        hooks.guide_done();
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
    const int first = first_pick_;
    const bool pipe = pipe_mode_;
    end_pick(true);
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
    if (!drawing_ || !is_shape_kind(draw_tool_))
        return;
    // Rubber band: the map again with the shape to the mouse.
    QImage band = composed_.copy();
    {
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
        if (drawing_)
            return;
        s.x2 = at.x();
        s.y2 = at.y();
        if (!add_symbol(sketch_, s)) {
            env_.dialogs.message(lang(text_sketch_full));
            return;
        }
        drawing_ = true;
        anchor_ = at;
        return;
    }
    s.x2 = 0;
    s.y2 = 0;
    if (draw_tool_ == dt_text)
        s.c = sketch_text_.toStdString();
    append_symbol(s);
    if (draw_tool_ == dt_text) {
        draw_tool_ = 0;
        mark_tools();
    }
    render();
}

void MapPage::planMouseUp(Qt::MouseButton b, QPoint at) {
    if (b != Qt::LeftButton)
        return;
    if (drawing_) {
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
    if (k == 0)
        return;
    const Ttotal_pipe pipe = set().pipes[static_cast<size_t>(k)];
    check4pipe(env_.g, env_.pipes, pipe.log1, pipe.log2);
    if (delete_mode_) {
        delete_mode_ = false;
        std::string error;
        if (delete_pipe(env_.g, env_.pipes, k, env_.settings.data_dir, &error) ==
            SaveResult::failed)
            env_.dialogs.error(error);
        karteerstellen_init(false);
        if (hooks.guide_done)
            hooks.guide_done();
        return;
    }
    if (hooks.reset_view)
        hooks.reset_view();
    if (set().actual_pipe > 0 && hooks.section_list)
        hooks.section_list();
    if (hooks.correlate_pair)
        hooks.correlate_pair(pipe.log1, pipe.log2);
}

bool MapPage::eventFilter(QObject* o, QEvent* e) {
    const auto type = e->type();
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
        return true;
    }
    for (int i = 1; i <= max_loggers; ++i) {
        QLabel* m = markers_[static_cast<size_t>(i)];
        if (o != m)
            continue;
        if (type == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
            const bool picking =
                pipe_mode_ || pair_mode_ ||
                (hooks.assistant && hooks.assistant() && hooks.assistant()->assistant_active());
            BearbeitenMouseDown(i);
            if (!picking) {
                drag_slot_ = i;
                drag_offset_ = pos;
            }
        } else if (type == QEvent::MouseMove && drag_slot_ == i) {
            const QPoint top = m->mapToParent(pos) - drag_offset_;
            const MapPoint c = clamp_to_picture({top.x(), top.y()}, map_width_, map_height_);
            m->move(c.x, c.y);
        } else if (type == QEvent::MouseButtonRelease && drag_slot_ == i) {
            drag_slot_ = 0;
            const QPoint top = m->mapToParent(pos) - drag_offset_;
            const MapPoint c = clamp_to_picture({top.x(), top.y()}, map_width_, map_height_);
            Tcorr_log& l = set().corr_log[static_cast<size_t>(i)];
            l.x_c = c.x;
            l.y_c = c.y;
            save_group();
            // Re-renders the layers; the marker handling this event stays.
            karteerstellen_init(false);
        }
        return true;
    }
    return QWidget::eventFilter(o, e);
}

// ------------------------------------------------------------ results overlay

void MapPage::create_plan2() {
    plan2_->hide();
    plan2_img_ = QImage(map_width_, map_height_, QImage::Format_ARGB32_Premultiplied);
    plan2_img_.fill(Qt::transparent);
}

void MapPage::draw_plan2() {
    plan2_->setPixmap(QPixmap::fromImage(plan2_img_));
    plan2_->show();
    plan2_->raise();
    for (QLabel* m : markers_)
        if (m)
            m->raise();
}

void MapPage::highlight(QPainter& p, int qf) {
    const QColor c = qf == 1 ? Qt::red : qf == 2 ? Qt::yellow : Qt::green;
    p.setPen(QPen(c, 2, Qt::DashLine));
    const int n = std::clamp(env_.run.corr_index - 1, 0, max_pairs);
    for (int k = 1; k <= n; ++k) {
        const Tcorr_comb& r = env_.g.corr_comb[static_cast<size_t>(k)];
        if (r.qf != qf || !logger_slot_valid(set(), r.lo1_index) ||
            !logger_slot_valid(set(), r.lo2_index))
            continue;
        const MapPoint a = logger_point(set(), r.lo1_index), b = logger_point(set(), r.lo2_index);
        p.drawLine(clamp_draw(a.x, a.y), clamp_draw(b.x, b.y));
    }
}

void MapPage::highlight_multi(int qf) {
    create_plan2();
    {
        QPainter p(&plan2_img_);
        p.setRenderHint(QPainter::Antialiasing);
        highlight(p, qf);
    }
    draw_plan2();
}

void MapPage::highlight_direct(QPainter& p, int l1, int l2, QColor c) {
    if (!logger_slot_valid(set(), l1) || !logger_slot_valid(set(), l2))
        return;
    const MapPoint a = logger_point(set(), l1), b = logger_point(set(), l2);
    const QPoint pa = clamp_draw(a.x, a.y), pb = clamp_draw(b.x, b.y);
    p.setPen(QPen(c, 2));
    p.drawLine(pa, pb);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(pa, 5, 5);
    p.drawEllipse(pb, 5, 5);
    p.setBrush(Qt::NoBrush);
}

void MapPage::place_drop(QPainter& p, MapPoint at) {
    const QPoint x = clamp_draw(at.x, at.y);
    p.drawImage(x - QPoint(36, 36), icon("leak"));
    p.setPen(QPen(Qt::red, 2));
    p.drawLine(x - QPoint(16, 16), x);
}

void MapPage::highlight_single(int result) {
    if (result < 1 || result >= env_.run.corr_index || result > max_pairs)
        return;
    const Tcorr_comb& c = env_.g.corr_comb[static_cast<size_t>(result)];
    Tcorr_log_set& s = set();
    if (!logger_slot_valid(s, c.lo1_index) || !logger_slot_valid(s, c.lo2_index))
        return;
    const QColor col = c.qf == 2 ? Qt::yellow : c.qf == 3 ? Qt::green : Qt::red;
    create_plan2();
    {
        QPainter p(&plan2_img_);
        p.setRenderHint(QPainter::Antialiasing);
        const bool located = c.distance_a_string != "xxx";
        if (check4pipe(env_.g, env_.pipes, c.lo1_index, c.lo2_index)) {
            highlight_direct(p, c.lo1_index, c.lo2_index, col);
            // The distance runs from the pipe's own first logger.
            const MapPoint a = logger_point(s, env_.pipes.pair_a);
            const MapPoint b = logger_point(s, env_.pipes.pair_b);
            if (located)
                if (auto d = drop_on_pipe(a, b, c.distance_a, c.total_distance))
                    place_drop(p, *d);
        } else if (look4tree(env_.g, env_.pipes, c.lo1_index, c.lo2_index)) {
            const int n = std::clamp(env_.pipes.chain_count, 0, max_path_loggers - 1);
            for (int k = 1; k <= n; ++k) {
                const int i = env_.pipes.chain[static_cast<size_t>(k)];
                if (i >= 1 && i <= std::min(s.pipes_count, max_pipes))
                    highlight_direct(p, s.pipes[static_cast<size_t>(i)].log1,
                                     s.pipes[static_cast<size_t>(i)].log2, col);
            }
            if (located)
                if (auto d =
                        drop_on_chain(s, env_.pipes.chain.data(), n, c.lo1_index, c.distance_a))
                    place_drop(p, *d);
        } else {
            s.actual_pipe = 0;
            highlight_direct(p, c.lo1_index, c.lo2_index, col);
        }
    }
    draw_plan2();
}

void MapPage::fill_results() {
    for (QToolButton* b : result_buttons_)
        if (b)
            b->hide();
    const std::vector<ResultRow> rows = setup_EP_corr_results(env_.g, env_.run.corr_index);
    int k = 1;
    for (const ResultRow& row : rows) {
        if (k > max_pairs)
            break;
        QToolButton* b = result_buttons_[static_cast<size_t>(k++)];
        b->setText(qs(row.text));
        b->setIcon(QIcon(led_image(row.qf, 14)));
        set_tag(b, row.result);
        b->show();
    }
}

void MapPage::hide_layers() {
    plan2_->hide();
    results_->hide();
}

void MapPage::toggle_results() {
    if (results_->isVisible()) {
        results_->hide();
        plan2_->hide();
        if (hooks.results_hidden)
            hooks.results_hidden();
        return;
    }
    fill_results();
    results_->adjustSize();
    results_->move(width() - results_->width() - 20, 4);
    results_->show();
    results_->raise();
}

} // namespace pelquor
