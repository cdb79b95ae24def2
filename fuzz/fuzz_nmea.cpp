// Bytes from the GPS receiver's serial port: the receive buffer, the newest
// RMC sentence with its checksum, ParseRecord, parse_gps_data and
// parse_gps_current. A sentence taken as newest always passes its checksum;
// dropping what was examined keeps at most the sentence still arriving. The
// same bytes as a typed coordinate: whatever is read lies within its range.
#include "groups/group_file.h"
#include "position/coordinate_text.h"
#include "position/nmea.h"

#include <cmath>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pelquor;
    const char* bytes = reinterpret_cast<const char*>(data);
    GpsState s;
    // Arrives in two pieces, as a port delivers it.
    gps_append_rx(s, bytes, size / 2);
    gps_append_rx(s, bytes + size / 2, size - size / 2);
    (void)gps_buffer_has_nmea(s.gps_rx_text);
    const std::string newest = newest_rmc_sentence(s.gps_rx_text);
    if (!newest.empty() && !nmea_checksum_ok(newest))
        __builtin_trap();
    (void)nmea_checksum_ok(std::string(bytes, size));
    std::string examined = s.gps_rx_text;
    gps_drop_examined(examined);
    if (!examined.empty() &&
        (examined[0] != '$' || examined.find_first_of("\r\n") != std::string::npos))
        __builtin_trap();

    for (Axis axis : {Axis::latitude, Axis::longitude}) {
        const auto c = coordinate_from_text(std::string(bytes, size), axis);
        const float limit = axis == Axis::latitude ? 90.0f : 180.0f;
        if (c && (!isFloat(*c) || std::abs(my_StrToFloat(*c)) > limit))
            __builtin_trap();
    }

    std::vector<std::string> fields;
    ParseRecord(std::string(bytes, size), fields);

    Tcorr_log_set set;
    s.gps_logger = 1 + static_cast<int>(size % max_loggers);
    bool stored = false;
    s.gps_sentence = std::string(bytes, size);
    (void)parse_gps_data(
        s, set, [](const std::string&, const std::string&) { return true; }, stored);
    s.gps_sentence = newest;
    (void)parse_gps_data(
        s, set, [](const std::string&, const std::string&) { return true; }, stored);
    s.gps_sentence = std::string(bytes, size);
    if (parse_gps_current(s)) {
        LiveBounds b{51.2f, 51.0f, 7.0f, 7.4f};
        (void)marker_position(b, s.current_latitude, s.current_longitude, 800, 600);
    }
    return 0;
}
