/*
 * Converts simulated logger clock values to timer readouts and times the blocks of a night
 * measurement; the functions keep no state of their own.
 */
#include "sim/clocks.h"

#include <algorithm>
#include <cmath>

namespace radiosim {

double clock_lead(const SiteLogger& logger, double since_sync) {
    return logger.drift_ppm * 1e-6 * since_sync;
}

ClockReading clock_reading(double clock) {
    const double whole = std::floor(clock);
    auto ticks = static_cast<long long>(std::llround((clock - whole) * timer_ticks));
    ClockReading r;
    long long seconds = static_cast<long long>(whole);
    // Rounding can reach a full second: 5.99999 gives llround(32767.67) = 32768 ticks, carried
    // here to 6 s and 0 ticks.
    if (ticks >= timer_ticks) {
        ticks -= timer_ticks;
        ++seconds;
    }
    r.seconds = static_cast<uint32_t>(std::clamp<long long>(seconds, 0, 0xFFFFFFFFLL));
    r.timer = static_cast<uint16_t>(ticks);
    return r;
}

uint32_t night_block_time(uint32_t sync_time, int start, int stop, int s) {
    constexpr int64_t day = 86400;
    start = std::clamp(start, 0, 23);
    stop = std::clamp(stop, 0, 23);
    const int64_t span = ((stop - start + 24) % 24) * int64_t{3600};
    // The first night that starts after the synchronisation.
    int64_t last = int64_t{sync_time} - int64_t{sync_time} % day + stop * int64_t{3600};
    while (last - span < int64_t{sync_time})
        last += day;
    const int64_t first = last - span;
    // span / 9 is exact because span is whole hours: hour 22 to hour 6 gives 28800 s, blocks 3200
    // s apart, block 1 at the night's start and block 10 at its end.
    const int64_t t = first + span / 9 * (std::clamp(s, 1, 10) - 1);
    return static_cast<uint32_t>(std::clamp<int64_t>(t, 0, 0xFFFFFFFFLL));
}

} // namespace radiosim
