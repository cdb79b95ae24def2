// The site verdict on networks of the simulator's physics: a chain of metal,
// PVC and PE, a tee, and the demo's five loggers; the leak at 30 % and 70 %
// of every pipe; leak noise white, peaked mid-band or low; SNR +10, 0 and
// -10 dB; and sites with no leak at all. Each site runs ABC, the enhanced
// analysis, and as reference the enhanced analysis told the leak's true band.
// A site counts when the reference locates at least one pair whose path holds
// the leak (within 5 % of the path). The verdict is right when it names the
// leak's pipe and lies within 2 % of that pipe or 2 m of the leak.
// A plain program (the benchmark script runs it); --quick runs a subset.
#include "bench_site.h"

#include "analysis/verdict.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace pelquor;
namespace fs = std::filesystem;

namespace {

using bench::rate;
using bench::Session;
using bench::write_group;

struct Net {
    const char* name;
    int loggers;
    // from, to, sections "length, material, diameter, velocity[, damping]"
    std::vector<std::tuple<int, int, std::vector<std::string>>> pipes;
};

const Net nets[] = {
    {"chain",
     4,
     {{1, 2, {"200, Cast iron, 150, 1250"}},
      {2, 3, {"60, Steel, 150, 1242", "40, PVC, 110, 383, 4"}},
      {3, 4, {"80, PE/HDPE, 110, 354, 5"}}}},
    {"tee",
     4,
     {{1, 2, {"180, Ductile iron, 200, 1227"}},
      {2, 3, {"140, Ductile iron, 200, 1227"}},
      {2, 4, {"85, PVC, 110, 383, 4"}}}},
    {"demo",
     5,
     {{1, 2, {"110, Cast iron, 150, 1270", "70, Steel, 150, 1242"}},
      {2, 3, {"140, Ductile iron, 200, 1227"}},
      {2, 4, {"85, PVC, 110, 383, 4"}},
      {3, 5, {"120, Ductile iron, 200, 1227", "45, PE/HDPE, 110, 354, 5"}}}},
};

struct Spectrum {
    const char* name;
    int low, high;
};
const Spectrum spectra[] = {{"white", 20, 3000}, {"mid", 300, 1200}, {"low", 20, 400}};
const double snrs[] = {10, 0, -10};
const double places[] = {0.3, 0.7};

std::string site_text(const Net& n, int pipe, double at, const Spectrum& sp, double snr,
                      unsigned seed, bool leak) {
    std::string t = "[site]\nseed = " + std::to_string(seed) + "\n";
    for (int i = 1; i <= n.loggers; ++i)
        t += "[logger]\nid = " + std::to_string(i) + "\nnoise = 30\n";
    for (const auto& [a, b, secs] : n.pipes) {
        t += "[pipe]\nfrom = " + std::to_string(a) + "\nto = " + std::to_string(b) + "\n";
        for (const std::string& s : secs)
            t += "section = " + s + "\n";
    }
    if (leak)
        t += "[leak]\npipe = " + std::to_string(pipe) + "\ndistance = " + std::to_string(at) +
             "\nlevel = 400\n";
    t += "[physics]\nsnr_db = " + std::to_string(snr) +
         "\nlevel = 250\nsource_low = " + std::to_string(sp.low) +
         "\nsource_high = " + std::to_string(sp.high) + "\n";
    return t;
}

// 0 ABC, 1 enhanced, 2 reference (the enhanced analysis in the true band).
const char* method_names[] = {"ABC", "enhanced", "reference"};

void run_method(Session& s, int method, const Spectrum& sp) {
    RunEnv env = s.env();
    if (method == 0) {
        s.g.corr_log_set.c_mode = c_mode_abc;
        correlate_all(env);
        return;
    }
    EnhancedOptions opt;
    if (method == 2)
        opt.user_band = Band{sp.low, std::min(sp.high, rate / 2 - 1)};
    correlate_all_enhanced(env, opt, s.er);
}

// Whether the run located a pair whose path holds the leak.
bool locates_a_pair(const Session& s, const radiosim::Site& site) {
    for (int r = 1; r < s.run.corr_index; ++r) {
        const PairRun& pr = s.run.runs[static_cast<size_t>(r)];
        const Tcorr_comb& c = s.g.corr_comb[static_cast<size_t>(r)];
        if (!pr.correlated || pr.pipe == PipeKind::none || pr.pos_status == pos_none)
            continue;
        const int32_t ida = s.g.corr_log_set.corr_log[static_cast<size_t>(c.lo1_index)].ID;
        const int32_t idb = s.g.corr_log_set.corr_log[static_cast<size_t>(c.lo2_index)].ID;
        const radiosim::TruePosition t = radiosim::true_leak_position(site, ida, idb);
        if (t.on_path && std::fabs(c.distance_a - t.distance) <= 0.05 * t.total)
            return true;
    }
    return false;
}

struct Tally {
    int sites = 0;      // the reference locates a pair with the leak on its path
    int right = 0;      // right pipe, within 2 % or 2 m
    int right_conf = 0; // of those, confident
    int wrong_pipe = 0;
    int wrong_pipe_conf = 0;
    int off = 0; // right pipe, too far
    int off_conf = 0;
    int missed = 0;
    int second = 0; // a second leak reported where there is one
    std::vector<double> errors;
    double ms = 0;
};

} // namespace

int main(int argc, char** argv) {
    bool quick = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
    const fs::path root =
        fs::temp_directory_path() / ("pelquor_verdict_" + std::to_string(::getpid()));
    fs::remove_all(root);
    Tally tally[3];
    int scenarios = 0;
    unsigned seed = 7000;
    for (const Net& n : nets)
        for (size_t pi = 0; pi < n.pipes.size(); ++pi)
            for (double at : places)
                for (const Spectrum& sp : spectra)
                    for (double snr : snrs) {
                        if (quick && (snr != 0 || std::strcmp(sp.name, "mid") != 0))
                            continue;
                        radiosim::Site site;
                        std::string err;
                        // The pipe's length from its sections.
                        double len = 0;
                        for (const std::string& sec : std::get<2>(n.pipes[pi]))
                            len += std::stod(sec);
                        if (!radiosim::parse_site(site_text(n, static_cast<int>(pi) + 1, at * len,
                                                            sp, snr, ++seed, true),
                                                  site, err)) {
                            std::fprintf(stderr, "site: %s\n", err.c_str());
                            return 1;
                        }
                        write_group(site, root / "site");
                        Session s(root);
                        ++scenarios;
                        run_method(s, 2, sp);
                        const bool counts = locates_a_pair(s, site);
                        // The reference's results first, while s holds them.
                        for (int m : {2, 0, 1}) {
                            if (m != 2)
                                run_method(s, m, sp);
                            const auto t0 = std::chrono::steady_clock::now();
                            const Verdict v = site_verdict(s.g, s.run);
                            const std::chrono::duration<double, std::milli> d =
                                std::chrono::steady_clock::now() - t0;
                            Tally& t = tally[m];
                            t.ms = std::max(t.ms, d.count());
                            if (!counts)
                                continue;
                            ++t.sites;
                            if (!v.found) {
                                ++t.missed;
                                continue;
                            }
                            const LeakPlace& l = v.leaks.front();
                            if (l.pipe != static_cast<int>(pi) + 1) {
                                ++t.wrong_pipe;
                                t.wrong_pipe_conf += l.confident ? 1 : 0;
                                std::fprintf(stderr,
                                             "%s %s pipe %zu at %.0f%% %s %+.0f dB: verdict pipe "
                                             "%d at %.1f%s\n",
                                             method_names[m], n.name, pi + 1, at * 100, sp.name,
                                             snr, l.pipe, l.distance,
                                             l.confident ? " (confident)" : "");
                                continue;
                            }
                            const double e = std::fabs(l.distance - at * len);
                            t.errors.push_back(e);
                            if (e <= std::max(0.02 * len, 2.0)) {
                                ++t.right;
                                t.right_conf += l.confident ? 1 : 0;
                            } else {
                                ++t.off;
                                t.off_conf += l.confident ? 1 : 0;
                                std::fprintf(stderr,
                                             "%s %s pipe %zu at %.0f%% %s %+.0f dB: off by %.1f m "
                                             "(±%.1f m%s)\n",
                                             method_names[m], n.name, pi + 1, at * 100, sp.name,
                                             snr, e, l.uncertainty,
                                             l.confident ? ", confident" : "");
                            }
                        }
                    }

    std::printf("Site verdict on %d network sites (3 networks, leak at 30 %% and 70 %% of each "
                "pipe, 3 leak spectra, SNR +10/0/-10 dB)\n\n",
                scenarios);
    std::printf("%-10s | %5s | %14s | %9s | %5s | %9s | %6s | %9s | %9s | %7s\n", "curves", "sites",
                "right (share)", "confident", "off", "confident", "missed", "wrong pipe",
                "confident", "med err");
    for (int m = 0; m < 3; ++m) {
        const Tally& t = tally[m];
        std::vector<double> e = t.errors;
        std::sort(e.begin(), e.end());
        const double med = e.empty() ? 0 : e[e.size() / 2];
        std::printf("%-10s | %5d | %5d (%5.1f%%) | %9d | %5d | %9d | %6d | %10d | %9d | %5.2f m\n",
                    method_names[m], t.sites, t.right, t.sites ? 100.0 * t.right / t.sites : 0.0,
                    t.right_conf, t.off, t.off_conf, t.missed, t.wrong_pipe, t.wrong_pipe_conf,
                    med);
    }

    // No leak: every network, every spectrum's sensor noise alone.
    int noise_runs = 0, noise_found[3] = {0, 0, 0};
    const int repeats = quick ? 1 : 5;
    for (const Net& n : nets)
        for (int k = 0; k < repeats; ++k) {
            radiosim::Site site;
            std::string err;
            radiosim::parse_site(site_text(n, 1, 0, spectra[0], 0, 9000u + noise_runs, false), site,
                                 err);
            write_group(site, root / "site");
            Session s(root);
            ++noise_runs;
            for (int m = 0; m < 3; ++m) {
                run_method(s, m, spectra[0]);
                if (site_verdict(s.g, s.run).found)
                    ++noise_found[m];
            }
        }
    std::printf("\nNo leak, %d sites: a leak found by ABC %d, enhanced %d, reference %d\n",
                noise_runs, noise_found[0], noise_found[1], noise_found[2]);
    std::printf("Longest verdict: ABC %.1f ms, enhanced %.1f ms\n", tally[0].ms, tally[1].ms);
    fs::remove_all(root);
    return 0;
}
