/*
 * Tests the velocity assistant against a fixture whose GroupState, unit state, short texts and
 * scripted dialogs are handed to the code by reference through env(). calc_velocity and v_request
 * turn one delay and typed distances into a hand-set velocity for the current pipe. v_assi_start,
 * assi_pick, v_assi_calc and adopt_v must run in that order: picks fill Ref, A and B in va_, calc
 * asks an injected correlator for two delays, and adopt writes the result into pipes. va_ carries
 * picks, results and the last measured velocity from one call to the next.
 */
#include "pipes/velocity_assistant.h"

#include "pipes/pipe_editor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace pelquor;

namespace {

// Delays by pair as correlated; a pair asked in the other order gives the
// opposite delay, as a correlation does.
struct FakeCorrelator {
    std::map<std::pair<int, int>, double> delay;
    // Every call is recorded in order, so a test can check which pairs were correlated and in what
    // order.
    std::vector<std::pair<int, int>> asked;
    double operator()(int a, int b) {
        asked.push_back({a, b});
        if (auto it = delay.find({a, b}); it != delay.end())
            return it->second;
        if (auto it = delay.find({b, a}); it != delay.end())
            return -it->second;
        // NaN marks a pair without a delay; the assistant answers it with the "not correlated"
        // message.
        return std::nan("");
    }
};

class VelocityTest : public ::testing::Test {
  protected:
    // Short texts let messages be compared whole; a count of 4 with IDs in slots 1 to 4 makes slot
    // 5 an empty logger slot for the pick tests.
    void SetUp() override {
        texts_.set(text_velocity, "Velocity");
        texts_.set(text_invalid_value, "invalid");
        texts_.set(text_delay_too_small, "too small");
        texts_.set(text_velocity_range, "range:");
        texts_.set(text_beyond_a, "beyond A");
        texts_.set(text_pipes_full, "no room");
        texts_.set(text_needs_pipe, "needs a pipe");
        texts_.set(text_not_correlated, "not correlated");
        texts_.set(text_distance_ab, "A-B");
        texts_.set(text_distance_a, "A-source");
        texts_.set(text_source_outside, "outside?");
        auto& set = g_.corr_log_set;
        set.count = 4;
        for (int i = 1; i <= 4; ++i)
            set.corr_log[i].ID = 100 + i;
    }
    // m_unit_ is read when env() is built, so a test must set it first; 0 gives metre texts and 1
    // gives feet.
    VelocityEnv env() { return VelocityEnv{g_, units_, texts_, dialogs_, m_unit_}; }
    // A current ordinary pipe 1 -> 2 of three table sections.
    Ttotal_pipe& current_pipe_of_three() {
        auto& set = g_.corr_log_set;
        set.pipes_count = 1;
        set.actual_pipe = 1;
        Ttotal_pipe& p = set.pipes[1];
        p.log1 = 1;
        p.log2 = 2;
        p.sections = 3;
        for (int k = 1; k <= 3; ++k) {
            p.pipe[k].length = 100;
            p.pipe[k].material = "Steel";
            p.pipe[k].diameter = "100";
            // 1300 is the baseline that shows whether a velocity was applied or left alone.
            p.pipe[k].vel = 1300;
        }
        // The total of 300 is the sum of the three 100 m sections and becomes the length of the
        // single hand section after a velocity is applied.
        p.length = 300;
        return p;
    }
    std::vector<std::string> messages() const { return dialogs_.texts("message"); }
    // Ref 1, A 2, B 3 picked; (Ref, A) 20 ms, (A, B) 80 ms.
    void pick_three() {
        v_assi_start(va_);
        for (int s : {1, 2, 3})
            assi_pick(g_, va_, s);
        // The delays are set after the picks, with Ref in slot 1, A in slot 2 and B in slot 3.
        corr_.delay = {{{1, 2}, 20}, {{2, 3}, 80}};
        corr_.asked.clear();
    }
    bool calc(const std::string& d1 = "100", const std::string& d2 = "80") {
        auto e = env();
        // std::ref hands over the fake itself, so the pairs it records stay readable after the
        // call.
        return v_assi_calc(e, va_, d1, d2, std::ref(corr_));
    }

    GroupState g_;
    PipeState p_;
    UnitState units_;
    LangTexts texts_;
    ScriptedDialogs dialogs_;
    VelocityAssistant va_;
    FakeCorrelator corr_;
    int m_unit_ = 0;
};

TEST_F(VelocityTest, CalcVelocityFromTheLastDelay) {
    struct Case {
        int m_unit;
        // Worked example: 160 ms over 200 m with the source outside gives 200 / 0.160 = 1250 m/s;
        // with 50 m from A inside, (200 - 2*50) / 0.160 = 625.
        double delay;
        int32_t dist_ab, dist_a;
        bool outside;
        // A refusal leaves 1 in measured_vel, even after an earlier case in the loop succeeded.
        int32_t measured; // 1: refused
        const char* message;
    } cases[] = {
        {0, 160, 200, 1, true, 1250, "Velocity: 1250m/s"},
        {0, 160, 200, 50, false, 625, "Velocity: 625m/s"},
        {0, -160, 200, 1, true, 1250, "Velocity: 1250m/s"},
        {0, -2.5, 200, 1, true, 1, "too small"},
        {0, 2.5, 9000, 1, true, 1, "too small"},
        {0, 100, 140, 1, true, 1400, "Velocity: 1400m/s"},
        {0, 100, 141, 1, true, 1, "range: 200 - 1400m/s"},
        {0, 1000, 199, 1, true, 1, "range: 200 - 1400m/s"},
        {1, 100, 600, 1, true, 6000, "Velocity: 6000ft/s"},
        {1, 100, 64, 1, true, 1, "range: 650 - 6000ft/s"},
        {0, std::nan(""), 200, 1, true, 1, "too small"},
    };
    // The range cases: 140 m over 100 ms gives 1400, the upper edge; 141 m gives 1410 and 199 m
    // over 1000 ms gives 199, both refused. In feet, 64 / 0.1 = 640 is below 650. A delay of ±2.5
    // ms or NaN is refused as too small, whatever the distance.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.delay) + " " + std::to_string(c.dist_ab));
        m_unit_ = c.m_unit;
        // Units are rebuilt in each case so the texts of a feet case do not carry into the next
        // metre case.
        units_ = UnitState{};
        apply_unit_texts(units_, c.m_unit);
        // The pipe is rebuilt in each case because an applied velocity collapses it to one
        // section.
        Ttotal_pipe& pipe = current_pipe_of_three();
        dialogs_.log.clear();
        auto e = env();
        const bool applied = calc_velocity(e, va_, c.delay, c.dist_ab, c.dist_a, c.outside);
        EXPECT_EQ(va_.measured_vel, c.measured);
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(applied, c.measured != 1);
        if (applied) {
            // One section of the whole pipe with the measured velocity by hand.
            EXPECT_EQ(pipe.sections, 1);
            EXPECT_FLOAT_EQ(pipe.length, 300);
            EXPECT_FLOAT_EQ(pipe.pipe[1].length, 300);
            EXPECT_TRUE(pipe.pipe[1].man);
            EXPECT_EQ(pipe.pipe[1].vel, c.measured);
            EXPECT_EQ(pipe.pipe[1].material, " ");
        } else {
            EXPECT_EQ(pipe.sections, 3);
            EXPECT_EQ(pipe.pipe[1].vel, 1300);
        }
    }
}

TEST_F(VelocityTest, CalcVelocityNeedsAnOrdinaryCurrentPipe) {
    // Slot 0 means no current pipe; slot 2 lies past pipes_count 1 and is treated as a composite
    // pipe, which is refused as well.
    for (int slot : {0, 2}) { // none, the composite pipe behind one ordinary pipe
        SCOPED_TRACE(slot);
        current_pipe_of_three();
        g_.corr_log_set.actual_pipe = slot;
        dialogs_.log.clear();
        auto e = env();
        EXPECT_FALSE(calc_velocity(e, va_, 160, 200, 1, true));
        EXPECT_EQ(messages(), std::vector<std::string>{"needs a pipe"});
        EXPECT_EQ(g_.corr_log_set.pipes[2].sections, 0);
        EXPECT_EQ(va_.measured_vel, 1);
        // v_request makes the same check before any dialog, so no input is asked.
        EXPECT_FALSE(v_request(e, va_, 160));
        EXPECT_TRUE(dialogs_.texts("input").empty());
    }
}

TEST_F(VelocityTest, VRequestDialogs) {
    struct Case {
        std::vector<std::optional<std::string>> inputs;
        bool outside;
        int32_t vel; // 0: nothing applied
        std::vector<std::string> messages;
    } cases[] = {
        {{"200"}, true, 1250, {"Velocity: 1250m/s"}},
        {{"200", "50"}, false, 625, {"Velocity: 625m/s"}},
        {{"200,9", "50"}, false, 625, {"Velocity: 625m/s"}},
        {{std::nullopt}, true, 0, {}},
        {{"abc"}, true, 0, {"invalid"}},
        {{"200", std::nullopt}, false, 0, {}},
        {{"200", "x"}, false, 0, {"invalid"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inputs.front().value_or("(cancel)"));
        Ttotal_pipe& pipe = current_pipe_of_three();
        dialogs_.log.clear();
        dialogs_.inputs = {c.inputs.begin(), c.inputs.end()};
        // The outside question comes after the A-B input; the A-source distance is asked only when
        // the answer is no, which is why outside cases need one input.
        dialogs_.answers = {c.outside};
        auto e = env();
        EXPECT_EQ(v_request(e, va_, 160), c.vel != 0);
        EXPECT_EQ(messages(), c.messages);
        EXPECT_EQ(pipe.pipe[1].vel, c.vel ? c.vel : 1300);
    }
    // The questions as asked.
    current_pipe_of_three();
    dialogs_.log.clear();
    dialogs_.inputs = {"200", "50"};
    dialogs_.answers = {false};
    auto e = env();
    v_request(e, va_, 160);
    // Prompts carry a fixed prefix and the unit of the current setting.
    EXPECT_EQ(dialogs_.texts("input"),
              (std::vector<std::string>{"TrevoPelquor: A-B [m]", "TrevoPelquor: A-source [m]"}));
    EXPECT_EQ(dialogs_.texts("question"), std::vector<std::string>{"outside?"});
}

TEST_F(VelocityTest, PicksChooseRefAThenBAndIgnoreRepeats) {
    v_assi_start(va_);
    // The step runs 1 for Ref, 2 for A, 3 for B and 0 once picking is over; empty slots and
    // loggers already picked are refused without advancing.
    EXPECT_EQ(va_.assi_step, 1);
    EXPECT_FALSE(assi_pick(g_, va_, 5)); // empty slot
    EXPECT_FALSE(assi_pick(g_, va_, 0));
    EXPECT_TRUE(assi_pick(g_, va_, 3));
    EXPECT_FALSE(assi_pick(g_, va_, 3)); // already Ref
    EXPECT_EQ(va_.assi_step, 2);
    EXPECT_TRUE(assi_pick(g_, va_, 1));
    EXPECT_FALSE(assi_pick(g_, va_, 3));
    EXPECT_FALSE(assi_pick(g_, va_, 1));
    EXPECT_TRUE(assi_pick(g_, va_, 2));
    EXPECT_EQ(va_.assi_step, 0);
    EXPECT_FALSE(assi_pick(g_, va_, 4)); // picking is over
    EXPECT_EQ(va_.assi_ref, 3);
    EXPECT_EQ(va_.assi_a, 1);
    EXPECT_EQ(va_.assi_b, 2);
    // A new start forgets the loggers but keeps the last measured velocity.
    va_.measured_vel = 900;
    // Restarting clears the picks but keeps measured_vel.
    v_assi_start(va_);
    EXPECT_EQ(va_.assi_ref, 0);
    EXPECT_EQ(va_.measured_vel, 900);
}

TEST_F(VelocityTest, DistancesFromPositionsAndPipes) {
    auto& log = g_.corr_log_set.corr_log;
    log[1].latitude = "51.0";
    log[1].longitude = "7.0";
    log[2].latitude = "51.0";
    log[2].longitude = "7.001";
    log[3].latitude = "51.001";
    log[3].longitude = "7.0";
    v_assi_start(va_);
    for (int s : {3, 1, 2})
        assi_pick(g_, va_, s);
    // Ref 3 - A 1: 111.24 m; B 2 - A 1: 70.04 m.
    AssiDistances d = auto_enter_distances(g_, va_, 0);
    // Distances are computed from latitude and longitude and given with one decimal.
    EXPECT_EQ(d.ref_1, "111.2");
    EXPECT_EQ(d.a_b, "70.0");
    d = auto_enter_distances(g_, va_, 1);
    // With m_unit 1 the metres are divided by 0.3048 before formatting.
    EXPECT_EQ(d.ref_1, decimal_correct(111.24 / 0.3048));
    // A pipe joining Ref and A wins, either way round; composite pipes do not count.
    auto& set = g_.corr_log_set;
    set.pipes_count = 1;
    set.pipes[1].log1 = 1;
    set.pipes[1].log2 = 3;
    set.pipes[1].length = 95.5f;
    set.pipes[2].log1 = 2;
    set.pipes[2].log2 = 1;
    set.pipes[2].length = 50;
    // multi_sec marks pipes[2], stored past pipes_count, as composite, so its 50 m between A and B
    // is ignored and 70.0 stays.
    set.pipes[2].multi_sec = 1;
    d = auto_enter_distances(g_, va_, 0);
    EXPECT_EQ(d.ref_1, "95.5");
    EXPECT_EQ(d.a_b, "70.0");
    // Without positions and pipes the fields stay empty.
    log[2].longitude.clear();
    set.pipes_count = 0;
    // Once B has no longitude and no pipe exists, a_b comes back empty.
    EXPECT_TRUE(auto_enter_distances(g_, va_, 0).a_b.empty());
}

TEST_F(VelocityTest, AssistantNumbers) {
    struct Case {
        const char* d1;
        const char* d2;
        double dt1, dt2;
        bool ok;
        int32_t vel;
        float pos;
        // Worked example: vel = 80 m / 0.080 s = 1000; pos = (100 + 1000*0.020) / 2 = 60 from Ref.
        // With dt1 120, pos = 110 exceeds the 100 m to A, so "beyond A" is shown but the result
        // still stands.
        std::vector<std::string> messages;
    } cases[] = {
        {"100", "80", 20, 80, true, 1000, 60, {}},
        {"100", "80", 120, 80, true, 1000, 110, {"beyond A"}},
        {"100", "80", 20, -80, true, 1000, 60, {}},
        {"100", "80", 20, 0, false, 0, 0, {"too small"}},
        {"100", "80", 20, 2.9, false, 0, 0, {"too small"}},
        {"100", "80", 20, 8, false, 0, 0, {"range: 200 - 1400m/s"}},
        {"100", "112", 20, 80, true, 1400, 64, {}},
        {"100", "0", 20, 80, false, 0, 0, {"invalid"}},
        {"-100", "80", 20, 80, false, 0, 0, {"invalid"}},
        {"100", "x", 20, 80, false, 0, 0, {}},
        {"", "80", 20, 80, false, 0, 0, {}},
    };
    // More traces: dt2 of -80 uses its size; 0 and 2.9 ms are too small; 8 ms gives 10000, out of
    // range; 112 m gives 1400 and pos (100 + 28) / 2 = 64. "0" or a negative distance is invalid,
    // while "x" or "" fails without a message.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.d1) + "/" + c.d2 + " " + std::to_string(c.dt2));
        pick_three();
        corr_.delay = {{{1, 2}, c.dt1}, {{2, 3}, c.dt2}};
        dialogs_.log.clear();
        EXPECT_EQ(calc(c.d1, c.d2), c.ok);
        EXPECT_EQ(va_.can_adopt, c.ok);
        EXPECT_EQ(va_.assi_vel, c.vel);
        EXPECT_FLOAT_EQ(va_.assi_pos, c.pos);
        EXPECT_EQ(messages(), c.messages);
    }
}

// The pairs follow the picks, (Ref, A) then (A, B), whatever way round the pipes between them are
// stored.
TEST_F(VelocityTest, AssistantCorrelatesRefAThenABInThatOrder) {
    // Pipes stored B -> A and A -> Ref must not turn the pairs round.
    auto& set = g_.corr_log_set;
    set.pipes_count = 2;
    set.pipes[1].log1 = 2;
    set.pipes[1].log2 = 1;
    set.pipes[2].log1 = 3;
    set.pipes[2].log2 = 2;
    pick_three();
    ASSERT_TRUE(calc());
    EXPECT_EQ(corr_.asked, (std::vector<std::pair<int, int>>{{1, 2}, {2, 3}}));
    EXPECT_FLOAT_EQ(va_.assi_pos, 60);

    // A pair that cannot be correlated gives no result.
    corr_.delay.erase({1, 2});
    dialogs_.log.clear();
    EXPECT_FALSE(calc());
    EXPECT_EQ(messages(), std::vector<std::string>{"not correlated"});
    // Missing loggers: calc does nothing.
    v_assi_start(va_);
    assi_pick(g_, va_, 1);
    corr_.asked.clear();
    EXPECT_FALSE(calc());
    EXPECT_TRUE(corr_.asked.empty());
}

// The existing A->Ref pipe is rewritten in place, keeping its direction, with length d1 = 100.
// B->A is added in slot 2 with d2 = 80, and both get the velocity of 1000 as one hand section.
TEST_F(VelocityTest, AdoptWritesBothPipesAsOneHandSection) {
    auto& set = g_.corr_log_set;
    // An existing pipe A(2) -> Ref(1) of two table sections.
    set.pipes_count = 1;
    set.pipes[1].log1 = 2;
    set.pipes[1].log2 = 1;
    set.pipes[1].sections = 2;
    set.pipes[1].pipe[1] = Tsection{40, "100", "Steel", 1300, false, 0, 0, 0};
    set.pipes[1].pipe[2] = Tsection{60, "110", "PE", 400, false, 0, 0, 0};
    pick_three();
    auto e = env();
    EXPECT_FALSE(adopt_v(e, p_, va_)); // nothing computed yet
    ASSERT_TRUE(calc());
    ASSERT_TRUE(adopt_v(e, p_, va_));
    ASSERT_EQ(set.pipes_count, 2);
    struct Want {
        int slot, log1, log2;
        float length;
    } want[] = {{1, 2, 1, 100}, {2, 3, 2, 80}};
    for (const auto& w : want) {
        SCOPED_TRACE(w.slot);
        const Ttotal_pipe& p = set.pipes[w.slot];
        EXPECT_EQ(p.log1, w.log1);
        EXPECT_EQ(p.log2, w.log2);
        EXPECT_EQ(p.sections, 1);
        EXPECT_FLOAT_EQ(p.length, w.length);
        EXPECT_FLOAT_EQ(p.pipe[1].length, w.length);
        EXPECT_TRUE(p.pipe[1].man);
        EXPECT_EQ(p.pipe[1].vel, 1000);
        EXPECT_EQ(p.pipe[1].material, " ");
        EXPECT_EQ(p.pipe[1].diameter, " ");
    }
    // A successful adopt clears can_adopt, so the same result cannot be written twice.
    EXPECT_FALSE(adopt_v(e, p_, va_)); // once
}

TEST_F(VelocityTest, AdoptRefusesWhenTheNewPipesHaveNoRoom) {
    auto& set = g_.corr_log_set;
    // Only one slot is left below max_pipes, but Ref-A and A-B both need a new pipe.
    set.pipes_count = max_pipes - 1;
    pick_three();
    ASSERT_TRUE(calc());
    dialogs_.log.clear();
    auto e = env();
    EXPECT_FALSE(adopt_v(e, p_, va_));
    EXPECT_EQ(messages(), std::vector<std::string>{"no room"});
    EXPECT_EQ(set.pipes_count, max_pipes - 1);
    // The refusal writes neither pipe, so the last slot stays untouched.
    EXPECT_EQ(set.pipes[max_pipes].sections, 0);
}

} // namespace
