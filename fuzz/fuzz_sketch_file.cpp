// symbol_group.ini of a group folder, read as a group load does, then written
// back and read again: the second read must give the same sketch.
#include "fuzz_util.h"
#include "map/sketch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pelquor;
    static const std::string path = fuzz::scratch_folder() + symbol_file_name;
    fuzz::write_bytes(path, data, size);
    static Tsymbol_group sg, again;
    std::string error;
    parse_group_symbols_ini(sg, path, &error);
    if (sg.count < 0 || sg.count > max_symbols)
        std::abort();
    if (!save_group_symbols_ini(sg, path, &error))
        return 0;
    if (!parse_group_symbols_ini(again, path, &error) || again.count != sg.count)
        std::abort();
    for (int i = 1; i <= sg.count; ++i) {
        const Tsymbol &a = sg.symbol[i], &b = again.symbol[i];
        if (a.x1 != b.x1 || a.y1 != b.y1 || a.x2 != b.x2 || a.y2 != b.y2 || a.dt != b.dt)
            std::abort();
    }
    return 0;
}
