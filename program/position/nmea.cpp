/*
 * Takes serial text from a GPS receiver, finds NMEA sentences in it, and turns an RMC sentence
 * into a position and a marker point on the map. gps_append_rx keeps a bounded receive buffer, and
 * gps_buffer_has_nmea and newest_rmc_sentence scan it backwards for complete sentences with a
 * valid checksum. gps_drop_examined then discards the scanned text but keeps an unfinished tail.
 * read_rmc splits a sentence into the GpsState fields and fills gps_fix. parse_gps_current
 * consumes gps_sentence this way and updates the current position, and marker_position maps a
 * position onto the stored map bounds.
 */
#include "position/nmea.h"

#include "groups/group_file.h"
#include "map/placement.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace pelquor {

void gps_append_rx(GpsState& s, const char* data, std::size_t size) {
    // A chunk that alone is at least gps_rx_cap replaces the buffer with its own last gps_rx_cap
    // bytes. Otherwise the chunk is appended and the oldest bytes are trimmed, so the buffer never
    // exceeds the cap after a call.
    if (size >= gps_rx_cap) {
        s.gps_rx_text.assign(data + (size - gps_rx_cap), gps_rx_cap);
        return;
    }
    s.gps_rx_text.append(data, size);
    if (s.gps_rx_text.size() > gps_rx_cap)
        s.gps_rx_text.erase(0, s.gps_rx_text.size() - gps_rx_cap);
}

// Quotes are removed, and the fields are appended to what is already in fields without clearing
// it. Every comma splits, so n commas give n + 1 fields, and any "*hh" stays in the last field.
void ParseRecord(const std::string& text, std::vector<std::string>& fields) {
    std::string t;
    t.reserve(text.size());
    for (char c : text)
        if (c != '"')
            t += c;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = t.find(',', start);
        if (comma == std::string::npos) {
            fields.push_back(t.substr(start));
            return;
        }
        fields.push_back(t.substr(start, comma - start));
        start = comma + 1;
    }
}

std::string convert_coordinates(const std::string& text) {
    // Converts ddmm.mmmm to degrees. Example: 3352.128 gives a = 33.52128 and degrees 33, then 33
    // + 0.52128·100/60 = 33.8688, in single precision.
    const float a = my_StrToFloat(text) / 100.0f;
    const float degrees = std::trunc(a);
    const float result = degrees + (a - degrees) * 100.0f / 60.0f;
    return my_FloatToStr(result);
}

bool nmea_checksum_ok(const std::string& sentence) {
    const std::size_t star = sentence.find('*');
    // A sentence without '*' carries no checksum and is accepted unchecked.
    if (star == std::string::npos)
        return true;
    // The two digits, and at most the line end after them.
    const std::size_t end = sentence.find_last_not_of("\r\n");
    // Exactly two characters must follow the '*', apart from trailing CR and LF; anything else
    // fails.
    if (end != star + 2)
        return false;
    unsigned sum = 0;
    // The XOR covers everything before the '*', so the sentence must be passed without its leading
    // '$', which NMEA leaves out of the checksum.
    for (std::size_t i = 0; i < star; ++i)
        sum ^= static_cast<unsigned char>(sentence[i]);
    unsigned given = 0;
    for (std::size_t i = star + 1; i < star + 3; ++i) {
        const char c = sentence[i];
        // Hex digits are accepted in either case.
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
        if (digit < 0)
            return false;
        given = given * 16 + static_cast<unsigned>(digit);
    }
    return given == sum;
}

namespace {

// The complete sentences (after "$", before the line end) of rx, newest
// first, for which keep returns true; the first one found is returned.
template <class Keep> std::string newest_sentence(const std::string& rx, Keep&& keep) {
    std::size_t end = rx.size();
    while (end > 0) {
        // Each '$' is tried from the newest backwards. A sentence that another '$' interrupts, or
        // whose line end has not arrived yet, is skipped.
        const std::size_t at = rx.rfind('$', end - 1);
        if (at == std::string::npos)
            return {};
        // Complete: the line end arrives before the next sentence starts.
        const std::size_t eol = rx.find_first_of("\r\n$", at + 1);
        if (eol != std::string::npos && rx[eol] != '$') {
            const std::string sentence = rx.substr(at + 1, eol - at - 1);
            // A sentence that keep accepts but whose checksum fails is passed over, and the search
            // goes on to older ones.
            if (keep(sentence) && nmea_checksum_ok(sentence))
                return sentence;
        }
        end = at;
    }
    return {};
}

bool talker(const std::string& sentence) {
    for (const char* t : gnss_talkers)
        if (sentence.compare(0, 2, t) == 0)
            return true;
    return false;
}

bool rmc_name(const std::string& field) {
    // The name is a two-letter talker from gnss_talkers followed by "RMC", five characters in all.
    return field.size() == 5 && talker(field) && field.compare(2, 3, "RMC") == 0;
}

} // namespace

bool gps_buffer_has_nmea(const std::string& rx) {
    // A buffer longer than gps_examine_length counts as NMEA as soon as "$" and a known talker
    // appear anywhere, even in an incomplete sentence. Shorter buffers need one complete sentence
    // from a known talker with a '*'.
    if (rx.size() > gps_examine_length)
        for (const char* t : gnss_talkers)
            if (rx.find(std::string("$") + t) != std::string::npos)
                return true;
    return !newest_sentence(rx, [](const std::string& t) {
                return talker(t) && t.find('*') != std::string::npos;
            }).empty();
}

std::string newest_rmc_sentence(const std::string& rx) {
    return newest_sentence(rx, [](const std::string& t) { return rmc_name(t.substr(0, 5)); });
}

void gps_drop_examined(std::string& rx) {
    const std::size_t at = rx.rfind('$');
    // Everything is cleared when there is no '$' or when the last sentence is already complete.
    // Otherwise the text from the last '$' is kept, so the partial sentence can be completed by
    // the next data.
    if (at == std::string::npos || rx.find_first_of("\r\n", at) != std::string::npos) {
        rx.clear();
        return;
    }
    rx.erase(0, at);
}

namespace {

bool coordinate(const std::string& value, const std::string& hemisphere, char negative,
                char positive, float limit, std::string& out) {
    if (value.empty() || hemisphere.size() != 1 ||
        (hemisphere[0] != negative && hemisphere[0] != positive))
        return false;
    // ddmm.mmmm: a plain decimal whose minutes stay below 60.
    if (value.find_first_not_of("0123456789.") != std::string::npos)
        return false;
    double raw = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), raw);
    // The minutes are the value modulo 100: 3359.99 passes, while 3360.0 is refused.
    if (ec != std::errc() || end != value.data() + value.size() ||
        raw - std::floor(raw / 100) * 100 >= 60)
        return false;
    std::string degrees;
    // A conversion that throws std::invalid_argument counts as no coordinate.
    try {
        degrees = convert_coordinates(value);
    } catch (const std::invalid_argument&) {
        return false;
    }
    const float v = my_StrToFloat(degrees);
    // The negated comparison also refuses NaN.
    if (!(v >= 0 && v <= limit))
        return false;
    // A zero value gets no minus, whatever the hemisphere.
    out = (hemisphere[0] == negative && degrees != "0" ? "-" : "") + degrees;
    return true;
}

} // namespace

RmcStatus read_rmc(GpsState& s, const std::string& sentence, std::string& latitude,
                   std::string& longitude) {
    // The fields are refilled before the checksum test, so gps_fields holds this sentence's fields
    // even when the result is bad_checksum.
    s.gps_fields.clear();
    ParseRecord(sentence, s.gps_fields);
    if (!nmea_checksum_ok(sentence))
        return RmcStatus::bad_checksum;
    const auto& f = s.gps_fields;
    // An RMC sentence of NMEA 2.1 has 12 fields, of 2.3 13, of 4.1 14.
    if (f.size() < 12 || !rmc_name(f[0]))
        return RmcStatus::no_position;
    // Searching receivers send V with the position fields empty: no fix,
    // not silence.
    if (f[2] != "A")
        return RmcStatus::no_fix;
    if (f[3].empty() || f[5].empty())
        return RmcStatus::no_position;
    std::string lat, lon;
    if (!coordinate(f[3], f[4], 'S', 'N', 90.0f, lat) ||
        !coordinate(f[5], f[6], 'W', 'E', 180.0f, lon))
        return RmcStatus::no_position;
    // gps_fix changes only on success. It keeps the raw NMEA text, while the caller receives
    // signed decimal degrees, and mode is filled only when there are 13 or more fields.
    Tgprmc fix;
    fix.time_utc = f[1];
    fix.warning = f[2];
    fix.latitude = f[3];
    fix.n_s = f[4];
    fix.longitude = f[5];
    fix.e_w = f[6];
    fix.speed = f[7];
    fix.direction = f[8];
    fix.date_utc = f[9];
    fix.mag_decl = f[10];
    fix.mag_dir = f[11];
    fix.mode = f.size() > 12 ? f[12] : "";
    s.gps_fix = fix;
    latitude = lat;
    longitude = lon;
    return RmcStatus::ok;
}

bool parse_gps_current(GpsState& s) {
    std::string lat, lon;
    const bool ok = read_rmc(s, s.gps_sentence, lat, lon) == RmcStatus::ok;
    if (ok) {
        s.gps_fix.actual = true;
        s.current_latitude = my_StrToFloat(lat);
        s.current_longitude = my_StrToFloat(lon);
    }
    // Cleared whether or not the parse succeeded, so each sentence is read only once. After a
    // failure, gps_fix.actual and the current position keep their previous values.
    s.gps_sentence.clear();
    s.gps_fields.clear();
    return ok;
}

bool map_bounds_usable(const Tcorr_log_set& set, LiveBounds& out) {
    // Only bounds stored in the set are used; when none are stored, the result is false and out is
    // unchanged.
    const auto b = stored_bounds(set);
    if (!b)
        return false;
    out = LiveBounds{b->north, b->south, b->west, b->east};
    return true;
}

MarkerPoint marker_position(const LiveBounds& b, float lat, float lon, int width, int height) {
    const PixelPoint px =
        position_pixel(MapBounds{b.north, b.south, b.west, b.east}, width, height, lon, lat);
    // Far-off positions would overflow an int before the clamps below.
    const double fx = std::clamp(px.x, -1e6, 1e6);
    const double fy = std::clamp(px.y, -1e6, 1e6);
    MarkerPoint p;
    p.x = static_cast<int>(std::trunc(fx));
    p.y = static_cast<int>(std::trunc(fy));
    // A position past the right edge is drawn 10 px inside it, while on the other three sides the
    // marker moves 10 px beyond the edge.
    if (p.x > width)
        p.x = width - 10;
    if (p.x < 1)
        p.x = -10;
    if (p.y > height)
        p.y = height + 10;
    if (p.y < 1)
        p.y = -10;
    return p;
}

} // namespace pelquor
