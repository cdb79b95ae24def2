/*
 * Sums per-block cross and auto spectra of two aligned signals and turns the sums into a
 * bias-corrected coherence per bin. add_samples windows both signals through window_spectra and
 * passes the spectra to add_block, which scales each block by its own energy so every block weighs
 * the same. msc hands the sums and the block count to magnitude_squared_coherence, which takes the
 * raw ratio per bin, smooths it and removes the few-block bias through coherence_unbiased.
 * coherence_noise gives that estimate's spread for noise alone.
 */
#include "analysis/coherence.h"

#include "analysis/enhanced.h"

#include <algorithm>
#include <cmath>

namespace pelquor {

CoherenceSums::CoherenceSums()
    : g_re(fft_half + 1, 0.0), g_im(fft_half + 1, 0.0), paa(fft_half + 1, 0.0),
      pbb(fft_half + 1, 0.0) {}

// Block energies sum bins 1 .. fft_half - 1 only, so bins 0 and fft_half never weigh in; a zero,
// NaN or infinite energy leaves every sum untouched and the block uncounted.
bool CoherenceSums::add_block(const Tcomplex* xa, const Tcomplex* xb) {
    double ea = 0, eb = 0;
    for (int k = 1; k < fft_half; ++k) {
        ea += double(xa[k].re) * xa[k].re + double(xa[k].im) * xa[k].im;
        eb += double(xb[k].re) * xb[k].re + double(xb[k].im) * xb[k].im;
    }
    if (!(ea > 0) || !(eb > 0) || !std::isfinite(ea) || !std::isfinite(eb))
        return false;
    // A loud block would otherwise decide the estimate alone.
    const double s = 1.0 / std::sqrt(ea * eb);
    for (int k = 1; k < fft_half; ++k) {
        const auto i = static_cast<size_t>(k);
        const double ar = xa[k].re, ai = xa[k].im, br = xb[k].re, bi = xb[k].im;
        g_re[i] += (ar * br + ai * bi) * s;
        g_im[i] += (ar * bi - ai * br) * s;
        // With these scales one block alone gives a raw ratio of exactly 1 in every bin with
        // energy, since |conj(A)·B|^2 / (ea·eb) equals (|A|^2 / ea)·(|B|^2 / eb).
        paa[i] += (ar * ar + ai * ai) / ea;
        pbb[i] += (br * br + bi * bi) / eb;
    }
    ++blocks_;
    return true;
}

bool CoherenceSums::add_samples(const float* a, const float* b, const FftPlan& plan) {
    std::vector<Tcomplex> xa(fft_len), xb(fft_len);
    window_spectra(a, b, plan, xa.data(), xb.data());
    return add_block(xa.data(), xb.data());
}

std::vector<double> CoherenceSums::msc(int smooth_bins) const {
    return magnitude_squared_coherence(g_re, g_im, paa, pbb, blocks_, 1, fft_half - 1, smooth_bins);
}

double coherence_noise(int blocks, int smooth_bins) {
    if (blocks < 3)
        return 1;
    // One bin of n blocks of noise: Beta(1, n - 1). Hann-windowed neighbours
    // are not independent: about two thirds of the smoothed bins count.
    const double n = blocks;
    // Variance of Beta(1, n - 1); with n = 10 and 24 smoothing bins: 9 / 1100 over 49 / 1.5 bins,
    // square root 0.0158, times 10 / 8 gives about 0.020.
    const double var = (n - 1) / (n * n * (n + 1));
    const double bins = std::max(1.0, (2.0 * std::max(0, smooth_bins) + 1) / 1.5);
    return std::sqrt(var / bins) * n / (n - 2); // the bias removal's slope at 1/n
}

double coherence_unbiased(double m, int blocks) {
    if (blocks < 2 || !(m > 1.0 / blocks))
        return 0;
    if (m >= 1)
        return 1;
    // x = 1 - g solves x^2 / n - x + (1 - m) = 0; the smaller root.
    const double n = blocks;
    // Example: n = 10 and m = 0.5 give d = 0.8, x = 5 · (1 - 0.894) = 0.528 and g = 0.472; 0.472 +
    // 0.528^2 / 10 is 0.5 again.
    const double d = std::max(0.0, 1 - 4 * (1 - m) / n);
    const double x = n / 2 * (1 - std::sqrt(d));
    return std::clamp(1 - x, 0.0, 1.0);
}

std::vector<double> magnitude_squared_coherence(const std::vector<double>& g_re,
                                                const std::vector<double>& g_im,
                                                const std::vector<double>& paa,
                                                const std::vector<double>& pbb, int blocks, int lo,
                                                int hi, int smooth_bins) {
    std::vector<double> out(std::max<size_t>(fft_half + 1, g_re.size()), 0.0);
    const int top = static_cast<int>(std::min({g_re.size(), g_im.size(), paa.size(), pbb.size()}));
    lo = std::max(lo, 0);
    hi = std::min(hi, top - 1);
    if (blocks < 2 || hi < lo)
        return out;
    // The raw ratio per bin; a bin without energy counts as uncorrelated.
    const int n = hi - lo + 1;
    std::vector<double> raw(static_cast<size_t>(n));
    for (int k = lo; k <= hi; ++k) {
        const auto i = static_cast<size_t>(k);
        const double den = paa[i] * pbb[i];
        // 1 / blocks is the noise level, which coherence_unbiased turns into 0.
        const double c = den > 0 ? (g_re[i] * g_re[i] + g_im[i] * g_im[i]) / den : 1.0 / blocks;
        raw[static_cast<size_t>(k - lo)] = std::isfinite(c) ? std::clamp(c, 0.0, 1.0) : 0.0;
    }
    // A running mean over 2·h + 1 bins, shorter at the edges.
    const int h = std::max(0, smooth_bins);
    // Prefix sums make each window's mean one subtraction; at j = 0 with h = 24 the window is bins
    // lo .. lo + 24, 25 bins.
    std::vector<double> cum(static_cast<size_t>(n) + 1, 0.0);
    for (int j = 0; j < n; ++j)
        cum[static_cast<size_t>(j) + 1] = cum[static_cast<size_t>(j)] + raw[static_cast<size_t>(j)];
    for (int j = 0; j < n; ++j) {
        const int a = std::max(0, j - h), b = std::min(n - 1, j + h);
        const double m =
            (cum[static_cast<size_t>(b) + 1] - cum[static_cast<size_t>(a)]) / (b - a + 1);
        out[static_cast<size_t>(lo + j)] = coherence_unbiased(m, blocks);
    }
    return out;
}

} // namespace pelquor
