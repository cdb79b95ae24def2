/*
 * Exercises the sketch symbol store. Symbols are appended to and removed from the end of a
 * Tsymbol_group, turned into an INI text with a [system] count and one numbered section per
 * symbol, written through an atomic write and parsed back. Each test round-trips through a file in
 * the fixture's own temporary folder and checks the limits the parser keeps on counts, missing
 * keys, bad values and failed writes.
 */
#include "map/sketch_file.h"

#include "base/files.h"
#include "unit/common/temp_home.h"

#include <gtest/gtest.h>

using namespace pelquor;

namespace {

// Only the first corner is set; the second is zeroed so the saved x2 and y2 keys are predictable.
Tsymbol icon(int dt, int x, int y) {
    Tsymbol s;
    s.x1 = x;
    s.y1 = y;
    s.x2 = 0;
    s.y2 = 0;
    s.dt = dt;
    return s;
}

class SketchFile : public ::testing::Test {
  protected:
    test::TempDir dir_;
    std::string path_ = dir_ / symbol_file_name;
};

} // namespace

TEST_F(SketchFile, ThreeSymbolsThenBackLeaveTwoSections) {
    Tsymbol_group sg;
    ASSERT_TRUE(add_symbol(sg, icon(dt_hydrant, 10, 20)));
    Tsymbol t = icon(dt_text, 5, 6);
    // The text holds a CR LF line break, which the file must not split over two lines.
    t.c = "Schieber\r\nzu";
    ASSERT_TRUE(add_symbol(sg, t));
    ASSERT_TRUE(add_symbol(sg, icon(dt_line, 1, 2)));
    ASSERT_TRUE(save_group_symbols_ini(sg, path_));
    ASSERT_TRUE(delete_last_symbol(sg));
    // The second save must rewrite the file whole, because the first one wrote a [3] section that
    // may not survive the delete.
    ASSERT_TRUE(save_group_symbols_ini(sg, path_));

    const std::string text = test::read_text(path_);
    EXPECT_NE(text.find("count=2"), std::string::npos);
    EXPECT_NE(text.find("[1]"), std::string::npos);
    EXPECT_NE(text.find("[2]"), std::string::npos);
    EXPECT_EQ(text.find("[3]"), std::string::npos);

    Tsymbol_group back;
    ASSERT_TRUE(parse_group_symbols_ini(back, path_));
    ASSERT_EQ(back.count, 2);
    EXPECT_EQ(back.symbol[1].dt, dt_hydrant);
    EXPECT_EQ(back.symbol[1].x1, 10);
    EXPECT_EQ(back.symbol[1].y1, 20);
    EXPECT_EQ(back.symbol[1].x2, 0);
    // The CR and the LF each became a space, so the two-character break reads back as two spaces.
    EXPECT_EQ(back.symbol[2].c, "Schieber  zu"); // one line in the file

    // Deleting until it fails empties the group; a delete on the empty group is refused and count
    // stays 0.
    while (delete_last_symbol(sg)) {
    }
    EXPECT_FALSE(delete_last_symbol(sg));
    EXPECT_EQ(sg.count, 0);
}

TEST_F(SketchFile, KeyOrderAndDefaults) {
    Tsymbol_group sg;
    add_symbol(sg, icon(dt_valve, 7, 8));
    EXPECT_EQ(group_symbols_text(sg),
              "[system]\r\ncount=1\r\n[1]\r\nx1=7\r\ny1=8\r\nx2=0\r\ny2=0\r\n"
              "dt=4\r\nc=\r\n");
    // Only section [2] with only dt is written. Absent coordinates fall back to 1 and absent dt to
    // 0, and the count comes from the file, not from the one symbol added above.
    test::write_text(path_, "[system]\ncount=2\n[2]\ndt=9\n");
    ASSERT_TRUE(parse_group_symbols_ini(sg, path_));
    ASSERT_EQ(sg.count, 2);
    EXPECT_EQ(sg.symbol[1].x1, 1);
    EXPECT_EQ(sg.symbol[1].dt, 0);
    EXPECT_EQ(sg.symbol[2].dt, 9);
    EXPECT_EQ(sg.symbol[2].y2, 1);
}

TEST_F(SketchFile, CountsOutsideTheRoom) {
    struct Case {
        const char* count;
        int want;
    } cases[] = {{"600", 500}, {"500", 500}, {"-3", 0}, {"0", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::string text = "[system]\ncount=" + std::string(c.count) + "\n";
        for (int i = 1; i <= 600; ++i)
            text += "[" + std::to_string(i) + "]\nx1=" + std::to_string(i) + "\ndt=3\n";
        test::write_text(path_, text);
        Tsymbol_group sg;
        // The preset 17 shows the parsed count replaces what was there: 600 is cut to the
        // 500-symbol room and negatives become 0.
        sg.count = 17;
        ASSERT_TRUE(parse_group_symbols_ini(sg, path_));
        EXPECT_EQ(sg.count, c.want);
        if (c.want) {
            // x1 equals the section number, so this proves the last kept symbol came from its own
            // numbered section.
            EXPECT_EQ(sg.symbol[c.want].x1, c.want);
        }
    }
}

TEST_F(SketchFile, TheFiveHundredFirstSymbolIsRefused) {
    Tsymbol_group sg;
    for (int i = 0; i < max_symbols; ++i)
        ASSERT_TRUE(add_symbol(sg, icon(dt_leak, i, i)));
    EXPECT_FALSE(add_symbol(sg, icon(dt_leak, 1, 1)));
    EXPECT_EQ(sg.count, max_symbols);
    // The refused add carried x1 1, yet the last slot keeps max_symbols - 1 from the loop, so
    // nothing was written.
    EXPECT_EQ(sg.symbol[max_symbols].x1, max_symbols - 1);
}

TEST_F(SketchFile, MissingBadAndUnwritableFiles) {
    Tsymbol_group sg;
    sg.count = 3;
    EXPECT_TRUE(parse_group_symbols_ini(sg, path_)); // missing: empty sketch
    EXPECT_EQ(sg.count, 0);

    // A bad value is named; the symbols around it still load.
    test::write_text(path_, "[system]\ncount=2\n[1]\nx1=abc\ndt=3\n[2]\nx1=40\n");
    std::string error;
    EXPECT_FALSE(parse_group_symbols_ini(sg, path_, &error));
    EXPECT_NE(error.find("abc"), std::string::npos);
    ASSERT_EQ(sg.count, 2);
    // The bad x1 keeps the default 1, while dt from the same section still loads.
    EXPECT_EQ(sg.symbol[1].x1, 1);
    EXPECT_EQ(sg.symbol[1].dt, 3);
    EXPECT_EQ(sg.symbol[2].x1, 40);

    // A count too large for an int is an error and leaves an empty group, not a clamped one.
    test::write_text(path_, "[system]\ncount=99999999999\n");
    EXPECT_FALSE(parse_group_symbols_ini(sg, path_, &error));
    EXPECT_EQ(sg.count, 0);

    // A failed write leaves the old file whole.
    test::write_text(path_, "[system]\ncount=0\n");
    add_symbol(sg, icon(dt_leak, 1, 1));
    // The fault switch stays set until cleared, so it is turned off again before any further write
    // in this process.
    set_atomic_write_fault(true);
    EXPECT_FALSE(save_group_symbols_ini(sg, path_, &error));
    set_atomic_write_fault(false);
    EXPECT_EQ(test::read_text(path_), "[system]\ncount=0\n");
}
