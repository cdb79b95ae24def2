// colortable.ini as the program loads it at start.
#include "base/colortable.h"
#include "base/ini_file.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pelquor;
    // The path is built once, and each input overwrites the same file.
    static const std::string file = fuzz::scratch_folder() + "colortable.ini";
    fuzz::write_bytes(file, data, size);
    ColorTable colors;
    // Only ConversionError is caught; any other exception leaves the function and is reported as a
    // finding.
    try {
        load_colortable_ini(colors, file);
    } catch (const ConversionError&) {
    }
    // The lookups include -1 and indices past any table the input could define.
    for (int n = -1; n <= 21; ++n)
        (void)colors.material(n);
    return 0;
}
