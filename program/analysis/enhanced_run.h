// The enhanced analysis over the pairs of the open group: each pair's band
// and search window from its pipe, the blocks' spectra shared by all pairs,
// and the results stored as the usual run stores them, with the confidence
// class as qf and the confidence as q.
#pragma once

#include "analysis/all_pairs.h"
#include "analysis/enhanced.h"

#include <array>
#include <string>
#include <vector>

namespace pelquor {

// Language texts of the enhanced analysis.
constexpr int text_enhanced = 760;
constexpr int text_confidence = 761;
constexpr int text_tones = 762;

struct EnhancedPair {
    bool correlated = false;
    double confidence = 0;
    int confidence_class = 0;
    double uncertainty = 0; // half width of the position's band, pipe length unit; 0 none
    Weighting weighting = Weighting::scot;
    Band band;
    std::vector<double> tones_hz;
    int blocks_used = 0;
    bool windowed = false; // the peak was searched within the pipe's span
    LagWindow window;
    // The uncertainty band on the lag axis (for drawing); equal when none.
    double band_lag_lo = 0, band_lag_hi = 0;
};

struct EnhancedRun {
    bool ran = false; // the results of corr_comb came from the enhanced analysis
    std::array<EnhancedPair, max_pairs + 1> pairs{};
};

// The options the window runs with: a stored band other than the group's
// default counts as the user's choice.
EnhancedOptions enhanced_options_of(const GroupState& g);

// "SCOT, confidence 12.3, ±1.4m" of a pair, with the texts of the language
// (763 the analysis's name, 761 confidence) and the length unit.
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
