/*
 * Checks the plot axis helpers: mapping lags to metres along a pipe whose sections each own a run
 * of lags, placing distance and delay marks inside a view, choosing round steps, and hiding labels
 * that would overlap. Each test builds its input by hand, so every expected value follows by plain
 * arithmetic.
 */
#include "analysis/plot_scale.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelquor;

namespace {

// 110 m over 1000 lags, then 70 m over 500 lags; end A at lag 7000.
Ttotal_pipe two_sections() {
    // Section lag runs are offsets from end A, so section 1 spans lags 7000..8000 and section 2
    // spans 8000..8500.
    Ttotal_pipe p;
    p.sections = 2;
    p.pipe[1].length = 110;
    p.pipe[1].li = 0;
    p.pipe[1].len = 1000;
    p.pipe[2].length = 70;
    p.pipe[2].li = 1000;
    p.pipe[2].len = 500;
    return p;
}

} // namespace

TEST(PlotScale, DistanceAlongThePipe) {
    const Ttotal_pipe p = two_sections();
    // Lags before end A clamp to 0 m and lags past 8500 clamp to 180 m; inside, each section is
    // linear, e.g. 8250 is 250 of section 2's 500 lags, so 110 + 35 = 145 m.
    struct Case {
        int64_t lag;
        double metres;
    } cases[] = {{6000, 0},   {7000, 0},   {7500, 55}, {8000, 110},
                 {8250, 145}, {8500, 180}, {9000, 180}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(distance_at_lag(p, 7000, c.lag), c.metres) << c.lag;
        // Clamped lags share a distance with an end, so only lags inside the span are checked in
        // reverse.
        if (c.lag >= 7000 && c.lag <= 8500) {
            EXPECT_EQ(lag_of_distance(p, 7000, c.metres), c.lag) << c.metres;
        }
    }
}

TEST(PlotScale, DistanceMarksFromAToB) {
    const Ttotal_pipe p = two_sections();
    const auto marks = distance_marks(p, 7000, make_view(1, 16383), 10);
    ASSERT_GE(marks.size(), 3u);
    EXPECT_EQ(marks.front().text, "0");
    EXPECT_EQ(marks.front().lag, 7000);
    EXPECT_EQ(marks.back().text, "180");
    EXPECT_EQ(marks.back().lag, 8500);
    for (size_t i = 1; i < marks.size(); ++i)
        EXPECT_GT(marks[i].lag, marks[i - 1].lag);
    // Zoomed into the second section: only its marks, still from end A.
    const auto zoomed = distance_marks(p, 7000, make_view(8100, 8400), 5);
    ASSERT_FALSE(zoomed.empty());
    for (const auto& m : zoomed) {
        EXPECT_GE(m.lag, 8100);
        EXPECT_LE(m.lag, 8400);
        EXPECT_GT(m.value, 110);
    }
    // A window beside the pipe, or a pipe without lags: no marks.
    EXPECT_TRUE(distance_marks(p, 7000, make_view(1, 5000), 5).empty());
    Ttotal_pipe none;
    EXPECT_TRUE(distance_marks(none, 7000, make_view(1, 16383), 5).empty());
}

TEST(PlotScale, DelayMarksOnRoundMilliseconds) {
    const auto marks = delay_marks(make_view(1, 16383), 6554, 6);
    ASSERT_FALSE(marks.empty());
    bool zero = false;
    for (const auto& m : marks) {
        if (m.text == "0") {
            zero = true;
            // Lag 8192, the middle of the 1..16383 axis, is zero delay.
            EXPECT_EQ(m.lag, 8192);
        }
        EXPECT_EQ(std::fmod(m.value, 500.0), 0.0) << m.text;
    }
    EXPECT_TRUE(zero);
    EXPECT_EQ(delay_marks(make_view(8192, 8200), 6554, 4).front().text, "0.0");
    EXPECT_TRUE(delay_marks(make_view(1, 16383), 0, 4).empty());
    EXPECT_DOUBLE_EQ(round_step(180, 10, 0.1), 20);
    EXPECT_DOUBLE_EQ(round_step(2500, 6, 0.1), 500);
}

TEST(PlotScale, LabelsNeverOverlap) {
    struct Case {
        const char* what;
        std::vector<int> left, right;
        std::vector<bool> shown;
    } cases[] = {
        {"room for all", {0, 50, 100}, {20, 70, 120}, {true, true, true}},
        {"crowded middle", {0, 10, 20, 100}, {15, 25, 35, 120}, {true, false, true, true}},
        {"ends collide: the last wins", {0, 5}, {20, 25}, {false, true}},
        {"one", {0}, {10}, {true}},
        {"none", {}, {}, {}},
    };
    // In the crowded case label two starts at 10, inside label one's 0..15 plus the gap of 4, so
    // it is hidden; label three starts at 20, past 19, so it is shown.
    for (const auto& c : cases)
        EXPECT_EQ(labelled_marks(c.left, c.right, 4), c.shown) << c.what;
}
