#include "groups/group_file.h"
#include "position/gps_distance.h"
#include "position/web_map.h"

#include <gtest/gtest.h>

namespace pelquor {
namespace {

using Tokens = std::vector<std::string>;

TEST(WebMap, CsvSeparateCases) {
    EXPECT_EQ(csv_separate("sw:50.1,-7.25 ne:50.2,7.3"), (Tokens{"50.1", "-7.25", "50.2", "7.3"}));
    EXPECT_EQ(csv_separate(""), Tokens{});
    EXPECT_EQ(csv_separate("abc"), Tokens{});
    EXPECT_EQ(csv_separate("1"), Tokens{"1"});
    // Bytes of 128 or more join a token (UTF-8 text stays in one piece).
    EXPECT_EQ(csv_separate("a\xc3\xa4"
                           "5 6"),
              (Tokens{"\xc3\xa4"
                      "5",
                      "6"}));
}

TEST(WebMap, GpsDistanceOfLoggerPositions) {
    EXPECT_NEAR(gps2distance(51.0f, 7.0f, 51.0f, 7.001f), 70.04f, 0.01f);
    EXPECT_NEAR(gps2distance(51.001f, 7.0f, 51.0f, 7.0f), 111.24f, 0.01f);
}

Tcorr_log_set with_positions() {
    Tcorr_log_set set;
    for (int k = 1; k <= max_loggers; ++k) {
        set.corr_log[k].latitude = "old" + std::to_string(k);
        set.corr_log[k].longitude = "old" + std::to_string(k);
    }
    return set;
}

TEST(WebMap, TwoLinePositionsFile) {
    auto set = with_positions();
    EXPECT_EQ(parse_gps_server("1:51.1,7.1\r\n2:51.2,7.2\r\n", set), 1);
    EXPECT_EQ(set.corr_log[1].latitude, "51.1");
    EXPECT_EQ(set.corr_log[1].longitude, "7.1");
    // The last record loses its last 8 characters.
    EXPECT_EQ(set.corr_log[2].latitude, "");
    EXPECT_EQ(set.corr_log[2].longitude, "");
    EXPECT_EQ(set.corr_log[3].latitude, "old3");
}

TEST(WebMap, PositionsFileWithPaddedLastRecord) {
    auto set = with_positions();
    EXPECT_EQ(parse_gps_server("1:51.1,7.1\r\n2:51.2,7.2\r\n3:51.3,7.3\r\nend_of_x", set), 3);
    EXPECT_EQ(set.corr_log[3].latitude, "51.3");
    EXPECT_EQ(set.corr_log[3].longitude, "7.3");
    EXPECT_EQ(set.corr_log[4].latitude, "old4");
}

TEST(WebMap, PositionsFileAsTheWebViewHandsItOver) {
    // Line ends arrive as LF; a blank before them keeps the three cut
    // characters off the longitude.
    auto set = with_positions();
    EXPECT_EQ(parse_gps_server("1:51.05,7.000000 \n2:51.06, 7.1 \n3:51.07,7.2 \n-- end --\n", set),
              3);
    EXPECT_EQ(set.corr_log[1].longitude, "7.000000");
    EXPECT_EQ(set.corr_log[2].latitude, "51.06");
    EXPECT_EQ(set.corr_log[2].longitude, "7.1");
    EXPECT_EQ(set.corr_log[3].longitude, "7.2");
}

TEST(WebMap, PagesWithoutPositionsChangeNothing) {
    const char* pages[] = {
        "404 Not Found: the requested page does not exist",
        "Error: 1:2",
        ":",
        "a:b:c:d",
        "1:x,y\r\n2:",
        "",
    };
    for (const char* p : pages) {
        SCOPED_TRACE(p);
        auto set = with_positions();
        EXPECT_EQ(parse_gps_server(p, set), 0);
        for (int k = 1; k <= max_loggers; ++k)
            EXPECT_EQ(set.corr_log[k].latitude, "old" + std::to_string(k));
    }
}

TEST(WebMap, ShortRecordsClampAtEmpty) {
    auto set = with_positions();
    // "b - 4" would be negative for the first record.
    EXPECT_EQ(parse_gps_server("1:a:2:51.5,7.5\r\n3:51.6,7.6\r\nxxxxxxxx", set), 2);
    EXPECT_EQ(set.corr_log[1].latitude, "");
    EXPECT_EQ(set.corr_log[2].latitude, "");
    EXPECT_EQ(set.corr_log[3].latitude, "51.5");
    EXPECT_EQ(set.corr_log[4].latitude, "51.6");
    EXPECT_EQ(set.corr_log[4].longitude, "7.6");
    EXPECT_EQ(set.corr_log[5].latitude, "old5");
}

TEST(WebMap, PositionsFileAddressEncodesTheName) {
    EXPECT_EQ(positions_file_address("http://127.0.0.1:8/", "site-1"),
              "http://127.0.0.1:8/gps2corr/site-1.txt");
    EXPECT_EQ(positions_file_address("http://h/", "a b/../c?d#e"),
              "http://h/gps2corr/a%20b%2F..%2Fc%3Fd%23e.txt");
    EXPECT_EQ(positions_file_address("http://h/", ".."), "http://h/gps2corr/%2E%2E.txt");
    EXPECT_EQ(positions_file_address("http://h/", "Stra\xc3\x9f"
                                                  "e"),
              "http://h/gps2corr/Stra%C3%9Fe.txt");
}

TEST(WebMap, BoundsText) {
    Tcorr_log_set set;
    EXPECT_TRUE(store_map_bounds("sw:50.1,-7.25 ne:50.2,7.3", set));
    EXPECT_EQ(set.map_south, "50.1");
    EXPECT_EQ(set.map_west, "-7.25");
    EXPECT_EQ(set.map_north, "50.2");
    EXPECT_EQ(set.map_east, "7.3");
    const char* ignored[] = {"sw:50.1,-7.25 ne:50.2", "<html>sw:1,2 ne:3,4", "sw:1,2 ne:3,--",
                             "sw:1,2 ne:3,4.5.6", ""};
    for (const char* t : ignored) {
        SCOPED_TRACE(t);
        EXPECT_FALSE(store_map_bounds(t, set));
        EXPECT_EQ(set.map_north, "50.2");
    }
}

TEST(WebMap, MapQueryOfTwoLoggers) {
    Tcorr_log_set set;
    set.count = 3;
    set.corr_log[1].latitude = "51.0";
    set.corr_log[1].longitude = "7.0";
    set.corr_log[2].latitude = "51.2";
    set.corr_log[2].longitude = "7.4";
    set.corr_log[3].latitude = "51.1"; // no longitude: not used
    set.corr_log[4].latitude = "60";   // beyond count
    set.corr_log[4].longitude = "9";
    const auto q0 = map_query("file:///m.html", set, 0, MapType::sat);
    ASSERT_TRUE(q0);
    const float clat = 51.0f + (51.2f - 51.0f) / 2.0f;
    const float clng = 7.0f + (7.4f - 7.0f) / 2.0f;
    EXPECT_FLOAT_EQ(clat, 51.1f);
    EXPECT_FLOAT_EQ(clng, 7.2f);
    const std::string bounds = "?lat=" + my_FloatToStr(clat) + "&lng=" + my_FloatToStr(clng) +
                               "&n=51.2000007629395&e=7.40000009536743&s=51&w=7";
    EXPECT_EQ(q0->address, "file:///m.html" + bounds + "&html=1");
    EXPECT_EQ(map_query("p", set, 1, MapType::map)->address, "p" + bounds + "&type=Map");
    EXPECT_EQ(map_query("p", set, 1, MapType::sat)->address, "p" + bounds + "&type=Sat");

    set.corr_log[1].latitude = "";
    set.corr_log[2].longitude = "east";
    EXPECT_FALSE(map_query("p", set, 0, MapType::map));
}

} // namespace
} // namespace pelquor
