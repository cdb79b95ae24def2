#include "analysis/enhanced.h"

#include "analysis/coherence.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <numbers>

namespace pelquor {

namespace {

constexpr double ft = 0.3048;

double bin_hz(int k, int32_t rate) {
    return static_cast<double>(k) * rate / fft_len;
}

// Median of a copy; v is reordered.
double median_of(std::vector<double>& v) {
    if (v.empty())
        return 0;
    const size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
    return v[mid];
}

// Order-preserving unsigned key of a float.
uint32_t order_key(float f) {
    uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

// The median (the upper one of an even count) of x, exact: a histogram of
// the keys' top bits finds the bucket that holds it, and only that bucket is
// searched. Much quicker than a selection over all 16384 lags.
double float_median(const std::vector<float>& x, std::vector<float>& scratch) {
    if (x.empty())
        return 0;
    constexpr int shift = 20;
    std::vector<uint32_t> hist(size_t{1} << (32 - shift), 0);
    for (float f : x)
        ++hist[order_key(f) >> shift];
    const size_t k = x.size() / 2;
    size_t bucket = 0, below = 0;
    while (below + hist[bucket] <= k)
        below += hist[bucket++];
    scratch.clear();
    for (float f : x)
        if ((order_key(f) >> shift) == bucket)
            scratch.push_back(f);
    const auto at = scratch.begin() + static_cast<std::ptrdiff_t>(k - below);
    std::nth_element(scratch.begin(), at, scratch.end());
    return *at;
}

const std::vector<double>& hann() {
    static const std::vector<double> w = [] {
        std::vector<double> h(fft_len);
        for (int i = 0; i < fft_len; ++i)
            h[static_cast<size_t>(i)] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / fft_len);
        return h;
    }();
    return w;
}

// Local floor of a spectrum over bins lo .. hi: medians of 64-bin segments,
// interpolated between the segments' centres, so a narrow line does not
// raise its own floor.
std::vector<double> spectral_floor(const std::vector<double>& s, int lo, int hi) {
    constexpr int seg = 64;
    std::vector<double> centre, level, part;
    part.reserve(2 * seg);
    for (int a = lo; a <= hi; a += seg) {
        int b = std::min(hi, a + seg - 1);
        if (hi - b < seg / 2)
            b = hi; // a short tail joins the last segment
        part.assign(s.begin() + a, s.begin() + b + 1);
        centre.push_back((a + b) / 2.0);
        level.push_back(median_of(part));
        if (b == hi)
            break;
    }
    std::vector<double> floor(s.size(), 0.0);
    size_t j = 0;
    for (int k = lo; k <= hi; ++k) {
        while (j + 1 < centre.size() && centre[j + 1] < k)
            ++j;
        if (centre.size() == 1 || k <= centre.front()) {
            floor[static_cast<size_t>(k)] = level.front();
        } else if (j + 1 >= centre.size()) {
            floor[static_cast<size_t>(k)] = level.back();
        } else {
            const double t = (k - centre[j]) / (centre[j + 1] - centre[j]);
            floor[static_cast<size_t>(k)] = level[j] + t * (level[j + 1] - level[j]);
        }
    }
    return floor;
}

} // namespace

const char* weighting_name(Weighting w) {
    switch (w) {
    case Weighting::scot:
        return "SCOT";
    case Weighting::phat:
        return "PHAT";
    case Weighting::roth:
        return "Roth";
    case Weighting::ml:
        return "ML";
    default:
        return "none";
    }
}

bool parse_weighting(const std::string& text, Weighting& w) {
    std::string t;
    for (char c : text)
        t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (Weighting x :
         {Weighting::none, Weighting::scot, Weighting::phat, Weighting::roth, Weighting::ml}) {
        std::string name = weighting_name(x);
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (t == name) {
            w = x;
            return true;
        }
    }
    return false;
}

int confidence_class(double confidence) {
    if (!(confidence >= confidence_yellow))
        return 1;
    return confidence >= confidence_green ? 3 : 2;
}

Band wide_band(int32_t sample_rate) {
    const double top = std::min(3000.0, sample_rate / 2.0 - 1);
    return {10, static_cast<int32_t>(std::max(20.0, std::floor(top)))};
}

void window_spectra(const float* a, const float* b, const FftPlan& plan, Tcomplex* xa,
                    Tcomplex* xb) {
    const std::vector<double>& w = hann();
    std::vector<Tcomplex> in(fft_len), out(fft_len);
    // The mean goes first: a recording's offset would leak into the low bins.
    double ma = 0, mb = 0;
    for (int i = 0; i < fft_len; ++i) {
        ma += a[i];
        mb += b ? b[i] : 0.0f;
    }
    ma /= fft_len;
    mb /= fft_len;
    for (int i = 0; i < fft_len; ++i) {
        const double h = w[static_cast<size_t>(i)];
        in[static_cast<size_t>(i)] = {static_cast<float>((a[i] - ma) * h),
                                      b ? static_cast<float>((b[i] - mb) * h) : 0.0f};
    }
    plan.transform(in.data(), out.data());
    for (int k = 0; k < fft_len; ++k) {
        const Tcomplex z = out[static_cast<size_t>(k)];
        const Tcomplex zz = out[static_cast<size_t>((fft_len - k) % fft_len)];
        xa[k] = {(z.re + zz.re) / 2, (z.im - zz.im) / 2};
        if (xb)
            xb[k] = {(z.im + zz.im) / 2, (zz.re - z.re) / 2};
    }
}

CrossAverage::CrossAverage(Band band, int32_t sample_rate)
    : g_re(fft_half + 1, 0.0), g_im(fft_half + 1, 0.0), paa(fft_half + 1, 0.0),
      pbb(fft_half + 1, 0.0), band_(band), rate_(sample_rate) {
    const double fs = sample_rate > 0 ? sample_rate : 1;
    const double lo = std::ceil(static_cast<double>(band.li) * fft_len / fs);
    const double hi = std::floor(static_cast<double>(band.re) * fft_len / fs);
    k_lo_ = static_cast<int>(std::clamp(lo, 1.0, static_cast<double>(fft_half - 1)));
    k_hi_ = static_cast<int>(std::clamp(hi, 0.0, static_cast<double>(fft_half - 1)));
}

double CrossAverage::band_energy(const Tcomplex* x) const {
    double e = 0;
    for (int k = k_lo_; k <= k_hi_; ++k)
        e += double(x[k].re) * x[k].re + double(x[k].im) * x[k].im;
    return e;
}

bool CrossAverage::add_block(const Tcomplex* xa, const Tcomplex* xb) {
    return add_block(xa, xb, band_energy(xa), band_energy(xb));
}

bool CrossAverage::add_block(const Tcomplex* xa, const Tcomplex* xb, double ea, double eb) {
    if (!(ea > 0) || !(eb > 0) || !std::isfinite(ea) || !std::isfinite(eb))
        return false;
    // Each block counts once, however loud: its cross spectrum is divided by
    // the geometric mean of its two energies.
    const double s = 1.0 / std::sqrt(ea * eb), sa = 1.0 / ea, sb = 1.0 / eb;
    double* gr = g_re.data();
    double* gi = g_im.data();
    double* pa = paa.data();
    double* pb = pbb.data();
    for (int k = k_lo_; k <= k_hi_; ++k) {
        const double ar = xa[k].re, ai = xa[k].im, br = xb[k].re, bi = xb[k].im;
        gr[k] += (ar * br + ai * bi) * s;
        gi[k] += (ar * bi - ai * br) * s;
        pa[k] += (ar * ar + ai * ai) * sa;
        pb[k] += (br * br + bi * bi) * sb;
    }
    ++blocks_;
    return true;
}

ToneLines find_tones(const CrossAverage& avg) {
    ToneLines out;
    const int lo = avg.bin_lo(), hi = avg.bin_hi();
    if (avg.blocks() == 0 || hi - lo < 64)
        return out;
    // Averaged powers scatter less with more blocks; one block needs a
    // higher line to rule out the noise's own peaks.
    const double thr = std::max(8.0, 1.0 + 14.0 / std::sqrt(static_cast<double>(avg.blocks())));
    const std::vector<double> fa = spectral_floor(avg.paa, lo, hi);
    const std::vector<double> fb = spectral_floor(avg.pbb, lo, hi);
    auto ratio = [&](int k) {
        const auto i = static_cast<size_t>(k);
        const double ra = fa[i] > 0 ? avg.paa[i] / fa[i] : 0;
        const double rb = fb[i] > 0 ? avg.pbb[i] / fb[i] : 0;
        return std::max(ra, rb);
    };
    constexpr int gap = 2;   // bins between parts of one line
    constexpr int widen = 3; // the Hann window's main lobe and a little more
    int k = lo;
    while (k <= hi) {
        if (ratio(k) <= thr) {
            ++k;
            continue;
        }
        int first = k, last = k, peak = k;
        double best = ratio(k);
        int j = k + 1;
        while (j <= hi && j - last <= gap + 1) {
            const double r = ratio(j);
            if (r > thr) {
                last = j;
                if (r > best) {
                    best = r;
                    peak = j;
                }
            }
            ++j;
        }
        const int a = std::max(lo, first - widen), b = std::min(hi, last + widen);
        if (!out.bins.empty() && a <= out.bins.back().second + 1)
            out.bins.back().second = b;
        else {
            out.bins.push_back({a, b});
            out.hz.push_back(bin_hz(peak, avg.sample_rate()));
        }
        k = last + 1;
    }
    return out;
}

namespace {

// Soft 0 .. 1 edge of width edge bins inside lo .. hi.
double taper_at(int k, int lo, int hi, int edge) {
    if (k - lo < edge)
        return 0.5 - 0.5 * std::cos(std::numbers::pi * (k - lo + 0.5) / edge);
    if (hi - k < edge)
        return 0.5 - 0.5 * std::cos(std::numbers::pi * (hi - k + 0.5) / edge);
    return 1;
}

// Prior weight of a bin: 1 inside the prior band (soft edges), a little
// outside it, so coherent noise there still counts.
double prior_at(double hz, const std::optional<Band>& prior) {
    if (!prior)
        return 1;
    constexpr double outside = 0.01;
    const double lo = prior->li, hi = prior->re;
    if (hz >= lo && hz <= hi)
        return 1;
    const double d = hz < lo ? (lo - hz) / std::max(lo, 1.0) : (hz - hi) / std::max(hi, 1.0);
    return std::max(outside, 1 - d * 4);
}

} // namespace

EnhancedCurve enhanced_curve(const CrossAverage& avg, Weighting w, bool remove_tones, LagWindow win,
                             const FftPlan& plan, std::vector<float>& curve,
                             std::optional<Band> prior, std::optional<LagWindow> mask) {
    EnhancedCurve r;
    r.band = avg.band();
    r.blocks_used = avg.blocks();
    curve.assign(fft_len, 0.0f);
    if (avg.blocks() == 0)
        return r;
    const int lo = avg.bin_lo(), hi = avg.bin_hi();
    std::vector<char> notched(fft_half + 1, 0);
    if (remove_tones) {
        const ToneLines t = find_tones(avg);
        r.tones_hz = t.hz;
        for (const auto& [a, b] : t.bins)
            for (int k = a; k <= b; ++k)
                notched[static_cast<size_t>(k)] = 1;
    }
    // ML: gamma^2 / (|G| (1 - gamma^2)), |G| taken as gamma·sqrt(Paa·Pbb), its
    // expectation, which does not scatter as a few blocks' |G| does. Coherence
    // below the estimate's own noise is not trusted; there the prior band
    // decides, at a level just under what the estimate can see.
    std::vector<double> gain;
    if (w == Weighting::ml) {
        std::vector<double> gr = avg.g_re, gi = avg.g_im, pa = avg.paa, pb = avg.pbb;
        for (int k = lo; k <= hi; ++k)
            if (notched[static_cast<size_t>(k)])
                gr[static_cast<size_t>(k)] = gi[static_cast<size_t>(k)] =
                    pa[static_cast<size_t>(k)] = pb[static_cast<size_t>(k)] = 0;
        r.msc = magnitude_squared_coherence(gr, gi, pa, pb, avg.blocks(), lo, hi);
        // Only coherence four spreads above what noise alone gives is taken as
        // measured: at -20 dB a lower threshold lets chance bumps of the
        // estimate pull weight from the band that carries the leak.
        const double sigma = coherence_noise(avg.blocks(), coherence_smooth_bins);
        const double threshold = 4 * sigma;
        gain.assign(fft_half + 1, 0.0);
        for (int k = lo; k <= hi; ++k) {
            const auto i = static_cast<size_t>(k);
            const double c =
                std::min(0.95, std::max(0.0, r.msc[i] - threshold) +
                                   sigma * prior_at(bin_hz(k, avg.sample_rate()), prior));
            gain[i] = std::sqrt(c) / (1 - c);
        }
    }
    // Soft band edges keep the curve's side lobes low.
    const int edge = std::max(1, (hi - lo) / 10);
    std::vector<Tcomplex> spec(fft_len, Tcomplex{0, 0}), out(fft_len);
    for (int k = lo; k <= hi; ++k) {
        const auto i = static_cast<size_t>(k);
        if (notched[i])
            continue;
        const double gr = avg.g_re[i], gi = avg.g_im[i];
        double den = 1, num = 1;
        switch (w) {
        case Weighting::scot:
            den = std::sqrt(avg.paa[i] * avg.pbb[i]);
            break;
        case Weighting::phat:
            den = std::sqrt(gr * gr + gi * gi);
            break;
        case Weighting::roth:
            den = avg.paa[i];
            break;
        case Weighting::ml:
            den = std::sqrt(avg.paa[i] * avg.pbb[i]);
            num = gain[i];
            break;
        default:
            break;
        }
        if (!(den > 0))
            continue;
        const double f = num * taper_at(k, lo, hi, edge) / den;
        spec[i] = {static_cast<float>(gr * f), static_cast<float>(gi * f)};
        spec[static_cast<size_t>(fft_len - k)] = {static_cast<float>(gr * f),
                                                  static_cast<float>(-gi * f)};
    }
    // A forward transform of conj(A)·B puts the lag of A behind B at +m.
    plan.transform(spec.data(), out.data());
    for (int k = 0; k < fft_len; ++k)
        curve[static_cast<size_t>(k)] = out[static_cast<size_t>((k + fft_half) % fft_len)].re;

    // The curve's level and robust spread, selected in single precision: the
    // curve is single, and these selections are most of a pair's cost.
    std::vector<float> scratch;
    const double med = float_median(curve, scratch);
    std::vector<float> dev(curve.size());
    for (size_t i = 0; i < curve.size(); ++i)
        dev[i] = static_cast<float>(std::fabs(curve[i] - med));
    const double spread = 1.4826 * float_median(dev, scratch);
    if (!(spread > 0) || !std::isfinite(spread))
        return r;
    r.median = med;
    r.spread = spread;

    const int a = std::clamp(win.lo, 0, fft_len - 1);
    const int b = std::clamp(win.hi, a, fft_len - 1);
    const auto masked = [&](int k) { return mask && k >= mask->lo && k <= mask->hi; };
    int peak = -1;
    for (int k = a; k <= b; ++k)
        if (!masked(k) &&
            (peak < 0 || curve[static_cast<size_t>(k)] > curve[static_cast<size_t>(peak)]))
            peak = k;
    if (peak < 0)
        return r; // the mask covers the whole window
    const double top = curve[static_cast<size_t>(peak)];
    r.correlated = true;
    r.peak_index = peak;
    r.peak_value = top;
    r.confidence = (top - med) / spread;
    r.confidence_class = confidence_class(r.confidence);
    // Half width at half the peak, the crossings interpolated.
    const double half = med + (top - med) / 2;
    double left = peak, right = peak;
    for (int k = peak; k > 0; --k) {
        const double y0 = curve[static_cast<size_t>(k)], y1 = curve[static_cast<size_t>(k - 1)];
        if (y1 < half) {
            left = k - (y0 - half) / (y0 - y1);
            break;
        }
        left = k - 1;
    }
    for (int k = peak; k < fft_len - 1; ++k) {
        const double y0 = curve[static_cast<size_t>(k)], y1 = curve[static_cast<size_t>(k + 1)];
        if (y1 < half) {
            right = k + (y0 - half) / (y0 - y1);
            break;
        }
        right = k + 1;
    }
    r.half_width = (right - left) / 2;
    return r;
}

Band pipe_band(const Ttotal_pipe& pipe, int32_t sample_rate, bool imperial) {
    // Frequency times distance at which the noise has lost 20 dB: PE about
    // 400 Hz and PVC about 500 Hz over 50 m, metal about 1.5 kHz over 100 m.
    double budget = 0; // sum of length / (Hz·m) over the sections
    const int n = std::clamp(pipe.sections, 0, max_sections);
    for (int j = 1; j <= n; ++j) {
        const Tsection& s = pipe.pipe[static_cast<size_t>(j)];
        const double len = imperial ? s.length * ft : s.length;
        const double v = imperial ? s.vel * ft : s.vel;
        if (!(len > 0) || !(v > 0) || !std::isfinite(len))
            continue;
        const double reach = v < 370 ? 400.0 * 50 : v < 700 ? 500.0 * 50 : 1500.0 * 100;
        budget += len / reach;
    }
    const double top = std::min(3000.0, sample_rate / 2.0 - 1);
    double hi = budget > 0 ? 1.0 / budget : top;
    hi = std::clamp(hi, std::min(100.0, top), top);
    const double lo = std::clamp(hi / 10, 10.0, hi / 2);
    return {static_cast<int32_t>(std::lround(lo)), static_cast<int32_t>(std::lround(hi))};
}

double pipe_distance_at(const Ttotal_pipe& pipe, int32_t sample_rate, double lag_index,
                        double vel_scale) {
    const int n = std::clamp(pipe.sections, 0, max_sections);
    if (sample_rate <= 0 || !(vel_scale > 0))
        return 0;
    double total_t = 0, total_len = 0;
    for (int j = 1; j <= n; ++j) {
        const Tsection& s = pipe.pipe[static_cast<size_t>(j)];
        if (s.vel > 0)
            total_t += s.length / (s.vel * vel_scale);
        total_len += s.length;
    }
    // u runs over 0 .. 2T along the pipe: each section takes twice its travel.
    const double u = (lag_index - fft_half) / sample_rate + total_t;
    if (u <= 0)
        return 0;
    double at = 0, dist = 0;
    for (int j = 1; j <= n; ++j) {
        const Tsection& s = pipe.pipe[static_cast<size_t>(j)];
        const double span = s.vel > 0 ? 2 * s.length / (s.vel * vel_scale) : 0;
        if (span > 0 && u <= at + span)
            return dist + s.length * (u - at) / span;
        at += span;
        dist += s.length;
    }
    return total_len;
}

double pipe_lag_at(const Ttotal_pipe& pipe, int32_t sample_rate, double distance) {
    // The distance never falls with the lag: bisection is enough.
    double lo = 0, hi = fft_len - 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        if (pipe_distance_at(pipe, sample_rate, mid) < distance)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2;
}

Outside outside_of(const Ttotal_pipe& pipe, int32_t sample_rate, int peak_index,
                   double velocity_tolerance) {
    double t = 0;
    const int n = std::clamp(pipe.sections, 0, max_sections);
    for (int j = 1; j <= n; ++j) {
        const Tsection& s = pipe.pipe[static_cast<size_t>(j)];
        if (!(s.vel > 0) || !(s.length >= 0))
            return Outside::none;
        t += s.length / s.vel;
    }
    const double half = t * sample_rate;
    if (!(half > 0) || !std::isfinite(half))
        return Outside::none;
    const double tol = std::max(2.0, std::clamp(velocity_tolerance, 0.0, 0.9) * half);
    if (peak_index <= fft_half - half + tol)
        return Outside::a;
    if (peak_index >= fft_half + half - tol)
        return Outside::b;
    return Outside::none;
}

double position_uncertainty(const Ttotal_pipe& pipe, int32_t sample_rate, int peak_index,
                            double half_width, double velocity_tolerance) {
    const double x = pipe_distance_at(pipe, sample_rate, peak_index);
    const double u = std::sqrt(half_width * half_width + 1.0);
    const double spread =
        std::max(std::fabs(pipe_distance_at(pipe, sample_rate, peak_index + u) - x),
                 std::fabs(pipe_distance_at(pipe, sample_rate, peak_index - u) - x));
    const double tol = std::clamp(velocity_tolerance, 0.0, 0.9);
    const double vel =
        std::max(std::fabs(pipe_distance_at(pipe, sample_rate, peak_index, 1 + tol) - x),
                 std::fabs(pipe_distance_at(pipe, sample_rate, peak_index, 1 - tol) - x));
    return std::sqrt(spread * spread + vel * vel);
}

} // namespace pelquor
