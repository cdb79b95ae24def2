// The pipe networks: three to five loggers, a chain of mixed materials, a
// tee and a site like the demo's; the leak on every pipe in turn, so each
// pair has it on its path or off it; leak noise that follows no material
// model (white, peaked mid-band, low); SNR +10, 0 and -10 dB. The right
// answer of a pair is where the leak's noise enters its path: the leak
// itself, an end, or a junction logger. The reference is an ideal correlator
// that knows each logger's leak and sensor noise apart and weights the
// measured cross spectrum by their true coherence.
#include "bench_site.h"

#include "analysis/enhanced.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

using namespace pelquor;
namespace fs = std::filesystem;

namespace {

// One pipe network. `pipes` is pasted verbatim into the site text after the loggers, so its logger
// numbers must lie within 1..`loggers`.
struct Network {
    const char* name;
    int loggers;
    const char* pipes; // site text of the [pipe] sections
};

// Three layouts. "chain" is a line of three pipes whose first pipe has two sections. In "tee",
// logger 2 ends three pipes. "five" also joins three pipes at logger 2 and adds pipe 3 to 5. Each
// section line gives the length first and the velocity last, so a pipe's length is the sum of its
// section lengths, e.g. 110 + 70 = 180 m for chain's first pipe.
const Network networks[] = {
    {"chain", 4,
     "[pipe]\nfrom = 1\nto = 2\nsection = 110, Cast iron, 150, 1270\nsection = 70, PVC, 110, 383\n"
     "[pipe]\nfrom = 2\nto = 3\nsection = 90, PVC, 110, 383\n"
     "[pipe]\nfrom = 3\nto = 4\nsection = 70, PE, 110, 354\n"},
    {"tee", 4,
     "[pipe]\nfrom = 1\nto = 2\nsection = 150, Steel, 150, 1242\n"
     "[pipe]\nfrom = 2\nto = 3\nsection = 80, PVC, 110, 383\n"
     "[pipe]\nfrom = 2\nto = 4\nsection = 120, Ductile iron, 200, 1227\nsection = 40, PE, 110, "
     "354\n"},
    {"five", 5,
     "[pipe]\nfrom = 1\nto = 2\nsection = 110, Cast iron, 150, 1270\nsection = 70, Steel, 150, "
     "1242\n"
     "[pipe]\nfrom = 2\nto = 3\nsection = 140, Ductile iron, 200, 1227\n"
     "[pipe]\nfrom = 2\nto = 4\nsection = 85, PVC, 110, 383\n"
     "[pipe]\nfrom = 3\nto = 5\nsection = 120, Ductile iron, 200, 1227\nsection = 45, PE, 110, "
     "354\n"},
};

struct Spectrum {
    const char* name;
    double low, high;
};
// Band edges of the leak noise, written to the site as source_low and source_high.
const Spectrum spectra[] = {{"white", 20, 3000}, {"mid", 300, 1200}, {"low", 20, 400}};
const double snrs[] = {10, 0, -10};
// The leak's distance along its pipe is this share times the pipe's length. For example, 0.3 on
// chain's 180 m first pipe gives 54 m.
const double leak_at[] = {0.3, 0.7};

// Builds the site text with the leak on pipe number `pipe`. pipe_length must be that pipe's
// length, which the caller takes from a site parsed beforehand. The leak itself gets no band; the
// band comes from the physics section.
std::string site_text(const Network& n, int pipe, double share, const Spectrum& sp, double snr,
                      unsigned seed, double pipe_length) {
    std::string t = "[site]\nseed = " + std::to_string(seed) + "\n";
    for (int i = 1; i <= n.loggers; ++i)
        t += "[logger]\nid = " + std::to_string(i) + "\nnoise = 30\n";
    t += n.pipes;
    t += "[leak]\npipe = " + std::to_string(pipe) +
         "\ndistance = " + std::to_string(share * pipe_length) + "\nlevel = 400\n";
    t += "[physics]\nsnr_db = " + std::to_string(snr) +
         "\nlevel = 250\nsource_low = " + std::to_string(sp.low) +
         "\nsource_high = " + std::to_string(sp.high) + "\n";
    return t;
}

// Counts per method and per row. `ideal_ok` counts the pairs the ideal correlator gets within 5 %
// of the path. `missed` counts those among them that the method does not. `wrong_green` and
// `wrong_yellow` count wrong answers with class 3 and class 2.
struct Tally {
    int pairs = 0, ideal_ok = 0, missed = 0, wrong_green = 0, wrong_yellow = 0;
};

} // namespace

// Hann-windowed spectra of the correlated part of a block, as the enhanced
// analysis takes it (no clock drift on these sites).
namespace {

// Reads fft_len samples that start after skipped_samples, so x must hold at least skipped_samples
// + fft_len values. It narrows them to float and windows them with only the first input of
// window_spectra.
std::vector<Tcomplex> spectrum_of(const std::vector<double>& x, const FftPlan& plan) {
    std::vector<float> w(fft_len);
    for (int i = 0; i < fft_len; ++i)
        w[static_cast<size_t>(i)] = static_cast<float>(x[static_cast<size_t>(skipped_samples + i)]);
    std::vector<Tcomplex> out(fft_len);
    window_spectra(w.data(), nullptr, plan, out.data(), nullptr);
    return out;
}

} // namespace

// Synthesizes each logger's ten blocks three times: as recorded, leak only (60 dB SNR, no pump or
// traffic) and without the leak. The factors turn the SNR into an amplitude ratio r. The leak part
// is scaled by r/√(1+r²) and divided by the leak-only site's own share at r = 1000. The noise part
// is scaled by 1/√(1+r²). At 0 dB both factors are about 0.707; at −10 dB they are about 0.302 and
// 0.949.
Parts parts_of(const radiosim::Site& site, const FftPlan& plan) {
    // The leak alone: no sensor noise worth the name, no pump, no traffic.
    radiosim::Site leak_only = site, noise_only = site;
    leak_only.physics.snr_db = 60;
    leak_only.physics.pump = 0;
    leak_only.physics.traffic = 0;
    noise_only.has_leak = false;
    const double snr = std::pow(10.0, site.physics.snr_db / 20.0);
    const double ks = snr / std::sqrt(1 + snr * snr) / (1 / std::sqrt(1 + 1e-6));
    const double kn = 1 / std::sqrt(1 + snr * snr);
    Parts p;
    const size_t n = site.loggers.size();
    p.x.resize(n);
    p.leak.resize(n);
    p.noise.resize(n);
    for (size_t i = 0; i < n; ++i)
        for (int s = 1; s <= 10; ++s) {
            const int slot = static_cast<int>(i) + 1;
            // Widens the 16-bit samples to double and scales them by k.
            auto conv = [](const std::vector<int16_t>& v, double k) {
                std::vector<double> d(v.size());
                for (size_t j = 0; j < v.size(); ++j)
                    d[j] = v[j] * k;
                return d;
            };
            p.x[i].push_back(
                spectrum_of(conv(radiosim::synth_block(site, slot, s, rate), 1), plan));
            p.leak[i].push_back(
                spectrum_of(conv(radiosim::synth_block(leak_only, slot, s, rate), ks), plan));
            p.noise[i].push_back(
                spectrum_of(conv(radiosim::synth_block(noise_only, slot, s, rate), kn), plan));
        }
    return p;
}

namespace {

// Moving average over 2h+1 bins from prefix sums. The window is cut at the ends and divided by its
// true width: with h = 24, bin 0 averages bins 0..24, which is 25 values. This keeps the cost
// linear in the size whatever h is.
std::vector<double> smoothed(const std::vector<double>& v, int h) {
    std::vector<double> cum(v.size() + 1, 0.0), out(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        cum[i + 1] = cum[i] + v[i];
    const int n = static_cast<int>(v.size());
    for (int i = 0; i < n; ++i) {
        const int a = std::max(0, i - h), b = std::min(n - 1, i + h);
        out[static_cast<size_t>(i)] =
            (cum[static_cast<size_t>(b) + 1] - cum[static_cast<size_t>(a)]) / (b - a + 1);
    }
    return out;
}

} // namespace

// Sums, over all blocks and over bins 1..fft_half−1, the leak and noise powers of both slots and
// the cross spectrum conj(A)·B. DC and Nyquist stay zero. a and b are 1-based slots.
int ideal_peak(const Parts& p, int a, int b, LagWindow win, const FftPlan& plan) {
    const auto ia = static_cast<size_t>(a - 1), ib = static_cast<size_t>(b - 1);
    std::vector<double> sa(fft_half + 1), sb(fft_half + 1), na(fft_half + 1), nb(fft_half + 1),
        gr(fft_half + 1), gi(fft_half + 1);
    auto pw = [](Tcomplex z) { return double(z.re) * z.re + double(z.im) * z.im; };
    for (size_t s = 0; s < p.x[ia].size(); ++s)
        for (int k = 1; k < fft_half; ++k) {
            const auto K = static_cast<size_t>(k);
            sa[K] += pw(p.leak[ia][s][K]);
            sb[K] += pw(p.leak[ib][s][K]);
            na[K] += pw(p.noise[ia][s][K]);
            nb[K] += pw(p.noise[ib][s][K]);
            const Tcomplex xa = p.x[ia][s][K], xb = p.x[ib][s][K];
            gr[K] += double(xa.re) * xb.re + double(xa.im) * xb.im;
            gi[K] += double(xa.re) * xb.im - double(xa.im) * xb.re;
        }
    // A pump's lines are known to the ideal correlator: the bins where the
    // recording stands well above its own neighbourhood are left out.
    std::vector<double> xa(fft_half + 1), xb(fft_half + 1);
    for (size_t s = 0; s < p.x[ia].size(); ++s)
        for (int k = 1; k < fft_half; ++k) {
            xa[static_cast<size_t>(k)] += pw(p.x[ia][s][static_cast<size_t>(k)]);
            xb[static_cast<size_t>(k)] += pw(p.x[ib][s][static_cast<size_t>(k)]);
        }
    // A bin is a line when either recording's power exceeds four times its ±24-bin average. The
    // bin and three bins each side are then dropped.
    const std::vector<double> la = smoothed(xa, 24), lb = smoothed(xb, 24);
    std::vector<char> line(fft_half + 1, 0);
    for (int k = 1; k < fft_half; ++k) {
        const auto K = static_cast<size_t>(k);
        if (xa[K] > 4 * la[K] || xb[K] > 4 * lb[K])
            for (int j = std::max(1, k - 3); j <= std::min(fft_half - 1, k + 3); ++j)
                line[static_cast<size_t>(j)] = 1;
    }
    // The true powers are smoothed over ±24 bins before the coherence, so single noisy bins do not
    // swing the weight.
    sa = smoothed(sa, 24);
    sb = smoothed(sb, 24);
    na = smoothed(na, 24);
    nb = smoothed(nb, 24);
    std::vector<Tcomplex> spec(fft_len, Tcomplex{0, 0}), out(fft_len);
    for (int k = 1; k < fft_half; ++k) {
        const auto K = static_cast<size_t>(k);
        if (line[K])
            continue;
        // The coherence is capped at 0.999 so 1 − g2 never reaches zero. For example, with Sa = Sb
        // = Na = Nb = 1: den = 4, g2 = 0.25, mag = 1, and the weight is 0.25/0.75 ≈ 0.333. Bins
        // where both leak powers are zero keep a zero spectrum.
        const double den = (sa[K] + na[K]) * (sb[K] + nb[K]);
        const double g2 = den > 0 ? std::min(0.999, sa[K] * sb[K] / den) : 0;
        const double mag = std::sqrt(sa[K] * sb[K]);
        if (!(mag > 0))
            continue;
        const double f = g2 / (mag * (1 - g2));
        spec[K] = {static_cast<float>(gr[K] * f), static_cast<float>(gi[K] * f)};
        // The mirror bin takes the conjugate, so the spectrum is Hermitian and the real part of
        // the transform carries the correlation.
        spec[static_cast<size_t>(fft_len - k)] = {static_cast<float>(gr[K] * f),
                                                  static_cast<float>(-gi[K] * f)};
    }
    // Lag k is read at index (k + fft_half) mod fft_len, so lag 0 sits at fft_half. Ties keep the
    // lowest lag. An empty window returns win.lo.
    plan.transform(spec.data(), out.data());
    int best = win.lo;
    double top = -1e300;
    for (int k = win.lo; k <= win.hi; ++k) {
        const double v = out[static_cast<size_t>((k + fft_half) % fft_len)].re;
        if (v > top) {
            top = v;
            best = k;
        }
    }
    return best;
}

// For each network, a base site is parsed only to learn its pipe lengths. The run then loops over
// leaky pipe, leak share, spectrum and SNR, which makes 10 pipes × 2 × 3 × 3 = 180 sites. quick
// keeps share 0.3 and ±10 dB, which makes 60 sites.
void run_networks(const fs::path& root, bool quick) {
    const char* names[] = {"MBC", "ABC", "enhanced", "ideal"};
    std::map<std::string, Tally> by_method, by_row;
    FftPlan plan(fft_len);
    // The seed is raised before each site, so the first site gets 9001 and every site a different
    // seed.
    unsigned seed = 9000;
    int sites = 0;
    // Wall-clock milliseconds per method, summed over all sites and divided by `sites` when
    // printed.
    double ms[3] = {0, 0, 0};
    for (const Network& net : networks) {
        radiosim::Site base;
        std::string err;
        // The leak placement and seed here do not matter, since only base.pipes is read. A parse
        // failure ends the whole network part before any table is printed.
        if (!radiosim::parse_site(site_text(net, 1, 0.5, spectra[0], 0, 1, 1), base, err)) {
            std::fprintf(stderr, "network %s: %s\n", net.name, err.c_str());
            return;
        }
        for (size_t pipe = 1; pipe <= base.pipes.size(); ++pipe)
            for (double share : leak_at)
                for (const Spectrum& sp : spectra)
                    for (double snr : snrs) {
                        if (quick && (share != leak_at[0] || snr == 0))
                            continue;
                        radiosim::Site site;
                        const double len = base.pipes[pipe - 1].length();
                        if (!radiosim::parse_site(
                                site_text(net, static_cast<int>(pipe), share, sp, snr, ++seed, len),
                                site, err)) {
                            std::fprintf(stderr, "site: %s\n", err.c_str());
                            return;
                        }
                        ++sites;
                        // write_group empties the folder first, and a fresh Session loads the new
                        // group for each site.
                        write_group(site, root / "site");
                        Session s(root);
                        const Parts parts = parts_of(site, plan);
                        char row[64];
                        std::snprintf(row, sizeof row, "%-5s %+3.0f dB", sp.name, snr);
                        // Per method: each pair's distance from lo1 and class.
                        struct Got {
                            bool located;
                            double d;
                            int qf;
                        };
                        // got[m][r] holds method m's result for the r-th pair. `order` is rebuilt
                        // for each method, and the last method's order is the one the pair index r
                        // is read against.
                        std::vector<std::vector<Got>> got(3);
                        std::vector<std::pair<int32_t, int32_t>> order;
                        for (int m = 0; m < 3; ++m) {
                            const auto t0 = std::chrono::steady_clock::now();
                            s.run_method(m);
                            ms[m] += std::chrono::duration<double, std::milli>(
                                         std::chrono::steady_clock::now() - t0)
                                         .count();
                            order.clear();
                            // Pairs sit at indices 1 to corr_index − 1.
                            for (int r = 1; r < s.run.corr_index; ++r) {
                                const Tcorr_comb& c = s.g.corr_comb[static_cast<size_t>(r)];
                                const PairRun& pr = s.run.runs[static_cast<size_t>(r)];
                                // The stored distance_a is kept as it is and later compared with
                                // the truth for the pair as find_pair_pipe orients it.
                                got[static_cast<size_t>(m)].push_back(
                                    {pr.correlated && pr.pos_status != pos_none, c.distance_a,
                                     c.qf});
                                order.push_back({c.lo1_index, c.lo2_index});
                            }
                        }
                        // The ideal correlator and the truth, pair by pair, on the
                        // pipe the program composed for the pair.
                        for (size_t r = 0; r < order.size(); ++r) {
                            auto [a, b] = order[r];
                            // find_pair_pipe takes fa and fb by reference and may reorder them.
                            // The ideal peak and the truth therefore both follow the pipe the
                            // program composed.
                            int32_t fa = a, fb = b;
                            RunEnv env = s.env();
                            if (find_pair_pipe(s.g, s.p, fa, fb) == PipeKind::none)
                                continue;
                            const Ttotal_pipe* pipe = current_pipe(s.g);
                            if (!pipe || !s.p.mappable)
                                continue;
                            update_end_margin(s.g, s.p);
                            const LagWindow win = enhanced_window(env);
                            // Slots are turned into logger IDs, because the site knows loggers by
                            // ID.
                            const radiosim::TruePosition truth = radiosim::true_leak_position(
                                site, s.g.corr_log_set.corr_log[static_cast<size_t>(fa)].ID,
                                s.g.corr_log_set.corr_log[static_cast<size_t>(fb)].ID);
                            const double total = pipe->length;
                            const int peak = ideal_peak(parts, fa, fb, win, plan);
                            const double di = pipe_distance_at(*pipe, rate, peak);
                            // The tolerance is 5 % of the composed path, e.g. ±9 m on a 180 m
                            // path.
                            const bool ideal_ok = std::fabs(di - truth.distance) <= 0.05 * total;
                            // For m = 3 (the ideal correlator), ok equals ideal_ok and the class
                            // stays 0. The ideal row therefore never counts a miss, a green or a
                            // yellow.
                            for (int m = 0; m < 4; ++m) {
                                Tally& t = by_method[names[m]];
                                Tally& tr = by_row[std::string(names[m]) + "|" + row];
                                bool ok = ideal_ok;
                                int qf = 0;
                                if (m < 3) {
                                    const Got& g = got[static_cast<size_t>(m)][r];
                                    ok = g.located &&
                                         std::fabs(g.d - truth.distance) <= 0.05 * total;
                                    qf = g.qf;
                                }
                                // Each outcome counts once in the method's total and once in its
                                // spectrum-and-SNR row.
                                for (Tally* x : {&t, &tr}) {
                                    ++x->pairs;
                                    if (ideal_ok) {
                                        ++x->ideal_ok;
                                        if (!ok)
                                            ++x->missed;
                                    }
                                    if (!ok && qf == 3)
                                        ++x->wrong_green;
                                    if (!ok && qf == 2)
                                        ++x->wrong_yellow;
                                }
                            }
                        }
                    }
    }
    // The ideal tally's pair count equals the number of pairs checked, because all four methods
    // count each pair.
    std::printf("\nNetworks: %d sites, %d pairs. Missed: share of the pairs the ideal correlator "
                "locates that the method misses (off by > 5 %% of the path)\n\n",
                sites, by_method["ideal"].pairs);
    std::printf("%-12s |", "leak noise");
    for (int m = 0; m < 3; ++m)
        std::printf(" %8s missed green yellow |", names[m]);
    std::printf(" ideal located\n");
    for (const Spectrum& sp : spectra)
        for (double snr : snrs) {
            char row[64];
            std::snprintf(row, sizeof row, "%-5s %+3.0f dB", sp.name, snr);
            // Rows that no site filled are skipped, such as every 0 dB row under quick.
            if (by_row[std::string("ideal|") + row].pairs == 0)
                continue;
            std::printf("%-12s |", row);
            for (int m = 0; m < 3; ++m) {
                const Tally& t = by_row[std::string(names[m]) + "|" + row];
                // A row where the ideal correlator located nothing prints 0 % missed rather than
                // dividing by zero.
                std::printf(" %14.1f%% %5d %6d |", t.ideal_ok ? 100.0 * t.missed / t.ideal_ok : 0.0,
                            t.wrong_green, t.wrong_yellow);
            }
            const Tally& ti = by_row[std::string("ideal|") + row];
            std::printf(" %d/%d\n", ti.ideal_ok, ti.pairs);
        }
    std::printf("\nAll network pairs:\n");
    for (int m = 0; m < 3; ++m) {
        const Tally& t = by_method[names[m]];
        std::printf("%-8s missed %.1f %% (%d of %d), wrong and green %d, wrong and yellow %d, "
                    "%.0f ms per site\n",
                    names[m], t.ideal_ok ? 100.0 * t.missed / t.ideal_ok : 0.0, t.missed,
                    t.ideal_ok, t.wrong_green, t.wrong_yellow, sites ? ms[m] / sites : 0.0);
    }
    const Tally& ti = by_method["ideal"];
    std::printf("ideal    locates %d of %d pairs\n", ti.ideal_ok, ti.pairs);
}

} // namespace bench
