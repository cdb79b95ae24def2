// The map page's bounds text: csv_separate and the stored bounds.
#include "position/nmea.h"
#include "position/web_map.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pelquor;
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)csv_separate(text);
    Tcorr_log_set set;
    // Only text accepted as bounds goes on to the usability check, and only usable bounds are used
    // to place a fixed coordinate on an 800 by 600 map.
    if (store_map_bounds(text, set)) {
        LiveBounds b;
        if (map_bounds_usable(set, b))
            (void)marker_position(b, 51.1f, 7.2f, 800, 600);
    }
    (void)store_map_bounds("sw" + text, set);
    return 0;
}
