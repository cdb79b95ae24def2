/*
 * Reads, writes and edits a group's sketch symbols, kept in a 1-based array whose first count
 * slots are in use. Loading fills slots 1..count from INI sections named by their number. Writing
 * produces the same layout as one CRLF text. Adding and deleting touch only the last slot, so
 * symbols stay in the order they were drawn.
 */
#include "map/sketch_file.h"

#include "base/files.h"
#include "base/ini_file.h"

#include <algorithm>

namespace pelquor {

bool is_icon_kind(int32_t dt) {
    return dt == dt_hydrant || dt == dt_valve || dt == dt_leak;
}

bool is_shape_kind(int32_t dt) {
    return dt == dt_line || dt == dt_rectangle || dt == dt_circle;
}

bool parse_group_symbols_ini(Tsymbol_group& sg, const std::string& pfad, std::string* error) {
    // Reset first, so a missing or unreadable file leaves an empty sketch rather than the symbols
    // of the group loaded before.
    sg.count = 0;
    if (!file_exists(pfad))
        return true;
    IniFile ini;
    std::string why;
    if (!ini.load(pfad, &why)) {
        if (error)
            *error = pfad + ": " + why;
        return false;
    }
    // A value that is not a number takes its default and is reported; the
    // other symbols still load, so the next save does not lose them.
    std::string first_bad;
    auto num = [&](const std::string& sec, const char* key, const char* def) -> int32_t {
        try {
            return ini_int(ini, pfad, sec, key, def);
        } catch (const ConversionError& e) {
            if (first_bad.empty())
                first_bad = e.message;
            return static_cast<int32_t>(std::stol(def));
        }
    };
    // Clamped to 0..max_symbols: a count of 600 reads symbols 1..500, and a count of -3 reads
    // none.
    const int32_t n = std::clamp(num("system", "count", "0"), 0, max_symbols);
    for (int i = 1; i <= n; ++i) {
        const std::string sec = std::to_string(i);
        Tsymbol& s = sg.symbol[static_cast<size_t>(i)];
        s.x1 = num(sec, "x1", "1");
        s.y1 = num(sec, "y1", "1");
        s.x2 = num(sec, "x2", "1");
        s.y2 = num(sec, "y2", "1");
        s.dt = num(sec, "dt", "0");
        s.c = ini.read_string(sec, "c", "");
    }
    // Set only after every slot is filled, and also when a value was bad, since a bad value holds
    // its default.
    sg.count = n;
    if (!first_bad.empty()) {
        if (error)
            *error = first_bad;
        return false;
    }
    return true;
}

namespace {
// A text symbol's text on one line of the file.
std::string one_line(std::string t) {
    std::replace_if(
        t.begin(), t.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return t;
}
} // namespace

std::string group_symbols_text(const Tsymbol_group& sg) {
    // Same clamp as the reader, so the written count always equals the number of sections that
    // follow it.
    const int n = std::clamp(sg.count, 0, max_symbols);
    std::string t = "[system]\r\ncount=" + std::to_string(n) + "\r\n";
    for (int i = 1; i <= n; ++i) {
        const Tsymbol& s = sg.symbol[static_cast<size_t>(i)];
        t += "[" + std::to_string(i) + "]\r\n";
        t += "x1=" + std::to_string(s.x1) + "\r\n";
        t += "y1=" + std::to_string(s.y1) + "\r\n";
        t += "x2=" + std::to_string(s.x2) + "\r\n";
        t += "y2=" + std::to_string(s.y2) + "\r\n";
        t += "dt=" + std::to_string(s.dt) + "\r\n";
        // A line break would end the INI value early, so it becomes a space.
        t += "c=" + one_line(s.c) + "\r\n";
    }
    return t;
}

bool save_group_symbols_ini(const Tsymbol_group& sg, const std::string& pfad, std::string* error) {
    return write_file_atomic(pfad, group_symbols_text(sg), error);
}

bool add_symbol(Tsymbol_group& sg, const Tsymbol& s) {
    if (sg.count < 0)
        sg.count = 0;
    if (sg.count >= max_symbols)
        return false;
    ++sg.count;
    // Slots are 1-based: the first symbol goes to slot 1, and slot 0 is never used.
    sg.symbol[static_cast<size_t>(sg.count)] = s;
    return true;
}

bool delete_last_symbol(Tsymbol_group& sg) {
    if (sg.count <= 0)
        return false;
    // The freed slot goes back to defaults, so no old text is left beyond count.
    sg.symbol[static_cast<size_t>(sg.count)] = Tsymbol{};
    --sg.count;
    return true;
}

} // namespace pelquor
