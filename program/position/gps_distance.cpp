#include "position/gps_distance.h"

#include <cmath>

namespace pelquor {

float gps2distance(float lat1, float lon1, float lat2, float lon2) {
    const float m = (lat1 + lat2) / 2.0f * 3.141529f / 180.0f;
    const float x = static_cast<float>(std::cos(m) * 111300.0f * (lon1 - lon2));
    const float y = (lat1 - lat2) * 111300.0f;
    return std::sqrt(y * y + x * x);
}

} // namespace pelquor
