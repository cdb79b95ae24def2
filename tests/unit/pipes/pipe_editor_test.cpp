/*
 * Checks the pipe editor page for a pipe between two loggers: opening, per-section boxes with the
 * by-hand velocity box, length and velocity checks, repeat buttons, adding and removing sections,
 * and leaving. Tests call free functions on a PipeEditor with an EditorEnv that bundles the group,
 * small material table, units, texts, scripted dialogs and unit flag, plus a save callback counted
 * in saves_. The order is prepare_table_fields, then open_pipe_for_pair to fill the boxes, then
 * edits. Edits reach the stored sections through update_pipe_sections, a repeat button's release
 * or back_from_table. Many cases check that opening, toggling or leaving without an edit stores
 * nothing.
 */
#include "pipes/pipe_editor.h"

#include "unit/common/material_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace pelquor;

namespace {

class PipeEditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // As the tests below show, this table lists Steel (100 at 1300, 150 at 1250) and PE (110
        // at 400, and 160 with no velocity).
        table_ = test::small_material_table();
        // Short texts let messages and prompts be compared as plain strings.
        texts_.set(text_length, "Length");
        texts_.set(text_velocity, "Velocity");
        texts_.set(text_invalid_value, "invalid");
        texts_.set(text_velocity_range, "range:");
        texts_.set(text_no_table_velocity, "no table velocity");
        texts_.set(text_pipes_full, "no room");
        // Four loggers in slots 1 to 4, with IDs 101 to 104.
        auto& set = g_.corr_log_set;
        set.count = 4;
        for (int i = 1; i <= 4; ++i)
            set.corr_log[i].ID = 100 + i;
        // The material and diameter lists must be filled before a pipe is opened, because opening
        // sets items in them.
        prepare_table_fields(ed_, table_);
    }
    EditorEnv env() {
        EditorEnv e{g_, table_, units_, texts_, dialogs_, m_unit_};
        // Counts each write of the group, so a test can tell whether an action stored anything.
        e.save = [this] { ++saves_; };
        return e;
    }
    // Opens the page for a new pipe 1 -> 2 with one section.
    Ttotal_pipe& open_new(int a = 1, int b = 2) {
        auto e = env();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void.
        EXPECT_TRUE(open_pipe_for_pair(e, ed_, p_, a, b));
        // open_pipe_for_pair makes the opened pipe the actual_pipe.
        return g_.corr_log_set.pipes[g_.corr_log_set.actual_pipe];
    }
    Ttotal_pipe& current() { return g_.corr_log_set.pipes[g_.corr_log_set.actual_pipe]; }

    GroupState g_;
    PipeState p_;
    Tmat_table table_;
    UnitState units_;
    LangTexts texts_;
    ScriptedDialogs dialogs_;
    PipeEditor ed_;
    int m_unit_ = 0;
    int saves_ = 0;
};

TEST_F(PipeEditorTest, NewPipeStartsWithOneTableSection) {
    Ttotal_pipe& pipe = open_new();
    // A new pipe starts with one section of length 100, with the table's first material and
    // diameter and their velocity. The total is shown with one decimal and the unit, and the new
    // pipe is saved, unlike a stored pipe that is only opened.
    EXPECT_EQ(g_.corr_log_set.pipes_count, 1);
    EXPECT_EQ(pipe.log1, 1);
    EXPECT_EQ(pipe.log2, 2);
    EXPECT_EQ(pipe.sections, 1);
    EXPECT_EQ(ed_.shown, 1);
    EXPECT_FLOAT_EQ(pipe.pipe[1].length, 100);
    EXPECT_EQ(pipe.pipe[1].material, "Steel");
    EXPECT_EQ(pipe.pipe[1].diameter, "100");
    EXPECT_EQ(pipe.pipe[1].vel, 1300);
    EXPECT_EQ(ed_.box[1].velocity, "1300");
    EXPECT_EQ(ed_.total_text, "100.0m");
    EXPECT_GT(saves_, 0);
}

TEST_F(PipeEditorTest, NewPipeTakesItsLengthFromPositionsInTheLengthUnit) {
    // About 150 m apart along a meridian.
    auto& log = g_.corr_log_set.corr_log;
    log[1].latitude = "51.0";
    log[1].longitude = "7.0";
    log[2].latitude = "51.0013477";
    log[2].longitude = "7.0";
    // length_from_positions gives an empty optional when it cannot compute a length; the last
    // argument 0 asks for metres.
    const float metres = *length_from_positions(g_, 1, 2, 0);
    EXPECT_NEAR(metres, 150.0, 0.5);
    // The box holds decimal_correct of the distance, and the stored length is that text read back.
    // So both are compared with the rounded text, not with the raw metres.
    EXPECT_EQ(open_new().pipe[1].length, my_StrToFloat(decimal_correct(metres)));
    EXPECT_EQ(ed_.box[1].length, decimal_correct(metres));

    m_unit_ = 1;
    units_ = UnitState{};
    apply_unit_texts(units_, 1);
    // Unit 1 gives the same distance in feet, the metres divided by 0.3048.
    EXPECT_NEAR(*length_from_positions(g_, 1, 2, 1), metres / 0.3048, 0.01);
    open_new(1, 3); // no position for 3: the box keeps its start value
    EXPECT_EQ(ed_.box[1].length, "100");
    log[3].latitude = "51.0013477";
    log[3].longitude = "x";
    // A longitude that is not a number gives no length.
    EXPECT_FALSE(length_from_positions(g_, 1, 3, 0));
}

TEST_F(PipeEditorTest, ExistingPipeIsLoadedAndFoundEitherWayRound) {
    Ttotal_pipe& pipe = open_new(1, 2);
    pipe.pipe[1].man = true;
    pipe.pipe[1].vel = 1234;
    pipe.pipe[1].material = "x";
    // A fresh editor stands for opening the page again.
    ed_ = PipeEditor{};
    prepare_table_fields(ed_, table_);
    auto e = env();
    // The loggers are given in reverse order, yet the stored pipe is found and no second pipe is
    // appended.
    ASSERT_TRUE(open_pipe_for_pair(e, ed_, p_, 2, 1));
    EXPECT_EQ(g_.corr_log_set.pipes_count, 1);
    EXPECT_TRUE(ed_.box[1].man);
    EXPECT_EQ(ed_.box[1].velocity, "1234");
    // A material the table does not list is shown as the list's last item.
    EXPECT_EQ(material_items(ed_, 1), (std::vector<std::string>{"Steel", "PE", "x"}));
    // material_item is 0-based, so x in the third place is item 2.
    EXPECT_EQ(ed_.box[1].material_item, 2);
    // Leaving keeps the hand velocity and the material it came with.
    back_from_table(e, ed_, p_);
    EXPECT_EQ(current().pipe[1].vel, 1234);
    EXPECT_EQ(current().pipe[1].material, "x");
    EXPECT_TRUE(p_.pipe_valid);
}

TEST_F(PipeEditorTest, ReadingWritesNothingUnlessTheUserEditsAnOrdinaryPipe) {
    Ttotal_pipe& pipe = open_new();
    auto e = env();
    const Ttotal_pipe before = pipe;
    // A changed box makes any write visible as a length of 555.
    ed_.box[1].length = "555";
    // Each case sets one condition under which update_pipe_sections must neither save nor change
    // the pipe. Setting actual_pipe to 2, one past the only pipe, is the composite-pipe case.
    struct Case {
        const char* what;
        std::function<void()> set, reset;
    } cases[] = {
        {"page closed", [&] { ed_.page_open = false; }, [&] { ed_.page_open = true; }},
        {"loading a pipe", [&] { ed_.parsing_group = true; }, [&] { ed_.parsing_group = false; }},
        {"no current pipe", [&] { g_.corr_log_set.actual_pipe = 0; },
         [&] { g_.corr_log_set.actual_pipe = 1; }},
        {"composite pipe", [&] { g_.corr_log_set.actual_pipe = 2; },
         [&] { g_.corr_log_set.actual_pipe = 1; }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        const int saves = saves_;
        update_pipe_sections(e, ed_);
        EXPECT_EQ(saves_, saves);
        EXPECT_FLOAT_EQ(pipe.pipe[1].length, before.pipe[1].length);
        EXPECT_FLOAT_EQ(g_.corr_log_set.pipes[2].length, 0);
        // Each condition is undone before the next case, so only one holds at a time.
        c.reset();
    }
    // Refilling the lists from code (units, language) leaves the pipe alone.
    prepare_table_fields(ed_, table_);
    EXPECT_FLOAT_EQ(pipe.pipe[1].length, before.pipe[1].length);
    update_pipe_sections(e, ed_);
    // Only this explicit read stores the edited 555.
    EXPECT_FLOAT_EQ(pipe.pipe[1].length, 555);
}

// List items are 0-based indices into the box's lists. Choosing a material stores it at once with
// its first diameter and that diameter's velocity.
TEST_F(PipeEditorTest, MaterialAndDiameterChoices) {
    Ttotal_pipe& pipe = open_new();
    auto e = env();
    material_chosen(e, ed_, 1, 1); // PE: diameters of PE, first selected
    EXPECT_EQ(ed_.box[1].diameters, (std::vector<std::string>{"110", "160"}));
    EXPECT_EQ(pipe.pipe[1].material, "PE");
    EXPECT_EQ(pipe.pipe[1].vel, 400);
    diameter_chosen(e, ed_, 1, 1); // 160 has no velocity: message, old one kept
    EXPECT_EQ(dialogs_.texts("message"), std::vector<std::string>{"no table velocity"});
    EXPECT_EQ(pipe.pipe[1].diameter, "160");
    EXPECT_EQ(pipe.pipe[1].vel, 400);
    // Items outside the lists are ignored.
    material_chosen(e, ed_, 1, 7);
    diameter_chosen(e, ed_, 1, -1);
    // Box 11 lies outside the sections, so nothing changes.
    material_chosen(e, ed_, 11, 0);
    EXPECT_EQ(pipe.pipe[1].material, "PE");
}

// The assistant's velocity replaces the table's in the box only from 200 to 1500 inclusive. With
// 0, 199 or 1501 the box keeps the table's 1300.
TEST_F(PipeEditorTest, HandVelocityIsReadAtTheNextChangeAndTakesTheAssistantsValue) {
    struct Case {
        int32_t assi_vel;
        const char* shown;
    } cases[] = {{0, "1300"}, {199, "1300"}, {200, "200"}, {1500, "1500"}, {1501, "1300"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assi_vel);
        // A fresh group per case makes open_new append pipe 1 again.
        g_ = GroupState{};
        Ttotal_pipe& pipe = open_new(); // Steel 100 at 1300 m/s from the table
        auto e = env();
        // Ticking by hand only changes the box; nothing is stored until the next change.
        hand_velocity(e, ed_, 1, true, c.assi_vel);
        EXPECT_EQ(ed_.box[1].velocity, c.shown);
        // The lists keep showing the pipe's material and diameter.
        EXPECT_EQ(ed_.box[1].material_item, 0);
        EXPECT_EQ(ed_.box[1].diameter_item, 0);
        // Read at the next change: a length step.
        ASSERT_TRUE(start_repeat(e, ed_, 1, RepeatKind::length_up));
        stop_repeat(e, ed_);
        EXPECT_TRUE(pipe.pipe[1].man);
        EXPECT_EQ(pipe.pipe[1].material, "Steel");
        EXPECT_EQ(pipe.pipe[1].diameter, "100");
        // The stored velocity equals the shown text, so a refused assistant value also leaves 1300
        // stored, now by hand.
        EXPECT_EQ(std::to_string(pipe.pipe[1].vel), c.shown);
        // Unchecked, the box shows the table's velocity again.
        hand_velocity(e, ed_, 1, false, 0);
        EXPECT_EQ(ed_.box[1].velocity, "1300");
    }
}

// Toggling the check box is no edit: the table selection comes back and the
// stored section stays as it was until the user changes a value.
TEST_F(PipeEditorTest, HandVelocityToggleChangesNothingStored) {
    struct Case {
        const char* what;
        bool man;
        const char* material;
        const char* diameter;
        int32_t vel;
        int material_item; // after unchecking
        int diameter_item;
    } cases[] = {
        {"PE 110 from the table", false, "PE", "110", 400, 1, 0},
        {"Steel 150 from the table", false, "Steel", "150", 1250, 0, 1},
        // Unchecked, a section without a material is offered the first.
        {"hand velocity 1242", true, " ", " ", 1242, 0, 0},
        {"hand velocity 1242 on PE 110", true, "PE", "110", 1242, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_ = GroupState{};
        // Two loggers and one stored pipe between them are built by hand, so opening finds an
        // existing pipe.
        g_.corr_log_set.count = 2;
        ed_ = PipeEditor{};
        prepare_table_fields(ed_, table_);
        auto& s = g_.corr_log_set;
        s.pipes_count = 1;
        s.pipes[1].log1 = 1;
        s.pipes[1].log2 = 2;
        s.pipes[1].sections = 1;
        s.pipes[1].length = 80;
        Tsection& sec = s.pipes[1].pipe[1];
        sec = Tsection{};
        sec.length = 80;
        sec.man = c.man;
        sec.material = c.material;
        sec.diameter = c.diameter;
        sec.vel = c.vel;
        auto e = env();
        ASSERT_TRUE(open_pipe_for_pair(e, ed_, p_, 1, 2));
        // Saves are counted from here on, after opening.
        const int saves = saves_;
        // Uncheck and check again, and the other way round.
        hand_velocity(e, ed_, 1, !c.man, 0);
        hand_velocity(e, ed_, 1, c.man, 0);
        hand_velocity(e, ed_, 1, !c.man, 0);
        hand_velocity(e, ed_, 1, c.man, 0);
        EXPECT_EQ(saves_, saves);
        EXPECT_EQ(ed_.box[1].velocity, std::to_string(c.vel));
        // A by-hand section is unticked once to see which list items it is offered, then ticked
        // again below. A section whose material is blank, for example, is offered item 0.
        if (c.man)
            hand_velocity(e, ed_, 1, false, 0);
        EXPECT_EQ(ed_.box[1].material_item, c.material_item);
        EXPECT_EQ(ed_.box[1].diameter_item, c.diameter_item);
        hand_velocity(e, ed_, 1, c.man, 0);
        // Leaving reads the boxes: the same section.
        back_from_table(e, ed_, p_);
        const Tsection& after = s.pipes[1].pipe[1];
        EXPECT_EQ(after.man, c.man);
        EXPECT_EQ(after.material, c.material);
        EXPECT_EQ(after.diameter, c.diameter);
        EXPECT_EQ(after.vel, c.vel);
        // No message either, because nothing was chosen that lacks a velocity.
        EXPECT_TRUE(dialogs_.log.empty());
    }
}

// A diameter the table does not list (an older table, a hand-edited file) is
// kept and shown; opening the page stores nothing.
TEST_F(PipeEditorTest, OpeningWritesNothingAndKeepsAnUnlistedDiameter) {
    auto& s = g_.corr_log_set;
    s.pipes_count = 1;
    s.pipes[1].log1 = 1;
    s.pipes[1].log2 = 2;
    s.pipes[1].sections = 2;
    const struct {
        const char* material;
        const char* diameter;
        int32_t vel;
    } secs[] = {{"Steel", "125", 1280}, {"PE", "110", 400}};
    // Two sections of 50 each: Steel with 125, a diameter the table lacks, and PE with 110.
    for (int k = 1; k <= 2; ++k) {
        s.pipes[1].pipe[k].length = 50;
        s.pipes[1].pipe[k].material = secs[k - 1].material;
        s.pipes[1].pipe[k].diameter = secs[k - 1].diameter;
        s.pipes[1].pipe[k].vel = secs[k - 1].vel;
    }
    auto e = env();
    ASSERT_TRUE(open_pipe_for_pair(e, ed_, p_, 1, 2));
    // Opening a stored pipe saves nothing and shows no message.
    EXPECT_EQ(saves_, 0);
    EXPECT_TRUE(dialogs_.log.empty());
    EXPECT_EQ(s.pipes[1].pipe[1].diameter, "125");
    EXPECT_EQ(s.pipes[1].pipe[1].vel, 1280);
    const SectionBox& b = ed_.box[1];
    EXPECT_EQ(b.material_item, 0);
    ASSERT_GE(b.diameter_item, 0);
    // The unlisted 125 is put into the diameter list and selected there.
    EXPECT_EQ(b.diameters[static_cast<size_t>(b.diameter_item)], "125");
    EXPECT_EQ(b.velocity, "1280");
    // An edit elsewhere and leaving keep it, without a message.
    ASSERT_TRUE(start_repeat(e, ed_, 2, RepeatKind::length_up));
    stop_repeat(e, ed_);
    back_from_table(e, ed_, p_);
    EXPECT_EQ(s.pipes[1].pipe[1].material, "Steel");
    EXPECT_EQ(s.pipes[1].pipe[1].diameter, "125");
    EXPECT_EQ(s.pipes[1].pipe[1].vel, 1280);
    EXPECT_TRUE(dialogs_.log.empty());
    // Choosing a listed diameter is the user's edit: the table's velocity.
    ASSERT_TRUE(open_pipe_for_pair(e, ed_, p_, 1, 2));
    // Item 1 is 150, so the table's 1250 replaces 1280.
    diameter_chosen(e, ed_, 1, 1);
    EXPECT_EQ(s.pipes[1].pipe[1].diameter, "150");
    EXPECT_EQ(s.pipes[1].pipe[1].vel, 1250);
}

// Leaving the page without an edit gives back every section as it was, the
// hand velocity's material and diameter included.
TEST_F(PipeEditorTest, LeavingWithoutAnEditKeepsEverySection) {
    struct Case {
        const char* what;
        float length;
        const char* material;
        const char* diameter;
        int32_t vel;
        bool man;
    } cases[] = {
        {"hand velocity on a table material", 110, "Steel", "150", 1270, true},
        {"hand velocity without a material", 80, " ", " ", 1234, true},
        {"hand velocity, material of another table", 70, "Cast iron", "150", 1242, true},
        {"table velocity", 85, "PE", "110", 400, false},
        {"table velocity, unlisted diameter", 50, "Steel", "125", 1280, false},
        {"material of another table", 45, "Grauguss", "150", 1270, false},
        {"length with two decimals", 12.34f, "Steel", "100", 1300, false},
        {"table velocity, written in another language", 60, "Stahl", "150", 1250, false},
        {"hand velocity, written in another language", 60, "Stahl", "100", 1222, true},
    };
    // Stahl is made another name of Steel, material 1, for the cases written in another language.
    table_.mat[1].other_names = {"Stahl"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_ = GroupState{};
        g_.corr_log_set.count = 2;
        ed_ = PipeEditor{};
        prepare_table_fields(ed_, table_);
        dialogs_.log.clear();
        auto& s = g_.corr_log_set;
        s.pipes_count = 1;
        s.pipes[1].log1 = 1;
        s.pipes[1].log2 = 2;
        s.pipes[1].sections = 1;
        s.pipes[1].length = c.length;
        Tsection& sec = s.pipes[1].pipe[1];
        sec.length = c.length;
        sec.material = c.material;
        sec.diameter = c.diameter;
        sec.vel = c.vel;
        sec.man = c.man;
        const Tsection before = sec;
        auto e = env();
        ASSERT_TRUE(open_pipe_for_pair(e, ed_, p_, 1, 2));
        back_from_table(e, ed_, p_);
        const Tsection& after = s.pipes[1].pipe[1];
        // EXPECT_EQ on a float: a length of 12.34 must come back exactly through the box text.
        EXPECT_EQ(after.length, before.length);
        EXPECT_EQ(after.material, before.material);
        EXPECT_EQ(after.diameter, before.diameter);
        EXPECT_EQ(after.vel, before.vel);
        EXPECT_EQ(after.man, before.man);
        EXPECT_TRUE(dialogs_.log.empty());
    }
}

// A section's own material and diameter chosen again bring back its own
// velocity, even where the table lists none.
TEST_F(PipeEditorTest, ChoosingTheSectionsOwnDiameterAgainGivesItsVelocity) {
    auto& s = g_.corr_log_set;
    s.pipes_count = 1;
    s.pipes[1].log1 = 1;
    s.pipes[1].log2 = 2;
    s.pipes[1].sections = 1;
    Tsection& sec = s.pipes[1].pipe[1];
    sec.length = 50;
    sec.material = "Steel";
    sec.diameter = "125";
    sec.vel = 1280;
    auto e = env();
    ASSERT_TRUE(open_pipe_for_pair(e, ed_, p_, 1, 2));
    const SectionBox& b = ed_.box[1];
    // The table's 100 and 150 come first, then the section's own 125.
    ASSERT_EQ(b.diameters, (std::vector<std::string>{"100", "150", "125"}));
    diameter_chosen(e, ed_, 1, 0);
    // Item 0 is 100, at the table's 1300.
    EXPECT_EQ(sec.vel, 1300);
    diameter_chosen(e, ed_, 1, 2);
    EXPECT_EQ(sec.diameter, "125");
    // Back on 125, the section's own 1280 returns, though the table lists no velocity for it.
    EXPECT_EQ(sec.vel, 1280);
    EXPECT_EQ(b.velocity, "1280");
    // Through another material and back.
    material_chosen(e, ed_, 1, 1);
    // PE gives its first diameter's velocity, 400.
    EXPECT_EQ(sec.vel, 400);
    material_chosen(e, ed_, 1, 0);
    // Back on Steel, the section's 125 is offered again and still brings 1280.
    ASSERT_EQ(b.diameters, (std::vector<std::string>{"100", "150", "125"}));
    diameter_chosen(e, ed_, 1, 2);
    EXPECT_EQ(sec.vel, 1280);
    EXPECT_TRUE(dialogs_.log.empty());
}

// Unticking "by hand" hands the velocity back to the table: the next edit
// stores the table's velocity for the material and diameter the lists show,
// or says that the table has none.
TEST_F(PipeEditorTest, UntickingByHandTakesTheTablesVelocityAtTheNextEdit) {
    struct Case {
        const char* what;
        const char* material;
        const char* diameter;
        const char* material_after;
        const char* diameter_after;
        int32_t vel_after;
        bool message;
    } cases[] = {
        {"its own material", "Steel", "150", "Steel", "150", 1250, false},
        {"no material: the table's first", " ", " ", "Steel", "100", 1300, false},
        {"material of another table", "Cast iron", "150", "Cast iron", "150", 1234, true},
        // The same material under its name in another language: the table's
        // velocity, and the section keeps the name it was written with.
        {"written in another language", "Stahl", "150", "Stahl", "150", 1250, false},
    };
    table_.mat[1].other_names = {"Stahl"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_ = GroupState{};
        g_.corr_log_set.count = 2;
        ed_ = PipeEditor{};
        prepare_table_fields(ed_, table_);
        dialogs_.log.clear();
        auto& s = g_.corr_log_set;
        s.pipes_count = 1;
        s.pipes[1].log1 = 1;
        s.pipes[1].log2 = 2;
        s.pipes[1].sections = 1;
        Tsection& sec = s.pipes[1].pipe[1];
        sec.length = 80;
        sec.material = c.material;
        sec.diameter = c.diameter;
        sec.vel = 1234;
        sec.man = true;
        auto e = env();
        ASSERT_TRUE(open_pipe_for_pair(e, ed_, p_, 1, 2));
        hand_velocity(e, ed_, 1, false, 0);
        EXPECT_TRUE(dialogs_.log.empty()); // a click is no edit
        // A length step is the next edit, and its release stores the section.
        ASSERT_TRUE(start_repeat(e, ed_, 1, RepeatKind::length_up));
        stop_repeat(e, ed_);
        EXPECT_FALSE(sec.man);
        EXPECT_EQ(sec.material, c.material_after);
        EXPECT_EQ(sec.diameter, c.diameter_after);
        EXPECT_EQ(sec.vel, c.vel_after);
        EXPECT_EQ(ed_.box[1].velocity, std::to_string(c.vel_after));
        // Cast iron is not in the table, so 1234 stays and the no-table-velocity message appears.
        // A blank section takes Steel 100 at 1300. Stahl takes Steel 150's 1250 and keeps its own
        // name.
        EXPECT_EQ(dialogs_.texts("message"), c.message
                                                 ? std::vector<std::string>{"no table velocity"}
                                                 : std::vector<std::string>{});
    }
}

// check_l asks for a length with the prompt "Length:  ". Comma and point both work, and 2000
// passes. 2000.1, negatives, nan and infinities are refused with a message. abc and cancel leave
// 100 without a message, and 0 is accepted.
TEST_F(PipeEditorTest, CheckLRefusesWhatIsNotALength) {
    Ttotal_pipe& pipe = open_new();
    auto e = env();
    struct Case {
        std::optional<std::string> answer;
        float length;
        bool refused;
    } cases[] = {
        {"12,5", 12.5f, false}, {"12.5", 12.5f, false},     {"10.0", 10, false},
        {"2000", 2000, false},  {"2000.1", 100, true},      {"-3", 100, true},
        {"nan", 100, true},     {"inf", 100, true},         {"-inf", 100, true},
        {"abc", 100, false},    {std::nullopt, 100, false}, {"0", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.value_or("(cancel)"));
        ed_.box[1].length = "100";
        // The box is reset to 100 and read, so every case starts from a stored 100.
        update_pipe_sections(e, ed_);
        dialogs_.log.clear();
        // The scripted dialog answers the next input with this case's text, or cancels for
        // nullopt.
        dialogs_.inputs = {c.answer};
        check_l(e, ed_, 1);
        EXPECT_FLOAT_EQ(pipe.pipe[1].length, c.length);
        EXPECT_EQ(dialogs_.texts("message").size(), c.refused ? 1u : 0u);
        ASSERT_EQ(dialogs_.texts("input").size(), 1u);
        EXPECT_EQ(dialogs_.texts("input")[0], "Length:  ");
    }
}

// The first two sections of 700 pass. The third would make the pipe 2100 long, above the 2000 a
// single section may reach above, so it gets the invalid message and is set to 0, leaving a total
// of 1400.
TEST_F(PipeEditorTest, ThreeSectionsOf700LeaveTheThirdAtZero) {
    Ttotal_pipe& pipe = open_new();
    auto e = env();
    // 800 is the screen height given to the room check.
    ASSERT_TRUE(add_section(e, ed_, 800));
    ASSERT_TRUE(add_section(e, ed_, 800));
    for (int k = 1; k <= 3; ++k) {
        dialogs_.inputs = {"700"};
        check_l(e, ed_, k);
    }
    EXPECT_EQ(dialogs_.texts("message"), std::vector<std::string>{"invalid"});
    EXPECT_EQ(ed_.box[3].length, "0");
    EXPECT_FLOAT_EQ(pipe.pipe[3].length, 0);
    EXPECT_FLOAT_EQ(pipe.length, 1400);

    // Imperial: the limit is 6000 ft.
    m_unit_ = 1;
    // The env is built again after m_unit_ changes.
    auto imperial = env();
    dialogs_.log.clear();
    dialogs_.inputs = {"4000"};
    check_l(imperial, ed_, 3);
    EXPECT_FLOAT_EQ(pipe.pipe[3].length, 4000);
    EXPECT_TRUE(dialogs_.texts("message").empty());
}

// The limits are strict: 200 and 1400 themselves are refused with the range message, while 201 and
// 1399 pass. A malformed number gets the invalid message, an empty answer the range message, and
// cancel gets nothing. A refused answer keeps the last accepted velocity.
TEST_F(PipeEditorTest, CheckVAcceptsOnlyInsideTheStrictLimits) {
    Ttotal_pipe& pipe = open_new();
    auto e = env();
    // Only a by-hand section has a velocity field to type into.
    hand_velocity(e, ed_, 1, true, 0);
    struct Case {
        std::optional<std::string> answer;
        int32_t vel;
        const char* message;
    } cases[] = {
        {"1399", 1399, nullptr},      {"1400", 1399, "range: 200 - 1400"},
        {"201", 201, nullptr},        {"200", 201, "range: 200 - 1400"},
        {"12a", 201, "invalid"},      {"", 201, "range: 200 - 1400"},
        {std::nullopt, 201, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.value_or("(cancel)"));
        dialogs_.log.clear();
        dialogs_.inputs = {c.answer};
        check_v(e, ed_, 1);
        EXPECT_EQ(pipe.pipe[1].vel, c.vel);
        if (c.message)
            EXPECT_EQ(dialogs_.texts("message"), std::vector<std::string>{c.message});
        else
            EXPECT_TRUE(dialogs_.texts("message").empty());
    }
    // A table section has no velocity field to type into.
    hand_velocity(e, ed_, 1, false, 0);
    dialogs_.log.clear();
    check_v(e, ed_, 1);
    EXPECT_TRUE(dialogs_.log.empty());
}

TEST_F(PipeEditorTest, RepeatButtonsAccelerateAndStopAtTheirBounds) {
    open_new();
    auto e = env();
    hand_velocity(e, ed_, 1, true, 0);
    struct Case {
        RepeatKind kind;
        const char* start;
        std::vector<std::string> seen; // after the press, then each tick
    } cases[] = {
        {RepeatKind::length_up, "10.0", {"10.1", "10.7", "11.8", "13.4", "15.5"}},
        {RepeatKind::length_down, "2.0", {"1.9", "1.3", "0.2", "0.2"}},
        {RepeatKind::length_up, "998.0", {"998.1", "998.7", "999.8", "999.8"}},
        {RepeatKind::velocity_down, "210", {"209", "207", "204", "204", "204"}},
        {RepeatKind::velocity_up, "1390", {"1391", "1393", "1396", "1396"}},
    };
    // For each case in order, tells whether it edits the length box or the velocity box.
    const bool length[] = {true, true, true, false, false};
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        std::string& field = length[i++] ? ed_.box[1].length : ed_.box[1].velocity;
        field = c.start;
        ASSERT_TRUE(start_repeat(e, ed_, 1, c.kind));
        EXPECT_EQ(field, c.seen[0]);
        for (size_t t = 1; t < c.seen.size(); ++t) {
            repeat_tick(e, ed_);
            EXPECT_EQ(field, c.seen[t]);
        }
        const int saves = saves_;
        stop_repeat(e, ed_);
        EXPECT_EQ(ed_.repeat, RepeatKind::none);
        EXPECT_EQ(saves_, saves + 1); // the release reads the boxes
    }
    // The velocity buttons of a table section do nothing.
    hand_velocity(e, ed_, 1, false, 0);
    // The velocity buttons need a by-hand section, and section 2 has no box shown.
    EXPECT_FALSE(start_repeat(e, ed_, 1, RepeatKind::velocity_up));
    EXPECT_FALSE(start_repeat(e, ed_, 2, RepeatKind::length_up)); // box not shown
}

// section_room gives 6 sections for heights up to 600, 0 included, and 10 above that. add_section
// adds sections of 100 until the room is full, and remove_section takes them off down to one.
TEST_F(PipeEditorTest, SectionsAddedUpToTheRoomOfTheScreen) {
    struct Case {
        int height, room;
    } cases[] = {{600, 6}, {601, 10}, {1080, 10}, {0, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(section_room(c.height), c.room);
        g_ = GroupState{};
        Ttotal_pipe& pipe = open_new();
        auto e = env();
        while (add_section(e, ed_, c.height)) {
        }
        EXPECT_EQ(pipe.sections, c.room);
        EXPECT_EQ(ed_.shown, c.room);
        EXPECT_FLOAT_EQ(pipe.length, 100.0f * c.room);
        while (remove_section(e, ed_)) {
        }
        EXPECT_EQ(pipe.sections, 1);
        EXPECT_FLOAT_EQ(pipe.length, 100);
    }
}

// With max_pipes - 1 pipes, the next append takes the last slot, max_pipes. Slot max_pipes + 1 is
// the composite slot and stays empty, so a further pair is refused with the no-room message.
TEST_F(PipeEditorTest, AppendingRefusesTheCompositeSlot) {
    auto& set = g_.corr_log_set;
    set.pipes_count = max_pipes - 1;
    EXPECT_EQ(append_pipe(g_, dialogs_, texts_, 1, 2), max_pipes);
    EXPECT_EQ(set.actual_pipe, max_pipes);
    EXPECT_EQ(append_pipe(g_, dialogs_, texts_, 3, 4), 0);
    EXPECT_EQ(set.pipes_count, max_pipes);
    EXPECT_EQ(set.pipes[max_pipes + 1].log1, 0);
    EXPECT_EQ(dialogs_.texts("message"), std::vector<std::string>{"no room"});
    // Through the pipe table button of an unjoined pair.
    auto e = env();
    // Opening an unjoined pair needs an append, so with no room the page stays closed.
    EXPECT_FALSE(open_pipe_for_pair(e, ed_, p_, 3, 4));
    EXPECT_FALSE(ed_.page_open);
    // A logger with itself or outside the slots is no pipe.
    set.pipes_count = 0;
    // A logger paired with itself, or a pair with logger 0 or logger 9 outside the four slots, is
    // refused.
    EXPECT_EQ(append_pipe(g_, dialogs_, texts_, 2, 2), 0);
    EXPECT_EQ(append_pipe(g_, dialogs_, texts_, 0, 9), 0);
}

TEST_F(PipeEditorTest, BackFromTableGivesThePipeWithItsMargin) {
    Ttotal_pipe& pipe = open_new();
    auto e = env();
    hand_velocity(e, ed_, 1, true, 1000); // 100 m at 1000 m/s: stretch 1311
    // Tolerance 10 makes the margin 10 percent of the span: 1311 * 10 / 100 = 131.1, which gives
    // 131.
    p_.tolerance = 10;
    ed_.repeat = RepeatKind::length_up;
    // Leaving also stops a running repeat and closes the page.
    const ViewWindow v = back_from_table(e, ed_, p_);
    EXPECT_EQ(ed_.repeat, RepeatKind::none);
    EXPECT_FALSE(ed_.page_open);
    EXPECT_EQ(pipe.pipe[1].vel, 1000);
    EXPECT_EQ(p_.pipe_span, 1311);
    EXPECT_EQ(p_.pipe_lo, 7536);
    // The window runs from pipe_lo minus the margin to the pipe's end plus the margin.
    EXPECT_EQ(v.left, 7536 - 131);
    EXPECT_EQ(v.right, 7536 + 1311 + 131);
}

// integer takes only digits. float takes a decimal comma but no exponent, and text takes anything.
// A refused answer gets one message and leaves val as it was; a cancel leaves val without a
// message.
TEST_F(PipeEditorTest, GetInputKeepsToItsFormat) {
    struct Case {
        const char* format;
        std::optional<std::string> answer;
        bool accepted;
    } cases[] = {
        {"integer", "1200", true},        {"integer", "-5", false}, {"integer", "1.5", false},
        {"float", "1,5", true},           {"float", "1e3", false},  {"text", "x y", true},
        {"integer", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.value_or("(cancel)"));
        dialogs_.log.clear();
        dialogs_.inputs = {c.answer};
        std::string val = "7";
        EXPECT_EQ(get_input(dialogs_, texts_, "Velocity", val, c.format), c.accepted);
        EXPECT_EQ(val, c.accepted ? *c.answer : "7");
        const bool refused_text = c.answer && !c.accepted;
        EXPECT_EQ(dialogs_.texts("message").size(), refused_text ? 1u : 0u);
    }
}

} // namespace
