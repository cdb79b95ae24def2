// Longitudes meet at ±180: differences and the box around positions go the
// short way round, so loggers either side of the antimeridian stay metres
// apart.
#pragma once

#include <vector>

namespace pelquor {

// a − b brought into −180..180.
double longitude_difference(double a, double b);

// lon moved by whole turns to lie within 180° of centre.
double longitude_near(double lon, double centre);

// The narrowest west..east range that holds every longitude. Across the
// antimeridian east goes past 180 (west 179.9, east 180.1), so east − west is
// always the width. Empty input gives 0..0.
struct LongitudeRange {
    double west = 0, east = 0;
};
LongitudeRange longitude_range(std::vector<double> longitudes);

} // namespace pelquor
