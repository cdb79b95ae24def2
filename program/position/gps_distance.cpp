#include "position/gps_distance.h"

#include "position/longitudes.h"

#include <cmath>

namespace pelquor {

float gps2distance(float lat1, float lon1, float lat2, float lon2) {
    const float m = (lat1 + lat2) / 2.0f * 3.141529f / 180.0f;
    float dlon = lon1 - lon2;
    // Either side of ±180 the loggers are close, not a world apart; the
    // difference is taken exactly before it is wrapped.
    if (std::fabs(dlon) > 180.0f)
        dlon = static_cast<float>(
            longitude_difference(static_cast<double>(lon1), static_cast<double>(lon2)));
    const float x = static_cast<float>(std::cos(m) * 111300.0f * dlon);
    const float y = (lat1 - lat2) * 111300.0f;
    return std::sqrt(y * y + x * x);
}

} // namespace pelquor
