// Recordings of a site with a [physics] section. The leak noise leaves the
// leak with a broad spectrum; every section of its way loses exp(-beta·f·d)
// (metal keeps about 1.5 kHz over 100 m, PVC about 500 Hz and PE about
// 400 Hz over 50 m at -20 dB); plastic sections carry high frequencies a
// little faster. Each logger adds sensor noise at the site's SNR; a pump line
// may enter beyond one logger; traffic bursts may fill a second or two of a
// block; even slots may start their recordings late.
#include "sim/synth.h"

#include "program/base/numbers.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <queue>
#include <random>

namespace radiosim {

namespace {

using cd = std::complex<double>;
// A power of two, as the radix-2 fft needs.
constexpr int fft_n = 32768;
constexpr double pi = std::numbers::pi;

// In-place iterative radix-2 FFT; the size must be a power of two, and the inverse divides by n.
void fft(std::vector<cd>& a, bool inverse) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = 2 * pi / static_cast<double>(len) * (inverse ? 1 : -1);
        const cd wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            cd w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const cd u = a[i + k], v = a[i + k + len / 2] * w;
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

// Length and velocity of the part of one section, enough for both loss and delay.
struct Piece {
    double length = 0, velocity = 1;
};

struct Path {
    bool reached = false;
    double time = 0;
    std::vector<Piece> pieces;
};

// Clips sections to [from, to) the same way as stretch in site.cpp, but keeps each piece instead
// of summing.
std::vector<Piece> pieces_of(const SitePipe& p, double from, double to) {
    std::vector<Piece> out;
    double pos = 0;
    for (const auto& s : p.sections) {
        const double a = std::max(from, pos), b = std::min(to, pos + s.length);
        if (b > a)
            out.push_back({b - a, s.velocity});
        pos += s.length;
    }
    return out;
}

double travel(const std::vector<Piece>& ps) {
    double t = 0;
    for (const auto& p : ps)
        t += p.length / p.velocity;
    return t;
}

// Fastest ways through the pipes from the given starts to every logger.
std::vector<Path> paths_from(const Site& site, std::vector<std::pair<size_t, Path>> starts) {
    const size_t n = site.loggers.size();
    std::vector<Path> best(n);
    using Item = std::pair<double, size_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    auto relax = [&](size_t i, Path p) {
        if (!best[i].reached || p.time < best[i].time) {
            p.reached = true;
            best[i] = std::move(p);
            queue.push({best[i].time, i});
        }
    };
    for (auto& [i, p] : starts)
        relax(i, p);
    while (!queue.empty()) {
        auto [t, i] = queue.top();
        queue.pop();
        // Skips stale heap entries left behind by a later, faster relax.
        if (t > best[i].time)
            continue;
        const int32_t here = site.loggers[i].id;
        for (const auto& pipe : site.pipes) {
            int32_t other = 0;
            if (pipe.from == here)
                other = pipe.to;
            else if (pipe.to == here)
                other = pipe.from;
            const int so = other ? site.slot_of(other) : 0;
            if (!so)
                continue;
            // Copies the settled path and appends the whole pipe; time is recomputed from all the
            // pieces.
            Path next = best[i];
            const auto whole = pieces_of(pipe, 0, pipe.length());
            next.pieces.insert(next.pieces.end(), whole.begin(), whole.end());
            next.time = travel(next.pieces);
            relax(static_cast<size_t>(so - 1), std::move(next));
        }
    }
    return best;
}

// Frequency times distance of a 20 dB loss.
double reach(double velocity) {
    // Velocity alone picks the class: below 370 m/s 400 Hz·50 m, below 700 m/s 500 Hz·50 m,
    // otherwise 1500 Hz·100 m.
    return velocity < 370 ? 400.0 * 50 : velocity < 700 ? 500.0 * 50 : 1500.0 * 100;
}

// Transfer of a path at f: loss and (dispersive) delay.
cd transfer(const std::vector<Piece>& ps, double f, bool dispersion, double extra_delay) {
    double loss = 0, delay = extra_delay;
    for (const auto& p : ps) {
        // ln 10 per reach is a 20 dB amplitude loss: at f·d equal to reach, exp(-ln 10) = 0.1;
        // e.g. 100 m at 1250 m/s and 1500 Hz gives exactly 0.1.
        loss += std::log(10.0) * f * p.length / reach(p.velocity);
        double c = p.velocity;
        // Slow sections get 2% faster per decade above 300 Hz and slower below it, with f floored
        // at 20 Hz; e.g. 3 kHz on a 480 m/s section gives 489.6 m/s.
        if (dispersion && p.velocity < 700)
            c *= 1 + 0.02 * std::log10(std::max(f, 20.0) / 300.0);
        delay += p.length / c;
    }
    // Amplitude exp(-loss) and phase -2πf·delay; extra_delay adds the clock offset at every
    // frequency.
    return std::polar(std::exp(-loss), -2 * pi * f * delay);
}

// Raised-cosine edges over 10% of the band on each side.
double soft_band(double f, double lo, double hi) {
    if (f <= lo || f >= hi)
        return 0;
    const double edge = 0.1 * (hi - lo);
    if (f < lo + edge)
        return 0.5 - 0.5 * std::cos(pi * (f - lo) / edge);
    if (f > hi - edge)
        return 0.5 - 0.5 * std::cos(pi * (hi - f) / edge);
    return 1;
}

double rms(const std::vector<double>& x) {
    double s = 0;
    for (double v : x)
        s += v * v;
    // An empty vector gives 0.
    return x.empty() ? 0 : std::sqrt(s / static_cast<double>(x.size()));
}

} // namespace

std::vector<int16_t> synth_block_physics(const Site& site, int slot, int block, int sample_rate,
                                         double clock_lead) {
    const SitePhysics& ph = site.physics;
    const SiteLogger& lg = site.loggers[static_cast<size_t>(slot - 1)];
    // Even slots add clock_offset_ms in seconds, and every slot adds clock_lead; both enter
    // transfer as extra delay.
    const double offset = (slot % 2 == 0 ? ph.clock_offset_ms / 1000.0 : 0.0) + clock_lead;
    const double fs = sample_rate;
    std::vector<double> leak(block_samples, 0.0);

    if (site.has_leak) {
        const SitePipe& lp = site.pipes[static_cast<size_t>(site.leak.pipe - 1)];
        std::vector<std::pair<size_t, Path>> starts;
        // Each end of the leak's pipe starts with the pieces between the leak and that end.
        for (int end = 0; end < 2; ++end) {
            const int s = site.slot_of(end == 0 ? lp.from : lp.to);
            if (!s)
                continue;
            Path p;
            p.pieces = end == 0 ? pieces_of(lp, 0, site.leak.distance)
                                : pieces_of(lp, site.leak.distance, lp.length());
            p.time = travel(p.pieces);
            starts.push_back({static_cast<size_t>(s - 1), p});
        }
        // The paths are rebuilt on every call, and only this slot's entry is used.
        const Path path = paths_from(site, starts)[static_cast<size_t>(slot - 1)];
        if (path.reached) {
            // The same source for every logger of a block.
            std::mt19937 rng(site.seed * 7919u + static_cast<uint32_t>(block) * 104729u + 7u);
            std::normal_distribution<double> g(0.0, 1.0);
            std::vector<cd> spec(fft_n, cd(0));
            for (int k = 1; k < fft_n / 2; ++k) {
                const double f = k * fs / fft_n;
                const double re = g(rng), im = g(rng);
                const cd v = cd(re, im) * soft_band(f, ph.source_low, ph.source_high) *
                             transfer(path.pieces, f, ph.dispersion, offset);
                spec[static_cast<size_t>(k)] = v;
                spec[static_cast<size_t>(fft_n - k)] = std::conj(v);
            }
            fft(spec, true);
            for (int n = 0; n < block_samples; ++n)
                leak[static_cast<size_t>(n)] = spec[static_cast<size_t>(n)].real();
        }
    }

    // Leak noise and sensor noise share the logger's level at the SNR.
    const double snr = std::pow(10.0, ph.snr_db / 20.0);
    const double leak_rms = rms(leak);
    // With amplitude ratio s, the leak gets level·s/√(1+s²) and the sensor level/√(1+s²), so their
    // powers add to level²; e.g. snr_db 0 and level 200 give about 141.4 each. Without leak noise
    // the sensor takes the whole level.
    const double signal = leak_rms > 0 ? ph.level * snr / std::sqrt(1 + snr * snr) : 0.0;
    const double sensor = leak_rms > 0 ? ph.level / std::sqrt(1 + snr * snr) : ph.level;
    std::vector<double> x(block_samples);
    // Same inputs as synth_block's own-noise seed, with an extra constant XOR-ed in.
    std::mt19937 own(site.seed ^ (static_cast<uint32_t>(lg.id) * 2654435761u) ^
                     (static_cast<uint32_t>(block) * 40503u) ^ 0x5bd1e995u);
    std::normal_distribution<double> noise(0.0, sensor);
    for (int n = 0; n < block_samples; ++n)
        x[static_cast<size_t>(n)] =
            (leak_rms > 0 ? leak[static_cast<size_t>(n)] * signal / leak_rms : 0.0) + noise(own);

    // Needs a pump frequency and a pump_at that names a logger.
    if (ph.pump != 0 && ph.pump_at != 0 && site.slot_of(ph.pump_at)) {
        std::vector<std::pair<size_t, Path>> starts{
            {static_cast<size_t>(site.slot_of(ph.pump_at) - 1), Path{}}};
        const Path path = paths_from(site, starts)[static_cast<size_t>(slot - 1)];
        if (path.reached) {
            std::mt19937 rng(site.seed * 31u + static_cast<uint32_t>(block) * 977u + 3u);
            std::uniform_real_distribution<double> phase(0, 2 * pi);
            // 50 Hz brings eight harmonics at 1/h amplitude, 300 Hz a single line. norm sums 1/h²,
            // so all lines together have RMS signal·10^(pump_db/20) at the pump's logger.
            const int lines = ph.pump == 50 ? 8 : 1;
            double norm = 0;
            for (int h = 1; h <= lines; ++h)
                norm += 1.0 / (h * h);
            // The pump's RMS at its own logger, over the leak noise there.
            const double a0 = signal * std::pow(10.0, ph.pump_db / 20.0) / std::sqrt(norm);
            for (int h = 1; h <= lines; ++h) {
                const double f = ph.pump * h;
                const cd t = transfer(path.pieces, f, ph.dispersion, offset);
                const double amp = a0 / h * std::sqrt(2.0) * std::abs(t);
                // A random start phase per harmonic plus the path's phase, so the line arrives
                // delayed and damped like the leak noise.
                const double ph0 = phase(rng) + std::arg(t);
                for (int n = 0; n < block_samples; ++n)
                    x[static_cast<size_t>(n)] += amp * std::cos(2 * pi * f * n / fs + ph0);
            }
        }
    }

    if (ph.traffic > 0) {
        std::mt19937 rng(site.seed ^ (static_cast<uint32_t>(lg.id) * 97u) ^
                         (static_cast<uint32_t>(block) * 131071u) ^ 0x27d4eb2du);
        std::uniform_real_distribution<double> u(0, 1);
        // Each logger and block draws on its own whether a burst comes, with probability traffic.
        if (u(rng) < ph.traffic) {
            // A burst lasts 1 to 2 s, capped at the block, and its start is drawn so it fits.
            const double dur = 1 + u(rng);
            const int len = std::min(block_samples, static_cast<int>(dur * fs));
            const int start = static_cast<int>(u(rng) * (block_samples - len));
            std::normal_distribution<double> g(0, 1);
            std::vector<cd> spec(fft_n, cd(0));
            for (int k = 1; k < fft_n / 2; ++k) {
                // Burst noise lies only in 8..90 Hz; other bins stay zero.
                const double w = soft_band(k * fs / fft_n, 8, 90);
                if (w <= 0)
                    continue;
                const cd v(g(rng) * w, g(rng) * w);
                spec[static_cast<size_t>(k)] = v;
                spec[static_cast<size_t>(fft_n - k)] = std::conj(v);
            }
            fft(spec, true);
            std::vector<double> burst(static_cast<size_t>(len));
            // A Hann window so the burst fades in and out.
            for (int n = 0; n < len; ++n)
                burst[static_cast<size_t>(n)] =
                    spec[static_cast<size_t>(n)].real() * (0.5 - 0.5 * std::cos(2 * pi * n / len));
            const double r = rms(burst);
            // The target RMS is traffic_db over the logger's level; e.g. level 200 and traffic_db
            // 15 give about 1125.
            const double want = ph.level * std::pow(10.0, ph.traffic_db / 20.0);
            // A zero-RMS burst adds nothing, which avoids dividing by zero.
            for (int n = 0; r > 0 && n < len; ++n)
                x[static_cast<size_t>(start + n)] += burst[static_cast<size_t>(n)] * want / r;
        }
    }

    std::vector<int16_t> out(block_samples);
    // Rounded and clamped to the signed 12-bit range.
    for (int n = 0; n < block_samples; ++n)
        out[static_cast<size_t>(n)] = static_cast<int16_t>(
            std::clamp(std::round(x[static_cast<size_t>(n)]), -2048.0, 2047.0));
    return out;
}

// Every physics value is parsed as a number and checked against its key's range, and the field is
// written only when the value is valid.
bool parse_physics_key(SitePhysics& ph, const std::string& key, const std::string& value,
                       std::string& error) {
    // A leading '+' is dropped, as in site.cpp's to_double.
    const auto v =
        pelquor::point_number(!value.empty() && value[0] == '+' ? value.substr(1) : value);
    if (!v || !std::isfinite(*v)) {
        error = "'" + value + "' is not a number";
        return false;
    }
    const double d = *v;
    auto within = [&](double& target, double lo, double hi) {
        if (d < lo || d > hi) {
            error = key + " must lie in " + pelquor::general_text(lo, 15) + " .. " +
                    pelquor::general_text(hi, 15);
            return false;
        }
        target = d;
        return true;
    };
    double tmp = 0;
    if (key == "snr_db")
        return within(ph.snr_db, -60, 60);
    if (key == "level")
        return within(ph.level, 1, 2000);
    if (key == "source_low")
        return within(ph.source_low, 1, 10000);
    if (key == "source_high")
        return within(ph.source_high, 1, 10000);
    if (key == "dispersion") {
        // Any value in 0..1 is accepted; only exactly 0 turns dispersion off.
        if (!within(tmp, 0, 1))
            return false;
        ph.dispersion = tmp != 0;
        return true;
    }
    if (key == "pump") {
        // Only exactly 0, 50 or 300; e.g. 50.0 is accepted, 60 is not.
        if (d != 0 && d != 50 && d != 300) {
            error = "pump is 0, 50 or 300";
            return false;
        }
        ph.pump = static_cast<int>(d);
        return true;
    }
    if (key == "pump_at") {
        // Must be a whole number in 1..65535; e.g. 3.5 passes the range but fails here.
        if (!within(tmp, 1, 65535) || tmp != std::floor(tmp)) {
            error = "pump_at names a logger ID";
            return false;
        }
        ph.pump_at = static_cast<int32_t>(tmp);
        return true;
    }
    if (key == "pump_db")
        return within(ph.pump_db, -40, 40);
    if (key == "traffic")
        return within(ph.traffic, 0, 1);
    if (key == "traffic_db")
        return within(ph.traffic_db, -40, 40);
    if (key == "clock_offset_ms")
        return within(ph.clock_offset_ms, -100, 100);
    error = "unknown key " + key;
    return false;
}

} // namespace radiosim
