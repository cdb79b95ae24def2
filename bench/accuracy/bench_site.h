// A simulated site as a group folder the program loads, and the program's
// state objects on it: shared by the two-logger and the network benchmarks.
#pragma once

#include "../tests/unit/allpairs/synthetic_group.h"
#include "analysis/all_pairs.h"
#include "analysis/enhanced.h"
#include "analysis/enhanced_run.h"
#include "analysis/levels.h"
#include "groups/group_file.h"
#include "sim/site.h"
#include "sim/synth.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace bench {

constexpr int rate = 6554;

// Writes the group of a site: its recordings and a group file with the
// same pipes (through the test helper's writer).
inline void write_group(const radiosim::Site& site, const std::filesystem::path& folder) {
    // A fresh folder: a site with fewer loggers leaves no recordings behind.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    synth::Group g;
    // Names built by appending: GCC 12 warns falsely on "L" + std::string.
    auto name = [](int32_t id) {
        std::string n = "L";
        n += std::to_string(id);
        return n;
    };
    for (const auto& l : site.loggers)
        g.loggers.push_back({l.id, name(l.id), 0});
    for (const auto& p : site.pipes) {
        synth::Pipe sp{site.slot_of(p.from), site.slot_of(p.to), {}};
        for (const auto& s : p.sections)
            sp.sections.push_back({static_cast<float>(s.length), static_cast<int>(s.velocity)});
        g.pipes.push_back(sp);
    }
    std::ofstream(folder / "corr_grp.ini") << synth::group_file(g);
    for (int s = 1; s <= 10; ++s)
        for (size_t i = 0; i < site.loggers.size(); ++i)
            synth::write_wav(folder /
                                 (name(site.loggers[i].id) + "_B" + std::to_string(s - 1) + ".wav"),
                             rate, radiosim::synth_block(site, static_cast<int>(i) + 1, s, rate));
}

struct Session {
    pelquor::GroupState g;
    std::unique_ptr<pelquor::CorrelationState> cs = std::make_unique<pelquor::CorrelationState>();
    pelquor::PipeState p;
    pelquor::AllPairsState run;
    pelquor::UnitState units;
    pelquor::LangTexts texts;
    std::string folder;
    pelquor::EnhancedRun er;

    explicit Session(const std::filesystem::path& root) {
        pelquor::LoadHooks hooks;
        hooks.level_analysis = [&](const std::string& f) { pelquor::audio_analysis(*cs, g, f); };
        pelquor::load_logger_set(g, root.string() + "/", "site", hooks);
        folder = pelquor::group_folder(root.string() + "/", "site");
    }
    pelquor::RunEnv env() { return {g, *cs, p, run, units, texts, folder}; }

    // Method 0 MBC, 1 ABC, 2 enhanced, over all pairs.
    void run_method(int method) {
        pelquor::RunEnv e = env();
        if (method == 2) {
            pelquor::correlate_all_enhanced(e, pelquor::EnhancedOptions{}, er);
        } else {
            g.corr_log_set.c_mode = method;
            pelquor::correlate_all(e);
        }
    }
};

// Per logger and block of a simulated site: the Hann-windowed spectra of the
// recording, of its leak part and of its sensor part (pump and traffic
// count as noise).
struct Parts {
    using Spectra = std::vector<std::vector<pelquor::Tcomplex>>;
    std::vector<Spectra> x, leak, noise; // [slot-1][block-1]
};
Parts parts_of(const radiosim::Site& site, const pelquor::FftPlan& plan);

// The ideal correlator: the measured cross spectrum of slots a (A) and b
// weighted by the pair's true coherence; its peak within win.
int ideal_peak(const Parts& p, int a, int b, pelquor::LagWindow win, const pelquor::FftPlan& plan);

// The pipe networks with leaks on and off each pair's path, against an ideal
// correlator; prints its tables. quick: fewer cases.
void run_networks(const std::filesystem::path& root, bool quick);

} // namespace bench
