/*
 * Converts between the group's logger positions and the texts of the web map page and the position
 * server. On the way out, positions_file_address builds the address of a positions file, and
 * map_query builds the map page address from the loggers' bounding box. On the way in,
 * parse_gps_server checks every line of a positions file before writing any of it, and
 * store_map_bounds takes the bounds text the page writes, split into numbers by csv_separate.
 * Positions and bounds stay as text in corr_log_set and are turned into floats only to compare or
 * compute with.
 */
#include "position/web_map.h"

#include "groups/group_file.h"
#include "position/longitudes.h"

#include <algorithm>
#include <charconv>

namespace pelquor {

// Example: "sw 51.2, -7.4" gives "51.2" and "-7.4"; a lone "-" or "." also becomes a token, so
// callers check each token themselves.
std::vector<std::string> csv_separate(const std::string& text) {
    std::vector<std::string> out;
    std::string token;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '-' || c == '.' || (c >= '0' && c <= '9') || c >= 128) {
            token += ch;
        } else if (!token.empty()) {
            out.push_back(token);
            token.clear();
        }
    }
    if (!token.empty())
        out.push_back(token);
    return out;
}

std::string positions_file_address(const std::string& base, const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string seg;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        // Only unreserved URL characters stay; every other byte becomes % and its two hex digits,
        // high nibble first, so a space gives %20 and "/" gives %2F.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            seg += ch;
        } else {
            seg += '%';
            seg += hex[c >> 4];
            seg += hex[c & 15];
        }
    }
    // "." and ".." are path steps, not names.
    if (seg == "." || seg == "..")
        seg = seg == "." ? "%2E" : "%2E%2E";
    return base + "gps2corr/" + seg + ".txt";
}

namespace {

std::string trimmed(const std::string& s) {
    // Spaces, tabs, CR and LF are stripped from both ends; an all-blank text gives an empty
    // string.
    const std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// A plain decimal ("-7.456", "51", "51.") within -limit..limit; the locale
// plays no part.
bool degrees(const std::string& t, double limit) {
    // Only digits, at most one point and a minus at the very start pass, so "+5", "1e2" and "5,3"
    // are refused before any parsing.
    std::size_t digits = 0, points = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++points;
        else if (!(c == '-' && i == 0))
            return false;
    }
    if (digits == 0 || points > 1)
        return false;
    double v = 0;
    // from_chars must use up the whole text, and the range is inclusive, so exactly 90 or -180
    // passes.
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return ec == std::errc() && end == t.data() + t.size() && v >= -limit && v <= limit;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The <= lets a text that ends in a line end give a final empty line: "a\r\nb\n" gives "a",
    // "b" and "", and an empty text gives one empty line.
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // CR LF is one line end.
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

} // namespace

PositionsRead parse_gps_server(const std::string& text, Tcorr_log_set& set) {
    struct Record {
        int slot;
        std::string latitude, longitude;
    };
    // Records are gathered first and written to set only after every line has passed, so a refusal
    // leaves set as it was.
    std::vector<Record> records;
    // Indexed by slot, so a slot named twice is caught even when its first line was "slot:" alone.
    bool named[max_loggers + 1] = {};
    PositionsRead r;
    const auto lines = lines_of(text);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string line = trimmed(lines[n]);
        const std::size_t colon = line.find(':');
        // Only lines without any colon are passed over; a title line that holds a colon must be a
        // valid record, or it refuses the file.
        if (colon == std::string::npos)
            continue;
        auto wrong = [&] {
            r.taken = 0;
            // Line numbers count every line from 1, blank lines included; bad_text is the trimmed
            // line.
            r.bad_line = static_cast<int>(n + 1);
            r.bad_text = line;
            return r;
        };
        const std::string label = trimmed(line.substr(0, colon));
        int slot = 0;
        // The label must be a whole decimal number, so "3a" or "+3" is refused.
        const auto [end, ec] = std::from_chars(label.data(), label.data() + label.size(), slot);
        if (label.empty() || ec != std::errc() || end != label.data() + label.size() || slot < 1 ||
            slot > max_loggers || named[slot])
            return wrong();
        named[slot] = true;
        const std::string rest = trimmed(line.substr(colon + 1));
        // "slot:" alone is checked only against 1..max_loggers, not against the group's count.
        if (rest.empty())
            continue;
        // A position for a slot the group does not have: the file is not this
        // group's, or the group lost loggers since it was written.
        if (slot > set.count)
            return wrong();
        const std::size_t comma = rest.find(',');
        // Everything after the first comma is the longitude, so "51.0,-7.0,12" fails the decimal
        // check.
        if (comma == std::string::npos)
            return wrong();
        Record rec{slot, trimmed(rest.substr(0, comma)), trimmed(rest.substr(comma + 1))};
        if (!degrees(rec.latitude, 90) || !degrees(rec.longitude, 180))
            return wrong();
        records.push_back(std::move(rec));
    }
    for (const auto& rec : records) {
        set.corr_log[rec.slot].latitude = rec.latitude;
        set.corr_log[rec.slot].longitude = rec.longitude;
    }
    r.taken = static_cast<int>(records.size());
    return r;
}

bool store_map_bounds(const std::string& text, Tcorr_log_set& set) {
    // The text must begin with "sw"; csv_separate then skips those letters as separators.
    if (text.rfind("sw", 0) != 0)
        return false;
    const auto tokens = csv_separate(text);
    if (tokens.size() < 4)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!isFloat(tokens[i]))
            return false;
    set.map_south = tokens[0];
    set.map_west = tokens[1];
    set.map_north = tokens[2];
    set.map_east = tokens[3];
    // A page that writes a box across ±180 with east below west: east goes
    // on past 180, as the map shows it.
    const float west = my_StrToFloat(tokens[1]), east = my_StrToFloat(tokens[3]);
    // Example: west 170 and east -170 differ by 340, which is over 180, so east is stored as the
    // text of 190.
    if (east < west && west - east > 180.0f)
        set.map_east = my_FloatToStr(static_cast<float>(east + 360.0));
    return true;
}

std::optional<MapQuery> map_query(const std::string& script_prefix, const Tcorr_log_set& set,
                                  int step, MapType type) {
    bool any = false;
    MapQuery q;
    std::vector<double> longitudes;
    // A count outside 0..max_loggers is held to that range, so corr_log is read only at slots
    // 1..max_loggers.
    const int count = std::clamp(set.count, 0, max_loggers);
    for (int k = 1; k <= count; ++k) {
        const auto& log = set.corr_log[k];
        // A logger without a numeric latitude and longitude is left out of both the box and the
        // longitude list.
        if (!isFloat(log.latitude) || !isFloat(log.longitude))
            continue;
        const float lat = my_StrToFloat(log.latitude);
        const float lon = my_StrToFloat(log.longitude);
        longitudes.push_back(lon);
        if (!any) {
            q.north = q.south = lat;
            q.east = q.west = lon;
            any = true;
        } else {
            q.north = std::max(q.north, lat);
            q.south = std::min(q.south, lat);
            q.east = std::max(q.east, lon);
            q.west = std::min(q.west, lon);
        }
    }
    if (!any)
        return std::nullopt;
    // Loggers either side of ±180: the box goes across it (east past 180),
    // not round the world.
    const LongitudeRange r = longitude_range(longitudes);
    // The plain minimum and maximum are replaced only when longitude_range reports an east beyond
    // 180.
    if (r.east > 180.0) {
        q.west = static_cast<float>(r.west);
        q.east = static_cast<float>(r.east);
    }
    // Example: latitudes 51.0 and 52.0 with longitudes -7.0 and -6.0 give a centre of 51.5, -6.5.
    q.centre_latitude = q.south + (q.north - q.south) / 2.0f;
    q.centre_longitude = q.west + (q.east - q.west) / 2.0f;
    q.address = script_prefix + "?lat=" + my_FloatToStr(q.centre_latitude) +
                "&lng=" + my_FloatToStr(q.centre_longitude) + "&n=" + my_FloatToStr(q.north) +
                "&e=" + my_FloatToStr(q.east) + "&s=" + my_FloatToStr(q.south) +
                "&w=" + my_FloatToStr(q.west);
    // Step 0 adds html=1 and no type; any other step asks for the picture type.
    if (step == 0)
        q.address += "&html=1";
    else
        q.address += type == MapType::map ? "&type=Map" : "&type=Sat";
    return q;
}

} // namespace pelquor
