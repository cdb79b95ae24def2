/*
 * Tests the all-pairs correlation run on small synthetic logger groups written to a temporary
 * folder. The areas covered are result order, pipe direction, peaks and delays, agreement with
 * single-pair correlation, missing or silent recordings, cut-shift and drift warnings,
 * single-block results, the filter-band analysis and the filter optimisation. The fixture writes a
 * group with synth::write_group and loads it into GroupState. Every call gets the state objects
 * through a RunEnv, so results land in g_.corr_comb, run_.runs and cs_->q_list, each indexed by
 * result number from 1. At 6554 samples per second one sample of lag is about 0.153 ms, and index
 * 8192 of a correlation curve is zero lag.
 */
#include "analysis/all_pairs.h"
#include "analysis/bands.h"
#include "analysis/enhanced_run.h"
#include "analysis/levels.h"
#include "groups/group_file.h"
#include "radio/radio_frames.h"
#include "synthetic_group.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <random>

using namespace pelquor;

namespace {

namespace fs = std::filesystem;

// The program's state objects for a group folder built by the test.
class AllPairsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test gets its own folder named after the test and the process id, so tests and
        // parallel test processes never share files; remove_all clears leftovers of an earlier run
        // that did not reach TearDown.
        root_ = fs::temp_directory_path() /
                ("pelquor_allpairs_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 "_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        // The warning and status texts are set to short fixed strings so the tests can compare
        // whole messages, such as the list of pairs followed by the shift-cut text.
        texts_.set(text_shift_clamped, "shift cut");
        texts_.set(text_shift_inconsistent, "drift not corrected");
        texts_.set(text_no_signal, "no signal from");
        texts_.set(text_optimisation_done, "optimised");
        texts_.set(text_optimisation_no_green, "no green pair");
        texts_.set(text_end_zone, "end zone");
    }
    // Removes the whole tree, including folders that looping tests rebuild for each case.
    void TearDown() override { fs::remove_all(root_); }

    // The ASSERT in this helper only returns from the helper, so a failed load does not stop the
    // calling test by itself.
    void load(const synth::Group& sg, unsigned seed = 3) {
        synth::write_group(root_ / "site", sg, seed);
        ASSERT_EQ(load_logger_set(g_, root_.string() + "/", "site"), LoadResult::loaded);
    }
    // The site folder goes in with a trailing slash, as in the path given to load_logger_set.
    RunEnv env() { return {g_, *cs_, p_, run_, units_, texts_, (root_ / "site").string() + "/"}; }

    fs::path root_;
    GroupState g_;
    std::unique_ptr<CorrelationState> cs_ = std::make_unique<CorrelationState>();
    PipeState p_;
    AllPairsState run_;
    UnitState units_;
    LangTexts texts_;
};

TEST(ResultsList, GreenThenYellowThenRedEachInResultOrder) {
    GroupState g;
    g.corr_log_set.count = 3;
    for (int n = 1; n <= 3; ++n) {
        g.corr_log_set.corr_log[n].ID = 100 + n;
        g.corr_log_set.corr_log[n].comment = "c" + std::to_string(n);
    }
    // With qf 1, 3, 2, 3, 0 for results 1 to 5, the qf 3 results 2 and 4 come first in result
    // order, then result 3 with qf 2, then result 1 with qf 1.
    const int qf[] = {1, 3, 2, 3, 0};
    for (int r = 1; r <= 5; ++r) {
        g.corr_comb[r].qf = qf[r - 1];
        g.corr_comb[r].lo1_index = 1;
        g.corr_comb[r].lo2_index = 3;
        g.corr_comb[r].distance_a_string = "12.5m";
    }
    EXPECT_EQ(results_order(g, 5), (std::vector<int>{2, 4, 3, 1}));
    // Result 5 (qf 0) is not correlated and has no row.
    const auto rows = setup_EP_corr_results(g, 6);
    // Four rows, one per correlated result, in the same order as results_order.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].result, 2);
    // A row joins the first logger's ID and comment, the distance string and the second logger's
    // ID and comment.
    EXPECT_EQ(rows[0].text, "101: c1 -> 12.5m -> 103: c3");
    EXPECT_EQ(rows[3].qf, 1);
}

TEST_F(AllPairsTest, PairsFollowTheirPipesAndRecordsHoldTheRun) {
    synth::Group sg;
    sg.blocks = 2;
    // Offsets 100 and 300 put the leak 200 samples apart between a and b; c has offset 0 and the
    // extra true flag.
    sg.loggers = {{11, "a", 100}, {12, "b", 300}, {13, "c", 0, true}};
    sg.pipes = {{2, 1, {{100, 1000}}}}; // stored against the loop order
    load(sg);
    RunEnv e = env();
    // A composite pipe of an earlier run is cleared first.
    g_.corr_log_set.pipes[2].sections = 3;
    // No pair has a cut or uncorrected shift, so the returned warning text is empty.
    EXPECT_EQ(correlate_all(e), "");
    // Three loggers give three pairs, and corr_index ends one past the last result number.
    ASSERT_EQ(run_.corr_index, 4);
    const Tcorr_comb& direct = g_.corr_comb[1];
    // The pipe is stored as (2,1), so result 1 runs in that direction rather than as (1,2).
    EXPECT_EQ(direct.lo1_index, 2);
    EXPECT_EQ(direct.lo2_index, 1);
    // B (logger 1) hears it 200 samples earlier than A (logger 2).
    EXPECT_EQ(run_.runs[1].peak_index, 8192 + 200);
    // dt is in milliseconds: 200 samples * 1000 / 6554 ≈ 30.52 ms.
    EXPECT_NEAR(direct.dt, 200 * 1000.0 / 6554, 1e-3);
    EXPECT_FLOAT_EQ(direct.total_distance, 100);
    // The expected distance comes from the synthetic model for peak 8392 on the single 100 m
    // section at 1000 m/s.
    EXPECT_NEAR(direct.distance_a, synth::distance_at({{100, 1000}}, 6554, 8392), 1e-3);
    EXPECT_EQ(direct.qf, 3);
    EXPECT_EQ(run_.runs[1].pipe, PipeKind::direct);
    // The pair after it has no pipe: no length and no distance of another pair.
    for (int r : {2, 3}) {
        EXPECT_EQ(g_.corr_comb[r].lo1_index, r == 2 ? 1 : 2);
        EXPECT_EQ(g_.corr_comb[r].lo2_index, 3);
        EXPECT_FLOAT_EQ(g_.corr_comb[r].total_distance, 0);
        EXPECT_FLOAT_EQ(g_.corr_comb[r].distance_a, 0);
        EXPECT_EQ(g_.corr_comb[r].distance_a_string, "xxx");
        EXPECT_EQ(run_.runs[r].pipe, PipeKind::none);
    }
    // After three pairs q_slot is 3, and q_list slot 1 holds the same q as run 1; the earlier
    // section count of pipe 2 is reset to 0.
    EXPECT_EQ(cs_->q_slot, 3);
    EXPECT_FLOAT_EQ(cs_->q_list[1].q, run_.runs[1].q);
    EXPECT_EQ(g_.corr_log_set.pipes[2].sections, 0);
}

// The run correlates all pairs together; each pair must come out as the
// pair-by-pair correlation gives it, for both methods, with clock-drift
// shifts, a missing recording and odd numbers of windows and jobs.
TEST_F(AllPairsTest, RunAgreesWithPairByPairCorrelation) {
    synth::Group sg;
    sg.meas_mode = 1;
    sg.blocks = 10;
    const uint32_t day = 20000 * 86400u;
    sg.sync_time = day;
    sg.read_time = day + 10 * 3600;
    sg.own_rms = 2500; // weak peaks, so that q is not trivially large
    // Loggers differ in offset, read time and last field; logger 13 is read one second early and
    // logger 14 has the extra true flag.
    sg.loggers = {{11, "a", 0, false, sg.read_time, 0},
                  {12, "b", 80, false, sg.read_time, 9000},
                  {13, "c", 200, false, sg.read_time - 1, 20000},
                  {14, "d", 30, true, sg.read_time, 100},
                  {15, "e", 500, false, sg.read_time, 0}};
    // Pipe (3,2) has two sections, and (3,2) and (5,4) are both stored against the loop order.
    sg.pipes = {{2, 1, {{100, 1000}}}, {3, 2, {{80, 900}, {40, 400}}}, {5, 4, {{60, 1200}}}};
    load(sg, 21);
    // Removing one block file gives a logger a missing recording in both the batch run and the
    // single-pair pass.
    fs::remove(root_ / "site" / "L13_B33.wav");
    for (int method : {c_mode_abc, c_mode_mbc}) {
        SCOPED_TRACE(method);
        // Both methods run on the same loaded group. The levels are rewritten before each pass, so
        // MBC's block choice does not depend on the previous one; (n*7 + s*3) % 11 gives logger 1
        // the levels 10, 2, 5 for blocks 1 to 3.
        g_.corr_log_set.c_mode = method;
        // Levels that differ per block, so that MBC picks various blocks.
        for (int n = 1; n <= 5; ++n)
            for (int s = 1; s <= 10; ++s)
                g_.corr_log_set.corr_log[n].audio_block[s].level = (n * 7 + s * 3) % 11;
        RunEnv e = env();
        correlate_all(e);
        // Copies are needed because each single-pair call below writes into the same corr_comb,
        // runs and q_list slot k.
        const auto batch = g_.corr_comb;
        const auto runs = run_.runs;
        const auto q_list = cs_->q_list;
        for (int k = 1; k < run_.corr_index; ++k) {
            SCOPED_TRACE(k);
            int32_t a = batch[k].lo1_index, b = batch[k].lo2_index;
            // The single-pair path needs the pair's pipe looked up first and q_slot pointing at
            // slot k; shift_clamped is reset so the flag compared below comes from this call
            // alone.
            find_pair_pipe(g_, p_, a, b);
            cs_->q_slot = k;
            cs_->shift_clamped = false;
            allblock_logger_korr(e, batch[k].lo1_index, batch[k].lo2_index, k);
            const Tcorr_comb& single = g_.corr_comb[k];
            EXPECT_EQ(run_.runs[k].peak_index, runs[k].peak_index);
            // Peaks must match exactly, while q may differ by up to 1.0 between the batch and
            // single paths.
            EXPECT_NEAR(run_.runs[k].q, runs[k].q, 1.0f);
            EXPECT_NEAR(cs_->q_list[k].q, q_list[k].q, 1.0f);
            EXPECT_EQ(single.qf, batch[k].qf);
            EXPECT_FLOAT_EQ(single.dt, batch[k].dt);
            EXPECT_FLOAT_EQ(single.distance_a, batch[k].distance_a);
            EXPECT_EQ(single.distance_a_string, batch[k].distance_a_string);
            EXPECT_FLOAT_EQ(single.total_distance, batch[k].total_distance);
            EXPECT_EQ(cs_->shift_clamped, runs[k].shift_clamped);
        }
    }
}

TEST_F(AllPairsTest, PairsWithoutRecordingsAreNotCorrelated) {
    synth::Group sg;
    sg.blocks = 1;
    sg.loggers = {{11, "a", 0}, {12, "b", 10}};
    sg.pipes = {{1, 2, {{100, 1000}}}};
    load(sg);
    // Logger 12's only block file is removed, so pair (1,2) has nothing to correlate.
    fs::remove(root_ / "site" / "L12_B0.wav");
    RunEnv e = env();
    correlate_all(e);
    EXPECT_EQ(g_.corr_comb[1].qf, 0);
    EXPECT_EQ(g_.corr_comb[1].distance_a_string, "xxx");
    EXPECT_FLOAT_EQ(g_.corr_comb[1].distance_a, 0);
    // The pipe length is still filled in, although the pair got qf 0 and no distance.
    EXPECT_FLOAT_EQ(g_.corr_comb[1].total_distance, 100);
    // A pair with qf 0 is left out of the results list.
    EXPECT_TRUE(results_order(g_, run_.corr_index).empty());
}

TEST_F(AllPairsTest, CutShiftsOfTwoPairsMakeOneMessage) {
    // Night mode: logger 3's clock is 10 s ahead at read-out, far beyond the
    // 2026 samples a shift may take; loggers 1 and 2 agree.
    synth::Group sg;
    sg.meas_mode = 1;
    sg.blocks = 1;
    // The day is a whole number of days in seconds; readout is ten hours later.
    const uint32_t day = 20000 * 86400u;
    sg.sync_time = day;
    sg.read_time = day + 10 * 3600;
    // C3 is read 10 s later, which at 6554 samples per second is about 65540 samples.
    sg.loggers = {{11, "C1", 0, false, sg.read_time},
                  {12, "C2", 0, false, sg.read_time},
                  {13, "C3", 0, false, sg.read_time + 10}};
    sg.pipes = {{3, 1, {{100, 1000}}}}; // pair (1,3) runs as (3,1)
    load(sg);
    RunEnv e = env();
    const std::string message = correlate_all(e);
    // Each clamped pair adds " name1/name2," in result order, and the message adds the shift-cut
    // text after the list.
    EXPECT_EQ(run_.shift_warning, " C1/C3, C2/C3,");
    EXPECT_EQ(message, " C1/C3, C2/C3, shift cut");
    EXPECT_FALSE(run_.runs[1].shift_clamped);
    // Result 1 is (1,2) with matching clocks; result 2 is (1,3) run as (3,1) and is clamped.
    EXPECT_TRUE(run_.runs[2].shift_clamped);
    EXPECT_EQ(g_.corr_comb[2].lo1_index, 3);

    // One pair in the main plots reports its own cut shift.
    PairPanel panel = correlate2loggers(e, 2, 3);
    // The single-pair panel gives the pair, two spaces and the text, not the comma list.
    EXPECT_EQ(panel.shift_message, "C2/C3  shift cut");
    EXPECT_EQ(run_.cur_log1, 2);
    EXPECT_EQ(run_.cur_log2, 3);
    // la shows the first logger of the pair as ID and name.
    EXPECT_EQ(panel.la, "12: C2");
}

// A dead microphone or a recording cut short beside loggers that hear the
// leak: the pairs with it are not correlated and say why, MBC does not take
// a block without signal for the quietest, and the pair of the two good
// loggers comes out exactly as without the bad recording.
TEST_F(AllPairsTest, RecordingsWithoutSignalAreNotCorrelatedAndSayWhy) {
    synth::Group sg;
    sg.c_mode = c_mode_mbc;
    // Offsets 30 and 90 make logger 3 hear the leak 60 samples after logger 1.
    sg.loggers = {{101, "a", 30}, {102, "b", 150}, {103, "c", 90}};
    sg.pipes = {{1, 2, {{200, 1000}}}, {1, 3, {{150, 1000}}}};
    const fs::path site = root_ / "site";
    // Block s is stored in file B(s-1), so block 4 is L103_B3.wav.
    auto block_file = [&](int s) { return site / ("L103_B" + std::to_string(s - 1) + ".wav"); };
    // Fixed-seed Gaussian noise with a standard deviation of 3000, clipped by synth::clip, for a
    // recording with no leak in it.
    auto own_noise = [](int count) {
        std::mt19937 rng(5);
        std::normal_distribution<double> d(0, 3000);
        std::vector<int16_t> x(static_cast<size_t>(count));
        for (auto& v : x)
            v = synth::clip(d(rng));
        return x;
    };
    struct Case {
        const char* name;
        std::vector<int> blocks; // blocks of logger 3 that are spoiled
        std::function<std::vector<int16_t>()> recording;
        bool pairs_with_3_correlated;
    };
    // In the four bad cases all ten blocks of logger 103 are replaced, in the last only block 4;
    // the short file has 1500 samples, and the truncated one keeps noise only in its first 6000.
    const std::vector<Case> cases = {
        {"normal", {}, {}, true},
        {"dead microphone, digital silence",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         [] { return std::vector<int16_t>(20480, 0); },
         false},
        {"stuck converter",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         [] { return std::vector<int16_t>(20480, -2048); },
         false},
        {"zero-filled short file",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         [&] { return own_noise(1500); },
         false},
        {"truncated file with zero tail",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         [&] {
             auto x = own_noise(20480);
             std::fill(x.begin() + 6000, x.end(), 0);
             return x;
         },
         false},
        {"one silent block, the others heard",
         {4},
         [] { return std::vector<int16_t>(20480, 0); },
         true},
    };
    // Value-initialised: a lo1_index of 0 means the first case, which has no spoiled blocks, has
    // not filled the baseline yet.
    Tcorr_comb baseline{};
    PairRun baseline_run{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is rebuilt from the same seed in each case, so only the spoiled blocks
        // differ.
        fs::remove_all(root_);
        load(sg, 11);
        for (int s : c.blocks)
            synth::write_wav(block_file(s), sg.sample_rate, c.recording());
        // Level analysis runs here on the rewritten files; the fixture's load passes no
        // level-analysis hook.
        audio_analysis(*cs_, g_, site.string() + "/");
        const auto& blocks = g_.corr_log_set.corr_log[3].audio_block;
        for (int s : c.blocks) {
            EXPECT_FALSE(blocks[s].has_signal) << s;
            // A block without signal gets level 60, so MBC, which takes the quietest block, passes
            // it over.
            EXPECT_EQ(blocks[s].level, 60) << "not the quietest block " << s;
        }
        if (c.pairs_with_3_correlated && !c.blocks.empty()) {
            // With one silent block, the quietest block of pair (1,3) must be another one.
            EXPECT_NE(get_lowest_pair(g_, 1, 3), c.blocks[0]);
        }
        RunEnv e = env();
        correlate_all(e);
        ASSERT_EQ(run_.corr_index, 4);
        // Result 1 is (1,2), 2 is (1,3), 3 is (2,3) through logger 1.
        if (baseline.lo1_index == 0) {
            baseline = g_.corr_comb[1];
            baseline_run = run_.runs[1];
            EXPECT_EQ(baseline.qf, 3);
        }
        EXPECT_EQ(g_.corr_comb[1].qf, baseline.qf);
        EXPECT_EQ(run_.runs[1].peak_index, baseline_run.peak_index);
        // EXPECT_EQ instead of a tolerance: a bad recording of logger 3 must not change pair (1,2)
        // at all.
        EXPECT_EQ(run_.runs[1].q, baseline_run.q) << "bit for bit";
        EXPECT_EQ(g_.corr_comb[1].distance_a, baseline.distance_a);
        EXPECT_EQ(not_correlated_reason(g_, run_.runs[1], texts_), "");
        for (int r : {2, 3}) {
            SCOPED_TRACE(r);
            const Tcorr_comb& comb = g_.corr_comb[r];
            const PairRun& pr = run_.runs[r];
            if (c.pairs_with_3_correlated) {
                EXPECT_EQ(comb.qf, 3);
                EXPECT_EQ(not_correlated_reason(g_, pr, texts_), "");
                continue;
            }
            // Pairs with logger 103 get qf 0, no distance string and a reason naming the logger
            // ID.
            EXPECT_EQ(comb.qf, 0) << "never a located leak";
            EXPECT_FALSE(pr.correlated);
            EXPECT_EQ(comb.distance_a_string, "xxx");
            EXPECT_EQ(not_correlated_reason(g_, pr, texts_), "no signal from 103");
        }
        // Pair (1,3): logger 3 hears the leak 60 samples after logger 1.
        if (c.pairs_with_3_correlated)
            EXPECT_EQ(run_.runs[2].peak_index, 8192 - 60);
        else
            EXPECT_EQ(results_order(g_, run_.corr_index), (std::vector<int>{1}));

        // The enhanced analysis leaves such blocks out as well.
        EnhancedRun er;
        // The enhanced run writes into the same corr_comb and runs slots, so the checks below read
        // its results.
        correlate_all_enhanced(e, EnhancedOptions{}, er);
        for (int r : {2, 3}) {
            SCOPED_TRACE("enhanced " + std::to_string(r));
            EXPECT_EQ(g_.corr_comb[r].qf == 0, !c.pairs_with_3_correlated);
            EXPECT_EQ(not_correlated_reason(g_, run_.runs[r], texts_),
                      c.pairs_with_3_correlated ? "" : "no signal from 103");
        }

        // The pair alone in the main plots tells the same.
        const PairPanel panel = correlate2loggers(e, 1, 3);
        // Alone, the pair reports the same outcome, and when it is not correlated the reason also
        // goes to the status text.
        EXPECT_EQ(panel.result.correlated, c.pairs_with_3_correlated);
        EXPECT_EQ(panel.reason, c.pairs_with_3_correlated ? "" : "no signal from 103");
        if (!c.pairs_with_3_correlated) {
            EXPECT_EQ(cs_->status_text, "no signal from 103");
        }
    }
}

// Block times outside synchronisation .. readout leave the drift as it is:
// the pairs say so beside the cut-shift warning, the others do not.
TEST_F(AllPairsTest, DriftLeftUncorrectedIsReportedBesideThePairs) {
    synth::Group sg;
    sg.meas_mode = 1;
    sg.blocks = 10;
    const uint32_t day = 20000 * 86400u;
    sg.loggers = {{11, "C1", 0}, {12, "C2", 40}, {13, "C3", 80}};
    sg.pipes = {{1, 2, {{100, 1000}}}};
    struct Case {
        const char* name;
        uint32_t sync, read;
        bool inconsistent;
    };
    // Only the first case has synchronisation before the night and readout after it; in the others
    // the order is reversed or one end falls inside the night.
    const Case cases[] = {
        {"night between synchronisation and readout", day - 12 * 3600, day + 10 * 3600, false},
        {"readout before synchronisation", day + 11 * 3600, day + 10 * 3600, true},
        {"synchronised after the first blocks", day + 3 * 3600, day + 10 * 3600, true},
        {"read before the night was over", day - 3600, day + 3 * 3600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes the group anew, and every logger gets the case's readout time.
        fs::remove_all(root_);
        sg.sync_time = c.sync;
        sg.read_time = c.read;
        for (auto& l : sg.loggers)
            l.read_time = c.read;
        load(sg);
        RunEnv e = env();
        // shift_inconsistent lives in the correlation state and is reset so that one case's flag
        // does not carry into the next.
        cs_->shift_inconsistent = false;
        const std::string message = correlate_all(e);
        for (int r = 1; r <= 3; ++r)
            EXPECT_EQ(run_.runs[r].shift_inconsistent, c.inconsistent) << r;
        // All three pairs are listed, each followed by a comma, and the cut-shift warning stays
        // empty.
        EXPECT_EQ(run_.shift_inconsistent_warning, c.inconsistent ? " C1/C2, C1/C3, C2/C3," : "");
        EXPECT_EQ(message, c.inconsistent ? " C1/C2, C1/C3, C2/C3, drift not corrected" : "");
        EXPECT_EQ(run_.shift_warning, "");
        EXPECT_EQ(g_.corr_comb[1].qf, 3) << "still correlated, uncorrected";
        EnhancedRun er;
        // The enhanced run must return the same message and flag pair 2 in the same way.
        EXPECT_EQ(correlate_all_enhanced(e, EnhancedOptions{}, er), message) << "enhanced";
        EXPECT_EQ(run_.runs[2].shift_inconsistent, c.inconsistent) << "enhanced";

        const PairPanel panel = correlate2loggers(e, 2, 3);
        // The single-pair panel puts one space before the drift text.
        EXPECT_EQ(panel.shift_message, c.inconsistent ? "C2/C3 drift not corrected" : "");
    }
}

TEST_F(AllPairsTest, SingleBlocksCarryTheirOwnDelayAndTime) {
    synth::Group sg;
    sg.meas_mode = 2;
    sg.blocks = 9; // block 10 has no recordings
    sg.sync_time = 1700000000;
    sg.loggers = {{11, "a", 0}, {12, "b", 50}};
    load(sg);
    // Set after loading; meas_delta and interval go into the block labels.
    g_.corr_log_set.meas_delta = 60;
    g_.corr_log_set.interval = 30;
    RunEnv e = env();
    // Correlates each block of the pair on its own; the result is indexed by block from 1.
    const auto blocks = corr_all_single(e, 1, 2);
    for (int s = 1; s <= 9; ++s) {
        EXPECT_TRUE(blocks[s].correlated) << s;
        // Offset 50 puts the peak 50 samples below 8192, and -50 * 1000 / 6554 ≈ -7.63 ms shows as
        // -7.6ms.
        EXPECT_EQ(blocks[s].peak_index, 8192 - 50);
        EXPECT_EQ(blocks[s].delay_text, "-7.6ms");
        EXPECT_EQ(blocks[s].qf, 3);
    }
    // Block 10 has no files, so it comes back not correlated with qf 0, and akt_block is left at
    // 10.
    EXPECT_FALSE(blocks[10].correlated);
    EXPECT_EQ(blocks[10].qf, 0);
    EXPECT_EQ(g_.corr_log_set.akt_block, 10);
    // sync_time + meas_delta + (s - 2) * interval
    EXPECT_EQ(blocks[2].label, "2: " + format_local_time(1700000060));
    // Block 4: 1700000000 + 60 + 2 * 30 = 1700000120.
    EXPECT_EQ(blocks[4].label, "4: " + format_local_time(1700000120));
    g_.corr_log_set.meas_mode = 0;
    // With meas_mode 0 no block label is built.
    EXPECT_EQ(single_block_label(g_, 3), "");
}

TEST_F(AllPairsTest, FilterAnalysisRatesTenBandsAndLeavesTheVelocityBand) {
    synth::Group sg;
    sg.blocks = 1;
    sg.loggers = {{11, "a", 0}, {12, "b", 40}};
    sg.pipes = {{1, 2, {{100, 1200}}}};
    load(sg);
    RunEnv e = env();
    EXPECT_EQ(analysis_corr(e).best, 0); // no current pair
    correlate2loggers(e, 1, 2);
    const FilterAnalysis fa = analysis_corr(e);
    // 6554 / 64 = 102, the upper edge in band 1's label "5 - 102Hz".
    EXPECT_EQ(fa.edges[2], 6554 / 64);
    float best = 0;
    int best_i = 0;
    // Each band's q equals the q_list slot with its number, and every band gives the delay -40 *
    // 1000 / 6554 ≈ -6.10 ms.
    for (int i = 1; i <= 10; ++i) {
        EXPECT_TRUE(fa.bands[i].correlated);
        EXPECT_FLOAT_EQ(fa.bands[i].q, cs_->q_list[i].q);
        EXPECT_NEAR(cs_->q_list[i].delay, -40 * 1000.0 / 6554, 1e-9) << i;
        if (fa.bands[i].q > best)
            best = fa.bands[i].q, best_i = i;
    }
    // The loop above replaces only on a strictly greater q, so best must be the first band with
    // the largest q.
    EXPECT_EQ(fa.best, best_i);
    EXPECT_EQ(fa.bands[1].label, "5 - 102Hz, -6.1ms");
    EXPECT_EQ(fa.bands[10].band.li, 120); // from 1200 m/s
    EXPECT_EQ(fa.bands[10].band.re, 1200);
    EXPECT_EQ(g_.filter1_li, 120);
    EXPECT_EQ(g_.filter1_re, 1200);
    // The analysis leaves q_slot at 0 and sets the first filter to the velocity band.
    EXPECT_EQ(cs_->q_slot, 0);

    int saved = 0;
    // Clicking band 4 sets the first filter to 5 .. 3277 and calls the first hook once; the second
    // hook is empty.
    klein1Click(e, 4, fa.edges, {[&] { ++saved; }, {}});
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(g_.filter1_li, 5);
    EXPECT_EQ(g_.filter1_re, 6554 / 2);
}

TEST_F(AllPairsTest, OptimisationKeepsTheFirstBestCombination) {
    synth::Group sg;
    sg.blocks = 2;
    sg.c_mode = 1;
    sg.loggers = {{11, "a", 0}, {12, "b", 40}};
    load(sg);
    RunEnv e = env();
    TextProgress progress;
    progress.real_sleep = false;
    int saves = 0, reloads = 0;
    // The two hooks count saves and reloads; real_sleep off keeps the progress output from
    // waiting.
    const Optimisation o = filter_optimisation(e, progress, {[&] { ++saves; }, [&] { ++reloads; }});
    // Steps 0 and 1 try the first filter with MBC, then with ABC.
    ASSERT_EQ(o.steps.size(), 20u);
    EXPECT_EQ(o.steps[0].method, c_mode_mbc);
    EXPECT_EQ(o.steps[1].method, c_mode_abc);
    EXPECT_EQ(o.steps[0].counts.green, 1);
    // Every combination has the one green pair: the first one stays.
    EXPECT_EQ(o.best_green, 1);
    EXPECT_EQ(o.best_method, c_mode_mbc);
    // The first combination's filter, 200 .. 6554/8 = 819 with MBC, is kept and written back to
    // the group.
    EXPECT_EQ(o.best_li, 200);
    EXPECT_EQ(o.best_re, 6554 / 8);
    EXPECT_EQ(g_.filter1_li, 200);
    EXPECT_EQ(g_.filter1_re, 6554 / 8);
    EXPECT_EQ(g_.corr_log_set.c_mode, c_mode_mbc);
    EXPECT_EQ(g_.corr_comb[1].qf, 3);
    EXPECT_EQ(o.message, "optimised");
    // Started on "ABC": ten changes to "MBC", ten back, one to the best.
    EXPECT_EQ(saves, 21);
    EXPECT_EQ(reloads, 21);
    ASSERT_GE(progress.lines.size(), 2u);
    // The first progress line shows the counts for the one pair as A:1 B:0C:0.
    EXPECT_EQ(progress.lines[0], "A:1 B:0C:0");
}

TEST_F(AllPairsTest, OptimisationWithoutGreenPairKeepsTheLastCombination) {
    synth::Group sg;
    sg.blocks = 2;
    sg.c_mode = 0;
    // Both loggers have offset 0 and the extra true flag; with these no combination gives a green
    // pair.
    sg.loggers = {{11, "a", 0, true}, {12, "b", 0, true}};
    load(sg);
    RunEnv e = env();
    TextProgress progress;
    progress.real_sleep = false;
    // Empty hooks are passed, and the optimisation must run with them.
    const Optimisation o = filter_optimisation(e, progress, {});
    EXPECT_EQ(o.best_green, 0);
    EXPECT_EQ(o.message, "no green pair");
    // The group is left on the last combination tried: 1638 .. 3277 with ABC.
    EXPECT_EQ(g_.filter1_li, 6554 / 4);
    EXPECT_EQ(g_.filter1_re, 6554 / 2);
    EXPECT_EQ(g_.corr_log_set.c_mode, c_mode_abc);
}

} // namespace
