// The sketch of a group: its symbols (icons, lines, rectangles, circles,
// texts) and the file symbol_group.ini in the group folder that holds them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace pelquor {

constexpr int max_symbols = 500;
constexpr const char* symbol_file_name = "symbol_group.ini";

// Kinds of symbol (Tsymbol.dt), also the drawing tools' numbers.
enum SymbolKind : int32_t {
    dt_none = 0,
    dt_hydrant = 3,
    dt_valve = 4,
    dt_leak = 5,
    dt_line = 8,
    dt_rectangle = 9,
    dt_circle = 10,
    dt_text = 11
};
bool is_icon_kind(int32_t dt);
bool is_shape_kind(int32_t dt);

struct Tsymbol {
    int32_t x1 = 1, y1 = 1, x2 = 1, y2 = 1;
    int32_t dt = 0;
    std::string c;
};

struct Tsymbol_group {
    int32_t count = 0;
    std::array<Tsymbol, max_symbols + 1> symbol{}; // 1..count
};

// Reads the sketch. A missing file gives an empty sketch (true). A file that
// cannot be read or holds a value that is not a number leaves the sketch
// value that is not a number takes the default and is named in error
// (false), the other symbols still load. A file that cannot be read leaves
// the sketch empty (false). At most 500 symbols are read; a negative count
// reads as 0.
bool parse_group_symbols_ini(Tsymbol_group& sg, const std::string& pfad,
                             std::string* error = nullptr);

// The whole file as it is written.
std::string group_symbols_text(const Tsymbol_group& sg);
// Writes the whole file at once (temporary file, then rename).
bool save_group_symbols_ini(const Tsymbol_group& sg, const std::string& pfad,
                            std::string* error = nullptr);

// Appends a symbol; false (nothing changed) when the sketch is full.
bool add_symbol(Tsymbol_group& sg, const Tsymbol& s);
// Removes the newest symbol; false when there is none.
bool delete_last_symbol(Tsymbol_group& sg);

} // namespace pelquor
