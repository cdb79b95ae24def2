/*
 * Starts a new measurement in a group folder by moving the earlier measurement's recordings into a
 * subfolder of their own. start_measurement sorts the folder's regular files into recordings
 * (names accepted by is_recording_name) and other files. If recordings exist, it names a subfolder
 * after the group folder and the earlier start, copies the other files there, writes that start
 * into the subfolder's measurement file and then moves the recordings in. It always finishes by
 * writing now as the group folder's new start. The earlier start is taken from the measurement
 * file first, then from earlier_sync, then from the newest recording's modification time.
 */
#include "recordings/measurement.h"

#include "base/files.h"
#include "base/seams.h"
#include "recordings/recording.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace pelquor {

namespace {

bool digits(const std::string& s, size_t from, size_t to) {
    // An empty range is not a number.
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

uint32_t u32_le(const std::string& s, size_t at) {
    // Little-endian 32 bits at at; the caller must keep at + 3 inside s.
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24);
}

// "YYYY-MM-DD HH-MM" of local epoch seconds.
std::string stamp(uint32_t local) {
    LocalTime t = split_local(local);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d-%02d", t.year, t.month, t.day, t.hour,
                  t.minute);
    return buf;
}

// Local epoch seconds of the newest recording's modification time.
uint32_t newest_recording_time(const std::vector<fs::path>& recordings) {
    // A newest value of 0 means no time could be read, and 0 is returned so the caller names the
    // folder "earlier".
    std::time_t newest = 0;
    for (const auto& p : recordings) {
        std::error_code ec;
        auto t = fs::last_write_time(p, ec);
        if (ec)
            continue;
        auto sys = std::chrono::file_clock::to_sys(t);
        newest = std::max(newest, std::chrono::system_clock::to_time_t(sys));
    }
    if (newest == 0)
        return 0;
    std::tm tm{};
    ::localtime_r(&newest, &tm);
    return join_local(
        {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec});
}

} // namespace

bool is_recording_name(const std::string& name) {
    // L<digits>_B<digits>.wav
    if (name.size() < 9 || name[0] != 'L' || name.compare(name.size() - 4, 4, ".wav") != 0)
        return false;
    // Digits are checked between 'L' and the first "_B" and between it and ".wav", so "L12_B3.wav"
    // passes and "L_B3.wav" does not.
    const size_t b = name.find("_B");
    return b != std::string::npos && digits(name, 1, b) && digits(name, b + 2, name.size() - 4);
}

bool recording_is_complete(const std::string& path) {
    std::string content;
    if (!read_file(path, content))
        return false;
    // Complete only when the file is exactly the header plus two bytes per sample of one full
    // block, and both the RIFF size (36 + data) and the data chunk size agree. A file cut short
    // fails.
    const size_t data = 2u * samples_per_block;
    return content.size() == wav_header_size + data && content.compare(0, 4, "RIFF") == 0 &&
           content.compare(8, 8, "WAVEfmt ") == 0 && content.compare(36, 4, "data") == 0 &&
           u32_le(content, 4) == 36 + data && u32_le(content, 40) == data;
}

uint32_t measurement_started(const std::string& group_folder) {
    std::string text;
    // Returns 0 when the file, the key or any digits are missing, or when the value does not fit
    // in 32 bits.
    if (!read_file(group_folder + measurement_file_name, text))
        return 0;
    const std::string key = "started=";
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return 0;
    unsigned long long v = 0;
    // Reads digits up to the first non-digit: "started=12345\r\n" gives 12345.
    for (size_t i = at + key.size(); i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = v * 10 + static_cast<unsigned>(text[i] - '0');
    return v > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(v);
}

bool start_measurement(const std::string& group_folder, uint32_t now, uint32_t earlier_sync,
                       std::string* kept_in, std::string* error) {
    // Cleared so it stays empty when no recordings were moved.
    if (kept_in)
        kept_in->clear();
    std::vector<fs::path> recordings, others;
    std::error_code ec;
    // The scan stops at the first error, and that error is reported below.
    for (fs::directory_iterator it(group_folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (!it->is_regular_file(e2))
            continue;
        const std::string name = it->path().filename().string();
        if (is_recording_name(name))
            recordings.push_back(it->path());
        else if (name != measurement_file_name && name.find(".tmp") == std::string::npos)
            others.push_back(it->path());
    }
    if (ec) {
        if (error)
            *error = "Cannot read folder " + group_folder + ": " + ec.message();
        return false;
    }
    if (!recordings.empty()) {
        uint32_t started = measurement_started(group_folder);
        if (started == 0)
            started = earlier_sync;
        if (started == 0)
            started = newest_recording_time(recordings);
        // Dropping the last character (the separator) lets filename() give the group folder's own
        // name.
        std::string base = fs::path(del_last_char(group_folder)).filename().string();
        std::string name = base + " " + (started ? stamp(started) : std::string("earlier"));
        std::string dest = group_folder + name;
        // A folder that a move cut short holds the same measurement: fill it up.
        for (int n = 2; folder_exists(dest) && measurement_started(dest + "/") != started; ++n)
            dest = group_folder + name + " (" + std::to_string(n) + ")";
        if (!create_folder(dest, error))
            return false;
        dest = with_separator(dest);
        // Copied, not moved, so the group folder keeps them for the new measurement. Overwriting
        // lets a refill replace earlier copies.
        for (const auto& p : others) {
            std::error_code e2;
            fs::copy_file(p, dest + p.filename().string(), fs::copy_options::overwrite_existing,
                          e2);
            if (e2) {
                if (error)
                    *error = "Cannot copy " + p.string() + " to " + dest + ": " + e2.message();
                return false;
            }
        }
        // Written before the moves, so a move cut short leaves a folder whose start matches, and
        // the next call fills it up.
        if (!write_file_atomic(dest + measurement_file_name,
                               "[measurement]\r\nstarted=" + std::to_string(started) + "\r\n",
                               error))
            return false;
        for (const auto& p : recordings) {
            std::error_code e2;
            // A failed rename returns at once; recordings moved before it stay in dest.
            fs::rename(p, dest + p.filename().string(), e2);
            if (e2) {
                if (error)
                    *error = "Cannot move " + p.string() + " to " + dest + ": " + e2.message();
                return false;
            }
        }
        if (kept_in)
            *kept_in = dest;
    }
    // Written whether or not anything was moved; now becomes the start that the next call will
    // use.
    return write_file_atomic(group_folder + measurement_file_name,
                             "[measurement]\r\nstarted=" + std::to_string(now) + "\r\n", error);
}

} // namespace pelquor
