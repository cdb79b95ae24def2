// The enhanced analysis on a small network with exactly known delays: the
// leak on one branch of a tee, so most pairs hear it from outside their path.
// Each pair must give the point where the noise enters its path: the leak,
// an end (said to lie beyond that logger) or the junction logger.
#include "analysis/enhanced_run.h"
#include "analysis/levels.h"
#include "groups/group_file.h"
#include "synthetic_group.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <memory>

using namespace pelquor;

namespace {

namespace fs = std::filesystem;

constexpr int rate = 6554;

int samples(double seconds) {
    return static_cast<int>(std::lround(seconds * rate));
}

TEST(EnhancedNetwork, EachPairGivesWhereTheNoiseEntersItsPath) {
    const fs::path root =
        fs::temp_directory_path() / ("pelquor_enhanced_network_" + std::to_string(::getpid()));
    fs::remove_all(root);
    // 1 -(200 m, 1000 m/s)- 2 -(100 m, 500 m/s)- 3, and 2 -(150 m, 1250 m/s)- 4;
    // the leak 60 m from 2 on the pipe to 4.
    const double t2 = 60.0 / 1250, t4 = 90.0 / 1250, t1 = t2 + 0.2, t3 = t2 + 0.2;
    synth::Group sg;
    sg.leak_rms = 1500;
    sg.own_rms = 600;
    sg.loggers = {
        {1, "a", samples(t1)}, {2, "b", samples(t2)}, {3, "c", samples(t3)}, {4, "d", samples(t4)}};
    sg.pipes = {{1, 2, {{200, 1000}}}, {2, 3, {{100, 500}}}, {2, 4, {{150, 1250}}}};
    synth::write_group(root / "site", sg, 5);

    GroupState g;
    auto cs = std::make_unique<CorrelationState>();
    LoadHooks hooks;
    hooks.level_analysis = [&](const std::string& f) { audio_analysis(*cs, g, f); };
    ASSERT_EQ(load_logger_set(g, root.string() + "/", "site", hooks), LoadResult::loaded);
    PipeState p;
    AllPairsState run;
    UnitState units;
    LangTexts texts;
    texts.set(text_beyond, "beyond");
    texts.set(text_lies_beyond, "lies beyond logger");
    RunEnv env{g, *cs, p, run, units, texts, (root / "site").string() + "/"};
    EnhancedRun er;
    correlate_all_enhanced(env, EnhancedOptions{}, er);
    fs::remove_all(root);

    struct Want {
        int from, to;    // logger IDs; the distance is measured from `from`
        double distance; // m
        int outside_id;  // the logger the leak lies beyond; 0 on the path
    };
    const Want want[] = {
        {1, 2, 200, 2}, // heard through logger 2
        {1, 3, 200, 0}, // the junction logger 2 on the chain
        {1, 4, 260, 0}, {2, 3, 0, 2}, {2, 4, 60, 0}, {3, 4, 160, 0},
    };
    ASSERT_EQ(run.corr_index, 7);
    for (const Want& w : want) {
        SCOPED_TRACE(std::to_string(w.from) + "-" + std::to_string(w.to));
        bool found = false;
        for (int r = 1; r < run.corr_index; ++r) {
            const Tcorr_comb& c = g.corr_comb[static_cast<size_t>(r)];
            const int32_t ida = g.corr_log_set.corr_log[static_cast<size_t>(c.lo1_index)].ID;
            const int32_t idb = g.corr_log_set.corr_log[static_cast<size_t>(c.lo2_index)].ID;
            if (!((ida == w.from && idb == w.to) || (ida == w.to && idb == w.from)))
                continue;
            found = true;
            const EnhancedPair& e = er.pairs[static_cast<size_t>(r)];
            const double d = ida == w.from ? c.distance_a : c.total_distance - c.distance_a;
            EXPECT_NEAR(d, w.distance, 0.02 * c.total_distance);
            EXPECT_EQ(c.qf, 3);
            const int32_t beyond = e.outside == Outside::a   ? ida
                                   : e.outside == Outside::b ? idb
                                                             : 0;
            EXPECT_EQ(beyond, w.outside_id);
            EXPECT_EQ(run.runs[static_cast<size_t>(r)].outside, static_cast<int>(e.outside));
            // The page's and the report's line says it too.
            const std::string note = enhanced_note(e, texts, "m");
            if (w.outside_id != 0) {
                EXPECT_EQ(c.distance_a_string, "beyond " + std::to_string(w.outside_id));
                EXPECT_NE(note.find("lies beyond logger " + std::to_string(w.outside_id)),
                          std::string::npos)
                    << note;
            } else {
                EXPECT_EQ(note.find("beyond"), std::string::npos) << note;
            }
        }
        EXPECT_TRUE(found);
    }
}

} // namespace
