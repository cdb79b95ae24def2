// Bytes from the GPS receiver's serial port: the receive buffer, the newest
// RMC sentence with its checksum, ParseRecord, parse_gps_data and
// parse_gps_current. A sentence taken as newest always passes its checksum.
#include "position/nmea.h"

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
