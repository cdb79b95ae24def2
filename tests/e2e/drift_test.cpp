// A night measurement against trevo-radiosim whose loggers' clocks drift:
// the timer readout gives each clock in 1/32768 s, the drift moves the raw
// correlation peak, and the correction brings the leak back to its place.
#include "analysis/all_pairs.h"
#include "analysis/levels.h"
#include "base/files.h"
#include "e2e/sim_process.h"
#include "groups/group_file.h"
#include "radio/logger_ops.h"
#include "sim/site.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>

using namespace pelquor;
using e2e::SimProcess;

namespace {

// Two loggers on a 200 m cast-iron main, the leak 70 m from the first; their
// clocks drift 3 ppm apart either way, a third logger keeps time. The timer
// readout comes 14 hours after the synchronisation.
constexpr const char* site_text = R"(
[site]
name = drift
seed = 77
read_after = 50400

[logger]
id = 4301
comment = ahead
drift_ppm = 3
noise = 20

[logger]
id = 4302
comment = behind
drift_ppm = -3
noise = 20

[logger]
id = 4303
comment = steady
noise = 20

[pipe]
from = 4301
to = 4302
section = 200, Cast iron, 150, 1200

[pipe]
from = 4302
to = 4303
section = 150, Cast iron, 150, 1200

[leak]
pipe = 1
distance = 70
level = 450
low = 300
high = 1100
)";

constexpr int32_t ids[] = {4301, 4302, 4303};
constexpr double read_after = 50400;

struct Measurement {
    std::string home = e2e::make_temp_folder();
    std::string site_file = home + "/drift.site";
    RadioState radio;
    GroupState group;
    LangTexts texts;
    ScriptedDialogs dialogs;
    TextProgress progress;
    FixedClock clock{join_local({2026, 12, 10, 18, 0, 0})}; // synchronised at 18:00
    std::string data = home + "/data/";
    std::unique_ptr<RadioContext> ctx;

    Measurement() {
        std::ofstream(site_file) << site_text;
        progress.real_sleep = false;
        auto& s = group.corr_log_set;
        s.tree_path = "Pelquor/drift";
        s.dev_type = family_corr;
        s.meas_mode = 1;
        s.start = 2; // the night from 02:00 to 04:00
        s.stop = 4;
        s.c_mode = c_mode_abc;
        s.count = 3;
        for (int k = 1; k <= 3; ++k)
            s.corr_log[k].ID = ids[k - 1];
        s.pipes_count = 2;
        for (int i = 1; i <= 2; ++i) {
            auto& p = s.pipes[i];
            p.log1 = i;
            p.log2 = i + 1;
            p.sections = 1;
            p.length = i == 1 ? 200 : 150;
            p.pipe[1].length = p.length;
            p.pipe[1].material = "Cast iron";
            p.pipe[1].diameter = "150";
            p.pipe[1].vel = 1200;
            p.pipe[1].man = true;
        }
        group.group_not_loaded = false;
        create_folder(group_folder(data, s.tree_path));
        ctx.reset(new RadioContext{radio, group, texts, dialogs, progress, clock, data, {}});
        ctx->hooks.save_group = [this] {
            return corr_log_set_save_ini(group, data) == SaveResult::written;
        };
        dialogs.default_answer = true;
    }
    ~Measurement() { e2e::remove_folder(home); }
};

// Loads the measured group as the program does, with the level analysis.
struct Analysis {
    GroupState g;
    std::unique_ptr<CorrelationState> cs = std::make_unique<CorrelationState>();
    PipeState p;
    AllPairsState run;
    UnitState units;
    LangTexts texts;
    std::string folder;

    Analysis(const std::string& data, const std::string& tree_path) {
        apply_unit_texts(units, 0);
        folder = group_folder(data, tree_path);
        LoadHooks hooks;
        hooks.level_analysis = [&](const std::string& f) { audio_analysis(*cs, g, f); };
        load_logger_set(g, data, tree_path, hooks);
    }
    // The leak pair (result 1: loggers 1 and 2 on the first pipe).
    const PairRun& correlate() {
        RunEnv env{g, *cs, p, run, units, texts, folder};
        correlate_all(env);
        return run.runs[1];
    }
};

} // namespace

TEST(ClockDrift, CorrectionBringsTheLeakBackWithinOnePercent) {
    Measurement m;
    SimProcess sim({"--site", m.site_file});
    ASSERT_TRUE(sim.running());
    ASSERT_EQ(check_radio_interface(*m.ctx), 0);
    const uint32_t sync = m.clock.local_now();
    ASSERT_TRUE(logger_programmieren(*m.ctx));
    ASSERT_EQ(m.group.corr_log_set.sync_time, sync);
    // The morning after: read the timers, then the night's blocks.
    m.clock.set(sync + static_cast<uint32_t>(read_after));
    ASSERT_TRUE(read_group(*m.ctx));

    // Each clock as the readout gives it: seconds and ticks within them.
    const auto& set = m.group.corr_log_set;
    EXPECT_EQ(set.read_time, sync + read_after);
    auto ticks = [&](int k) {
        return int64_t{set.corr_log[k].read_time} * 32768 + set.corr_log[k].timer;
    };
    const double drift[] = {3e-6, -3e-6, 0};
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_LT(set.corr_log[k].timer, 32768);
        const double expected = (sync + read_after * (1 + drift[k - 1])) * 32768;
        EXPECT_NEAR(static_cast<double>(ticks(k)), expected, 1.0);
    }
    EXPECT_NEAR(static_cast<double>(ticks(1) - ticks(2)), 6e-6 * read_after * 32768, 2.0);

    radiosim::Site site;
    std::string error;
    ASSERT_TRUE(radiosim::load_site(m.site_file, site, error)) << error;
    const double truth = radiosim::true_leak_position(site, 4301, 4302).distance;
    const double spacing = 200;

    Analysis corrected(m.data, set.tree_path);
    ASSERT_EQ(corrected.g.corr_log_set.meas_mode, 1);
    const PairRun& pair = corrected.correlate();
    ASSERT_TRUE(pair.correlated);
    EXPECT_FALSE(pair.shift_clamped);
    EXPECT_FALSE(pair.shift_inconsistent);
    const Tcorr_comb& c = corrected.g.corr_comb[1];
    ASSERT_EQ(c.lo1_index, 1);
    ASSERT_EQ(c.lo2_index, 2);
    EXPECT_EQ(c.qf, 3);
    EXPECT_LE(std::fabs(c.distance_a - truth), 0.01 * spacing)
        << "located " << c.distance_a << " m, leak at " << truth << " m";

    // The same recordings as if the clocks had kept time: the raw peak lies
    // where the drift put it, far from the leak.
    Analysis raw(m.data, set.tree_path);
    for (int k = 1; k <= 3; ++k) {
        raw.g.corr_log_set.corr_log[k].read_time = raw.g.corr_log_set.corr_log[1].read_time;
        raw.g.corr_log_set.corr_log[k].timer = raw.g.corr_log_set.corr_log[1].timer;
    }
    const PairRun& raw_pair = raw.correlate();
    // A's clock leads by 6 ppm of 8 to 10 hours: 0.17 to 0.22 s, over 1100 samples.
    EXPECT_GT(std::abs(raw_pair.peak_index - pair.peak_index), 1000)
        << "raw " << raw_pair.peak_index << ", corrected " << pair.peak_index;
    const Tcorr_comb& r = raw.g.corr_comb[1];
    EXPECT_TRUE(r.distance_a_string == "xxx" || std::fabs(r.distance_a - truth) > 0.05 * spacing)
        << "uncorrected " << r.distance_a_string;
    RecordProperty("located_m", std::to_string(c.distance_a));
    RecordProperty("true_m", std::to_string(truth));
    RecordProperty("peak", pair.peak_index);
    RecordProperty("raw_peak", raw_pair.peak_index);
    RecordProperty("raw_located", r.distance_a_string);
}
