// Where the loggers lie on the map picture: map points from GPS positions and
// the picture's geographic bounds, the blank sheet of the offline placement,
// and the diagonal for loggers that were never placed.
#pragma once

#include "groups/group_model.h"

#include <optional>
#include <string>

namespace pelquor {

constexpr int blank_map_width = 840;
constexpr int blank_map_height = 640;
constexpr int offline_map_width = 1024;
constexpr int offline_map_height = 768;
// The offline sheet's box is at least this wide and high (degrees), so one
// located logger, or loggers on one line, still map (to the middle).
constexpr double min_bounds_extent = 0.001;
// Map point of a logger without a usable position.
constexpr int unlocated_xy = 5;

struct MapPoint {
    int x = 0;
    int y = 0;
    bool operator==(const MapPoint&) const = default;
};

struct MapBounds {
    double north = 0, south = 0, west = 0, east = 0;
};

// Decimal text with point or comma; nullopt for anything else (and for
// values that are not finite).
std::optional<double> parse_degrees(const std::string& text);

// The group's map_north/south/west/east as numbers, exactly as stored;
// nullopt when one is not a number or they span no area (north not above
// south, east not east of west).
std::optional<MapBounds> stored_bounds(const Tcorr_log_set& s);
bool bounds_span_area(const MapBounds& b);
MapBounds widen_to_minimum(MapBounds b);

// The one conversion of a position into picture pixels, for the loggers and
// the live position marker alike; not clamped. The bounds must span an area.
struct PixelPoint {
    double x = 0, y = 0;
};
PixelPoint position_pixel(const MapBounds& b, int width, int height, double longitude,
                          double latitude);

// A point inside a width x height picture: 1..width-1, 1..height-1 (below 1
// would mean "not placed").
MapPoint clamp_to_picture(MapPoint p, int width, int height);

// Map point of a GPS position, clamped to the picture; (5, 5) when the
// bounds span no area.
MapPoint map_point(const MapBounds& b, int width, int height, double longitude, double latitude);

// Both of the logger's position texts are numbers.
bool is_located(const Tcorr_log& l);

// x_c/y_c of every logger from the bounds; loggers without a position, and
// every logger when bounds is nullopt, get (5, 5).
void place_by_bounds(Tcorr_log_set& s, const std::optional<MapBounds>& bounds, int width,
                     int height);

// The map points of place_loggers: the group's stored bounds into a picture
// of width x height.
void place_loggers(Tcorr_log_set& s, int width, int height);

// The positions of place_loggers_offline for its 1024 x 768 sheet: the box
// around the located loggers widened by 15 % on each side, stored as the
// group's bounds, and every logger mapped into it. False (nothing changed)
// when no logger is located.
bool place_loggers_offline(Tcorr_log_set& s);

// Step 1 of logger_positionieren: loggers not yet placed go onto the
// diagonal (80 i, 70 i).
void diagonal_for_unplaced(Tcorr_log_set& s);

} // namespace pelquor
