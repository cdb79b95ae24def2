// The arithmetic of the map page that needs no picture: pipe label points,
// which pipe label a click hits, the drop point of a located leak on a pipe
// or on a chain of pipes, and the pair order of the pair mode.
#pragma once

#include "groups/group_model.h"
#include "map/placement.h"
#include "pipes/leak_position.h"

#include <functional>
#include <optional>
#include <vector>

namespace pelquor {

// A click this close (pixels, in x and in y) to a pipe's label hits it.
constexpr int label_hit_distance = 20;
// The hand cursor shows this close to a label.
constexpr int label_hover_distance = 10;

// 1..count: a slot whose map point may be drawn.
bool logger_slot_valid(const Tcorr_log_set& s, int slot);
MapPoint logger_point(const Tcorr_log_set& s, int slot);

// Ordinary pipes that draw_pipes draws: both loggers valid, length above 0.
bool pipe_drawn(const Tcorr_log_set& s, int pipe);
// Midpoint of the two loggers, truncated toward zero.
MapPoint label_point(MapPoint a, MapPoint b);
// draw_pipes' side effect: active_area of every drawn pipe. A pipe that is
// not drawn keeps its old label point.
void update_label_points(Tcorr_log_set& s);

// A rectangle of map pixels: top left corner and size.
struct MapRect {
    int x = 0, y = 0, w = 0, h = 0;
};
bool rects_overlap(const MapRect& a, const MapRect& b);

// Top left corner of a pipe's length label of w x h pixels. The label point
// of a and b when the label lies there inside the width x height picture and
// clear of every rect in taken (markers, icons, other labels); else the
// clear place along the pipe nearest its middle; else the clear place within
// 120 pixels whose middle lies nearest the pipe's middle; else the label
// point.
MapPoint clear_label_point(MapPoint a, MapPoint b, int w, int h, const std::vector<MapRect>& taken,
                           int width, int height);

// Top left corner of a w x h marker for the map point p: moved just far
// enough to lie whole inside the width x height picture (never below 1).
MapPoint marker_in_picture(MapPoint p, int w, int h, int width, int height);

// The pipes by which noise from beyond logger `at` comes to a pair whose
// path runs over the pipes `path`: the drawn pipes at `at` off the path,
// less those whose own pair says the noise lies beyond `at` (it reaches
// such a pipe from elsewhere).
std::vector<int> entry_pipes(const Tcorr_log_set& s, int at, const std::vector<int>& path,
                             const std::function<bool(int pipe)>& beyond_at);

// The first ordinary drawn pipe whose label lies less than 20 pixels from
// (x, y) in both directions; 0 when none.
int pipe_label_at(const Tcorr_log_set& s, int x, int y);
// planMouseMove: true when the last pipe within 10 pixels horizontally is
// also within 10 vertically.
bool hand_cursor_at(const Tcorr_log_set& s, int x, int y);

// The point at f = trunc(distance_a) / trunc(total_distance) from a to b;
// nullopt when the divisor is not above 0. f is held to 0..1 so the drop
// stays on the drawn line.
std::optional<MapPoint> drop_on_pipe(MapPoint a, MapPoint b, double distance_a,
                                     double total_distance);

// The loggers along a chain of pipes (chain[1..count]) starting at from:
// from, then the far end of each pipe in turn. Empty when the pipes do not
// join up.
std::vector<int> chain_path(const Tcorr_log_set& s, const int32_t* chain, int count, int from);

// The drop point on a chain: the pipe k where the distance from the start
// falls (never past the last pipe), and the point on it. nullopt when the
// chain is broken or that pipe's length truncates to 0.
std::optional<MapPoint> drop_on_chain(const Tcorr_log_set& s, const int32_t* chain, int count,
                                      int from, double distance_a);

// Pair mode: two loggers ordered as the pipe joining them is stored (first
// such pipe in pipe order); click order when no pipe joins them.
std::pair<int, int> pair_in_pipe_order(const Tcorr_log_set& s, int first, int second);

} // namespace pelquor
