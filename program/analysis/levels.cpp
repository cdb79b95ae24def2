/*
 * Measures the recordings of an open group: audio_analysis walks every block of every logger,
 * loads each recording that exists, skips ones without signal and stores a dB level per block plus
 * each logger's quietest block. display_wave later reloads that quietest block, runs the
 * correlation state's spectrum steps over it and derives the logger's dominant frequency, ESA and
 * colour from it. Both go through load_wave, which fills the shared CorrelationState buffers and
 * g.sample_rate, so any later reader of those buffers sees the last recording loaded.
 */
#include "analysis/levels.h"

#include "analysis/esa.h"
#include "analysis/signal_check.h"
#include "recordings/recording.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

namespace pelquor {

namespace {

// Uses the error_code overload, so a path that cannot be checked counts as missing instead of
// throwing.
bool recording_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// The folder is joined without a separator, so it must already end with one; callers strip it
// again with substr(folder.size()).
std::string block_path(const GroupState& g, const std::string& folder, int nummer, int s) {
    const auto& l = g.corr_log_set.corr_log[static_cast<size_t>(nummer)];
    return folder + recording_file_name(l.ID, block_number_of(g.corr_log_set.meas_mode, s));
}

} // namespace

// The rate is read into a local first and then stored, so g.sample_rate always follows the last
// file loaded.
void load_wave(CorrelationState& cs, GroupState& g, const std::string& file_name) {
    int32_t rate = 0;
    read_recording(file_name, cs.wave_buffer.data(), cs.wave_buffer.size(), wave_samples_len,
                   &rate);
    g.sample_rate = rate;
    for (int i = 0; i < wave_samples_len; ++i)
        cs.wave_samples[i] = cs.wave_buffer[i];
}

// Splits the first level_segments * level_segment_len samples into segments, takes each segment's
// RMS in dB after scaling samples down by 16, and averages the ten quietest of the first nineteen.
int32_t calc_level_data(const int16_t* wave_buffer) {
    std::array<long double, level_segments> level{};
    for (int seg = 0; seg < level_segments; ++seg) {
        long double sum = 0;
        for (int i = 0; i < level_segment_len; ++i) {
            const long double v = wave_buffer[seg * level_segment_len + i] / 16.0L;
            sum += v * v;
        }
        long double rms = std::sqrt(sum / level_segment_len);
        // A silent segment would give log10(0); RMS 1 makes it read 0 dB instead.
        if (rms == 0)
            rms = 1;
        level[seg] = 20 * std::log10(rms);
    }
    // The last segment takes no part.
    std::sort(level.begin(), level.begin() + level_segments - 1);
    long double sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += level[i];
    const long double mean = sum / 10;
    // Truncates toward zero, then subtracts 6: a mean of 35.7 dB gives 35 - 6 = 29; the clamp
    // turns negative means into 0.
    const auto result = static_cast<int32_t>(std::trunc(mean)) - 6;
    return std::clamp(result, 0, 60);
}

int32_t calc_level_data(const CorrelationState& cs) {
    return calc_level_data(cs.wave_buffer.data());
}

void audio_analysis(CorrelationState& cs, GroupState& g, const std::string& group_folder) {
    const int count = std::clamp(g.corr_log_set.count, 0, max_loggers);
    for (int k = 1; k <= count; ++k) {
        auto& l = g.corr_log_set.corr_log[static_cast<size_t>(k)];
        // Starting at level_missing means a block of level 60 never replaces the default quietest
        // block 1; only strictly lower levels move it, so ties keep the earlier block.
        int32_t min = level_missing;
        int quietest = 1;
        std::string last_name;
        for (int s = 1; s <= max_blocks; ++s) {
            const std::string path = block_path(g, group_folder, k, s);
            // Set on every pass, so file_name ends up naming block max_blocks whether or not that
            // recording exists.
            last_name = path.substr(group_folder.size());
            int32_t level = level_missing;
            // A missing recording keeps has_signal true and level 60, telling absence apart from a
            // recording found without signal.
            bool has_signal = true;
            if (recording_exists(path)) {
                load_wave(cs, g, path);
                has_signal = recording_has_signal(cs.wave_buffer.data(), wave_samples_len);
                // Silence would read 0 dB, the quietest of all.
                if (has_signal)
                    level = calc_level_data(cs);
            }
            l.audio_block[static_cast<size_t>(s)].level = level;
            l.audio_block[static_cast<size_t>(s)].has_signal = has_signal;
            if (level < min) {
                min = level;
                quietest = s;
            }
        }
        l.lowest_block = quietest;
        l.level = min;
        l.file_name = last_name;
    }
}

int dominant_bin(const float* spectrum, int count) {
    int best = 0;
    for (int k = 1; k < count; ++k)
        if (spectrum[k] > spectrum[best])
            best = k;
    return best;
}

int32_t frequency_of_bin(int bin, int32_t sample_rate) {
    // Bin over 8192 is the fraction of half the sample rate: bin 1024 at 8000 Hz gives 0.125 *
    // 4000 = 500 Hz.
    return static_cast<int32_t>(std::trunc(bin / 8192.0 * sample_rate / 2.0));
}

WaveDisplay display_wave(CorrelationState& cs, GroupState& g, const std::string& group_folder,
                         int nummer) {
    WaveDisplay w;
    // An out-of-range logger, or a missing recording below, returns shown false and leaves the
    // logger's frequency, esa and color as they were.
    if (nummer < 1 || nummer > max_loggers)
        return w;
    auto& l = g.corr_log_set.corr_log[static_cast<size_t>(nummer)];
    const std::string path =
        block_path(g, group_folder, nummer, std::clamp(l.lowest_block, 1, max_blocks));
    if (!recording_exists(path))
        return w;
    load_wave(cs, g, path);
    w.shown = true;
    w.file_name = path.substr(group_folder.size());
    cs.status_text.clear();
    // Only the first fft_len samples feed the transform, as real parts with zero imaginary parts.
    for (int i = 0; i < fft_len; ++i)
        cs.corr_input[i] = {cs.wave_samples[i], 0.0f};
    cs.plan.transform(cs.corr_input.data(), cs.corr_spectrum.data());
    spec_trennen(cs);
    single_betrag(cs);
    kreuzspektrum2(cs);
    // The peak is looked for in the first fft_half bins only.
    w.bin = dominant_bin(cs.spec_a_abs.data(), fft_half);
    l.frequency = frequency_of_bin(w.bin, g.sample_rate);
    l.esa = calc_esa(l.level, l.frequency);
    l.color = get_color_log(1200, l.frequency);
    return w;
}

} // namespace pelquor
