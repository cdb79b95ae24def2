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
};

struct EnhancedRun {
    bool ran = false; // the results of corr_comb came from the enhanced analysis
    std::array<EnhancedPair, max_pairs + 1> pairs{};
};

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
