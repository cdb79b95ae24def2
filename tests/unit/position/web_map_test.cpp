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

// The demo site's positions file (CR LF line ends) as the web view hands its
// text over: line ends as LF.
const char* const served_demo_file = "1:51.050000,7.000000\n"
                                     "2:51.050000,7.002571\n"
                                     "3:51.051258,7.002571\n"
                                     "4:51.049237,7.002571\n"
                                     "5:51.051258,7.004927\n";

TEST(WebMap, PositionsFileAsTheWebViewHandsItOver) {
    auto set = with_positions();
    const auto r = parse_gps_server(served_demo_file, set);
    EXPECT_EQ(r.taken, 5);
    EXPECT_EQ(r.bad_line, 0);
    const char* expected[][2] = {{"51.050000", "7.000000"},
                                 {"51.050000", "7.002571"},
                                 {"51.051258", "7.002571"},
                                 {"51.049237", "7.002571"},
                                 {"51.051258", "7.004927"}};
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(set.corr_log[k].latitude, expected[k - 1][0]);
        EXPECT_EQ(set.corr_log[k].longitude, expected[k - 1][1]);
    }
    EXPECT_EQ(set.corr_log[6].latitude, "old6");
}

TEST(WebMap, RecordsAreReadWhateverTheLineEnd) {
    struct Case {
        const char* text;
        const char* lat2;
        const char* lon2;
    };
    const Case cases[] = {
        {"1:51.1,7.456\r\n2:51.2,7.1\r\n", "51.2", "7.1"},
        {"1:51.1,7.456\n2:51.2,7.1\n", "51.2", "7.1"},
        {"1:51.1,7.456\r2:51.2,7.1", "51.2", "7.1"},
        {"1:51.1,7.456\n2:51.2,7.1", "51.2", "7.1"},
        {"1: 51.1 , 7.456 \n\n2:51.2, -7.1\n-- end --\n", "51.2", "-7.1"},
        {"Positions\r\n\r\n1:51.1,7.456\r\n2:51.2,7.1\r\nend_of_x", "51.2", "7.1"},
        // Slot 2 keeps its position when the server has none for it.
        {"1:51.1,7.456\n2:\n", "old2", "old2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto set = with_positions();
        const auto r = parse_gps_server(c.text, set);
        EXPECT_EQ(r.bad_line, 0);
        EXPECT_EQ(set.corr_log[1].latitude, "51.1");
        EXPECT_EQ(set.corr_log[1].longitude, "7.456");
        EXPECT_EQ(set.corr_log[2].latitude, c.lat2);
        EXPECT_EQ(set.corr_log[2].longitude, c.lon2);
        EXPECT_EQ(set.corr_log[3].latitude, "old3");
    }
}

TEST(WebMap, WrongRecordRefusesTheWholeFile) {
    struct Case {
        const char* text;
        int line;
        const char* bad;
    };
    const Case cases[] = {
        // A login page answered with HTTP 200.
        {"Sign in\nUser name:\nPassword:\n30/2024\n", 2, "User name:"},
        {"1:51.1,7.1\n1:999,-999\n", 2, "1:999,-999"},
        {"1:999,-999\n", 1, "1:999,-999"},
        {"1:51.1,7.1\n2:91,7.1\n", 2, "2:91,7.1"},
        {"1:51.1,-180.5\n", 1, "1:51.1,-180.5"},
        {"1:51.1,7.1\n9:51.2,7.2\n", 2, "9:51.2,7.2"},
        {"0:51.1,7.1\n", 1, "0:51.1,7.1"},
        {"1:51.1,7.1\r\n1:51.2,7.2\r\n", 2, "1:51.2,7.2"},
        {"1:51.1;7.1\n", 1, "1:51.1;7.1"},
        {"1:51,1,7,1\n", 1, "1:51,1,7,1"},
        {"1:5.1e1,7.1\n", 1, "1:5.1e1,7.1"},
        {"1:51.1,7.1 2:51.2,7.2\n", 1, "1:51.1,7.1 2:51.2,7.2"},
        {"1:51.1,\n", 1, "1:51.1,"},
        {"1:-,7\n", 1, "1:-,7"},
        {"sw:51.0491242,6.9992650 ne:51.0521,7.0061\n", 1,
         "sw:51.0491242,6.9992650 ne:51.0521,7.0061"},
        {"Error: 1:2", 1, "Error: 1:2"},
        {":", 1, ":"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto set = with_positions();
        const auto before = set;
        const auto r = parse_gps_server(c.text, set);
        EXPECT_EQ(r.taken, 0);
        EXPECT_EQ(r.bad_line, c.line);
        EXPECT_EQ(r.bad_text, c.bad);
        for (int k = 1; k <= max_loggers; ++k) {
            EXPECT_EQ(set.corr_log[k].latitude, before.corr_log[k].latitude);
            EXPECT_EQ(set.corr_log[k].longitude, before.corr_log[k].longitude);
        }
    }
}

TEST(WebMap, TextWithoutPositionsChangesNothing) {
    for (const char* p : {"", "404 Not Found", "\r\n\r\n", "1:\n2:\n"}) {
        SCOPED_TRACE(p);
        auto set = with_positions();
        const auto r = parse_gps_server(p, set);
        EXPECT_EQ(r.taken, 0);
        EXPECT_EQ(r.bad_line, 0);
        for (int k = 1; k <= max_loggers; ++k)
            EXPECT_EQ(set.corr_log[k].latitude, "old" + std::to_string(k));
    }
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
