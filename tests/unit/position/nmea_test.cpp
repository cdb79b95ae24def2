/*
 * Checks the receive path for NMEA text from a GPS receiver and what is made of it. Bytes go into
 * GpsState::gps_rx_text through gps_append_rx, which caps the buffer. newest_rmc_sentence picks
 * the last complete RMC sentence whose checksum holds and returns it without "$" and line end, and
 * gps_drop_examined then trims what a tick has looked at. read_rmc, parse_gps_data and
 * parse_gps_current turn such a sentence into position strings or floats, and map_bounds_usable
 * with marker_position put a position on a map given as LiveBounds. The helpers sent and padded
 * build input the way a receiver sends it.
 */
#include "groups/group_file.h"
#include "position/nmea.h"

#include <gtest/gtest.h>

#include <string>

namespace pelquor {
namespace {

// A complete NMEA 2.3 RMC sentence (13 fields) and its line end.
const std::string rmc =
    "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A*07\r\n";

// A sentence as a receiver sends it: "$", body, "*" and checksum, CR LF.
std::string sent(const std::string& body) {
    // The checksum is the XOR of every byte between "$" and "*"; each char is taken as unsigned so
    // bytes of 128 or more do not sign-extend into the sum.
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    // Two upper-case hex digits, high nibble first: a sum of 0x6A becomes "6A".
    const char* hex = "0123456789ABCDEF";
    return "$" + body + "*" + hex[sum >> 4] + hex[sum & 15] + "\r\n";
}

// Puts more than gps_examine_length filler bytes, ended by CR LF, before the tail, so the buffer
// is longer than the examined length and the long-buffer case is reached; the filler holds no "$"
// and so no sentence.
std::string padded(const std::string& tail, char fill = 'x') {
    return std::string(gps_examine_length + 1, fill) + "\r\n" + tail;
}

// The text is read as ddmm.mmm: 48 + 7.038 / 60 = 48.1173, and that single-precision value prints
// as 48.117301940918. A comma is read as the decimal point, while a letter or an empty string
// throws.
TEST(Nmea, ConvertCoordinatesInSinglePrecision) {
    EXPECT_EQ(convert_coordinates("4807.038"), "48.117301940918");
    EXPECT_EQ(convert_coordinates("4807,038"), "48.117301940918");
    EXPECT_EQ(convert_coordinates("01131.000"), "11.5166673660278");
    EXPECT_EQ(convert_coordinates("0"), "0");
    EXPECT_THROW(convert_coordinates("48o7.0"), std::invalid_argument);
    EXPECT_THROW(convert_coordinates(""), std::invalid_argument);
}

TEST(Nmea, ParseRecordRemovesQuotesBeforeSplitting) {
    std::vector<std::string> f{"kept"};
    // ParseRecord appends to the vector rather than replacing it, and quotes are removed before
    // the commas split, so "12,3" gives two fields; the trailing comma yields an empty sixth
    // entry.
    ParseRecord("GPRMC,\"12,3\",A,", f);
    ASSERT_EQ(f.size(), 6u);
    EXPECT_EQ(f[0], "kept");
    EXPECT_EQ(f[1], "GPRMC");
    EXPECT_EQ(f[2], "12");
    EXPECT_EQ(f[3], "3");
    EXPECT_EQ(f[4], "A");
    EXPECT_EQ(f[5], "");
}

TEST(Nmea, OneCompleteRmcSentenceIsEnough) {
    // A receiver that sends only RMC at 1 Hz: one sentence, far below 400 characters.
    ASSERT_LT(rmc.size(), gps_examine_length);
    // The result drops the leading "$" and the CR LF (size - 3 characters from index 1) but keeps
    // the "*07" checksum.
    EXPECT_EQ(newest_rmc_sentence(rmc), rmc.substr(1, rmc.size() - 3));
    EXPECT_TRUE(gps_buffer_has_nmea(rmc));
    // Not yet complete: nothing.
    EXPECT_EQ(newest_rmc_sentence(rmc.substr(0, rmc.size() - 2)), "");
    EXPECT_FALSE(gps_buffer_has_nmea(rmc.substr(0, rmc.size() - 2)));
    // Filler without any "$" holds no talker at all.
    EXPECT_FALSE(gps_buffer_has_nmea(std::string(gps_examine_length, 'x')));
    // A long buffer with a talker counts as before.
    EXPECT_TRUE(gps_buffer_has_nmea(padded("$GPGSV,2,1,08")));
}

TEST(Nmea, NewestCompleteSentenceWins) {
    // old_one ends in CR LF, new_one in LF only, and partial has no line end, so new_one is the
    // last complete sentence.
    const std::string old_one = sent("GPRMC,100000,A,5100.000,N,00700.000,E,0,0,010126,,,A");
    std::string new_one = sent("GNRMC,100001,A,5106.000,N,00712.000,E,0,0,010126,,,A");
    // Erasing the character at size - 2 removes the CR, so the expected result below cuts only one
    // line-end character.
    new_one.erase(new_one.size() - 2, 1); // LF alone ends it too
    const std::string partial = "$GPRMC,100002,A,52";
    EXPECT_EQ(newest_rmc_sentence(padded(old_one + new_one + partial)),
              new_one.substr(1, new_one.size() - 2));
    // A sentence cut off by the next "$" is not complete either.
    EXPECT_EQ(newest_rmc_sentence(padded(old_one + "$GPRMC,1,A$GPGGA,x\r\n")),
              old_one.substr(1, old_one.size() - 3));
    // A complete sentence of another type is no RMC.
    EXPECT_EQ(newest_rmc_sentence(padded("$GPGGA,1,2\r\n")), "");
}

TEST(Nmea, ChecksumDropsAGarbledSentence) {
    const std::string good = sent("GPRMC,100000,A,5100.000,N,00700.000,E,0,0,010126,,,A");
    // One digit of the latitude garbled on the line: 5200 instead of 5100.
    std::string garbled = sent("GPRMC,100001,A,5100.000,N,00700.000,E,0,0,010126,,,A");
    // The first "5100" is the latitude; its second digit becomes 2 while the checksum stays that
    // of 5100.
    garbled[garbled.find("5100")] = '5';
    garbled[garbled.find("5100") + 1] = '2';
    // The newest sentence fails its checksum: the one before it is taken.
    EXPECT_EQ(newest_rmc_sentence(good + garbled), good.substr(1, good.size() - 3));
    EXPECT_EQ(newest_rmc_sentence(garbled), "");
    GpsState s;
    std::string lat, lon;
    // read_rmc checks the checksum itself and leaves lat empty when it fails.
    EXPECT_EQ(read_rmc(s, garbled.substr(1, garbled.size() - 3), lat, lon),
              RmcStatus::bad_checksum);
    EXPECT_EQ(lat, "");

    struct Case {
        std::string sentence;
        bool ok;
    };
    const std::string body = "GPRMC,100000,A,5100.000,N,00700.000,E,0,0,010126,,,A";
    const std::string with_sum = good.substr(1, good.size() - 3);
    // Lower-cases hex letters only after the "*", by comparing addresses, so the talker and the
    // "A" fields keep their case; the lowered checksum must still pass.
    std::string lower = with_sum;
    for (auto& c : lower)
        if (c >= 'A' && c <= 'F' && &c > &lower[lower.find('*')])
            c = static_cast<char>(c - 'A' + 'a');
    // A star must be followed by exactly two hex digits that match the sum: an empty or one-digit
    // sum, a non-hex G, a third character or a wrong value all fail.
    const Case cases[] =
        {
            {with_sum, true},      {lower, true},
            {body, true}, // no checksum given: nothing to verify
            {body + "*", false},   {body + "*7", false},
            {body + "*7G", false}, {with_sum + "0", false},
            {body + "*00", false},
        };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        EXPECT_EQ(nmea_checksum_ok(c.sentence), c.ok);
    }
}

// The newest RMC and the port search, for receivers that name one system.
TEST(Nmea, EverySatelliteTalkerIsRead) {
    // For each talker a burst of GGA, RMC and GSA sentences is built, and the RMC must be picked
    // out from between the other two.
    for (const char* talker : {"GP", "GN", "GL", "GA", "BD", "GB", "GQ", "GI"}) {
        SCOPED_TRACE(talker);
        const std::string t = talker;
        // The body carries an extra field V after the mode A, as the ok cases of read_rmc below
        // also do.
        const std::string rmc_body = t + "RMC,120000.00,A,5106.000,N,00712.000,E,0,,131226,,,A,V";
        const std::string burst =
            sent(t + "GGA,120000.00,5106.000,N,00712.000,E,1,07,1.1,95,M,,,,") + sent(rmc_body) +
            sent(t + "GSA,A,3,05,07,12,,,,,,,,,,1.9,1.1,1.6");
        // The expected text is the body plus the three characters "*hh" that follow it in the
        // burst.
        EXPECT_EQ(newest_rmc_sentence(burst),
                  rmc_body + burst.substr(burst.find(rmc_body) + rmc_body.size(), 3));
        EXPECT_TRUE(gps_buffer_has_nmea(burst));
        EXPECT_TRUE(gps_buffer_has_nmea(padded("$" + t + "GSV,2,1,08")));
    }
    // An unknown talker neither marks the buffer as NMEA nor yields an RMC.
    EXPECT_FALSE(gps_buffer_has_nmea(padded("$XXGSV,2,1,08")));
    EXPECT_EQ(newest_rmc_sentence(sent("XXRMC,1,A,5106.000,N,00712.000,E,0,,131226,,,A")), "");
}

// What a tick has looked at goes; a sentence still arriving stays whole.
TEST(Nmea, DropExaminedKeepsTheSentenceStillArriving) {
    struct Case {
        const char* rx;
        const char* kept;
    };
    // When the last "$" starts a sentence without line end, everything before it goes and that
    // start is kept; a complete last sentence, even one ended by CR alone, text with no "$" and an
    // empty buffer all leave nothing.
    const Case cases[] = {
        {"$GPGSV,3,3,12*7A\r\n$GPRMC,120000.000,A,51", "$GPRMC,120000.000,A,51"},
        {"$GPGSV,3,3,12*7A\r\n$", "$"},
        {"$GPGSV,3,3,12*7A\r\n$GPRMC,1*00\r", ""},
        {"$GPGSV,3,3,12*7A\r\n", ""},
        {"0,26,45,095,41*7B\r\n", ""},
        {"no dollar at all", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rx);
        std::string rx = c.rx;
        gps_drop_examined(rx);
        EXPECT_EQ(rx, c.kept);
    }
    // The kept start and the rest that follows make the sentence.
    const std::string rmc_sent =
        sent("GPRMC,120000.000,A,5106.0000,N,00712.0000,E,0.1,0,131226,,,A");
    // Only the first 30 characters of the sentence have arrived, so there is nothing to take yet.
    std::string rx = padded(rmc_sent.substr(0, 30));
    EXPECT_EQ(newest_rmc_sentence(rx), "");
    // Dropping keeps those 30 characters from their "$"; appending the rest then completes the
    // sentence across two ticks.
    gps_drop_examined(rx);
    GpsState s;
    s.gps_rx_text = rx;
    gps_append_rx(s, rmc_sent.data() + 30, rmc_sent.size() - 30);
    EXPECT_EQ(newest_rmc_sentence(s.gps_rx_text), rmc_sent.substr(1, rmc_sent.size() - 3));
}

// 20 chunks of 1000 bytes fill the buffer to gps_rx_cap; further appends drop the oldest bytes so
// the newest sentence sits at the end, and an append larger than the cap keeps only its last
// gps_rx_cap bytes.
TEST(Nmea, ReceiveBufferIsCapped) {
    GpsState s;
    const std::string chunk(1000, 'a');
    for (int i = 0; i < 20; ++i)
        gps_append_rx(s, chunk.data(), chunk.size());
    EXPECT_EQ(s.gps_rx_text.size(), gps_rx_cap);
    gps_append_rx(s, rmc.data(), rmc.size());
    EXPECT_EQ(s.gps_rx_text.size(), gps_rx_cap);
    EXPECT_EQ(s.gps_rx_text.substr(gps_rx_cap - rmc.size()), rmc);
    const std::string big(gps_rx_cap * 2, 'b');
    gps_append_rx(s, big.data(), big.size());
    EXPECT_EQ(s.gps_rx_text, std::string(gps_rx_cap, 'b'));
}

struct RmcCase {
    const char* sentence;
    RmcStatus status;
    const char* latitude;
    const char* longitude;
};

// Each case gives the status and the strings that must come out; lat and lon stay empty for any
// status but ok. S and W give negative values, 59.999 minutes stays below the next degree
// (48.99998), and a degree out of range, a non-digit, an unknown hemisphere letter, missing
// fields, another sentence type or talker all give no_position.
TEST(Nmea, ReadRmcCases) {
    const RmcCase cases[] = {
        {"GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A*07", RmcStatus::ok,
         "48.117301940918", "11.5166673660278"},
        {"GPRMC,123519,A,4807.038,S,01131.000,W,022.4,084.4,230394,003.1,W,A", RmcStatus::ok,
         "-48.117301940918", "-11.5166673660278"},
        // NMEA 2.1: 12 fields, checksum on the magnetic direction.
        {"GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", RmcStatus::ok,
         "48.117301940918", "11.5166673660278"},
        {"GNRMC,123519,A,4807.038,N,01131.000,E,0,0,230394,,,A,V", RmcStatus::ok, "48.117301940918",
         "11.5166673660278"},
        {"GPRMC,123519,A,4859.999,N,01159.999,E,0,0,230394,,,A", RmcStatus::ok, "48.9999847412109",
         "11.9999828338623"},
        {"GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,N", RmcStatus::no_fix,
         "", ""},
        {"GPRMC,123519,A,,N,01131.000,E,022.4,084.4,230394,003.1,W,A", RmcStatus::no_position, "",
         ""},
        {"GPRMC,123519,A,4807.038,N,,E,022.4,084.4,230394,003.1,W,A", RmcStatus::no_position, "",
         ""},
        {"GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394", RmcStatus::no_position, "",
         ""},
        {"GPGGA,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A",
         RmcStatus::no_position, "", ""},
        {"GPRMC,123519,A,48x7.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A",
         RmcStatus::no_position, "", ""},
        {"GPRMC,123519,A,9907.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A",
         RmcStatus::no_position, "", ""},
        {"GPRMC,123519,A,4807.038,Q,01131.000,E,022.4,084.4,230394,003.1,W,A",
         RmcStatus::no_position, "", ""},
        // Minutes of 60 or more are no position.
        {"GPRMC,123519,A,4860.000,N,01131.000,E,0,0,230394,,,A", RmcStatus::no_position, "", ""},
        {"GPRMC,123519,A,4807.038,N,01175.500,E,0,0,230394,,,A", RmcStatus::no_position, "", ""},
        {"GPRMC,123519,A,-4807.038,N,01131.000,E,0,0,230394,,,A", RmcStatus::no_position, "", ""},
        {"GPRMC,123519,A,4807.038,N,01131.000,E,0,0,230394,,,A*00", RmcStatus::bad_checksum, "",
         ""},
        // Searching: status V and nothing else, as u-blox and SiRF chips send it.
        {"GNRMC,,V,,,,,,,,,,N,V*37", RmcStatus::no_fix, "", ""},
        {"GPRMC,,V,,,,,,,,,,N*53", RmcStatus::no_fix, "", ""},
        {"GPRMC,235947.000,V,,,,,,,131226,,,N", RmcStatus::no_fix, "", ""},
        // Receivers on one satellite system other than GPS.
        {"GLRMC,123519,A,4807.038,N,01131.000,E,0,0,230394,,,A,V", RmcStatus::ok, "48.117301940918",
         "11.5166673660278"},
        {"GARMC,123519,A,4807.038,S,01131.000,W,0,0,230394,,,A,V", RmcStatus::ok,
         "-48.117301940918", "-11.5166673660278"},
        {"BDRMC,123519,A,4807.038,N,01131.000,E,0,0,230394,,,A", RmcStatus::ok, "48.117301940918",
         "11.5166673660278"},
        {"GBRMC,123519,A,4807.038,N,01131.000,E,0,0,230394,,,A,V", RmcStatus::ok, "48.117301940918",
         "11.5166673660278"},
        {"GQRMC,123519,A,4807.038,N,01131.000,E,0,0,230394,,,A,V", RmcStatus::ok, "48.117301940918",
         "11.5166673660278"},
        {"XXRMC,123519,A,4807.038,N,01131.000,E,0,0,230394,,,A", RmcStatus::no_position, "", ""},
        {"GPRMCX,123519,A,4807.038,N,01131.000,E,0,0,230394,,,A", RmcStatus::no_position, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        // A fresh GpsState for each case, so nothing from one sentence carries into the next.
        GpsState s;
        std::string lat, lon;
        EXPECT_EQ(read_rmc(s, c.sentence, lat, lon), c.status);
        EXPECT_EQ(lat, c.latitude);
        EXPECT_EQ(lon, c.longitude);
    }
}

TEST(Nmea, ParseGpsDataStoresOnlyWhenConfirmed) {
    Tcorr_log_set set;
    set.corr_log[3].latitude = "1";
    set.corr_log[3].longitude = "2";
    GpsState s;
    s.gps_logger = 3;
    bool stored = false;
    // This sentence still carries its CR LF and is read as ok all the same.
    s.gps_sentence = rmc.substr(1);
    std::string asked_lat, asked_lon;
    // The callback is given the strings that would be stored; returning false leaves the slot as
    // it was and stored false, yet the sentence and its fields are cleared either way.
    EXPECT_EQ(parse_gps_data(
                  s, set,
                  [&](const std::string& lat, const std::string& lon) {
                      asked_lat = lat;
                      asked_lon = lon;
                      return false;
                  },
                  stored),
              RmcStatus::ok);
    // The question shows what would be stored.
    EXPECT_EQ(asked_lat, "48.117301940918");
    EXPECT_EQ(asked_lon, "11.5166673660278");
    EXPECT_FALSE(stored);
    EXPECT_EQ(set.corr_log[3].latitude, "1");
    EXPECT_TRUE(s.gps_sentence.empty());
    EXPECT_TRUE(s.gps_fields.empty());

    // Without line end this time; the callback agrees, so the slot named by s.gps_logger, 3, gets
    // the position.
    s.gps_sentence = rmc.substr(1, rmc.size() - 3);
    EXPECT_EQ(parse_gps_data(
                  s, set, [](const std::string&, const std::string&) { return true; }, stored),
              RmcStatus::ok);
    EXPECT_TRUE(stored);
    EXPECT_EQ(set.corr_log[3].latitude, "48.117301940918");
    EXPECT_EQ(set.corr_log[3].longitude, "11.5166673660278");
    // The checksum stays attached to the last field, so mode reads "A*07".
    EXPECT_TRUE(s.gps_fix.actual);
    EXPECT_EQ(s.gps_fix.speed, "022.4");
    EXPECT_EQ(s.gps_fix.mode, "A*07");

    // No fix: nobody is asked, nothing changes.
    bool asked = false;
    // Status V returns no_fix before the callback is reached.
    s.gps_sentence = "GPRMC,123519,V,5000.000,N,00700.000,E,0,0,230394,,,N";
    EXPECT_EQ(
        parse_gps_data(
            s, set, [&](const std::string&, const std::string&) { return asked = true; }, stored),
        RmcStatus::no_fix);
    EXPECT_FALSE(asked);
    EXPECT_EQ(set.corr_log[3].latitude, "48.117301940918");
}

// parse_gps_current gives float degrees (48 + 7.038 / 60 = 48.1173) and clears the sentence; a V
// sentence returns false and keeps the last position.
TEST(Nmea, ParseGpsCurrent) {
    GpsState s;
    s.gps_sentence = rmc.substr(1, rmc.size() - 3);
    EXPECT_TRUE(parse_gps_current(s));
    EXPECT_FLOAT_EQ(s.current_latitude, 48.1173f);
    EXPECT_FLOAT_EQ(s.current_longitude, 11.516666f);
    EXPECT_TRUE(s.gps_sentence.empty());
    s.gps_sentence = "GPRMC,1,V,,,,,,,,,,N";
    EXPECT_FALSE(parse_gps_current(s));
    EXPECT_FLOAT_EQ(s.current_latitude, 48.1173f);
}

// A default set has empty bounds and is refused; north equal to south spans no height; a
// non-numeric east fails to parse; only a usable set fills b.
TEST(Nmea, MapBoundsMustSpanAnArea) {
    Tcorr_log_set set;
    LiveBounds b;
    EXPECT_FALSE(map_bounds_usable(set, b));
    set.map_north = "51.2";
    set.map_south = "51.2";
    set.map_west = "7";
    set.map_east = "7.4";
    EXPECT_FALSE(map_bounds_usable(set, b)) << "equal north and south";
    set.map_south = "51";
    EXPECT_TRUE(map_bounds_usable(set, b));
    EXPECT_FLOAT_EQ(b.south, 51.0f);
    set.map_east = "x";
    EXPECT_FALSE(map_bounds_usable(set, b));
}

TEST(Nmea, MarkerUsesSignedDifferences) {
    // LiveBounds is filled as north, south, west, east. On 800 by 600 pixels x = (lon - west) /
    // (east - west) * 800, e.g. (7.2 - 7.0) / 0.4 * 800 = 400, and y = (north - lat) / (north -
    // south) * 600 = 300. Off-map positions land at -10 or width - 10 across and at -10 or height
    // + 10 down.
    const LiveBounds b{51.2f, 51.0f, 7.0f, 7.4f};
    struct Case {
        float lat, lon;
        int x, y;
    };
    const Case cases[] = {
        {51.1f, 7.2f, 400, 300},   // centre
        {51.1f, 6.9f, -10, 300},   // west of the map: left of it, not mirrored to x 200
        {51.3f, 7.2f, 400, -10},   // north of the map: above it
        {50.9f, 7.2f, 400, 610},   // south: below the map
        {51.1f, 7.5f, 790, 300},   // east: at the right edge
        {-89.0f, -179.f, 790, 610} // far off: no overflow; east, the short way round
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lat << "," << c.lon);
        // In the far-off case -179 lies 186° west of the west edge but 174° east of it, so it goes
        // east and clamps to 790, while -89 clamps below to 610.
        const auto p = marker_position(b, c.lat, c.lon, 800, 600);
        EXPECT_NEAR(p.x, c.x, 1);
        EXPECT_NEAR(p.y, c.y, 1);
    }
}

// A web map across ±180 reports east past 180; the crew at -179.995 is on it.
TEST(Nmea, MarkerOnAMapAcrossTheAntimeridian) {
    // The box runs from 179.99 to 180.01, and -179.995 counts as 180.005: x = (180.005 - 179.99) /
    // 0.02 * 800 = 600, while 179.995 gives 0.005 / 0.02 * 800 = 200. -179.98 is past east (790)
    // and 179.98 past west (-10).
    const LiveBounds b{-16.79, -16.81, 179.99, 180.01};
    struct Case {
        float lon;
        int x;
    };
    const Case cases[] = {{-179.995f, 600}, {179.995f, 200}, {-179.98f, 790}, {179.98f, -10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lon);
        const auto p = marker_position(b, -16.8f, c.lon, 800, 600);
        EXPECT_NEAR(p.x, c.x, 2);
        EXPECT_NEAR(p.y, 300, 2);
    }
}

} // namespace
} // namespace pelquor
