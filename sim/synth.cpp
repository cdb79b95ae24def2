/*
 * Synthesises the plain recordings and live readings of a site; synth_block hands sites with a
 * [physics] section to synth_block_physics. Otherwise it builds one band-limited random spectrum
 * per block, shared by all loggers through its seed, and scales it to the leak's level. It then
 * applies each logger's damping and delay from leak_arrivals and adds seeded logger noise.
 * pack_block turns the 12-bit samples into three bytes per pair, and live_level derives a level
 * and frequency from the same damping without any spectrum.
 */
#include "sim/synth.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>

namespace radiosim {

namespace {

using cd = std::complex<double>;
// A power of two, as the radix-2 fft needs.
constexpr int fft_n = 32768; // longer than a block plus the longest delay

// In-place iterative radix-2 FFT: a bit-reversal permutation, then butterflies of doubling length;
// the size must be a power of two. The inverse uses the conjugate twiddle and divides by n.
void fft(std::vector<cd>& a, bool inverse) {
    size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        double ang = 2 * M_PI / static_cast<double>(len) * (inverse ? 1 : -1);
        cd wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            cd w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                cd u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
    if (inverse)
        for (auto& x : a)
            x /= static_cast<double>(n);
}

// Soft band edges keep the correlation peak free of ringing.
double band_weight(double f, double lo, double hi) {
    // Raised-cosine edges over 15% of the band on each side; e.g. lo 250 and hi 1100 give 127.5 Hz
    // edges, so 313.75 Hz gets weight 0.5.
    if (f <= lo || f >= hi)
        return 0;
    double edge = 0.15 * (hi - lo);
    if (f < lo + edge)
        return 0.5 - 0.5 * std::cos(M_PI * (f - lo) / edge);
    if (f > hi - edge)
        return 0.5 - 0.5 * std::cos(M_PI * (hi - f) / edge);
    return 1;
}

// Damping along the pipes, stronger at high frequencies, and the spreading
// of the noise with distance.
double damping_gain(const SiteLeak& leak, const Arrival& a, double f) {
    // E.g. attenuation 0.002, 100 m at damping 1 and 1 kHz: exp(-0.2) ≈ 0.82, divided by 1 +
    // 100/100, gives about 0.41.
    return std::exp(-leak.attenuation * a.damped_length * f / 1000.0) / (1.0 + a.length / 100.0);
}

} // namespace

std::vector<int16_t> synth_block(const Site& site, int slot, int block, int sample_rate,
                                 double clock_lead) {
    if (site.has_physics)
        return synth_block_physics(site, slot, block, sample_rate, clock_lead);
    // slot is 1-based and must name an existing logger.
    const SiteLogger& lg = site.loggers[static_cast<size_t>(slot - 1)];
    std::vector<double> x(block_samples, 0.0);
    if (site.has_leak) {
        auto arrivals = leak_arrivals(site);
        const Arrival& arr = arrivals[static_cast<size_t>(slot - 1)];
        if (arr.reached) {
            // The same source spectrum for every logger of a block.
            std::mt19937 rng(site.seed * 7919u + static_cast<uint32_t>(block) * 104729u + 1u);
            std::normal_distribution<double> g(0.0, 1.0);
            std::vector<cd> src(fft_n / 2);
            double power = 0;
            // Bin 0 and the Nyquist bin stay zero; bin k lies at k·sample_rate/fft_n Hz.
            for (int k = 1; k < fft_n / 2; ++k) {
                double f = static_cast<double>(k) * sample_rate / fft_n;
                double re = g(rng), im = g(rng);
                double w = band_weight(f, site.leak.low, site.leak.high);
                src[static_cast<size_t>(k)] = cd(re, im) * w;
                power += 2 * std::norm(src[static_cast<size_t>(k)]);
            }
            // Makes the source's RMS equal leak.level. With this inverse FFT the RMS of the real
            // signal is sqrt(sum of |X|² over both halves)/n, hence the factor 2 above. A band
            // that covers no bin leaves the leak silent.
            double scale = power > 0 ? site.leak.level / (std::sqrt(power) / fft_n) : 0;
            std::vector<cd> spec(fft_n, cd(0));
            for (int k = 1; k < fft_n / 2; ++k) {
                double f = static_cast<double>(k) * sample_rate / fft_n;
                // Damping per frequency and a phase of -2πf·(time + clock_lead), which delays the
                // noise by its arrival time plus the clock lead. The conjugate in the mirrored bin
                // makes the inverse transform real.
                cd v = src[static_cast<size_t>(k)] * scale * damping_gain(site.leak, arr, f) *
                       std::polar(1.0, -2 * M_PI * f * (arr.time + clock_lead));
                spec[static_cast<size_t>(k)] = v;
                spec[static_cast<size_t>(fft_n - k)] = std::conj(v);
            }
            fft(spec, true);
            // Only the first block_samples of the fft_n samples are kept.
            for (int n = 0; n < block_samples; ++n)
                x[static_cast<size_t>(n)] = spec[static_cast<size_t>(n)].real();
        }
    }
    // Seeded by site seed, logger id and block, so each logger's own noise differs from the
    // others' and repeats for the same block.
    std::mt19937 own(site.seed ^ (static_cast<uint32_t>(lg.id) * 2654435761u) ^
                     (static_cast<uint32_t>(block) * 40503u));
    std::normal_distribution<double> noise(0.0, lg.noise);
    std::vector<int16_t> out(block_samples);
    for (int n = 0; n < block_samples; ++n) {
        // Rounded and clamped to the signed 12-bit range -2048..2047.
        double v = std::round(x[static_cast<size_t>(n)] + noise(own));
        if (v > 2047)
            v = 2047;
        if (v < -2048)
            v = -2048;
        out[static_cast<size_t>(n)] = static_cast<int16_t>(v);
    }
    return out;
}

// Samples short of a full packet are dropped. Each pair takes three bytes: the first value's high
// 8 bits, then its low 4 bits with the second's high 4, then the second's low 8; e.g. -1 and 1
// become 0xFF, 0xF0, 0x01.
std::vector<std::array<uint8_t, 192>> pack_block(const std::vector<int16_t>& samples) {
    size_t packets = samples.size() / packet_samples;
    std::vector<std::array<uint8_t, 192>> out(packets);
    for (size_t p = 0; p < packets; ++p) {
        for (int i = 0; i < 64; ++i) {
            auto v1 = static_cast<uint16_t>(samples[p * packet_samples + 2 * i] & 0xFFF);
            auto v2 = static_cast<uint16_t>(samples[p * packet_samples + 2 * i + 1] & 0xFFF);
            out[p][static_cast<size_t>(3 * i)] = static_cast<uint8_t>(v1 >> 4);
            out[p][static_cast<size_t>(3 * i + 1)] =
                static_cast<uint8_t>(((v1 & 0xF) << 4) | (v2 >> 8));
            out[p][static_cast<size_t>(3 * i + 2)] = static_cast<uint8_t>(v2 & 0xFF);
        }
    }
    return out;
}

LiveLevel live_level(const Site& site, int slot, uint32_t reading) {
    const SiteLogger& lg = site.loggers[static_cast<size_t>(slot - 1)];
    // fc is the centre of the leak band and is computed even when there is no leak.
    double a = 0, fc = (site.leak.low + site.leak.high) / 2;
    if (site.has_leak) {
        auto arr = leak_arrivals(site)[static_cast<size_t>(slot - 1)];
        if (arr.reached)
            a = site.leak.level * damping_gain(site.leak, arr, fc);
    }
    double n2 = lg.noise * lg.noise, a2 = a * a;
    std::mt19937 rng(site.seed + static_cast<uint32_t>(lg.id) * 31u + reading * 977u);
    std::uniform_real_distribution<double> jitter(-1.0, 3.0);
    // dB of the combined RMS of leak and own noise, plus a jitter of -1..3 dB drawn per reading;
    // the 1e-9 keeps log10 finite at zero.
    double db = 20 * std::log10(std::sqrt(a2 + n2) + 1e-9) + jitter(rng);
    // Power-weighted mean of the band centre and the logger's own noise frequency, jittered by
    // -20..60 Hz; e.g. equal powers with fc 675 and 1400 give 1037.5 Hz before jitter.
    double f = (a2 * fc + n2 * lg.noise_frequency) / (a2 + n2 + 1e-12) + 20 * jitter(rng);
    LiveLevel out;
    // Clamped to 0..255 dB and 10..2550 Hz before rounding.
    out.level = static_cast<int>(std::lround(std::clamp(db, 0.0, 255.0)));
    out.frequency = static_cast<int>(std::lround(std::clamp(f, 10.0, 2550.0)));
    return out;
}

} // namespace radiosim
