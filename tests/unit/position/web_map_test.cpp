/*
 * Tests the exchange with a web map page and a positions server. parse_gps_server reads
 * "slot:latitude,longitude" lines into the logger slots of a Tcorr_log_set, taking all records or
 * none, and positions_file_address builds the address such a file is fetched from. map_query
 * builds the map page address whose box holds every usable logger; store_map_bounds keeps the
 * "sw:... ne:..." bounds the page reports, which place_loggers and place_loggers_offline use to
 * give each logger pixel coordinates. with_positions fills every slot with marker strings so a
 * test sees which slots changed.
 */
#include "groups/group_file.h"
#include "map/placement.h"
#include "position/gps_distance.h"
#include "position/web_map.h"

#include <gtest/gtest.h>

namespace pelquor {
namespace {

using Tokens = std::vector<std::string>;

// csv_separate keeps runs of digits, '.', '-' and high bytes; letters, ':', ',' and spaces split
// tokens and are dropped, so "sw:50.1,-7.25" gives "50.1" and "-7.25", and "a\xc3\xa45" loses its
// ASCII "a".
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
    // At 51° N, 0.001° of longitude is about 70 m and 0.001° of latitude about 111 m.
    EXPECT_NEAR(gps2distance(51.0f, 7.0f, 51.0f, 7.001f), 70.04f, 0.01f);
    EXPECT_NEAR(gps2distance(51.001f, 7.0f, 51.0f, 7.0f), 111.24f, 0.01f);
}

Tcorr_log_set with_positions() {
    Tcorr_log_set set;
    // Slots are numbered 1 to count; each gets "old" plus its number in both fields.
    set.count = max_loggers;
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
    // All five records are taken and stored as the text stood, with six decimals; slot 6 keeps its
    // marker because the file has no record for it.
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
    // CR LF, LF, CR alone and the end of the text all end a record, and spaces round the numbers
    // are trimmed. Lines without a colon, like "Positions" or "-- end --", are skipped in these
    // cases, and an empty record leaves its slot alone.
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
    // A line with a colon that is no valid record refuses the whole file: taken is 0, bad_line its
    // 1-based number and bad_text the line without line end. Refused here: a repeated slot,
    // latitude past 90, longitude past 180, slot 0 or 9, semicolon or comma decimals, exponent
    // form, two records on one line, a missing or lone-sign number and bounds text.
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
        // The copy taken before parsing shows that a refused file changes no slot, not even those
        // on lines before the bad one.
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

// A server's file for a group of five, read into a group of three (the file
// of another group, or loggers taken out since): slots 4 and 5 do not exist.
TEST(WebMap, PositionsBeyondTheGroupRefuseTheFile) {
    struct Case {
        int count;
        int line; // 0: taken
        const char* bad;
    };
    // Slots above set.count refuse the file at the first such line: with count 3 the fourth line,
    // with count 0 already the first.
    const Case cases[] = {{3, 4, "4:51.049237,7.002571"},
                          {4, 5, "5:51.051258,7.004927"},
                          {5, 0, ""},
                          {0, 1, "1:51.050000,7.000000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        auto set = with_positions();
        set.count = c.count;
        const auto before = set;
        const auto r = parse_gps_server(served_demo_file, set);
        EXPECT_EQ(r.bad_line, c.line);
        EXPECT_EQ(r.bad_text, c.bad);
        EXPECT_EQ(r.taken, c.line ? 0 : 5);
        // The loop condition holds c.line, so slots are compared only when the file was refused.
        for (int k = 1; c.line && k <= max_loggers; ++k)
            EXPECT_EQ(set.corr_log[k].latitude, before.corr_log[k].latitude);
    }
    // Empty records beyond the group ask nothing of it.
    auto set = with_positions();
    set.count = 2;
    // Empty records for slots 3 and 4 beyond count 2 are passed over, and taken counts only the
    // two records that hold positions.
    const auto r = parse_gps_server("1:51.1,7.1\r\n2:51.2,7.2\r\n3:\r\n4:\r\n", set);
    EXPECT_EQ(r.bad_line, 0);
    EXPECT_EQ(r.taken, 2);
    EXPECT_EQ(set.corr_log[2].longitude, "7.2");
    EXPECT_EQ(set.corr_log[3].latitude, "old3");
}

TEST(WebMap, TextWithoutPositionsChangesNothing) {
    // An empty answer, an error page without a colon, blank lines and records without positions
    // all leave taken and bad_line at 0 and no slot changed.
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
    // The name is percent-encoded with upper-case hex between "gps2corr/" and ".txt": space, '/',
    // '?' and '#' are encoded, single dots pass but ".." becomes "%2E%2E", and UTF-8 bytes are
    // encoded one by one.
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
    // "sw:" gives south and west, "ne:" north and east, each stored as written.
    EXPECT_TRUE(store_map_bounds("sw:50.1,-7.25 ne:50.2,7.3", set));
    EXPECT_EQ(set.map_south, "50.1");
    EXPECT_EQ(set.map_west, "-7.25");
    EXPECT_EQ(set.map_north, "50.2");
    EXPECT_EQ(set.map_east, "7.3");
    // Text missing a value, with anything before "sw:", with a non-number or with a second dot is
    // refused, and the bounds stored before stay.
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
    // Loggers beyond count and those lacking either coordinate are left out, so the box spans
    // slots 1 and 2. The centre is south plus half the height in float; n and e print the float
    // values (51.2f as 51.2000007629395), while 51 and 7 print as integers. With 0 as third
    // argument the address ends in "&html=1", with 1 it names the map type.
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

    // With slot 1 lacking latitude and slot 2 a numeric longitude, no logger is usable and
    // map_query returns nothing.
    set.corr_log[1].latitude = "";
    set.corr_log[2].longitude = "east";
    EXPECT_FALSE(map_query("p", set, 0, MapType::map));
}

// Loggers either side of the antimeridian (Fiji, Taveuni at 16.8° S): the box
// goes across ±180, a few metres wide, not round the world.
TEST(WebMap, MapQueryAcrossTheAntimeridian) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> loggers;
        float west, east;
    };
    // Loggers straddling ±180 get a box the short way round: negative longitudes move up by 360,
    // so -179.9999 becomes 180.0001 and the box is 0.0002° wide. A site that only reaches 180
    // keeps a plain box.
    const Case cases[] = {
        {{{"-16.8", "179.9999"}, {"-16.8", "-179.9999"}}, 179.9999f, 180.0001f},
        {{{"-16.8", "-179.9999"}, {"-16.8005", "179.9995"}, {"-16.801", "-179.999"}},
         179.9995f,
         180.001f},
        // Ordinary sites, and one that only reaches ±180, keep their box.
        {{{"51.0", "7.0"}, {"51.2", "7.4"}}, 7.0f, 7.4f},
        {{{"-16.8", "179.9"}, {"-16.8", "180"}}, 179.9f, 180.0f},
    };
    for (const auto& c : cases) {
        Tcorr_log_set set;
        set.count = static_cast<int>(c.loggers.size());
        for (int k = 1; k <= set.count; ++k) {
            set.corr_log[k].latitude = c.loggers[k - 1].first;
            set.corr_log[k].longitude = c.loggers[k - 1].second;
        }
        SCOPED_TRACE(c.loggers.front().second);
        const auto q = map_query("p", set, 0, MapType::map);
        ASSERT_TRUE(q);
        EXPECT_NEAR(q->west, c.west, 1e-4);
        EXPECT_NEAR(q->east, c.east, 1e-4);
        // Width, centre and the printed e and w must agree; the "&" after each value checks that
        // the whole number is printed.
        EXPECT_NEAR(q->east - q->west, c.east - c.west, 1e-4);
        EXPECT_GE(q->centre_longitude, q->west);
        EXPECT_LE(q->centre_longitude, q->east);
        EXPECT_NE(q->address.find("&e=" + my_FloatToStr(q->east) + "&"), std::string::npos);
        EXPECT_NE(q->address.find("&w=" + my_FloatToStr(q->west) + "&"), std::string::npos);
    }
}

// The bounds a page reports for such a box, whether it writes east past 180
// or back at −180, give the map a width of metres.
TEST(WebMap, BoundsTextAcrossTheAntimeridian) {
    // An east edge written as -179.999 lies below west 179.999 and is moved to 180.001, while west
    // keeps its text, so both forms end with the same east.
    for (const char* text : {"sw:-16.8010000,179.9990000 ne:-16.7990000,180.0010000",
                             "sw:-16.8010000,179.9990000 ne:-16.7990000,-179.9990000"}) {
        SCOPED_TRACE(text);
        Tcorr_log_set set;
        ASSERT_TRUE(store_map_bounds(text, set));
        EXPECT_EQ(set.map_west, "179.9990000");
        EXPECT_NEAR(my_StrToFloat(set.map_east), 180.001f, 1e-4);
    }
}

// Loggers either side of ±180 on the web map's picture and on the blank
// sheet: where they stand relative to each other, not at the sheet's edges.
TEST(WebMap, LoggersPlacedAcrossTheAntimeridian) {
    Tcorr_log_set set;
    set.count = 3;
    const char* longitudes[] = {"179.9995", "-179.9995", "-179.9985"};
    for (int k = 1; k <= 3; ++k) {
        set.corr_log[k].latitude = "-16.8";
        set.corr_log[k].longitude = longitudes[k - 1];
    }
    // The bounds run from 179.999 to -179.998, that is 180.002, 0.003° wide. At 800 pixels
    // 179.9995 gives 0.0005 / 0.003 * 800 = 133, -179.9995 (180.0005) gives 400 and -179.9985
    // (180.0015) gives 667.
    ASSERT_TRUE(store_map_bounds("sw:-16.8050000,179.9990000 ne:-16.7950000,-179.9980000", set));
    place_loggers(set, 800, 600);
    EXPECT_NEAR(set.corr_log[1].x_c, 133, 2);
    EXPECT_NEAR(set.corr_log[2].x_c, 400, 2);
    EXPECT_NEAR(set.corr_log[3].x_c, 666, 2);

    // place_loggers_offline sets its own box, here under 0.01° wide rather than across the world,
    // and keeps the loggers west to east at least 50 pixels in from each sheet edge.
    ASSERT_TRUE(place_loggers_offline(set));
    EXPECT_LT(my_StrToFloat(set.map_east) - my_StrToFloat(set.map_west), 0.01f);
    // 2 m apart on the sheet, in order from west to east.
    EXPECT_LT(set.corr_log[1].x_c, set.corr_log[2].x_c);
    EXPECT_LT(set.corr_log[2].x_c, set.corr_log[3].x_c);
    EXPECT_GT(set.corr_log[1].x_c, 50);
    EXPECT_LT(set.corr_log[3].x_c, offline_map_width - 50);
}

} // namespace
} // namespace pelquor
