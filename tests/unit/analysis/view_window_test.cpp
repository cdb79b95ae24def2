#include "analysis/view_window.h"

#include <gtest/gtest.h>

namespace pelquor {
namespace {

struct ViewCase {
    const char* what;
    int64_t from, to;
    int32_t left, right;
};

TEST(ViewWindow, EveryWindowStaysInsideTheAxis) {
    const ViewCase cases[] = {
        {"whole axis", 1, 16383, 1, 16383},
        {"ordinary", 7000, 9000, 7000, 9000},
        {"before the axis", -5000, 9000, 1, 9000},
        {"beyond the axis", 7000, 90000, 7000, 16383},
        {"both outside", -1000000, 1000000, 1, 16383},
        {"one lag", 8000, 8000, 8000, 8001},
        {"reversed", 9000, 8000, 9000, 9001},
        {"at the top", 16383, 16383, 16382, 16383},
        {"at zero", 0, 0, 1, 2},
        {"beyond 32 bits", int64_t{1} << 40, int64_t{1} << 41, 16382, 16383},
    };
    for (const auto& c : cases) {
        const ViewWindow v = make_view(c.from, c.to);
        EXPECT_EQ(v.left, c.left) << c.what;
        EXPECT_EQ(v.right, c.right) << c.what;
    }
}

TEST(ViewWindow, PipeWindowOfLongAndEmptyPipes) {
    // 2000 m at 200 m/s: 10 s of lag, far beyond the axis.
    ViewWindow v = pipe_view(8192 - 81920, 163840, 10);
    EXPECT_EQ(v.left, 1);
    EXPECT_EQ(v.right, 16383);
    // A zero-length pipe still gives a window of two lags.
    v = pipe_view(8192, 0, 10);
    EXPECT_EQ(v.left, 8192);
    EXPECT_EQ(v.right, 8193);
    // tolerance * span would overflow 32 bits.
    v = pipe_view(8000, 2000000000, 100);
    EXPECT_EQ(v.left, 1);
    EXPECT_EQ(v.right, 16383);
    v = pipe_view(8000, 400, 10);
    EXPECT_EQ(v.left, 7960);
    EXPECT_EQ(v.right, 8440);
}

TEST(ViewWindow, PixelConversions) {
    const ViewWindow whole;
    EXPECT_EQ(get_abs_pos(whole, 8192, 800), 400);
    EXPECT_EQ(get_abs_pos(whole, 0, 800), 0);
    EXPECT_EQ(get_abs_pos(whole, 16384, 800), 0);
    const ViewWindow zoom = make_view(8000, 8400);
    EXPECT_EQ(get_abs_pos(zoom, 8200, 800), 400);
    EXPECT_EQ(get_abs_pos(zoom, 100, 800), -1);    // left of the window
    EXPECT_EQ(get_abs_pos(zoom, 16000, 800), 801); // right of it
    EXPECT_EQ(get_rel_pos(zoom, 400, 800), 8200);
    // Released beside the picture: still on the axis, never lag 0 or n.
    EXPECT_EQ(get_rel_pos(whole, -30, 800), 1);
    EXPECT_EQ(get_rel_pos(whole, 5000, 800), 16362);
    EXPECT_EQ(get_rel_pos(whole, 800, 800), 16362);
    EXPECT_EQ(get_abs_pos(whole, 8192, 0), 0);
    EXPECT_EQ(get_rel_pos(whole, 10, 0), 1);
}

} // namespace
} // namespace pelquor
