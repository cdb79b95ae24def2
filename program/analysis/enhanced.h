// The enhanced analysis: the blocks' cross spectra averaged as complex
// numbers (each block normalised so no block dominates), weighted by the
// pair's own coherence (or a classic generalized cross-correlation weighting),
// narrow lines notched, the peak searched within the pipe's lag span, a
// noise-referenced confidence and an uncertainty band; a peak at an end of the
// span says the leak lies beyond that logger. MBC and ABC stay as they are.
#pragma once

#include "analysis/fft.h"
#include "analysis/peak.h"
#include "groups/group_model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelquor {

// ml: maximum likelihood from the measured coherence (Hannan-Thomson).
enum class Weighting { none = 0, scot = 1, phat = 2, roth = 3, ml = 4 };

// "none", "SCOT", "PHAT", "Roth", "ML".
const char* weighting_name(Weighting w);
// Case-insensitive; false for an unknown name.
bool parse_weighting(const std::string& text, Weighting& w);

// Confidence classes: below yellow red, then yellow, green from green up.
// Pure noise over 16384 lags stays below 5.5 robust spread units.
constexpr double confidence_yellow = 6.0;
constexpr double confidence_green = 9.0;
// 1 red, 2 yellow, 3 green (as qf).
int confidence_class(double confidence);

struct EnhancedOptions {
    Weighting weighting = Weighting::ml;
    bool remove_tones = true;
    std::optional<Band> user_band;    // wins over the pipe's band when set
    double velocity_tolerance = 0.05; // relative, of every section's velocity
    // Each pair's weighted curve and coherence are kept in its result.
    bool keep_curves = false;
};

// The analysed range when the user sets no band: the whole usable spectrum.
Band wide_band(int32_t sample_rate);

// Inclusive range of lag indices the peak is searched in.
struct LagWindow {
    int lo = 0;
    int hi = fft_len - 1;
};

// Hann-windowed spectra of two real windows of fft_len samples, with one
// complex transform. xa/xb receive fft_len bins each.
void window_spectra(const float* a, const float* b, const FftPlan& plan, Tcomplex* xa,
                    Tcomplex* xb);

// The complex average of the blocks' normalised cross spectra conj(A)·B and
// of their auto spectra, over bins 0 .. fft_half.
class CrossAverage {
  public:
    CrossAverage(Band band, int32_t sample_rate);
    // Adds one block from its spectra (fft_len bins). A block without energy
    // in the band is not counted; returns whether it was.
    bool add_block(const Tcomplex* xa, const Tcomplex* xb);
    // The same with the spectra's energies in the band already taken (as
    // band_energy gives them), for spectra shared by several pairs.
    bool add_block(const Tcomplex* xa, const Tcomplex* xb, double ea, double eb);
    // Energy of a spectrum in the band's bins.
    double band_energy(const Tcomplex* x) const;
    int blocks() const { return blocks_; }
    Band band() const { return band_; }
    int32_t sample_rate() const { return rate_; }
    int bin_lo() const { return k_lo_; }
    int bin_hi() const { return k_hi_; }

    std::vector<double> g_re, g_im; // averaged cross spectrum
    std::vector<double> paa, pbb;   // averaged auto spectra

  private:
    Band band_;
    int32_t rate_ = 0;
    int k_lo_ = 1, k_hi_ = 1;
    int blocks_ = 0;
};

// Narrow lines of the averaged auto spectra inside the band: their centre
// frequencies (Hz) and the bins to notch (inclusive ranges).
struct ToneLines {
    std::vector<double> hz;
    std::vector<std::pair<int, int>> bins;
};
ToneLines find_tones(const CrossAverage& avg);

struct EnhancedCurve {
    bool correlated = false;
    int peak_index = fft_half;
    double peak_value = 0;
    double confidence = 0;
    int confidence_class = 0; // 0 when not correlated
    double half_width = 0;    // lags, half width at half the peak
    double median = 0;        // of the whole curve
    double spread = 0;        // robust spread (1.4826 · median absolute deviation)
    std::vector<double> tones_hz;
    Band band;
    int blocks_used = 0;
    std::vector<double> msc; // the coherence (ML weighting), bins 0 .. fft_half
};

// Weighting, notches, one back transform, the signed peak within win and its
// confidence. curve receives fft_len lags in the order of corr_sum (index
// fft_half is lag 0; positive lags: the noise reached A later). prior: the
// band where the pipe is expected to carry the noise; the ML weighting leans
// on it only where the measured coherence says nothing, and cuts nothing.
// mask: lags the crew left out; the peak is never looked for there.
EnhancedCurve enhanced_curve(const CrossAverage& avg, Weighting w, bool remove_tones, LagWindow win,
                             const FftPlan& plan, std::vector<float>& curve,
                             std::optional<Band> prior = std::nullopt,
                             std::optional<LagWindow> mask = std::nullopt);

// A band suggested by the materials and lengths of a pipe: plastic keeps its
// noise low, metal carries it wide. imperial: lengths in ft, velocities ft/s.
Band pipe_band(const Ttotal_pipe& pipe, int32_t sample_rate, bool imperial);

// Distance from end A (in the pipe's length unit) of a lag index on the
// pipe, its sections' velocities scaled by vel_scale; outside the pipe the
// nearer end. Continuous in the lag, for the uncertainty band.
double pipe_distance_at(const Ttotal_pipe& pipe, int32_t sample_rate, double lag_index,
                        double vel_scale = 1.0);

// The lag index at a distance from end A (the inverse of pipe_distance_at).
double pipe_lag_at(const Ttotal_pipe& pipe, int32_t sample_rate, double distance);

// Where a peak says the leak lies beyond the pipe: at or past the lag of end
// A (B), within what the velocities' tolerance moves that end (and two
// samples). A leak off the pair's path is heard through that end.
enum class Outside { none = 0, a = 1, b = 2 };
Outside outside_of(const Ttotal_pipe& pipe, int32_t sample_rate, int peak_index,
                   double velocity_tolerance);

// Half width (pipe length unit) of the located position's uncertainty band:
// the peak's half width and the sampling step on the lag axis, and the
// velocities' relative tolerance.
double position_uncertainty(const Ttotal_pipe& pipe, int32_t sample_rate, int peak_index,
                            double half_width, double velocity_tolerance);

} // namespace pelquor
