#include "report/report_layout.h"

#include <gtest/gtest.h>

using namespace pelquor;

TEST(ReportLayout, BoxesFromThePageBounds) {
    const PageRect b{0, 0, 2000, 2870};
    const PageRect p = get_page_rect(b);
    EXPECT_EQ(p.left, 100);
    EXPECT_EQ(p.top, 50);
    EXPECT_EQ(p.right, 1950);
    EXPECT_EQ(p.bottom, 2870);
    const PageRect q = coherence_box(p), k = correlation_box(p);
    EXPECT_EQ(q.top, 250);
    EXPECT_EQ(q.bottom, 550);
    EXPECT_EQ(k.top, 850);
    EXPECT_EQ(k.bottom, 1750);
    EXPECT_EQ(k.left, 100);
    EXPECT_EQ(k.right, 1950);
}

TEST(ReportLayout, LandscapeKeepsTheTableAndNotesOnThePage) {
    const PageRect p = get_page_rect({0, 0, 2870, 2000});
    const PageRect q = coherence_box(p), k = correlation_box(p);
    EXPECT_LT(q.bottom, k.top - 100);
    EXPECT_GT(k.height(), 500);
    // The table below the box and the notes' title with lines under it.
    EXPECT_LE(k.bottom + grid_top + 240, p.bottom);
    EXPECT_LE(k.bottom + comment_top + 40 + 4 * 40, p.bottom);
    // Portrait as before.
    const PageRect pp = get_page_rect({0, 0, 2000, 2870});
    EXPECT_EQ(correlation_box(pp).top, pp.top + 800);
}

TEST(ReportLayout, PrintedWindowIsThePipeAtTheWholeAxis) {
    const ViewWindow whole = make_view(1, 16383);
    const ViewWindow pipe = report_view(whole, true, 7000, 1500, 10, 8000);
    EXPECT_EQ(pipe.left, 6850);
    EXPECT_EQ(pipe.right, 8650);
    // The page's own zoom, or no pipe: the page's window.
    const ViewWindow zoomed = make_view(8000, 8400);
    EXPECT_EQ(report_view(zoomed, true, 7000, 1500, 10, 8200).left, 8000);
    EXPECT_EQ(report_view(whole, false, 7000, 1500, 10, 8000).right, 16383);
    // A marker off the pipe (a peak outside it): the whole axis, marker in sight.
    for (int64_t marker : {6849, 8651, 3000})
        EXPECT_EQ(report_view(whole, true, 7000, 1500, 10, marker).right, 16383) << marker;
    EXPECT_EQ(report_view(whole, true, 7000, 1500, 10, 6850).right, 8650);
}

TEST(ReportLayout, VerdictMovesTheCorrelationBoxDownToHalfItsHeight) {
    for (const PageRect& b : {PageRect{0, 0, 2000, 2870}, PageRect{0, 0, 2870, 2000}}) {
        const PageRect p = get_page_rect(b);
        const PageRect k = correlation_box(p);
        const Room room = verdict_room(p);
        // Below the coherence axis labels; the box's title stays clear of it.
        EXPECT_GE(room.top, coherence_box(p).bottom + 75);
        EXPECT_EQ(correlation_box(p, 0).top, k.top);
        EXPECT_EQ(correlation_box(p, room.top).top, k.top); // a short verdict fits
        const PageRect low = correlation_box(p, room.bottom);
        EXPECT_EQ(low.bottom, k.bottom);
        EXPECT_EQ(low.height(), k.height() / 2);
        EXPECT_GE(low.top - 50, room.bottom);
        EXPECT_EQ(correlation_box(p, room.bottom + 500).top, low.top); // never lower
    }
}

TEST(ReportLayout, BandPositions) {
    struct Case {
        int64_t f;
        int32_t w, fs, x;
    } cases[] = {
        {3277, 1850, 6554, 1850}, // fs / 2 is the right edge
        {180, 1850, 6554, 101},
        {0, 1850, 6554, 0},
        {1000, 1850, 0, 0},                   // no sample rate: no division
        {2000000000, 1850, 6554, 1129081476}, // 64 bits, no overflow
    };
    for (const auto& c : cases)
        EXPECT_EQ(band_x(c.f, c.w, c.fs), c.x) << c.f << " Hz";
}

TEST(ReportLayout, CurvesAreScaledCopies) {
    std::vector<float> a(16384, 0.0f), b(16384, 0.0f);
    a[10] = 2.0f;
    b[20] = 4.0f;
    const auto curves = scaled_curves({&a, &b}, 300);
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_FLOAT_EQ(curves[0][10], 150.0f);
    EXPECT_FLOAT_EQ(curves[1][20], 300.0f);
    // The screen's arrays are untouched, so painting twice gives the same page.
    EXPECT_FLOAT_EQ(a[10], 2.0f);
    EXPECT_FLOAT_EQ(b[20], 4.0f);
    EXPECT_EQ(scaled_curves({&a, &b}, 300), curves);

    std::vector<float> zero(16384, 0.0f), shorter(100, 1.0f);
    EXPECT_TRUE(scaled_curves({&zero}, 300).empty());
    EXPECT_TRUE(scaled_curves({&shorter}, 300).empty());
}

TEST(ReportLayout, CurveHeights) {
    const PageRect k{100, 850, 1950, 1750};             // 900 high
    EXPECT_EQ(correlation_y(16384, k), 1750 - 5 - 225); // a quarter of the height
    EXPECT_EQ(correlation_y(0, k), 1745);
    EXPECT_EQ(correlation_y(1e9f, k), 855); // never above the frame
    const PageRect q{100, 250, 1950, 550};
    EXPECT_EQ(curve_y(300, q), 250);
    EXPECT_EQ(curve_y(0, q), 545);
}

TEST(ReportLayout, AxisLabelsAndSectionColumns) {
    EXPECT_EQ(frequency_labels(6554),
              (std::vector<std::string>{"0Hz", "655Hz", "1310Hz", "1966Hz", "2621Hz", "3277Hz"}));
    Tsection s;
    s.length = 12.34f;
    s.diameter = "150";
    s.material = "Steel";
    s.vel = 1200;
    GridColumn c = grid_column(s);
    EXPECT_EQ(c.length, "    12.3m");
    EXPECT_EQ(c.diameter, "DN150");
    EXPECT_EQ(c.velocity, "1200m/s");
    const GridColumn ft = grid_column(s, "ft", "ft/s");
    EXPECT_EQ(ft.length, "    12.3ft");
    EXPECT_EQ(ft.velocity, "1200ft/s");
    s.diameter = " ";
    EXPECT_EQ(grid_column(s).diameter, " ");

    Ttotal_pipe p;
    for (int n : {0, 11, -1}) {
        p.sections = n;
        EXPECT_FALSE(printable_pipe(p)) << n;
    }
    p.sections = 3;
    EXPECT_TRUE(printable_pipe(p));
}
