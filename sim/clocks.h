// The clocks and timers of the simulated loggers. A logger's clock is set at
// the synchronisation and from then on runs drift_ppm fast (or slow); the
// timer of the readout counts 1/32768 s within the clock's second, so the
// program reads the clock as seconds * 32768 + timer ticks. A block recorded
// while the clock is ahead starts early, and the leak noise arrives later in
// its recording by the clock's lead.
#pragma once

#include "sim/site.h"

#include <cstdint>

namespace radiosim {

constexpr int timer_ticks = 32768; // timer counts per second

// Seconds the logger's clock is ahead (negative: behind) after running
// since_sync seconds from its synchronisation.
double clock_lead(const SiteLogger& logger, double since_sync);

// A clock value as the timer readout gives it: whole seconds and the ticks
// within the second.
struct ClockReading {
    uint32_t seconds = 0;
    uint16_t timer = 0;
};
ClockReading clock_reading(double clock);

// Local time of block s (1 .. 10) of a night measurement (meas_mode 1): the
// night from hour start to hour stop that ends first after sync_time and
// starts after it, ten blocks spread evenly over it, as the program times
// them.
uint32_t night_block_time(uint32_t sync_time, int start, int stop, int s);

} // namespace radiosim
