#include "map/map_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pelquor {

bool logger_slot_valid(const Tcorr_log_set& s, int slot) {
    return slot >= 1 && slot <= std::min(s.count, max_loggers);
}

MapPoint logger_point(const Tcorr_log_set& s, int slot) {
    if (!logger_slot_valid(s, slot))
        return {};
    const Tcorr_log& l = s.corr_log[static_cast<size_t>(slot)];
    return {l.x_c, l.y_c};
}

bool pipe_drawn(const Tcorr_log_set& s, int i) {
    if (i < 1 || i > std::min(s.pipes_count, max_pipes))
        return false;
    const Ttotal_pipe& p = s.pipes[static_cast<size_t>(i)];
    return p.multi_sec == 0 && p.length > 0 && logger_slot_valid(s, p.log1) &&
           logger_slot_valid(s, p.log2);
}

MapPoint label_point(MapPoint a, MapPoint b) {
    // Sum in 64 bits: map points come from files.
    return {static_cast<int>((static_cast<long long>(a.x) + b.x) / 2),
            static_cast<int>((static_cast<long long>(a.y) + b.y) / 2)};
}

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

namespace {
long long dist(int a, int b) {
    return std::llabs(static_cast<long long>(a) - b);
}
} // namespace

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
    double rest = std::trunc(distance_a);
    int k = 1;
    while (k < count && rest > s.pipes[static_cast<size_t>(chain[k])].length) {
        rest -= s.pipes[static_cast<size_t>(chain[k])].length;
        ++k;
    }
    const int a = path[static_cast<size_t>(k - 1)], b = path[static_cast<size_t>(k)];
    if (!logger_slot_valid(s, a) || !logger_slot_valid(s, b))
        return std::nullopt;
    return drop_on_pipe(logger_point(s, a), logger_point(s, b), rest,
                        s.pipes[static_cast<size_t>(chain[k])].length);
}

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
