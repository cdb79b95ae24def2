// Magnitude-squared coherence of a logger pair, estimated from its blocks.
// The blocks' cross and auto spectra are summed (each block normalised by its
// energy, as the enhanced analysis averages them), the per-bin ratio
// |sum conj(A)·B|^2 / (sum |A|^2 · sum |B|^2) is smoothed over neighbouring
// bins, and the bias of a few-block estimate is taken out: n blocks of
// uncorrelated noise give about 1/n, not 0. The result is 0 .. 1 per bin.
//
// Use: add each block's Hann-windowed spectra (window_spectra gives them from
// the two recordings' windows, B shifted as the correlation shifts it), or the
// windows themselves; then msc() gives fft_half + 1 values, bin k at
// k · sample_rate / fft_len Hz. Fewer than two blocks tell nothing: all 0.
#pragma once

#include "analysis/correlation.h"
#include "analysis/fft.h"

#include <vector>

namespace pelquor {

// Half width of the smoothing over frequency, bins (about 10 Hz at 6554 Hz).
constexpr int coherence_smooth_bins = 24;

class CoherenceSums {
  public:
    CoherenceSums();
    // One block from its spectra (fft_len bins each). A block without energy
    // is not counted; returns whether it was.
    bool add_block(const Tcomplex* xa, const Tcomplex* xb);
    // One block from its windows: fft_len samples of A and of B, aligned.
    bool add_samples(const float* a, const float* b, const FftPlan& plan);
    int blocks() const { return blocks_; }
    // Coherence per bin 0 .. fft_half; bins 0 and fft_half are 0.
    std::vector<double> msc(int smooth_bins = coherence_smooth_bins) const;

    std::vector<double> g_re, g_im, paa, pbb; // bins 0 .. fft_half

  private:
    int blocks_ = 0;
};

// The estimate from summed spectra of `blocks` blocks, over bins lo .. hi
// (0 elsewhere). The vectors hold at least hi + 1 bins.
std::vector<double> magnitude_squared_coherence(const std::vector<double>& g_re,
                                                const std::vector<double>& g_im,
                                                const std::vector<double>& paa,
                                                const std::vector<double>& pbb, int blocks, int lo,
                                                int hi, int smooth_bins = coherence_smooth_bins);

// Standard deviation of the estimate where the pair has no coherence at all:
// what a bin's value must clear before it says anything.
double coherence_noise(int blocks, int smooth_bins = coherence_smooth_bins);

// The true coherence g from the mean m of a raw n-block estimate:
// m = g + (1 - g)^2 / n, solved for g; 0 at and below 1/n, 1 at 1.
double coherence_unbiased(double m, int blocks);

} // namespace pelquor
