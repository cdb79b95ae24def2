// Operations on the loggers of the open group: status readout of one logger,
// programming, reset, synchronisation, timer readout and reading the group.
#pragma once

#include "radio/radio_link.h"

#include <string>
#include <vector>

namespace pelquor {

// Ranges the loggers have: 0 .. 3 (6554, 3277, 1638 and 819 Hz).
constexpr int max_range_mode = 3;
// Language text of a timer reply whose range is none of them.
constexpr int text_timer_range = 780;
// Language texts of failures that end programming, reset and read.
constexpr int text_not_saved = 983;
constexpr int text_not_set_apart = 984;
constexpr int text_kept_apart = 985;
constexpr int text_program_cancelled = 987;

// Status readout of one logger (family chosen by the caller: the panel asks
// it with the "Corr"/"Vellmar" dialog). Lines go to the status hook and are
// returned. A non-numeric ID, or no interface, does nothing.
std::vector<std::string> read_logger_config(RadioContext& ctx, bool family_corr_chosen,
                                            const std::string& id_text);
std::vector<std::string> read_logger_status(RadioContext& ctx, int32_t id);

bool program_logger(RadioContext& ctx, int32_t id, const ProgramParams& params);
// Programs loggers 1..count; stops at the first that does not answer.
void prog_corr_log_set(RadioContext& ctx);
// The same sending meas_mode; save_group false leaves the save to the caller.
void prog_corr_log_set(RadioContext& ctx, int32_t meas_mode, bool save_group);
// Starts a new measurement in the group folder: the recordings of the one
// before are set apart (start_measurement). False, with the failure, when
// that cannot be done.
bool start_new_measurement(RadioContext& ctx);
bool sync_loggers(RadioContext& ctx, int count, const std::array<int32_t, 8>& ids, uint32_t time);
// Sets sync_time and saves only when every logger took the time; a failed
// synchronisation leaves sync_time 0.
bool sync_corr_log_set(RadioContext& ctx);
bool read_logger_timers(RadioContext& ctx, int count, const std::array<int32_t, 8>& ids);
bool read_timer_corr_log_set(RadioContext& ctx);

// The ribbon's "program": asks 423 first, starts a new measurement; true when
// every logger was programmed (and, when measuring, synchronised) and the group
// was saved. What failed, beyond the progress lines, is in radio.failure.
bool logger_programmieren(RadioContext& ctx);
// The ribbon's "reset": programs with measuring off, no synchronisation.
bool reset_loggers(RadioContext& ctx);
// The ribbon's "read": timers (night mode), the blocks still missing, save and
// reload. True when the interface stayed, nine in ten recordings are in and
// the group was saved.
bool read_group(RadioContext& ctx);

// ID slots of the group command: logger k's ID for k <= count, else 0.
std::array<int32_t, 8> group_id_slots(const GroupState& g);

} // namespace pelquor
