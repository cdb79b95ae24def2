// What the map page's source files share: its language texts, the marker
// size, the drawing bar's tools and the guard on drawn coordinates.
#pragma once

#include "base/language.h"
#include "base/ui/tags.h"
#include "map/sketch_file.h"

#include <QPoint>
#include <QString>
#include <algorithm>
#include <string>

namespace pelquor::map_parts {

// Language texts of the page.
constexpr int text_draw = text_no(720);
constexpr int text_sketch_full = text_no(729);
constexpr int text_picture_unreadable = text_no(730);
constexpr int text_green_pairs = text_no(731);
constexpr int text_yellow_pairs = text_no(732);
constexpr int text_results = text_no(733);
constexpr int text_sketch_unsaved = text_no(734);
constexpr int text_picture_too_large = text_no(735);
constexpr int text_delete_pipe = text_no(736);
constexpr int text_replace_picture = text_no(737);
constexpr int text_guide_delete = text_no(255);
constexpr int text_guide_first = text_no(256);
constexpr int text_guide_second = text_no(258);
constexpr int text_text_prompt = text_no(418);

constexpr int marker_width = 70;
// A marker grows with its name up to this width; beyond it the name is cut.
constexpr int marker_max_width = 150;
constexpr int marker_height = 20;
constexpr int marker_border = 1;
// Pictures larger than this are refused rather than decoded; Qt's own
// allocation limit for a decoded picture may set a lower one.
constexpr qint64 max_picture_pixels = 50'000'000;
// Symbol points from a file are held to this range before they are drawn.
constexpr int max_draw_coordinate = 100'000;

inline QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

inline QPoint clamp_draw(int x, int y) {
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
inline const ToolDef tool_defs[] = {
    {dt_hydrant, "BL_hydrant", "hydrant", text_no(721)},
    {dt_valve, "BL_valve", "valve", text_no(722)},
    {dt_leak, "BL_leak", "leak", text_no(723)},
    {dt_line, "BL_line", "line", text_no(724)},
    {dt_rectangle, "BL_rectangle", "rectangle", text_no(725)},
    {dt_circle, "BL_circle", "circle", text_no(726)},
    {dt_text, "BL_text", "text", text_no(727)},
    {dt_none, "BL_back", "back", text_no(728)},
};

inline const char* icon_of_kind(int dt) {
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

} // namespace pelquor::map_parts
