// What the site verdict reads and gives (verdict.h computes it): the part of
// each pair's correlation a run keeps, and the places found.
#pragma once

#include <cstdint>
#include <vector>

namespace pelquor {

// The lags any place of the network can give a pair, each in units of the
// curve's own noise spread: a run keeps this instead of the whole lag axis.
struct PairCurve {
    int lo = 0;           // lag index of z[0]
    std::vector<float> z; // empty: nothing kept
    bool kept() const { return !z.empty(); }
    // Linear between lags; 0 outside the kept lags.
    double z_at(double lag) const;
};

// Keeps lags lo .. hi (clamped to the curve) of a curve of n lags, as
// (value - median) / robust spread of the whole curve. squared: the curve is
// a sum of squared correlations (MBC, ABC), whose root is taken first so its
// noise spreads as a signed curve's does.
PairCurve keep_pair_curve(const float* curve, int n, int lo, int hi, bool squared);
// The same for a signed curve whose median and robust spread its caller has
// already taken.
PairCurve keep_pair_curve(const float* curve, int n, int lo, int hi, double median, double spread);

struct LeakPlace {
    int pipe = 0;                // pipe slot in the group
    int32_t log1 = 0, log2 = 0;  // the pipe's loggers (slots)
    double distance = 0;         // from log1, pipe length unit
    double length = 0;           // of the pipe
    double uncertainty = 0;      // half width, pipe length unit
    double score = 0;            // summed evidence at the place
    bool confident = false;      // supported by several pairs, nothing as good elsewhere
    std::vector<int> supporting; // result numbers
};

struct Verdict {
    int pairs = 0; // pairs with a kept curve; 0: no verdict can be given
    bool found = false;
    std::vector<LeakPlace> leaks;   // the best first; a second when other pairs support it
    std::vector<int> contradicting; // pairs peaking strongly where no reported leak explains
};

} // namespace pelquor
