#include "position/longitudes.h"

#include <algorithm>
#include <cmath>

namespace pelquor {

double longitude_difference(double a, double b) {
    return longitude_near(a - b, 0);
}

double longitude_near(double lon, double centre) {
    if (!std::isfinite(lon) || !std::isfinite(centre))
        return lon;
    const double turns = std::round((lon - centre) / 360.0);
    return lon - turns * 360.0;
}

LongitudeRange longitude_range(std::vector<double> longitudes) {
    if (longitudes.empty())
        return {};
    for (double& l : longitudes)
        l = longitude_near(l, 0);
    std::sort(longitudes.begin(), longitudes.end());
    // The widest gap between neighbours is what the range leaves out; the
    // gap across ±180 wins a tie, so ordinary sites keep west < east ≤ 180.
    const std::size_t n = longitudes.size();
    double widest = longitudes.front() + 360.0 - longitudes.back();
    std::size_t after = 0; // index of the range's west end
    for (std::size_t i = 1; i < n; ++i) {
        const double gap = longitudes[i] - longitudes[i - 1];
        if (gap > widest) {
            widest = gap;
            after = i;
        }
    }
    if (after == 0)
        return {longitudes.front(), longitudes.back()};
    return {longitudes[after], longitudes[after - 1] + 360.0};
}

} // namespace pelquor
