#include "position/gps_distance.h"

#include <gtest/gtest.h>

namespace pelquor {
namespace {

TEST(GpsDistance, FlatEarthInSinglePrecision) {
    EXPECT_NEAR(gps2distance(51.0f, 7.0f, 51.0f, 7.001f), 70.04f, 0.01f);
    // The latitude difference of the two floats is 0.00099945, not 0.001.
    EXPECT_NEAR(gps2distance(51.001f, 7.0f, 51.0f, 7.0f), 111.24f, 0.01f);
    EXPECT_EQ(gps2distance(51.0f, 7.0f, 51.0f, 7.0f), 0.0f);
    EXPECT_EQ(gps2distance(51.0f, 7.0f, 51.2f, 7.4f), gps2distance(51.2f, 7.4f, 51.0f, 7.0f));
}

} // namespace
} // namespace pelquor
