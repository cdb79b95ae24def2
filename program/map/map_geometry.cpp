/*
 * Map-page geometry over a logger set, with arrays used from index 1 and every loop bounded by the
 * smaller of the stored count and the array limit. pipe_drawn gates most pipe loops:
 * update_label_points writes each drawn pipe's midpoint into its active_area, and pipe_label_at
 * and hand_cursor_at later scan those stored points. clear_label_point searches for a free spot
 * for a length label. drop_on_pipe interpolates a leak distance along one pipe, and drop_on_chain
 * first walks a chain of pipes through chain_path to find which pipe holds it.
 */
#include "map/map_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pelquor {

// Slot 0 is never valid, and a count above max_loggers is capped, so corr_log[slot] stays inside
// the array even when the file's count is too large.
bool logger_slot_valid(const Tcorr_log_set& s, int slot) {
    return slot >= 1 && slot <= std::min(s.count, max_loggers);
}

// An invalid slot gives a default-constructed point rather than reading outside the loggers in
// use.
MapPoint logger_point(const Tcorr_log_set& s, int slot) {
    if (!logger_slot_valid(s, slot))
        return {};
    const Tcorr_log& l = s.corr_log[static_cast<size_t>(slot)];
    return {l.x_c, l.y_c};
}

// Pipes with a nonzero multi_sec, a length of 0 or below, or an end that is not a valid slot are
// left out of every loop that draws, labels or hit-tests.
bool pipe_drawn(const Tcorr_log_set& s, int i) {
    if (i < 1 || i > std::min(s.pipes_count, max_pipes))
        return false;
    const Ttotal_pipe& p = s.pipes[static_cast<size_t>(i)];
    return p.multi_sec == 0 && p.length > 0 && logger_slot_valid(s, p.log1) &&
           logger_slot_valid(s, p.log2);
}

// Integer division truncates toward zero, so a.x = 3 and b.x = -6 give (3 - 6) / 2 = -1, not -2.
MapPoint label_point(MapPoint a, MapPoint b) {
    // Sum in 64 bits: map points come from files.
    return {static_cast<int>((static_cast<long long>(a.x) + b.x) / 2),
            static_cast<int>((static_cast<long long>(a.y) + b.y) / 2)};
}

// A pipe that is not drawn is skipped and keeps whatever active_area it had, so the hit tests
// below never match it.
void update_label_points(Tcorr_log_set& s) {
    for (int i = 1; i <= std::min(s.pipes_count, max_pipes); ++i) {
        if (!pipe_drawn(s, i))
            continue;
        Ttotal_pipe& p = s.pipes[static_cast<size_t>(i)];
        const MapPoint m = label_point(logger_point(s, p.log1), logger_point(s, p.log2));
        p.active_area.x_c = m.x;
        p.active_area.y_c = m.y;
    }
}

// Edges are half-open: rectangles that only touch, with a.x + a.w == b.x, do not overlap.
bool rects_overlap(const MapRect& a, const MapRect& b) {
    // 64 bits: map points come from files.
    return static_cast<long long>(a.x) < static_cast<long long>(b.x) + b.w &&
           static_cast<long long>(b.x) < static_cast<long long>(a.x) + a.w &&
           static_cast<long long>(a.y) < static_cast<long long>(b.y) + b.h &&
           static_cast<long long>(b.y) < static_cast<long long>(a.y) + a.h;
}

MapPoint clear_label_point(MapPoint a, MapPoint b, int w, int h, const std::vector<MapRect>& taken,
                           int width, int height) {
    const MapPoint mid = label_point(a, b);
    // A candidate must fit whole inside the picture (x + w <= width) before it is tested against
    // the taken rectangles; its coordinates are truncated to int.
    auto clear = [&](double x, double y) {
        if (x < 0 || y < 0 || x + w > width || y + h > height)
            return false;
        const MapRect r{static_cast<int>(x), static_cast<int>(y), w, h};
        return std::none_of(taken.begin(), taken.end(),
                            [&](const MapRect& t) { return rects_overlap(r, t); });
    };
    // Along the pipe, outwards from its middle in steps of about 2 pixels (a
    // few hundred at most, however long the pipe is in pixels).
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    // The step grows with length so the walk stays near 300 steps per side: len 1000 gives step 2
    // and 250 steps, len 2000 gives step 3.33 and 300 steps.
    const double len = std::hypot(dx, dy);
    constexpr int max_steps = 300;
    const double step = std::max(2.0, len / 2 / max_steps);
    const int steps = len > 0 ? static_cast<int>(len / 2 / step) : 0;
    // Offset 0 is tried once because of the break; every later distance is tried first toward b
    // (sign 1) and then toward a.
    for (int i = 0; i <= steps; ++i)
        for (int sign : {1, -1}) {
            const double d = i * step * sign;
            // A zero-length pipe (a equal to b) only tests its midpoint.
            const double x = mid.x + (len > 0 ? std::trunc(dx / len * d) : 0);
            const double y = mid.y + (len > 0 ? std::trunc(dy / len * d) : 0);
            if (clear(x, y))
                return {static_cast<int>(x), static_cast<int>(y)};
            if (i == 0)
                break;
        }
    // Then the clear place whose middle lies nearest the pipe's middle.
    constexpr int reach = 120, grid = 4;
    std::optional<MapPoint> best;
    long long best_d = 0;
    for (int oy = -reach; oy <= reach; oy += grid)
        for (int ox = -reach; ox <= reach; ox += grid) {
            const long long cx = ox + w / 2, cy = oy + h / 2, d = cx * cx + cy * cy;
            // The distance check comes before clear(), so farther candidates are skipped without
            // scanning taken, and on a tie the first one found (top row first) is kept.
            if ((best && d >= best_d) ||
                !clear(static_cast<double>(mid.x) + ox, static_cast<double>(mid.y) + oy))
                continue;
            best = MapPoint{mid.x + ox, mid.y + oy};
            best_d = d;
        }
    // When nothing is clear, the label overlaps at the plain midpoint.
    return best.value_or(mid);
}

// The upper bound is reduced by the marker size: width 800 and w 20 make clamp_to_picture's limit
// 781 - 1 = 780, so x + w stays at most 800; max(2, ...) keeps the range from collapsing below 1.
MapPoint marker_in_picture(MapPoint p, int w, int h, int width, int height) {
    return clamp_to_picture(p, std::max(2, width - w + 1), std::max(2, height - h + 1));
}

// An empty beyond_at filters nothing; path holds pipe indices, and each pipe on it is excluded
// even when it touches at.
std::vector<int> entry_pipes(const Tcorr_log_set& s, int at, const std::vector<int>& path,
                             const std::function<bool(int pipe)>& beyond_at) {
    std::vector<int> out;
    for (int i = 1; i <= std::min(s.pipes_count, max_pipes); ++i) {
        if (!pipe_drawn(s, i))
            continue;
        const Ttotal_pipe& p = s.pipes[static_cast<size_t>(i)];
        if ((p.log1 != at && p.log2 != at) || std::find(path.begin(), path.end(), i) != path.end())
            continue;
        if (beyond_at && beyond_at(i))
            continue;
        out.push_back(i);
    }
    return out;
}

namespace {
// The difference is taken in 64 bits so that coordinates read from files cannot overflow.
long long dist(int a, int b) {
    return std::llabs(static_cast<long long>(a) - b);
}
} // namespace

// Pipes are scanned in index order and the first label strictly within label_hit_distance on both
// axes wins.
int pipe_label_at(const Tcorr_log_set& s, int x, int y) {
    for (int i = 1; i <= std::min(s.pipes_count, max_pipes); ++i) {
        if (!pipe_drawn(s, i))
            continue;
        const Tactive_pair& a = s.pipes[static_cast<size_t>(i)].active_area;
        if (dist(a.x_c, x) < label_hit_distance && dist(a.y_c, y) < label_hit_distance)
            return i;
    }
    return 0;
}

// Every pipe whose label is within hover distance in x overwrites hand, so the last such pipe
// decides, even when an earlier one matched in both directions.
bool hand_cursor_at(const Tcorr_log_set& s, int x, int y) {
    bool hand = false;
    for (int i = 1; i <= std::min(s.pipes_count, max_pipes); ++i) {
        if (!pipe_drawn(s, i))
            continue;
        const Tactive_pair& a = s.pipes[static_cast<size_t>(i)].active_area;
        if (dist(a.x_c, x) < label_hover_distance)
            hand = dist(a.y_c, y) < label_hover_distance;
    }
    return hand;
}

// Both distances are truncated: 37.9 of 100.4 gives f = 37 / 100 = 0.37, so a = (0, 0) and b =
// (200, 50) give (74, 18). A non-finite input gives nullopt.
std::optional<MapPoint> drop_on_pipe(MapPoint a, MapPoint b, double distance_a,
                                     double total_distance) {
    if (!std::isfinite(distance_a) || !std::isfinite(total_distance))
        return std::nullopt;
    const double divisor = std::trunc(total_distance);
    if (divisor <= 0)
        return std::nullopt;
    const double f = std::clamp(std::trunc(distance_a) / divisor, 0.0, 1.0);
    return MapPoint{a.x + static_cast<int>(std::trunc(f * (static_cast<double>(b.x) - a.x))),
                    a.y + static_cast<int>(std::trunc(f * (static_cast<double>(b.y) - a.y)))};
}

// chain[0] is never read, and count must be 1 to max_path_loggers - 1. Each pipe must touch the
// previous end: from 2 with pipe 5 (2-7) and then pipe 3 (4-7) gives {2, 7, 4}. Pipes are not
// checked with pipe_drawn here.
std::vector<int> chain_path(const Tcorr_log_set& s, const int32_t* chain, int count, int from) {
    std::vector<int> path{from};
    if (!chain || count < 1 || count >= max_path_loggers)
        return {};
    for (int k = 1; k <= count; ++k) {
        const int i = chain[k];
        if (i < 1 || i > std::min(s.pipes_count, max_pipes))
            return {};
        const Ttotal_pipe& p = s.pipes[static_cast<size_t>(i)];
        const int at = path.back();
        if (p.log1 == at)
            path.push_back(p.log2);
        else if (p.log2 == at)
            path.push_back(p.log1);
        else
            return {};
    }
    return path;
}

std::optional<MapPoint> drop_on_chain(const Tcorr_log_set& s, const int32_t* chain, int count,
                                      int from, double distance_a) {
    const std::vector<int> path = chain_path(s, chain, count, from);
    if (path.empty() || !std::isfinite(distance_a))
        return std::nullopt;
    // A distance that lands exactly at the end of a pipe stays on that pipe because the comparison
    // is strict. Lengths 100 and 80 with distance 130.6 leave rest 30 on pipe 2. With distance 500
    // the walk stops at the last pipe and drop_on_pipe clamps f to 1.
    double rest = std::trunc(distance_a);
    int k = 1;
    while (k < count && rest > s.pipes[static_cast<size_t>(chain[k])].length) {
        rest -= s.pipes[static_cast<size_t>(chain[k])].length;
        ++k;
    }
    // path holds count + 1 loggers, so path[k] exists for any k up to count.
    const int a = path[static_cast<size_t>(k - 1)], b = path[static_cast<size_t>(k)];
    if (!logger_slot_valid(s, a) || !logger_slot_valid(s, b))
        return std::nullopt;
    return drop_on_pipe(logger_point(s, a), logger_point(s, b), rest,
                        s.pipes[static_cast<size_t>(chain[k])].length);
}

// Pipes with a nonzero multi_sec are ignored; the first remaining pipe joining the two loggers, in
// either orientation, sets the order.
std::pair<int, int> pair_in_pipe_order(const Tcorr_log_set& s, int first, int second) {
    for (int i = 1; i <= std::min(s.pipes_count, max_pipes); ++i) {
        const Ttotal_pipe& p = s.pipes[static_cast<size_t>(i)];
        if (p.multi_sec != 0)
            continue;
        if (p.log1 == second && p.log2 == first)
            return {second, first};
        if (p.log1 == first && p.log2 == second)
            return {first, second};
    }
    return {first, second};
}

} // namespace pelquor
