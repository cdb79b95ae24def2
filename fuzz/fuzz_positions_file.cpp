// A positions file from the position server as parse_gps_server reads it: a
// file it takes leaves only positions within the earth's ranges behind.
#include "groups/group_file.h"
#include "position/web_map.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pelquor::Tcorr_log_set set;
    set.count = 8;
    const auto r =
        pelquor::parse_gps_server(std::string(reinterpret_cast<const char*>(data), size), set);
    if (r.bad_line != 0 && r.taken != 0)
        std::abort();
    for (int k = 1; k <= pelquor::max_loggers; ++k) {
        const auto& log = set.corr_log[k];
        if (log.latitude.empty() && log.longitude.empty())
            continue;
        if (!pelquor::isFloat(log.latitude) || !pelquor::isFloat(log.longitude) ||
            std::fabs(pelquor::my_StrToFloat(log.latitude)) > 90.0f ||
            std::fabs(pelquor::my_StrToFloat(log.longitude)) > 180.0f)
            std::abort();
    }
    (void)pelquor::map_query("p", set, 0, pelquor::MapType::map);
    return 0;
}
