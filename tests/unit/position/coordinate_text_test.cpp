#include "position/coordinate_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pelquor {
namespace {

struct Case {
    const char* text;
    Axis axis;
    const char* expected; // nullptr: refused
};

// Coordinates as map apps, web pages and GPS handhelds show them, one at a time.
TEST(CoordinateText, OneCoordinateInItsUsualForms) {
    const Case cases[] = {
        // Plain decimal degrees (copied from a web map's click).
        {"-33.8688", Axis::latitude, "-33.8688"},
        {"151.2093", Axis::longitude, "151.2093"},
        {"+51.2", Axis::latitude, "51.2"},
        {" 51.2 ", Axis::latitude, "51.2"},
        {"51,2", Axis::latitude, "51.2"},
        {".5", Axis::longitude, "0.5"},
        {"\xe2\x88\x92"
         "43.1729",
         Axis::longitude, "-43.1729"}, // typographic minus
        // Hemisphere after the number, with and without the degree sign.
        {"33.8688\xc2\xb0 S", Axis::latitude, "-33.8688"},
        {"33.8688\xc2\xb0S", Axis::latitude, "-33.8688"},
        {"43.1729\xc2\xb0 W", Axis::longitude, "-43.1729"},
        {"151.2093\xc2\xb0 E", Axis::longitude, "151.2093"},
        {"51.05 N", Axis::latitude, "51.05"},
        {"33.8688 s", Axis::latitude, "-33.8688"},
        {"33.8688 South", Axis::latitude, "-33.8688"},
        // Hemisphere first.
        {"S 33.8688", Axis::latitude, "-33.8688"},
        {"W43.1729", Axis::longitude, "-43.1729"},
        // Degrees, minutes, seconds (encyclopaedia pages use primes).
        {"33\xc2\xb0"
         "52\xe2\x80\xb2"
         "08\xe2\x80\xb3S",
         Axis::latitude, "-33.8688889"},
        {"33\xc2\xb0"
         "52'08\"S",
         Axis::latitude, "-33.8688889"},
        {"33\xc2\xb0 52' 8'' S", Axis::latitude, "-33.8688889"},
        {"151\xc2\xb0"
         "12\xe2\x80\xb2"
         "26\xe2\x80\xb3"
         "E",
         Axis::longitude, "151.2072222"},
        {"43\xc2\xb0"
         "10'22,4\"W",
         Axis::longitude, "-43.1728889"},
        // Degrees and decimal minutes, as GPS handhelds show them.
        {"S33 52.128", Axis::latitude, "-33.8688"},
        {"48\xc2\xb0"
         "07.038'N",
         Axis::latitude, "48.1173"},
        {"E011 31.000", Axis::longitude, "11.5166667"},
        {"51 7 N", Axis::latitude, "51.1166667"},
        // Edges.
        {"90", Axis::latitude, "90"},
        {"-180", Axis::longitude, "-180"},
        {"0.0 S", Axis::latitude, "0.0"},
        {"-0", Axis::longitude, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = coordinate_from_text(c.text, c.axis);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.expected);
    }
}

TEST(CoordinateText, AnythingButOneCoordinateIsRefused) {
    const Case cases[] = {
        // Both coordinates pasted into one field.
        {"-33.8688, 151.2093", Axis::latitude, nullptr},
        {"-33.8688,151.2093", Axis::latitude, nullptr},
        {"33.8688\xc2\xb0 S, 151.2093\xc2\xb0 E", Axis::latitude, nullptr},
        {"33\xc2\xb0"
         "52\xe2\x80\xb2"
         "08\xe2\x80\xb3S 151\xc2\xb0"
         "12\xe2\x80\xb2"
         "26\xe2\x80\xb3"
         "E",
         Axis::latitude, nullptr},
        {"-33.8688 151.2093", Axis::latitude, nullptr},
        {"51 7", Axis::latitude, nullptr},
        // A hemisphere of the other axis, or two ways of saying south.
        {"43.1729\xc2\xb0 W", Axis::latitude, nullptr},
        {"33.8688 S", Axis::longitude, nullptr},
        {"-33.8688 S", Axis::latitude, nullptr},
        {"S 33.8688 S", Axis::latitude, nullptr},
        {"7.4 Ost", Axis::longitude, nullptr},
        // Out of range, or minutes and seconds that are none.
        {"90.0001", Axis::latitude, nullptr},
        {"180.5 E", Axis::longitude, nullptr},
        {"89\xc2\xb0"
         "60'",
         Axis::latitude, nullptr},
        {"89\xc2\xb0"
         "59'60\"",
         Axis::latitude, nullptr},
        {"33.5\xc2\xb0"
         "12'",
         Axis::latitude, nullptr},
        {"33'", Axis::latitude, nullptr},
        {"1 2 3 4 N", Axis::latitude, nullptr},
        // Not a number at all.
        {"", Axis::latitude, nullptr},
        {"-", Axis::latitude, nullptr},
        {"S", Axis::latitude, nullptr},
        {"1.2.3", Axis::latitude, nullptr},
        {"5a1.-2", Axis::latitude, nullptr},
        {"51.2x", Axis::latitude, nullptr},
        {"5.1e1", Axis::latitude, nullptr},
        {"51.", Axis::latitude, nullptr},
        {"--51", Axis::latitude, nullptr},
        {"51.2\n7.4", Axis::latitude, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(coordinate_from_text(c.text, c.axis), std::nullopt);
    }
}

} // namespace
} // namespace pelquor
