// NMEA RMC sentences from the GPS receiver: splitting, coordinate conversion,
// taking the newest sentence from what the port delivered, and the live
// marker's place on the map.
#pragma once

#include "groups/group_model.h"

#include <cstddef>
#include <string>
#include <vector>

namespace pelquor {

struct Tgprmc {
    bool actual = false;
    std::string time_utc;
    double date_time_local = 0; // not filled
    std::string warning;        // the RMC status, "A" for a fix
    std::string latitude;
    std::string n_s;
    std::string longitude;
    std::string e_w;
    std::string speed;
    std::string direction;
    std::string date_utc;
    std::string mag_decl;
    std::string mag_dir;
    std::string mode;
};

// What the GPS functions share between the port, the timers and the parser.
struct GpsState {
    std::string gps_rx_text;
    std::string gps_sentence;
    std::vector<std::string> gps_fields;
    Tgprmc gps_fix;
    int gps_tries = 0;
    int gps_port_index = 0;
    bool gps_found = false;
    int gps_logger = 0;
    float current_latitude = 0;
    float current_longitude = 0;
};

// A buffer is looked at only once it holds more than this many characters.
constexpr std::size_t gps_examine_length = 400;
// The receive buffer keeps at most this many of the newest characters, so an
// open port that nobody reads cannot grow it without limit.
constexpr std::size_t gps_rx_cap = 4096;

// Appends received characters, dropping the oldest beyond gps_rx_cap.
void gps_append_rx(GpsState& s, const char* data, std::size_t size);

// Removes every double quote, then appends each comma-separated part (the
// last one included) to fields.
void ParseRecord(const std::string& text, std::vector<std::string>& fields);

// ddmm.mmmm (or dddmm.mmmm) to decimal degrees as my_FloatToStr writes the
// single-precision value. Throws std::invalid_argument when text is not a number.
std::string convert_coordinates(const std::string& text);

// A sentence (after its "$", the line end may follow) that carries "*hh" must
// have the XOR of its characters before the "*" there; one without "*" passes.
bool nmea_checksum_ok(const std::string& sentence);

// Talkers of satellite receivers: GPS, GLONASS, Galileo, BeiDou (both
// names), QZSS, NavIC, and GN for a position from several systems.
inline constexpr const char* gnss_talkers[] = {"GP", "GL", "GA", "GB", "BD", "GQ", "GI", "GN"};

// True once the buffer holds a satellite talker ("$GP", "$GL", ...): in more
// than gps_examine_length characters, or sooner in one complete sentence
// whose checksum holds.
bool gps_buffer_has_nmea(const std::string& rx);

// The newest complete RMC sentence of any of gnss_talkers ($GPRMC, $GNRMC,
// $GLRMC, ... up to its line end) whose checksum holds, without the "$" and
// the line end; empty when there is none. One is enough: a receiver that
// sends only RMC at 1 Hz never fills gps_examine_length in a reading's 5 s.
std::string newest_rmc_sentence(const std::string& rx);

// Empties a buffer that was looked at but keeps a sentence still arriving
// (from its "$", no line end yet): its first bytes are in the buffer, the
// rest comes with the next characters.
void gps_drop_examined(std::string& rx);

enum class RmcStatus {
    ok,
    no_position, // not RMC, too few fields, empty or unusable coordinates
    no_fix,      // status other than "A": the receiver has no position
    bad_checksum,
};

// Splits sentence into s.gps_fields and checks it. On ok fills s.gps_fix and
// latitude/longitude with the signed decimal-degree texts.
RmcStatus read_rmc(GpsState& s, const std::string& sentence, std::string& latitude,
                   std::string& longitude);

// The storing half of parse_gps_data for an ok sentence: the logger at
// s.gps_logger gets the position. Clears gps_sentence and gps_fields.
// confirm(latitude, longitude) is asked with the texts it would store before
// anything changes; false leaves the logger alone.
template <class Confirm>
RmcStatus parse_gps_data(GpsState& s, Tcorr_log_set& set, Confirm&& confirm, bool& stored) {
    stored = false;
    std::string lat, lon;
    const RmcStatus st = read_rmc(s, s.gps_sentence, lat, lon);
    if (st == RmcStatus::ok && s.gps_logger >= 1 && s.gps_logger <= max_loggers &&
        confirm(lat, lon)) {
        s.gps_fix.actual = true;
        set.corr_log[s.gps_logger].latitude = lat;
        set.corr_log[s.gps_logger].longitude = lon;
        stored = true;
    }
    s.gps_sentence.clear();
    s.gps_fields.clear();
    return st;
}

// Sets current_latitude/current_longitude from s.gps_sentence; clears the
// sentence and the fields. True when the sentence held a position.
bool parse_gps_current(GpsState& s);

// The group's map bounds as numbers.
struct LiveBounds {
    double north = 0, south = 0, west = 0, east = 0;
};
// False unless all four bounds are numbers with north above south and east
// of west (anything else would divide by zero or mirror the map). Read as
// the map page reads them for its loggers.
bool map_bounds_usable(const Tcorr_log_set& set, LiveBounds& out);

struct MarkerPoint {
    int x = 0, y = 0;
};
// Top-left corner of the live marker on a map layer of width x height.
// Signed differences: a position west or north of the map lands left of or
// above it, never mirrored into it. The map page's conversion for loggers.
MarkerPoint marker_position(const LiveBounds& b, float lat, float lon, int width, int height);

} // namespace pelquor
