// The drawing of the map page: pipes with their length labels, logger icons
// and markers, the sketch symbols and the drawing bar's tools.
#include "map/ui/map_page.h"

#include "map/ui/map_page_parts.h"

#include "base/files.h"
#include "base/ini_file.h"
#include "base/ui/qt_colors.h"
#include "map/map_geometry.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <vector>

namespace pelquor {

using namespace map_parts;

// ------------------------------------------------------------ drawing

void MapPage::draw_pipes(QPainter& p) {
    Tcorr_log_set& s = set();
    QFont f = p.font();
    f.setPixelSize(12);
    p.setFont(f);
    // Counts are capped at the array bounds, so a count out of range in the group cannot index
    // past the pipes or loggers.
    const int pipes = std::min(s.pipes_count, max_pipes);
    const int loggers = std::min(s.count, max_loggers);
    // Lines first: none runs through another pipe's label.
    for (int i = 1; i <= pipes && env_.settings.drawpipelines; ++i) {
        if (!pipe_drawn(s, i))
            continue;
        const Ttotal_pipe& pipe = s.pipes[static_cast<size_t>(i)];
        // The line's colour comes from the material of the pipe's first section, pipe[1].
        const int mat = get_mat_index(env_.mat_table, pipe.pipe[1].material);
        const MapPoint a = logger_point(s, pipe.log1), b = logger_point(s, pipe.log2);
        p.setPen(QPen(qcolor(env_.colors.material(mat)), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(clamp_draw(a.x, a.y), clamp_draw(b.x, b.y));
    }
    // A label hidden under a marker (on screen or on paper, where the marker
    // grows to the whole name) or an icon can be neither read nor clicked:
    // it moves along its pipe to a clear place.
    const QImage logger = icon("logger");
    // Metrics of the default font on the composed picture, the font compose_map's painter uses
    // when it draws the paper markers.
    const QFontMetrics paper(QFont(), &composed_);
    std::vector<MapRect> taken;
    for (int i = 1; i <= loggers; ++i) {
        const Tcorr_log& l = s.corr_log[static_cast<size_t>(i)];
        // Each logger blocks three areas: its on-screen marker, its paper marker (which can be
        // wider), and its icon, drawn 14 pixels left of and 46 above the logger's point.
        for (const QRect& r :
             {markers_[static_cast<size_t>(i)]->geometry(), paper_marker_rect(i, paper),
              QRect(QPoint(l.x_c - 14, l.y_c - 46), logger.size())})
            taken.push_back({r.x(), r.y(), r.width(), r.height()});
    }
    for (int i = 1; i <= pipes; ++i) {
        if (!pipe_drawn(s, i))
            continue;
        Ttotal_pipe& pipe = s.pipes[static_cast<size_t>(i)];
        const MapPoint a = logger_point(s, pipe.log1), b = logger_point(s, pipe.log2);
        const QString text = qs(decimal_correct(pipe.length) + env_.units.unit_length);
        // Two pixels of white margin on each side of the text.
        QRect r = p.fontMetrics().boundingRect(text).adjusted(-2, 0, 2, 0);
        const MapPoint m =
            clear_label_point(a, b, r.width(), r.height(), taken, map_width_, map_height_);
        // The label's point is stored on the pipe each time the map is drawn.
        pipe.active_area.x_c = m.x;
        pipe.active_area.y_c = m.y;
        r.moveTopLeft(clamp_draw(m.x, m.y));
        // Each placed label joins taken, so later labels also keep clear of earlier ones.
        taken.push_back({r.x(), r.y(), r.width(), r.height()});
        p.fillRect(r, Qt::white);
        p.setPen(Qt::black);
        p.drawText(r, Qt::AlignCenter, text);
    }
    // Icons are drawn last, over the lines and labels.
    for (int i = 1; i <= loggers; ++i) {
        const Tcorr_log& l = s.corr_log[static_cast<size_t>(i)];
        p.drawImage(clamp_draw(l.x_c - 14, l.y_c - 46), logger);
    }
}

void MapPage::draw_symbol(QPainter& p, const Tsymbol& s) const {
    p.setPen(QPen(Qt::blue, 2));
    p.setBrush(Qt::NoBrush);
    const QPoint a = clamp_draw(s.x1, s.y1), b = clamp_draw(s.x2, s.y2);
    // Icon kinds use only the first point, as the icon's centre: the image is drawn 12 pixels left
    // of and 12 pixels above it.
    if (const char* name = icon_of_kind(s.dt)) {
        p.drawImage(a - QPoint(12, 12), icon(name));
    } else if (s.dt == dt_line) {
        p.drawLine(a, b);
    } else if (s.dt == dt_rectangle) {
        // normalized: a shape dragged up or to the left has its second point above or left of the
        // first and would otherwise have a negative size.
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
    // Clamped like the reader and writer, so a count out of range cannot index past the array.
    for (int i = 1; i <= std::clamp(sketch_.count, 0, max_symbols); ++i)
        draw_symbol(p, sketch_.symbol[static_cast<size_t>(i)]);
}

QImage MapPage::compose_map() const {
    // Before any render composed_ is empty, and a white sheet of the map's size is used instead.
    QImage out = composed_.isNull() ? QImage(map_width_, map_height_, QImage::Format_ARGB32)
                                    : composed_.convertToFormat(QImage::Format_ARGB32);
    if (composed_.isNull())
        out.fill(Qt::white);
    QPainter p(&out);
    // The second plan layer goes into the picture only while it is shown on the page.
    if (plan2_->isVisibleTo(this) && !plan2_img_.isNull())
        p.drawImage(0, 0, plan2_img_);
    // Markers are label widgets above the picture and not part of it, so they are painted here as
    // paper markers carrying the whole name.
    for (int i = 1; i <= std::min(env_.g.corr_log_set.count, max_loggers); ++i)
        draw_marker(p, i);
    return out;
}

// ------------------------------------------------------------ sketch

void MapPage::load_sketch(const std::string& group_folder) {
    std::string error;
    if (!parse_group_symbols_ini(sketch_, with_separator(group_folder) + symbol_file_name, &error))
        env_.dialogs.error(error);
    // A newly loaded sketch starts with no tool chosen and no shape being dragged.
    draw_tool_ = 0;
    drawing_ = false;
    mark_tools();
}

bool MapPage::save_group_symbols_ini() {
    const std::string f = folder();
    // Without a group folder or a loaded group there is nowhere to save, and the sketch stays only
    // in memory.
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
    // A failed save is reported inside save_group_symbols_ini; the map is rebuilt either way.
    save_group_symbols_ini();
    // false keeps the background held now, so only the layers are redrawn.
    karteerstellen_init(false);
}

void MapPage::choose_tool(int dt) {
    drawing_ = false;
    // Choosing the active tool again turns it off; 0 means no tool.
    draw_tool_ = draw_tool_ == dt ? 0 : dt;
    mark_tools();
}

void MapPage::text_tool() {
    const auto text = env_.dialogs.input("text", lang(text_text_prompt), "");
    // An empty answer is a cancel: the tool stays as it was.
    if (!text || trim(*text).empty())
        return;
    drawing_ = false;
    // The text is held until the next click on the map places it.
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
        // A full sketch also ends any shape drag in progress.
        drawing_ = false;
        return;
    }
    save_group_symbols_ini();
}

} // namespace pelquor
