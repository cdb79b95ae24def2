// The part of a pair's correlation the site verdict reads: the lags any
// place of the network can give that pair, each in units of the curve's own
// noise spread. A run keeps one per pair instead of the whole lag axis.
#pragma once

#include <vector>

namespace pelquor {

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

} // namespace pelquor
