#include "position/gps_distance.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pelquor {
namespace {

TEST(GpsDistance, FlatEarthInSinglePrecision) {
    EXPECT_NEAR(gps2distance(51.0f, 7.0f, 51.0f, 7.001f), 70.04f, 0.01f);
    // The latitude difference of the two floats is 0.00099945, not 0.001.
    EXPECT_NEAR(gps2distance(51.001f, 7.0f, 51.0f, 7.0f), 111.24f, 0.01f);
    EXPECT_EQ(gps2distance(51.0f, 7.0f, 51.0f, 7.0f), 0.0f);
    EXPECT_EQ(gps2distance(51.0f, 7.0f, 51.2f, 7.4f), gps2distance(51.2f, 7.4f, 51.0f, 7.0f));
}

// Loggers either side of ±180 are metres apart. Single-precision longitudes
// near 180 are 1.5e-5° (under 2 m) apart, hence the tolerance.
TEST(GpsDistance, AcrossTheAntimeridian) {
    struct Case {
        float lat1, lon1, lat2, lon2, metres;
    };
    const Case cases[] = {
        {-16.8f, 179.9999f, -16.8f, -179.9999f, 21.3f},
        {-16.8f, -179.9999f, -16.8f, 179.9999f, 21.3f},
        {-16.8f, 180.0f, -16.8f, -180.0f, 0.0f},
        {65.0f, -179.999f, 65.001f, 179.999f, 145.7f},
        // 181° apart one way is 179° the other way round.
        {0.0f, -90.5f, 0.0f, 90.5f, 179.0f * 111300.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lon1 << " " << c.lon2);
        EXPECT_NEAR(gps2distance(c.lat1, c.lon1, c.lat2, c.lon2), c.metres,
                    std::max(2.0f, c.metres * 1e-5f));
    }
}

} // namespace
} // namespace pelquor
