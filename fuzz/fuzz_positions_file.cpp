// A positions file from the position server as parse_gps_server reads it.
#include "position/web_map.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pelquor::Tcorr_log_set set;
    set.count = 8;
    (void)pelquor::parse_gps_server(std::string(reinterpret_cast<const char*>(data), size), set);
    (void)pelquor::map_query("p", set, 0, pelquor::MapType::map);
    return 0;
}
