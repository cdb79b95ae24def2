// The enhanced analysis over the pairs of the open group: each pair's band
// and search window from its pipe, the blocks' spectra shared by all pairs,
// and the results stored as the usual run stores them, with the confidence
// class as qf and the confidence as q.
#pragma once

#include "analysis/all_pairs.h"
#include "analysis/enhanced.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace pelquor {

// Language texts of the enhanced analysis.
constexpr int text_enhanced = 760;
constexpr int text_confidence = 761;
constexpr int text_tones = 762;
// "beyond" (results list: instead of the distance, before the logger's ID)
// and "The leak lies beyond logger" (page, report), the ID after it.
constexpr int text_beyond = 772;
constexpr int text_lies_beyond = 774;

struct EnhancedPair {
    bool correlated = false;
    double confidence = 0;
    int confidence_class = 0;
    double uncertainty = 0; // half width of the position's band, pipe length unit; 0 none
    // The peak lies at an end of the pipe's span: the leak is off the pair's
    // path, beyond logger A (lo1) or B; the distance is then that end's.
    Outside outside = Outside::none;
    int32_t outside_id = 0; // that logger's ID
    Weighting weighting = Weighting::ml;
    Band band;                 // analysed
    std::optional<Band> prior; // the pipe's band, weighting only
    std::vector<double> tones_hz;
    int blocks_used = 0;
    bool windowed = false; // the peak was searched within the pipe's span
    LagWindow window;
    // The uncertainty band on the lag axis (for drawing); equal when none.
    double band_lag_lo = 0, band_lag_hi = 0;
    // With keep_curves: the weighted curve (fft_len lags, as corr_sum) and
    // the pair's coherence (bins 0 .. fft_half).
    std::vector<float> curve;
    std::vector<double> msc;
};

struct EnhancedRun {
    bool ran = false; // the results of corr_comb came from the enhanced analysis
    std::array<EnhancedPair, max_pairs + 1> pairs{};
};

// The options the window runs with: a stored band other than the group's
// default counts as the user's choice.
EnhancedOptions enhanced_options_of(const GroupState& g);

// "The leak lies beyond logger 4101" of a pair the leak is off; empty when
// it is on the pair's path. a, b: the IDs of lo1 and lo2.
std::string beyond_text(Outside outside, int32_t id_a, int32_t id_b, const LangTexts& texts);

// "ML: Confidence 12.3, ±1.4m" of a pair, with the texts of the language
// (760 the analysis's name, 761 confidence) and the length unit; then
// "The leak lies beyond logger 4101" when it does.
std::string enhanced_note(const EnhancedPair& r, const LangTexts& texts,
                          const std::string& unit_length);

// The band of the current pair: the user's band when set, else the current
// pipe's band, else the group's stored band.
Band enhanced_band(const RunEnv& env, const EnhancedOptions& opt);
// The search window of the current pipe: its span plus the end margin on
// either side; the whole axis without a mappable pipe.
LagWindow enhanced_window(const RunEnv& env, bool* windowed = nullptr);

// All pairs as corr_allblock_loggers orders them, with the enhanced analysis.
// Returns the message of the cut clock-drift shifts as the usual run does.
std::string correlate_all_enhanced(RunEnv& env, const EnhancedOptions& opt, EnhancedRun& out);

// One pair (log1 = A) into env.cs (corr_norm, peak, marker) and env.p (its
// position), for the window's plots.
EnhancedPair correlate_pair_enhanced(RunEnv& env, int32_t log1, int32_t log2,
                                     const EnhancedOptions& opt);

} // namespace pelquor
