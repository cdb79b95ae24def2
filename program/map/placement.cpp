/*
 * Turns logger positions, stored as degree strings, into picture pixels. Bounds come either from
 * the set's stored map_* strings or, offline, from the loggers' own box, padded and widened; they
 * are then stored as strings and read back by place_loggers, so both paths place loggers the same
 * way. Loggers without parseable positions or bounds get unlocated_xy, and diagonal_for_unplaced
 * gives any coordinate below 1 a spread-out fallback.
 */
#include "map/placement.h"

#include "base/ini_file.h"
#include "base/numbers.h"
#include "groups/group_file.h"
#include "position/longitudes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pelquor {

// Infinite and NaN values are rejected so that later pixel arithmetic stays finite.
std::optional<double> parse_degrees(const std::string& text) {
    const auto d = typed_number(text);
    if (!d || !std::isfinite(*d))
        return std::nullopt;
    return d;
}

MapBounds widen_to_minimum(MapBounds b) {
    auto widen = [](double& lo, double& hi) {
        if (hi - lo >= min_bounds_extent)
            return;
        // The halves are summed separately so that lo + hi cannot overflow; the centre is kept and
        // the extent becomes exactly min_bounds_extent.
        const double mid = lo / 2 + hi / 2;
        lo = mid - min_bounds_extent / 2;
        hi = mid + min_bounds_extent / 2;
    };
    widen(b.west, b.east);
    widen(b.south, b.north);
    return b;
}

// Strict comparisons reject zero-extent bounds, so the divisions in position_pixel are never by 0.
bool bounds_span_area(const MapBounds& b) {
    return b.north > b.south && b.east > b.west;
}

std::optional<MapBounds> stored_bounds(const Tcorr_log_set& s) {
    const auto n = parse_degrees(s.map_north), so = parse_degrees(s.map_south),
               w = parse_degrees(s.map_west), e = parse_degrees(s.map_east);
    if (!n || !so || !w || !e)
        return std::nullopt;
    const MapBounds b{*n, *so, *w, *e};
    if (!bounds_span_area(b))
        return std::nullopt;
    return b;
}

PixelPoint position_pixel(const MapBounds& b, int width, int height, double longitude,
                          double latitude) {
    // A map across ±180 has east past 180: a logger at -179.99 lies at 180.01.
    longitude = longitude_near(longitude, b.west / 2 + b.east / 2);
    // A linear map with y measured down from north: west 10, east 12, width 800 and longitude 10.5
    // give x = 200; north 50, south 49, height 600 and latitude 49.75 give y = 150.
    return {width * (longitude - b.west) / (b.east - b.west),
            height * (b.north - latitude) / (b.north - b.south)};
}

MapPoint clamp_to_picture(MapPoint p, int width, int height) {
    // max(1, ...) keeps the upper limit at or above the lower one when the picture is 0 or 1
    // pixels wide.
    p.x = std::clamp(p.x, 1, std::max(1, width - 1));
    p.y = std::clamp(p.y, 1, std::max(1, height - 1));
    return p;
}

MapPoint map_point(const MapBounds& b, int width, int height, double longitude, double latitude) {
    if (!bounds_span_area(b))
        return {unlocated_xy, unlocated_xy};
    const PixelPoint px = position_pixel(b, width, height, longitude, latitude);
    // Clamp in floating point first: a far-away position must not overflow int.
    const double fx = std::clamp(px.x, -1.0, static_cast<double>(width));
    const double fy = std::clamp(px.y, -1.0, static_cast<double>(height));
    return clamp_to_picture({static_cast<int>(std::trunc(fx)), static_cast<int>(std::trunc(fy))},
                            width, height);
}

bool is_located(const Tcorr_log& l) {
    return parse_degrees(l.longitude) && parse_degrees(l.latitude);
}

// Every slot from 1 to n is overwritten, even when there are no bounds; a negative count places
// nothing.
void place_by_bounds(Tcorr_log_set& s, const std::optional<MapBounds>& bounds, int width,
                     int height) {
    const int n = std::clamp(s.count, 0, max_loggers);
    for (int i = 1; i <= n; ++i) {
        Tcorr_log& l = s.corr_log[static_cast<size_t>(i)];
        const auto lon = parse_degrees(l.longitude), lat = parse_degrees(l.latitude);
        MapPoint p{unlocated_xy, unlocated_xy};
        if (bounds && lon && lat)
            p = map_point(*bounds, width, height, *lon, *lat);
        l.x_c = p.x;
        l.y_c = p.y;
    }
}

void place_loggers(Tcorr_log_set& s, int width, int height) {
    place_by_bounds(s, stored_bounds(s), width, height);
}

bool place_loggers_offline(Tcorr_log_set& s) {
    const int n = std::clamp(s.count, 0, max_loggers);
    bool any = false;
    MapBounds b;
    std::vector<double> longitudes;
    for (int i = 1; i <= n; ++i) {
        const Tcorr_log& l = s.corr_log[static_cast<size_t>(i)];
        const auto lon = parse_degrees(l.longitude), lat = parse_degrees(l.latitude);
        if (!lon || !lat)
            continue;
        if (!any) {
            b = {*lat, *lat, *lon, *lon};
            any = true;
        }
        b.west = std::min(b.west, *lon);
        b.east = std::max(b.east, *lon);
        b.south = std::min(b.south, *lat);
        b.north = std::max(b.north, *lat);
        longitudes.push_back(*lon);
    }
    if (!any)
        return false;
    // Loggers either side of ±180: the sheet goes across it.
    if (const LongitudeRange r = longitude_range(longitudes); r.east > 180.0) {
        b.west = r.west;
        b.east = r.east;
    }
    // Each side gets 15% padding: longitudes 10 to 12 become 9.7 to 12.3. A single logger has no
    // extent, so widen_to_minimum sets its size.
    const double dx = (b.east - b.west) * 0.15, dy = (b.north - b.south) * 0.15;
    b.west -= dx;
    b.east += dx;
    b.south -= dy;
    b.north += dy;
    b = widen_to_minimum(b);
    // The bounds are rounded through float strings, and place_loggers reads them back, so the
    // pixels come from the values as stored.
    s.map_south = my_FloatToStr(static_cast<float>(b.south));
    s.map_west = my_FloatToStr(static_cast<float>(b.west));
    s.map_north = my_FloatToStr(static_cast<float>(b.north));
    s.map_east = my_FloatToStr(static_cast<float>(b.east));
    // Map with the bounds as stored, so a later place_loggers agrees.
    place_loggers(s, offline_map_width, offline_map_height);
    return true;
}

// Each axis is checked separately: slot 3 with both coordinates below 1 gets (240, 210).
void diagonal_for_unplaced(Tcorr_log_set& s) {
    const int n = std::clamp(s.count, 0, max_loggers);
    for (int i = 1; i <= n; ++i) {
        Tcorr_log& l = s.corr_log[static_cast<size_t>(i)];
        if (l.x_c < 1)
            l.x_c = 80 * i;
        if (l.y_c < 1)
            l.y_c = 70 * i;
    }
}

} // namespace pelquor
