// The measurement a group folder's recordings belong to. Programming starts a
// new one: the recordings of the one before move into a folder of their own
// beside a copy of the group's files, so a read, the block count and the
// correlation see only what this measurement received, and nothing a crew
// recorded is lost.
#pragma once

#include <cstdint>
#include <string>

namespace pelquor {

// Marker of the measurement in the group folder: [measurement] started=<local epoch>.
inline constexpr const char* measurement_file_name = "measurement.ini";

// Whether a file name is a downloaded recording, "L" + ID + "_B" + block + ".wav".
bool is_recording_name(const std::string& name);
// A recording of a whole block: the 44 header bytes as written and 20480 samples.
bool recording_is_complete(const std::string& path);

// Start of the measurement of a group folder (ends with '/'); 0 when unknown.
uint32_t measurement_started(const std::string& group_folder);

// Starts a new measurement at local time now. Recordings in the folder move
// into a subfolder named after the group folder and the start of their
// measurement (earlier_sync when no marker tells it), with copies of the
// group's other files. kept_in receives that subfolder ("" when there was
// nothing to keep). False with the reason when a move or write failed; the
// recordings not yet moved stay where they are.
bool start_measurement(const std::string& group_folder, uint32_t now, uint32_t earlier_sync,
                       std::string* kept_in = nullptr, std::string* error = nullptr);

} // namespace pelquor
