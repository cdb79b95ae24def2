#include "position/web_map.h"

#include "groups/group_file.h"

#include <algorithm>

namespace pelquor {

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
    const std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}
} // namespace

int parse_gps_server(const std::string& text, Tcorr_log_set& set) {
    Tcorr_log_set next = set;
    std::string s = text;
    int numbers = 0;
    int slots = 0;
    for (int k = 1; k <= max_loggers; ++k) {
        const std::size_t colon = s.find(':');
        if (colon == std::string::npos)
            continue;
        auto& log = next.corr_log[k];
        log.latitude.clear();
        log.longitude.clear();
        s.erase(0, colon + 1);
        // The record ends before the line end and label of the next one, or
        // before the last 8 characters of the text; both clamp at empty.
        const std::size_t b = s.find(':');
        std::string t;
        if (b != std::string::npos)
            t = s.substr(0, b + 1 >= 4 ? b + 1 - 4 : 0);
        else
            t = s.substr(0, s.size() >= 8 ? s.size() - 8 : 0);
        const std::size_t c = t.find(',');
        if (c == std::string::npos)
            continue;
        const int before = numbers;
        const std::string x = trimmed(t.substr(0, c));
        if (isFloat(x)) {
            log.latitude = x;
            ++numbers;
        }
        // The web view hands a text file's CR LF over as LF: either ends the line.
        std::string y = t.substr(c + 1);
        const std::size_t cr = y.find_first_of("\r\n");
        if (cr != std::string::npos)
            y.erase(cr);
        y = trimmed(y);
        if (isFloat(y)) {
            log.longitude = y;
            ++numbers;
        }
        slots += numbers > before;
    }
    if (numbers == 0)
        return 0;
    set = next;
    return slots;
}

bool store_map_bounds(const std::string& text, Tcorr_log_set& set) {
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
    return true;
}

std::optional<MapQuery> map_query(const std::string& script_prefix, const Tcorr_log_set& set,
                                  int step, MapType type) {
    bool any = false;
    MapQuery q;
    const int count = std::clamp(set.count, 0, max_loggers);
    for (int k = 1; k <= count; ++k) {
        const auto& log = set.corr_log[k];
        if (!isFloat(log.latitude) || !isFloat(log.longitude))
            continue;
        const float lat = my_StrToFloat(log.latitude);
        const float lon = my_StrToFloat(log.longitude);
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
    q.centre_latitude = q.south + (q.north - q.south) / 2.0f;
    q.centre_longitude = q.west + (q.east - q.west) / 2.0f;
    q.address = script_prefix + "?lat=" + my_FloatToStr(q.centre_latitude) +
                "&lng=" + my_FloatToStr(q.centre_longitude) + "&n=" + my_FloatToStr(q.north) +
                "&e=" + my_FloatToStr(q.east) + "&s=" + my_FloatToStr(q.south) +
                "&w=" + my_FloatToStr(q.west);
    if (step == 0)
        q.address += "&html=1";
    else
        q.address += type == MapType::map ? "&type=Map" : "&type=Sat";
    return q;
}

} // namespace pelquor
