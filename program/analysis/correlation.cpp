/*
 * Correlates two loggers' recordings block by block and leaves the result in a CorrelationState.
 * correlation picks the blocks (one given block, the block from get_lowest_pair, or max_blocks
 * down to 1), reads each pair of recordings, packs A into the real and clock-shifted B into the
 * imaginary part of corr_input, feeds the same windows to a CoherenceSums and runs
 * correlate_block. That chains the steps in a fixed order: one transform of the packed pair,
 * separation into two spectra, their product, the band filter, a second transform, reordering and
 * squaring, added into corr_sum. The sum is then normalised and its peak turned into a delay and
 * quality.
 */
#include "analysis/correlation.h"

#include "analysis/coherence.h"
#include "analysis/peak.h"
#include "analysis/signal_check.h"
#include "recordings/recording.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace pelquor {

namespace {

constexpr int seconds_per_day = 86400;

// The error_code overload reports a failing check as absent instead of throwing.
bool recording_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Reads a recording into wave_buffer; samples the file does not hold are 0.
void read_into_buffer(CorrelationState& cs, const std::string& path) {
    read_recording(path, cs.wave_buffer.data(), cs.wave_buffer.size(), wave_samples_len);
}

// Leaves the state as the views show an uncorrelated pair; the q_list entry is cleared only when
// q_slot lies in 1 .. q_list_len.
void mark_not_correlated(CorrelationState& cs) {
    cs.correlated = false;
    std::fill(cs.corr_norm.begin(), cs.corr_norm.end(), 0.0f);
    cs.peak_index = fft_half;
    cs.marker_index = fft_half;
    cs.delay_ms = 0;
    if (cs.q_slot > 0 && cs.q_slot <= q_list_len)
        cs.q_list[static_cast<size_t>(cs.q_slot)] = QEntry{};
}

} // namespace

CorrelationState::CorrelationState()
    : wave_buffer(wave_buffer_len), wave_samples(wave_samples_len), corr_input(fft_len),
      corr_spectrum(fft_len), spec_a(fft_len), spec_b(fft_len), spec_a_abs(fft_len),
      spec_b_abs(fft_len), cross_abs(fft_len), coherence(fft_half + 1), corr_filtered(fft_len),
      corr_sum(fft_len), corr_norm(fft_len), peak_index(fft_half), marker_index(fft_half),
      plan(fft_len) {}

// The first pass asks whether any block has signal in both recordings; if one does, only such
// blocks compete, otherwise every block competes on level alone. The strict < keeps the lower
// block on a tie: sums of 50 at blocks 3 and 7 give 3.
int get_lowest_pair(const GroupState& g, int log1, int log2) {
    const auto& l1 = g.corr_log_set.corr_log[static_cast<size_t>(std::clamp(log1, 1, 8))];
    const auto& l2 = g.corr_log_set.corr_log[static_cast<size_t>(std::clamp(log2, 1, 8))];
    auto usable = [&](int s) {
        return l1.audio_block[s].has_signal && l2.audio_block[s].has_signal;
    };
    bool any_usable = false;
    for (int s = 1; s <= max_blocks; ++s)
        any_usable = any_usable || usable(s);
    int best = 0;
    int64_t lowest = 0;
    for (int s = 1; s <= max_blocks; ++s) {
        if (any_usable && !usable(s))
            continue;
        const int64_t sum = int64_t{l1.audio_block[s].level} + l2.audio_block[s].level;
        if (best == 0 || sum < lowest) {
            lowest = sum;
            best = s;
        }
    }
    return best;
}

// Subtracting read % 86400 falls back to midnight of read's day; read = 100000 and hour 22 give
// 86400 + 79200 = 165600.
int64_t get_meas(const GroupState& g, int hour) {
    const int64_t read = g.corr_log_set.read_time;
    return read - read % seconds_per_day + int64_t{hour} * 3600;
}

int get_correction(CorrelationState& cs, const GroupState& g, int log1, int log2, int x) {
    const auto& set = g.corr_log_set;
    int64_t t_first = get_meas(g, set.start);
    const int64_t t_last = get_meas(g, set.stop);
    // A night over midnight starts the day before the stop hour.
    if (set.stop < set.start)
        t_first -= seconds_per_day;
    // Blocks 1 .. 10 sit evenly from start to stop hour: a night 22 .. 4 spans 21600 s, so blocks
    // are 2400 s apart and block 10 lands on the stop time.
    const int64_t spacing = (t_last - t_first) / 9;
    const int64_t t_x = t_first + spacing * (x - 1);

    const auto& a = set.corr_log[static_cast<size_t>(std::clamp(log1, 1, 8))];
    const auto& b = set.corr_log[static_cast<size_t>(std::clamp(log2, 1, 8))];
    const int64_t ticks_a = int64_t{a.read_time} * 32768 + a.timer;
    const int64_t ticks_b = int64_t{b.read_time} * 32768 + b.timer;
    // Each logger's time in 32768 Hz ticks; dividing the difference by 32.768 gives ms. The offset
    // is stored before the check below, so it changes even when the shift is 0.
    cs.clock_offset_ms = static_cast<double>(ticks_a - ticks_b) / 32.768;

    const int64_t sync = set.sync_time;
    const int64_t read = set.read_time;
    if (read <= sync || t_x < sync || t_x > read) {
        cs.shift_inconsistent = true;
        return 0;
    }
    const double f = static_cast<double>(t_x - sync) / static_cast<double>(read - sync);
    // The drift grows linearly from sync to read: at 8000 Hz, an offset of 100 ms and a block
    // halfway (f = 0.5) the shift is 400 samples.
    const double shift = g.sample_rate * f * cs.clock_offset_ms / 1000.0;
    // Far beyond the clamp either way; keeps the conversion defined.
    return static_cast<int>(std::clamp(shift, -1.0e9, 1.0e9));
}

// The pair was transformed as one complex signal a + i·b; Z[k] and Z[n - k] separate it, spec_a
// getting the conjugate of A's spectrum and spec_b B's spectrum. (n - k) % n maps bin 0 onto
// itself.
void spec_trennen(CorrelationState& cs) {
    const Tcomplex* z = cs.corr_spectrum.data();
    for (int k = 0; k < fft_len; ++k) {
        const int kk = (fft_len - k) % fft_len;
        cs.spec_a[k] = {(z[k].re + z[kk].re) / 2, (z[kk].im - z[k].im) / 2};
        cs.spec_b[k] = {(z[k].im + z[kk].im) / 2, (z[kk].re - z[k].re) / 2};
    }
}

void single_betrag(CorrelationState& cs) {
    for (int k = 0; k < fft_len; ++k) {
        cs.spec_a_abs[k] = cx_abs(cs.spec_a[k]);
        cs.spec_b_abs[k] = cx_abs(cs.spec_b[k]);
    }
}

// corr_input now holds the product spec_a·spec_b, so the packed samples are gone after this step.
void kreuzspektrum2(CorrelationState& cs) {
    for (int k = 0; k < fft_len; ++k)
        cs.corr_input[k] = cx_mul(cs.spec_a[k], cs.spec_b[k]);
}

void kreuz_betrag(CorrelationState& cs) {
    for (int k = 0; k < fft_len; ++k)
        cs.cross_abs[k] = cx_abs(cs.corr_input[k]);
}

void spektrum_filtern(CorrelationState& cs, int32_t sample_rate, int32_t filt_li, int32_t filt_re) {
    const int n = fft_len;
    std::copy(cs.corr_input.begin(), cs.corr_input.end(), cs.corr_filtered.begin());
    // Bin k stands for k * fs / n Hz. Limits are kept inside the array so that
    // any band, however odd, clears only existing bins.
    auto bin_of = [&](int32_t hz) {
        const double fs = sample_rate > 0 ? sample_rate : 1;
        // This is trunc(hz · n / fs): 100 Hz at 8192 Hz is bin 200; clamping to -1 .. n keeps the
        // loops below inside the array.
        const double k = std::trunc((n / 2.0) * hz * 2.0 / fs);
        return static_cast<int>(std::clamp(k, -1.0, static_cast<double>(n)));
    };
    const int k_lo = bin_of(filt_li);
    const int k_hi = bin_of(filt_re);
    auto clear = [&](int k) {
        cs.corr_filtered[k] = {0, 0};
        cs.corr_filtered[n - 1 - k] = {0, 0};
    };
    // The band pass clears up to and including k_lo and from k_hi to fft_half - 1, keeping the
    // bins strictly between; the notch clears k_lo .. k_hi.
    if (cs.filter_kind == FilterKind::bandpass) {
        for (int k = 0; k <= std::min(k_lo, n - 1); ++k)
            clear(k);
        for (int k = std::max(k_hi, 0); k <= fft_half - 1; ++k)
            clear(k);
    } else {
        for (int k = std::max(k_lo, 0); k <= std::min(k_hi, n - 1); ++k)
            clear(k);
    }
}

// Swaps the halves of re only, moving lag 0 from index 0 to fft_half; im stays as it was.
void korrelation_sortieren(CorrelationState& cs) {
    const int h = fft_len / 2;
    for (int k = 0; k < h; ++k)
        std::swap(cs.corr_spectrum[k].re, cs.corr_spectrum[h + k].re);
}

void korrelation_quadrieren(CorrelationState& cs) {
    for (int k = 0; k < fft_len; ++k) {
        // Scaling down by 10000 before squaring keeps the square within float range; every value
        // becomes non-negative.
        const float v = cs.corr_spectrum[k].re / 10000;
        cs.corr_spectrum[k].re = v * v;
    }
}

// The order is fixed: spec_trennen reads the first transform's output, kreuzspektrum2 overwrites
// corr_input, and the second transform overwrites corr_spectrum.
void correlate_block(CorrelationState& cs, int32_t sample_rate, int32_t filt_li, int32_t filt_re) {
    cs.status_text.clear();
    cs.plan.transform(cs.corr_input.data(), cs.corr_spectrum.data());
    spec_trennen(cs);
    single_betrag(cs);
    kreuzspektrum2(cs);
    kreuz_betrag(cs);
    cs.status_text.clear();
    spektrum_filtern(cs, sample_rate, filt_li, filt_re);
    // A second forward transform: index m holds n times the correlation at
    // lag -m, which the orientation of the lag axis relies on.
    cs.plan.transform(cs.corr_filtered.data(), cs.corr_spectrum.data());
    korrelation_sortieren(cs);
    korrelation_quadrieren(cs);
    for (int k = 0; k < fft_len; ++k)
        cs.corr_sum[k] += cs.corr_spectrum[k].re;
}

CorrelationResult correlation(CorrelationState& cs, const GroupState& g,
                              const std::string& group_folder, int log1, int log2, int block_n) {
    std::fill(cs.corr_sum.begin(), cs.corr_sum.end(), 0.0f);
    cs.blocks_used = 0;
    cs.spectrum_block = 0;
    const auto& set = g.corr_log_set;

    int first = 0;
    int last = 0;
    // block_n 0 or below gives a start below 1, so the loop runs no block and the pair ends not
    // correlated.
    if (block_n <= 99) {
        first = last = block_n;
    } else if (set.c_mode == c_mode_mbc) {
        first = last = get_lowest_pair(g, log1, log2);
    } else {
        first = max_blocks;
        last = 1;
    }
    const auto& a = set.corr_log[static_cast<size_t>(std::clamp(log1, 1, 8))];
    const auto& b = set.corr_log[static_cast<size_t>(std::clamp(log2, 1, 8))];
    bool no_signal_a = false;
    bool no_signal_b = false;
    // The blocks' coherence, from the same aligned windows the correlation uses.
    CoherenceSums sums;
    std::vector<float> win_a(fft_len), win_b(fft_len);

    // Runs downward, so spectrum_block ends at the lowest block used.
    for (int s = first; s >= last && s > 0; --s) {
        const int number = block_number_of(set.meas_mode, s);
        const std::string path_a = group_folder + recording_file_name(a.ID, number);
        const std::string path_b = group_folder + recording_file_name(b.ID, number);
        if (!recording_exists(path_a) || !recording_exists(path_b))
            continue;
        read_into_buffer(cs, path_a);
        const bool signal_a = recording_has_signal(cs.wave_buffer.data(), wave_samples_len);
        // A must be copied before B's read overwrites wave_buffer. Starting at skipped_samples
        // leaves room for B's shift: with sh in -2026 .. 2026, B's indices stay within 0 .. 20435,
        // below wave_samples_len.
        for (int i = 0; i < fft_len; ++i)
            cs.corr_input[i].re = cs.wave_buffer[skipped_samples + i];
        read_into_buffer(cs, path_b);
        const bool signal_b = recording_has_signal(cs.wave_buffer.data(), wave_samples_len);
        if (!signal_a || !signal_b) {
            no_signal_a = no_signal_a || !signal_a;
            no_signal_b = no_signal_b || !signal_b;
            continue;
        }
        int sh = set.meas_mode == 1 ? get_correction(cs, g, log1, log2, s) : 0;
        if (sh > max_shift || sh < -max_shift) {
            sh = std::clamp(sh, -max_shift, max_shift);
            cs.shift_clamped = true;
        }
        for (int i = 0; i < fft_len; ++i)
            cs.corr_input[i].im = cs.wave_buffer[skipped_samples + i - sh];

        // Copied before correlate_block, which overwrites corr_input with the cross spectrum.
        for (int i = 0; i < fft_len; ++i) {
            win_a[static_cast<size_t>(i)] = static_cast<float>(cs.corr_input[i].re);
            win_b[static_cast<size_t>(i)] = static_cast<float>(cs.corr_input[i].im);
        }
        sums.add_samples(win_a.data(), win_b.data(), cs.plan);
        correlate_block(cs, g.sample_rate, g.filter1_li, g.filter1_re);
        ++cs.blocks_used;
        cs.spectrum_block = s;
    }
    const std::vector<double> msc = sums.msc();
    // With fewer than two blocks msc is all zero, so coherence is too.
    for (size_t k = 0; k < cs.coherence.size(); ++k)
        cs.coherence[k] = k < msc.size() ? static_cast<float>(msc[k]) : 0.0f;

    CorrelationResult r;
    r.blocks_used = cs.blocks_used;
    r.no_signal_a = no_signal_a;
    r.no_signal_b = no_signal_b;
    // A false result of normalisieren also marks the pair not correlated.
    if (cs.blocks_used == 0 || !normalisieren(cs)) {
        mark_not_correlated(cs);
        return r;
    }
    cs.correlated = true;
    cs.delay_ms = delay_ms(cs.peak_index, g.sample_rate);
    r.correlated = true;
    r.peak_index = cs.peak_index;
    r.q = get_q(cs);
    r.qf = quality_class(r.q);
    r.delay_ms = cs.delay_ms;
    return r;
}

} // namespace pelquor
