// Accuracy of the leak position on recordings of the simulator's physics:
// metal, PVC and PE pipes, the leak at several places (one near an end), SNR
// from +10 to -20 dB, with and without a pump line, traffic bursts and a
// clock offset. Each scenario runs MBC, ABC and the enhanced analysis on the
// same group; the table gives the position error in per cent of the logger
// spacing and the share of runs off by more than 5 %. Then pure noise, and
// the cost of the enhanced analysis beside ABC on eight loggers, ten blocks.
// Then the pipe networks (networks.cpp). A plain program (the benchmark
// script runs it); --quick runs a subset, --networks or --two-loggers one part,
// --cost [N] only the cost, the best of N runs; --snr X (repeatable) only the
// two-logger runs at those SNRs; --misses lists each run off by more than 5 %.
#include "bench_site.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace pelquor;
namespace fs = std::filesystem;

namespace {

struct Material {
    const char* name;
    double spacing; // m between the loggers
    int velocity;
};
const Material materials[] = {{"metal", 200, 1250}, {"PVC", 100, 383}, {"PE", 80, 354}};

struct Condition {
    const char* name;
    int pump = 0;
    double traffic = 0;
    double offset_ms = 0;
};
const Condition conditions[] = {{"clean"},           {"pump 50 Hz", 50},    {"pump 300 Hz", 300},
                                {"traffic", 0, 0.3}, {"clock", 0, 0, 0.15}, {"all", 50, 0.3, 0.15}};

const double positions[] = {0.08, 0.3, 0.5, 0.72, 0.96};
const double snrs[] = {10, 0, -5, -10, -15, -20};

// The site text of two loggers (or eight on a line) with the physics.
std::string site_text(const Material& m, const Condition& c, double leak_at, double snr,
                      unsigned seed, int loggers = 2, bool leak = true) {
    std::string t = "[site]\nseed = " + std::to_string(seed) + "\n";
    for (int i = 1; i <= loggers; ++i)
        t += "[logger]\nid = " + std::to_string(i) + "\nnoise = 30\n";
    for (int i = 1; i < loggers; ++i)
        t += "[pipe]\nfrom = " + std::to_string(i) + "\nto = " + std::to_string(i + 1) +
             "\nsection = " + std::to_string(m.spacing) + ", x, 100, " +
             std::to_string(m.velocity) + "\n";
    if (leak)
        t += "[leak]\npipe = 1\ndistance = " + std::to_string(leak_at * m.spacing) +
             "\nlevel = 400\nlow = 100\nhigh = 1000\n";
    t += "[physics]\nsnr_db = " + std::to_string(snr) + "\nlevel = 250\n";
    if (c.pump)
        t += "pump = " + std::to_string(c.pump) + "\npump_at = " + std::to_string(loggers) +
             "\npump_db = 10\n";
    if (c.traffic > 0)
        t += "traffic = " + std::to_string(c.traffic) + "\ntraffic_db = 15\n";
    if (c.offset_ms != 0)
        t += "clock_offset_ms = " + std::to_string(c.offset_ms) + "\n";
    return t;
}

using bench::rate;
using bench::Session;
using bench::write_group;

struct Outcome {
    double error = 100; // per cent of the spacing; 100 when not located
    int qf = 0;
};

// Method 0 MBC, 1 ABC, 2 enhanced: pair 1 (loggers 1 and 2).
Outcome locate(Session& s, int method, double truth, double spacing) {
    s.run_method(method);
    const Tcorr_comb& c = s.g.corr_comb[1];
    Outcome o;
    o.qf = c.qf;
    const PairRun& r = s.run.runs[1];
    if (r.correlated && r.pos_status != pos_none) {
        // Pair 1 runs as its pipe is stored: from logger 1.
        const double d = c.lo1_index == 1 ? c.distance_a : c.total_distance - c.distance_a;
        o.error = std::fabs(d - truth) / spacing * 100;
    }
    return o;
}

struct Stats {
    std::vector<double> errors;
    int wrong_green = 0;
    void add(const Outcome& o) {
        errors.push_back(o.error);
        if (o.error > 5 && o.qf == 3)
            ++wrong_green;
    }
    double median() const {
        std::vector<double> e = errors;
        if (e.empty())
            return 0;
        std::nth_element(e.begin(), e.begin() + static_cast<long>(e.size() / 2), e.end());
        return e[e.size() / 2];
    }
    double off_share() const {
        if (errors.empty())
            return 0;
        return 100.0 *
               static_cast<double>(
                   std::count_if(errors.begin(), errors.end(), [](double e) { return e > 5; })) /
               static_cast<double>(errors.size());
    }
};

// The ideal correlator (it knows the leak and the noise apart) shows what
// the recordings allow.
const char* method_names[] = {"MBC", "ABC", "enhanced", "ideal"};

Outcome locate_ideal(Session& s, const bench::Parts& parts, const FftPlan& plan, double truth,
                     double spacing) {
    int32_t a = 1, b = 2;
    Outcome o;
    if (find_pair_pipe(s.g, s.p, a, b) == PipeKind::none)
        return o;
    const Ttotal_pipe* pipe = current_pipe(s.g);
    if (!pipe || !s.p.mappable)
        return o;
    update_end_margin(s.g, s.p);
    RunEnv env = s.env();
    const int peak = bench::ideal_peak(parts, a, b, enhanced_window(env), plan);
    const double d = pipe_distance_at(*pipe, rate, peak);
    o.error = std::fabs((a == 1 ? d : pipe->length - d) - truth) / spacing * 100;
    return o;
}

// Cost: eight loggers on a line, ten blocks, 28 pairs; the best of reps runs
// of each method, taken in turn so a busy moment hurts both alike.
void cost(const fs::path& root, int reps) {
    radiosim::Site site;
    std::string err;
    radiosim::parse_site(site_text(materials[0], conditions[0], 0.4, 0, 77, 8), site, err);
    write_group(site, root / "site");
    Session s(root);
    auto time = [&](int method) {
        const auto t0 = std::chrono::steady_clock::now();
        RunEnv env = s.env();
        if (method == 2) {
            correlate_all_enhanced(env, EnhancedOptions{}, s.er);
        } else {
            s.g.corr_log_set.c_mode = method;
            correlate_all(env);
        }
        const std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - t0;
        return d.count();
    };
    double abc = 1e9, enh = 1e9;
    for (int rep = 0; rep < reps; ++rep) {
        abc = std::min(abc, time(1));
        enh = std::min(enh, time(2));
    }
    std::printf("\nEight loggers, ten blocks: ABC %.1f ms, enhanced %.1f ms, ratio %.2f "
                "(goal <= 1)\n",
                abc, enh, enh / abc);
}

} // namespace

int main(int argc, char** argv) {
    bool quick = false, networks = true, two = true;
    int cost_only = 0;
    std::vector<double> only_snr;
    bool list_misses = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--cost") == 0)
            cost_only = i + 1 < argc ? std::max(1, std::atoi(argv[++i])) : 5;
        else if (std::strcmp(argv[i], "--misses") == 0)
            list_misses = true;
        else if (std::strcmp(argv[i], "--snr") == 0 && i + 1 < argc)
            only_snr.push_back(std::atof(argv[++i]));
        else if (std::strcmp(argv[i], "--networks") == 0)
            two = false;
        else if (std::strcmp(argv[i], "--two-loggers") == 0)
            networks = false;
    }
    const fs::path root =
        fs::temp_directory_path() / ("pelquor_accuracy_" + std::to_string(::getpid()));
    fs::remove_all(root);
    if (cost_only > 0) {
        cost(root, cost_only);
        fs::remove_all(root);
        return 0;
    }
    if (!two) {
        bench::run_networks(root, quick);
        fs::remove_all(root);
        return 0;
    }

    // [method][material][snr] and [method][condition]
    std::map<std::string, Stats> by_cell, by_condition, by_method, by_material_snr15;
    const FftPlan plan(fft_len);
    int runs = 0;
    unsigned seed = 1000;
    for (const Material& m : materials)
        for (const Condition& c : conditions) {
            if (quick && std::strcmp(c.name, "clean") != 0 && std::strcmp(c.name, "all") != 0)
                continue;
            for (double pos : positions)
                for (double snr : snrs) {
                    if (!only_snr.empty() &&
                        std::find(only_snr.begin(), only_snr.end(), snr) == only_snr.end())
                        continue;
                    radiosim::Site site;
                    std::string err;
                    if (!radiosim::parse_site(site_text(m, c, pos, snr, ++seed), site, err)) {
                        std::fprintf(stderr, "site: %s\n", err.c_str());
                        return 1;
                    }
                    write_group(site, root / "site");
                    Session s(root);
                    ++runs;
                    const bench::Parts parts = bench::parts_of(site, plan);
                    for (int method = 0; method < 4; ++method) {
                        const Outcome o =
                            method < 3 ? locate(s, method, pos * m.spacing, m.spacing)
                                       : locate_ideal(s, parts, plan, pos * m.spacing, m.spacing);
                        const std::string meth = method_names[method];
                        if (list_misses && o.error > 5)
                            std::printf("miss %-8s %-6s %-12s leak at %.2f, %+3.0f dB: %.1f %%, "
                                        "class %d\n",
                                        meth.c_str(), m.name, c.name, pos, snr, o.error, o.qf);
                        char key[96];
                        std::snprintf(key, sizeof key, "%s|%s|%+03.0f", meth.c_str(), m.name, snr);
                        by_cell[key].add(o);
                        by_condition[meth + "|" + c.name].add(o);
                        by_method[meth].add(o);
                        if (snr >= -15)
                            by_material_snr15[meth + "|" + m.name].add(o);
                    }
                }
        }

    std::printf("Accuracy of the leak position, %d runs (error in %% of the spacing)\n\n", runs);
    std::printf("%-8s %4s |", "material", "SNR");
    for (const char* mn : method_names)
        std::printf(" %8s med  >5%% |", mn);
    std::printf("\n");
    for (const Material& m : materials)
        for (double snr : snrs) {
            std::printf("%-8s %+4.0f |", m.name, snr);
            for (const char* mn : method_names) {
                char key[96];
                std::snprintf(key, sizeof key, "%s|%s|%+03.0f", mn, m.name, snr);
                const Stats& st = by_cell[key];
                std::printf(" %12.2f %5.1f%% |", st.median(), st.off_share());
            }
            std::printf("\n");
        }
    std::printf("\nBy condition (median error, share off by > 5 %%):\n");
    for (const Condition& c : conditions) {
        std::printf("%-12s |", c.name);
        for (const char* mn : method_names) {
            const Stats& st = by_condition[std::string(mn) + "|" + c.name];
            std::printf(" %8s %6.2f %5.1f%% |", mn, st.median(), st.off_share());
        }
        std::printf("\n");
    }
    std::printf("\nSNR >= -15 dB, share off by > 5 %% per material:\n");
    for (const Material& m : materials) {
        std::printf("%-8s |", m.name);
        for (const char* mn : method_names)
            std::printf(" %8s %5.1f%% |", mn,
                        by_material_snr15[std::string(mn) + "|" + m.name].off_share());
        std::printf("\n");
    }
    std::printf("\nAll runs:\n");
    for (const char* mn : method_names) {
        const Stats& st = by_method[mn];
        std::printf("%-8s median %.2f %%, off by > 5 %%: %.1f %%, wrong and green: %d\n", mn,
                    st.median(), st.off_share(), st.wrong_green);
    }

    // Pure noise: no leak, two loggers.
    int noise_green[3] = {0, 0, 0};
    const int noise_runs = quick ? 5 : 20;
    for (int k = 0; k < noise_runs; ++k) {
        radiosim::Site site;
        std::string err;
        radiosim::parse_site(
            site_text(materials[k % 3], conditions[0], 0.5, 0, 5000u + k, 2, false), site, err);
        write_group(site, root / "site");
        Session s(root);
        for (int method = 0; method < 3; ++method)
            if (locate(s, method, 0, 1).qf == 3)
                ++noise_green[method];
    }
    std::printf("\nPure noise, %d runs, green: MBC %d, ABC %d, enhanced %d\n", noise_runs,
                noise_green[0], noise_green[1], noise_green[2]);

    cost(root, 5);
    if (networks)
        bench::run_networks(root, quick);
    fs::remove_all(root);
    return 0;
}
