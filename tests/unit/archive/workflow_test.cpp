/*
 * Drives ArchiveWorkflow through the ArchiveTest fixture. It covers the tree commands (menus, add,
 * delete, search, load, new measurement), the std_grp.ini collection of loggers, turning a
 * collection into a group, the first start on an empty home, group page rules, removing a logger
 * with its pipes, and detection through AutoDetect. The fixture's scripted dialogs take yes/no
 * answers from `answers` and typed replies from `inputs`, in order, with std::nullopt standing for
 * Cancel. Every shown text is logged by kind, so `texts("confirm")` and the like give the prompts
 * seen. Results show up in the shared state `g`, in `tree`, in `view` and in the files under
 * `data`.
 */
#include "archive_fixture.h"

#include "base/ini_file.h"
#include "groups/std_group.h"

#include <filesystem>

namespace pelquor::test {
namespace {

using Workflow = ArchiveTest;

// Uses EXPECT rather than ASSERT, so a file that fails to load still returns an empty IniFile, and
// the caller's content checks then fail instead of the test stopping here.
IniFile ini_of(const std::string& path) {
    IniFile ini;
    EXPECT_TRUE(ini.load(path)) << path;
    return ini;
}

// ---------------------------------------------------------------- tree commands

TEST_F(Workflow, MenuEnablingFollowsTheNodeKind) {
    group("Pelquor/A", 1);
    rescan();
    select("Pelquor/A");
    auto m = wf->menu_enabling();
    EXPECT_TRUE(m.delete_item && m.new_measurement);
    EXPECT_FALSE(m.add || m.set);
    select("Pelquor");
    m = wf->menu_enabling();
    EXPECT_TRUE(m.delete_item && m.add && m.set);
    EXPECT_FALSE(m.new_measurement);
}

// Town already holds a group, so add_folder returns without showing any dialog; Empty has no group
// and takes the typed name "Street", both on disk and in the tree.
TEST_F(Workflow, AddUnderAFolderHoldingGroupsDoesNothing) {
    group("Pelquor/Town/G", 2);
    folder("Pelquor/Empty");
    rescan();
    select("Pelquor/Town");
    wf->add_folder();
    EXPECT_TRUE(dialogs.log.empty());

    select("Pelquor/Empty");
    dialogs.inputs = {"Street"};
    wf->add_folder();
    EXPECT_TRUE(exists("Pelquor/Empty/Street"));
    EXPECT_NE(node("Pelquor/Empty/Street"), nullptr);
}

TEST_F(Workflow, AddOnAnEmptyTreeMakesTheArchiveRoot) {
    // folder("") makes only the empty data folder, so the tree has no nodes and no selection when
    // add_folder runs.
    folder("");
    wf->add_folder();
    EXPECT_TRUE(exists("Pelquor"));
    EXPECT_EQ(tree.selected, node("Pelquor"));
}

TEST_F(Workflow, UnsafeFolderNamesCreateNothing) {
    folder("Pelquor");
    rescan();
    // The log is cleared on each pass, so the count of one message holds per refused name; the
    // later checks prove nothing was made in Pelquor, in data or above it.
    for (std::string bad : {"../escape", "..", "a/b", ".hidden", "x?"}) {
        select("Pelquor");
        dialogs.log.clear();
        dialogs.inputs = {bad};
        wf->add_folder();
        ASSERT_EQ(dialogs.texts("message").size(), 1u) << bad;
        EXPECT_EQ(paths(), (std::vector<std::string>{"Pelquor"})) << bad;
    }
    EXPECT_FALSE(std::filesystem::exists(home + "/escape"));
    EXPECT_FALSE(std::filesystem::exists(data + "escape"));
    size_t entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(data + "Pelquor"))
        ++entries;
    EXPECT_EQ(entries, 0u);
}

// The top node is refused without any dialog. Below it, the first answer (no) keeps the group and
// the second (yes) removes its folder and node and clears the selection, and the same question is
// shown both times.
TEST_F(Workflow, DeleteRefusesTheTopNodeSilentlyAndAsksBelowIt) {
    group("Pelquor/A", 1);
    rescan();
    select("Pelquor");
    wf->delete_selected();
    EXPECT_TRUE(dialogs.log.empty());
    EXPECT_TRUE(exists("Pelquor"));

    select("Pelquor/A");
    dialogs.answers = {false};
    wf->delete_selected();
    EXPECT_TRUE(exists("Pelquor/A"));

    dialogs.answers = {true};
    wf->delete_selected();
    const std::string asked = "Delete \"Pelquor/A\" with all its folders and recordings?";
    EXPECT_EQ(dialogs.texts("confirm"), (std::vector<std::string>{asked, asked}));
    EXPECT_FALSE(exists("Pelquor/A"));
    EXPECT_EQ(node("Pelquor/A"), nullptr);
    EXPECT_EQ(tree.selected, nullptr);
}

// After loading G and then deleting its parent T, the page still shows the loaded loggers. A later
// label edit must not recreate the deleted folder, and it reports no error either.
TEST_F(Workflow, DeletingTheOpenGroupsFolderStopsItsSaves) {
    group("Pelquor/T/G", 1, 2);
    rescan();
    select("Pelquor/T/G");
    wf->load_logger_set();
    select("Pelquor/T");
    dialogs.answers = {true};
    wf->delete_selected();
    EXPECT_FALSE(exists("Pelquor/T"));
    EXPECT_EQ(g.corr_log_set.count, 2); // still shown
    wf->label_edited(1, "x");
    EXPECT_TRUE(dialogs.texts("error").empty());
    EXPECT_FALSE(exists("Pelquor/T"));
}

TEST_F(Workflow, SearchSelectsOrReports) {
    group("Pelquor/Main", 1);
    rescan();
    // The search is case-blind, so "main" selects Main; a miss shows one message built from the
    // searched word and the fixture's text 441.
    EXPECT_TRUE(wf->search("main"));
    EXPECT_EQ(tree.selected, node("Pelquor/Main"));
    EXPECT_FALSE(wf->search("Nope"));
    EXPECT_EQ(dialogs.texts("message"), (std::vector<std::string>{"Nope T441"}));
}

TEST_F(Workflow, LoadSetsLastNodeAndShowsWaves) {
    group("Pelquor/A", 1, 3);
    write(data + "Pelquor/A/corr_grp.txt", "line 1\r\nline 2\r\n");
    rescan();
    std::vector<std::string> analysed;
    wf->hooks.level_analysis = [&](const std::string& f) { analysed.push_back(f); };
    // recall_last_node finds "a" case-blind, and last_node stores the node's own name "A". The
    // notes lose their CRLF endings and the trailing break, the analysis hook gets the group
    // folder with a trailing '/', and the view shows one wave for each of the 3 loggers.
    wf->recall_last_node("a");
    EXPECT_EQ(g.corr_log_set.tree_path, "Pelquor/A");
    EXPECT_EQ(g.corr_log_set.count, 3);
    EXPECT_EQ(settings.last_node, "A");
    EXPECT_EQ(g.notes, "line 1\nline 2");
    EXPECT_EQ(analysed, (std::vector<std::string>{data + "Pelquor/A/"}));
    EXPECT_EQ(view.waves, 3);
    EXPECT_FALSE(g.group_not_loaded);
}

TEST_F(Workflow, LoadOfAPlainFolderOpensAnEmptyPageThatIsNeverWritten) {
    group("Pelquor/A", 1, 2);
    write(data + "Pelquor/A/corr_grp.txt", "old notes\r\n");
    folder("Pelquor/F");
    rescan();
    select("Pelquor/A");
    wf->load_logger_set();
    // Selecting a plain folder after a group clears the loaded loggers and notes, and edits made
    // there write no group file into F.
    select("Pelquor/F");
    wf->load_logger_set();
    EXPECT_EQ(g.corr_log_set.count, 0);
    EXPECT_TRUE(g.group_not_loaded);
    EXPECT_TRUE(g.notes.empty());
    wf->label_edited(1, "x");
    EXPECT_FALSE(exists("Pelquor/F/corr_grp.ini"));
}

TEST_F(Workflow, MalformedGroupFileIsReported) {
    // A count of 99 with no logger sections must end in one error and leave no group loaded.
    write(data + "Pelquor/Bad/corr_grp.ini", "[comm]\r\ncount=99\r\n");
    rescan();
    select("Pelquor/Bad");
    wf->load_logger_set();
    ASSERT_EQ(dialogs.texts("error").size(), 1u);
    EXPECT_TRUE(g.group_not_loaded);
}

TEST_F(Workflow, NewMeasurementAnsweredNoResetsPositionsAndPipes) {
    group("Pelquor/Town/Old", 1, 3);
    rescan();
    select("Pelquor/Town/Old");
    // The copy must go beside the group even when a deeper folder has its name.
    folder("Pelquor/Town/Old1x");
    dialogs.inputs = {"Old1"};
    // The "no" answer means the new group starts without the old positions and pipes.
    dialogs.answers = {false};
    // Give the source group pipes and positions.
    wf->load_logger_set();
    g.corr_log_set.pipes_count = 2;
    g.corr_log_set.corr_log[1].longitude = "8.1";
    g.corr_log_set.corr_log[1].latitude = "47.2";
    // Saving first puts pipes_count=2 into the source file, and the last check uses that to show
    // the copy left the source untouched.
    ASSERT_TRUE(wf->save());

    wf->copy_actual_set();
    ASSERT_TRUE(exists("Pelquor/Town/Old1/corr_grp.ini"));
    EXPECT_EQ(g.corr_log_set.tree_path, "Pelquor/Town/Old1");
    EXPECT_EQ(g.corr_log_set.comment, "Old1");
    EXPECT_EQ(g.corr_log_set.pipes_count, 0);
    // Reset positions step by 50 for each logger: logger 1 is at (50,50) and logger 3 at
    // (150,150), which the x_c=150 in log3 confirms.
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(g.corr_log_set.corr_log[n].x_c, n * 50);
        EXPECT_EQ(g.corr_log_set.corr_log[n].y_c, n * 50);
        EXPECT_TRUE(g.corr_log_set.corr_log[n].longitude.empty());
    }
    IniFile ini = ini_of(data + "Pelquor/Town/Old1/corr_grp.ini");
    EXPECT_EQ(ini.read_string("log3", "x_c", ""), "150");
    EXPECT_EQ(ini.read_string("comm", "pipes_count", ""), "0");
    EXPECT_EQ(tree.selected, node("Pelquor/Town/Old1"));
    // The copy keeps the source's mode 1, so the new node gets the night picture.
    EXPECT_EQ(tree.selected->image_index, picture_night_group);
    // Two answers that say what they do: keep positions and pipes / start without them.
    EXPECT_EQ(dialogs.texts("confirm"), (std::vector<std::string>{"T452"}));
    // The source group is untouched.
    EXPECT_EQ(ini_of(data + "Pelquor/Town/Old/corr_grp.ini").read_string("comm", "pipes_count", ""),
              "2");
}

TEST_F(Workflow, NewMeasurementNeverOverwritesAnExistingGroup) {
    group("Pelquor/Old", 1, 2);
    group("Pelquor/Other", 2, 5);
    rescan();
    select("Pelquor/Old");
    // Other already exists as a group, so the copy stops with one message, Other keeps count 5 and
    // the open group stays Old.
    dialogs.inputs = {"Other"};
    wf->copy_actual_set();
    EXPECT_EQ(dialogs.texts("message").size(), 1u);
    EXPECT_EQ(ini_of(data + "Pelquor/Other/corr_grp.ini").read_string("comm", "count", ""), "5");
    EXPECT_EQ(g.corr_log_set.tree_path, "Pelquor/Old");
}

// ---------------------------------------------------------------- standard group

TEST_F(Workflow, MissingStandardGroupGivesAnEmptyCorrCollection) {
    // With no std_grp.ini present, assign_std_grp still succeeds, emptying the collection and
    // resetting the family to family_corr.
    g.corr_std_grp.count = 3;
    g.corr_std_grp.dev_type = family_vellmar;
    EXPECT_TRUE(wf->assign_std_grp());
    EXPECT_EQ(g.corr_std_grp.count, 0);
    EXPECT_EQ(g.corr_std_grp.dev_type, family_corr);
    // The first detected logger sets the family.
    dialogs.answers = {true};
    dialogs.inputs = {"Hydro"};
    folder("");
    // The argument packs a family number into the high 16 bits and the logger ID into the low 16,
    // so the confirmation shows the ID 4660 and the family becomes family_vellmar.
    EXPECT_EQ(wf->add_logger_auto((112u << 16) | 4660u), AutoAdd::added);
    EXPECT_EQ(g.corr_std_grp.dev_type, family_vellmar);
    EXPECT_EQ(dialogs.texts("confirm"), (std::vector<std::string>{"4660"}));
}

TEST_F(Workflow, StandardGroupFileReadsAndWrites) {
    write(data + "std_grp.ini", "[total]\r\ncount=2\r\ncomment=Street\r\ndev_type=112\r\n"
                                "[1]\r\nID=11\r\ncomment=hydrant\r\n[2]\r\nID=12\r\n");
    ASSERT_TRUE(wf->assign_std_grp());
    EXPECT_EQ(g.corr_std_grp.comment, "Street");
    // Logger 2 has no comment in the file, yet it reads as "x" and is written back that way.
    EXPECT_EQ(g.corr_std_grp.corr_log[2].comment, "x");
    EXPECT_EQ(std_group_rows(g.corr_std_grp),
              (std::vector<std::string>{"LOG1: ID=11, hydrant", "LOG2: ID=12, x"}));

    g.corr_std_grp.corr_log[1].comment = "two\nlines";
    ASSERT_TRUE(wf->reassign_std_grp());
    std::string text;
    ASSERT_TRUE(read_file(data + "std_grp.ini", text));
    // The rewrite adds start=2 and stop=4 under [total], turns the newline in a comment into a
    // space and uses CRLF throughout.
    EXPECT_EQ(text, "[total]\r\nstart=2\r\nstop=4\r\ncount=2\r\ncomment=Street\r\ndev_type=112\r\n"
                    "[1]\r\nID=11\r\ncomment=two lines\r\n[2]\r\nID=12\r\ncomment=x\r\n");

    // A count of 9 with no logger sections fails, empties the collection and shows one error.
    write(data + "std_grp.ini", "[total]\r\ncount=9\r\n");
    EXPECT_FALSE(wf->assign_std_grp());
    EXPECT_EQ(g.corr_std_grp.count, 0);
    EXPECT_EQ(dialogs.texts("error").size(), 1u);
}

TEST_F(Workflow, AddLoggerByTypedId) {
    folder("");
    // Replies are consumed in order. The first call takes "4660" and then Cancel for the label, so
    // the default LOG1 stays. "abc", the repeated "4660" and "0" each use up one reply without
    // adding a logger; only 0 draws a message. "77" then "pump" adds the second logger.
    dialogs.inputs = {"4660", std::nullopt, "abc", "4660", "0", "77", "pump"};
    wf->add_logger(); // 4660, label cancelled: the proposal stays
    wf->add_logger(); // not a number: ignored
    wf->add_logger(); // already collected: ignored
    wf->add_logger(); // 0 is no logger
    wf->add_logger(); // 77 labelled pump
    ASSERT_EQ(g.corr_std_grp.count, 2);
    EXPECT_EQ(g.corr_std_grp.corr_log[1].comment, "LOG1");
    EXPECT_EQ(g.corr_std_grp.corr_log[2].ID, 77);
    EXPECT_EQ(g.corr_std_grp.corr_log[2].comment, "pump");
    EXPECT_EQ(dialogs.texts("message").size(), 1u); // the range of 0
    Tcorr_std_grp back;
    // The collection is saved on each change, so reading std_grp.ini back gives the same count.
    ASSERT_TRUE(read_std_grp(back, data, nullptr));
    EXPECT_EQ(back.count, 2);

    // A count of 8 makes the collection full: add_logger shows the T106 message and adds nothing.
    g.corr_std_grp.count = 8;
    dialogs.log.clear();
    wf->add_logger();
    EXPECT_EQ(dialogs.texts("message"), (std::vector<std::string>{"T106"}));
}

TEST_F(Workflow, OtherFamilyIsRefusedOncePerLoggerInARow) {
    folder("");
    dialogs.answers = {true, true};
    dialogs.inputs = {"a", "b"};
    // Once a 104 logger is in, 112 loggers are refused. A message appears only when the refused ID
    // differs from the one refused just before: 9 and 8 and then 9 again give 3 messages, while
    // the repeated 9 is silent. The known 104/1 is ignored.
    EXPECT_EQ(wf->add_logger_auto((104u << 16) | 1u), AutoAdd::added);
    EXPECT_EQ(wf->add_logger_auto((112u << 16) | 9u), AutoAdd::refused);
    EXPECT_EQ(wf->add_logger_auto((112u << 16) | 9u), AutoAdd::refused);
    EXPECT_EQ(wf->add_logger_auto((104u << 16) | 1u), AutoAdd::ignored);
    EXPECT_EQ(wf->add_logger_auto((112u << 16) | 8u), AutoAdd::refused);
    EXPECT_EQ(wf->add_logger_auto((112u << 16) | 9u), AutoAdd::refused);
    EXPECT_EQ(wf->add_logger_auto((104u << 16) | 2u), AutoAdd::added);
    EXPECT_EQ(dialogs.texts("message").size(), 3u);
    EXPECT_EQ(g.corr_std_grp.count, 2);
    g.corr_std_grp.count = 8;
    EXPECT_EQ(wf->add_logger_auto((104u << 16) | 3u), AutoAdd::full);
}

TEST_F(Workflow, RemoveRenameAndRemoveAll) {
    folder("");
    write(data + "std_grp.ini", "[total]\r\ncount=3\r\ncomment=S\r\n[1]\r\nID=1\r\ncomment=a\r\n"
                                "[2]\r\nID=2\r\ncomment=b\r\n[3]\r\nID=3\r\ncomment=c\r\n");
    wf->assign_std_grp();
    // Index 0 means no row is chosen, so nothing is asked or changed.
    wf->remove_collected(0); // nothing selected
    EXPECT_TRUE(dialogs.log.empty());
    dialogs.answers = {true};
    wf->remove_collected(2);
    // The question names the row number and its comment; after removal, the rows renumber so ID 3
    // becomes LOG2.
    EXPECT_EQ(dialogs.texts("question"),
              (std::vector<std::string>{"Remove logger 2 (b) from the list?"}));
    EXPECT_EQ(std_group_rows(g.corr_std_grp),
              (std::vector<std::string>{"LOG1: ID=1, a", "LOG2: ID=3, c"}));

    dialogs.inputs = {"a/b", "New name"};
    wf->rename_collection(); // refused: a separator
    EXPECT_EQ(g.corr_std_grp.comment, "S");
    wf->rename_collection();
    EXPECT_EQ(g.corr_std_grp.comment, "New name");

    dialogs.answers = {true};
    // Removing all loggers empties the list, but the collection name stays in the file.
    wf->remove_all_collected(0);
    EXPECT_EQ(g.corr_std_grp.count, 0);
    Tcorr_std_grp back;
    ASSERT_TRUE(read_std_grp(back, data, nullptr));
    EXPECT_EQ(back.count, 0);
    EXPECT_EQ(back.comment, "New name");
}

// ---------------------------------------------------------------- making a group

class MakeGroup : public ArchiveTest {
  protected:
    // Every MakeGroup test starts with a two-logger collection named Old, a plain Town folder and
    // a mode 2 group Town/Existing holding one logger.
    void SetUp() override {
        ArchiveTest::SetUp();
        write(data + "std_grp.ini", "[total]\r\ncount=2\r\ncomment=Old\r\n[1]\r\nID=4660\r\n"
                                    "comment=first\r\n[2]\r\nID=4661\r\ncomment=second\r\n");
        folder("Pelquor/Town");
        group("Pelquor/Town/Existing", 2, 1);
        rescan();
    }
};

TEST_F(MakeGroup, OkCreatesTheGroupInTheSelectedFolder) {
    select("Pelquor");
    dialogs.inputs = {"Main street"};
    // set_group asks for the group name, opens the collection panel and hides the ribbon until the
    // collection is confirmed.
    wf->set_group();
    EXPECT_TRUE(wf->collecting);
    EXPECT_TRUE(view.collection_visible);
    EXPECT_FALSE(view.ribbon_visible);
    EXPECT_EQ(g.corr_std_grp.comment, "Main street");

    dialogs.answers = {true}; // first button: night
    ASSERT_TRUE(wf->confirm_collection());
    const std::string file = data + "Pelquor/Main street/corr_grp.ini";
    ASSERT_TRUE(std::filesystem::exists(file));
    IniFile ini = ini_of(file);
    // A new group gets start 2, stop 4, meas_delta 60, blocks 10 and interval 30, takes the chosen
    // mode and copies the loggers and the name; the name also goes back into std_grp.ini.
    EXPECT_EQ(ini.read_string("comm", "start", ""), "2");
    EXPECT_EQ(ini.read_string("comm", "stop", ""), "4");
    EXPECT_EQ(ini.read_string("comm", "meas_delta", ""), "60");
    EXPECT_EQ(ini.read_string("comm", "blocks", ""), "10");
    EXPECT_EQ(ini.read_string("comm", "interval", ""), "30");
    EXPECT_EQ(ini.read_string("comm", "meas_mode", ""), "1");
    EXPECT_EQ(ini.read_string("comm", "count", ""), "2");
    EXPECT_EQ(ini.read_string("log1", "ID", ""), "4660");
    EXPECT_EQ(ini.read_string("log2", "comment", ""), "second");
    EXPECT_EQ(ini.read_string("comm", "comment", ""), "Main street");
    EXPECT_EQ(g.corr_log_set.tree_path, "Pelquor/Main street");
    EXPECT_FALSE(wf->collecting);
    EXPECT_TRUE(view.ribbon_visible);
    EXPECT_TRUE(wf->range_enabled);
    EXPECT_EQ(dialogs.texts("confirm"), (std::vector<std::string>{"T252"}));
    // The tree was rebuilt with the new night group selected.
    ASSERT_NE(tree.selected, nullptr);
    EXPECT_EQ(node_path(tree.selected), "Pelquor/Main street");
    EXPECT_EQ(tree.selected->image_index, picture_night_group);
    EXPECT_EQ(ini_of(data + "std_grp.ini").read_string("total", "comment", ""), "Main street");
}

TEST_F(MakeGroup, SecondButtonGivesInstantRecordingAndVellmarKeepsItsRange) {
    // A collection with dev_type 112 keeps range_mode 2 in the new group, and the second button
    // gives meas_mode 2.
    write(data + "std_grp.ini", "[total]\r\ncount=1\r\ndev_type=112\r\n[1]\r\nID=5\r\n");
    select("Pelquor/Town");
    dialogs.inputs = {"Hydro"};
    wf->set_group();
    dialogs.answers = {false};
    ASSERT_TRUE(wf->confirm_collection());
    IniFile ini = ini_of(data + "Pelquor/Town/Hydro/corr_grp.ini");
    EXPECT_EQ(ini.read_string("comm", "meas_mode", ""), "2");
    EXPECT_EQ(ini.read_string("comm", "range_mode", ""), "2");
    EXPECT_EQ(ini.read_string("comm", "dev_type", ""), "112");
    EXPECT_EQ(g.sample_rate, 1638);
    EXPECT_EQ(g.prog_state, 1);
}

TEST_F(MakeGroup, OkOnAGroupNodeCreatesNothingButStillAsksTheMode) {
    select("Pelquor/Town/Existing");
    g.corr_std_grp.comment = "New";
    dialogs.answers = {true};
    // On a group node, confirming still asks for the mode but makes no folder and leaves the
    // existing group's count at 1.
    ASSERT_TRUE(wf->confirm_collection());
    EXPECT_FALSE(exists("Pelquor/Town/Existing/New"));
    EXPECT_EQ(dialogs.texts("confirm"), (std::vector<std::string>{"T252"}));
    EXPECT_EQ(ini_of(data + "Pelquor/Town/Existing/corr_grp.ini").read_string("comm", "count", ""),
              "1");
}

TEST_F(MakeGroup, AnExistingFolderNameKeepsTheCollectionOpenAndNothingIsOverwritten) {
    select("Pelquor/Town");
    // "Existing" is already a group folder, so confirming fails with one message and no mode
    // question, and the collection stays open for a rename.
    wf->start_collection("Existing");
    EXPECT_FALSE(wf->confirm_collection());
    EXPECT_TRUE(wf->collecting);
    EXPECT_TRUE(view.collection_visible);
    EXPECT_EQ(ini_of(data + "Pelquor/Town/Existing/corr_grp.ini").read_string("comm", "count", ""),
              "1");
    EXPECT_EQ(dialogs.texts("message").size(), 1u);
    EXPECT_TRUE(dialogs.texts("confirm").empty());
    // Renamed, the same collection goes through.
    dialogs.inputs = {"Fresh"};
    wf->rename_collection();
    dialogs.answers = {true};
    EXPECT_TRUE(wf->confirm_collection());
    EXPECT_TRUE(exists("Pelquor/Town/Fresh/corr_grp.ini"));
}

TEST_F(MakeGroup, AnUnusableGroupNameKeepsTheCollectionOpen) {
    select("Pelquor");
    wf->start_collection("fine");
    // The comment is set directly, past the name check in rename_collection, so confirm_collection
    // itself must refuse the climbing name.
    g.corr_std_grp.comment = "../../x";
    EXPECT_FALSE(wf->confirm_collection());
    EXPECT_TRUE(wf->collecting);
    EXPECT_FALSE(view.ribbon_visible);
    EXPECT_FALSE(std::filesystem::exists(home + "/x"));
}

TEST_F(Workflow, FirstStartFromAnEmptyHomeToASavedFirstGroup) {
    ASSERT_FALSE(exists(""));
    // The first two replies name the folder and the group; the two Cancels later leave the
    // loggers' labels at their defaults.
    dialogs.inputs = {"Town", "First group", std::nullopt, std::nullopt};
    wf->setup_tree_structure();
    EXPECT_TRUE(exists("Pelquor/Town"));
    EXPECT_TRUE(g.first_group_pending);
    EXPECT_EQ(wf->first_group_folder, "Town");
    EXPECT_TRUE(view.collection_visible);
    EXPECT_FALSE(view.ribbon_visible);
    EXPECT_EQ(g.corr_std_grp.comment, "First group");
    EXPECT_EQ(dialogs.texts("message"), (std::vector<std::string>{"T240", "T241"}));

    // Two detected loggers, then "ok".
    AutoAdd a = wf->add_logger_auto((104u << 16) | 10u);
    EXPECT_EQ(a, AutoAdd::declined); // Cancel on the confirmation
    // The two yes answers accept the two detected loggers, and the closing no picks the second
    // mode, giving meas_mode 2.
    dialogs.answers = {true, true, false};
    wf->add_logger_auto((104u << 16) | 10u);
    wf->add_logger_auto((104u << 16) | 11u);
    ASSERT_TRUE(wf->confirm_collection());
    const std::string file = data + "Pelquor/Town/First group/corr_grp.ini";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(g.first_group_pending);
    IniFile ini = ini_of(file);
    EXPECT_EQ(ini.read_string("comm", "count", ""), "2");
    EXPECT_EQ(ini.read_string("comm", "meas_mode", ""), "2");
    EXPECT_EQ(ini.read_string("log2", "comment", ""), "LOG2");
    EXPECT_EQ(node_path(tree.selected), "Pelquor/Town/First group");
}

TEST_F(Workflow, FirstStartDialogsShowNoRibbon) {
    // Notes whether the ribbon was visible at each dialog of the first start.
    struct Watch : ScriptedDialogs {
        const RecordingView* view = nullptr;
        std::vector<bool> ribbon;
        void message(const std::string& t) override {
            ribbon.push_back(view->ribbon_visible);
            ScriptedDialogs::message(t);
        }
        std::optional<std::string> input(const std::string& c, const std::string& p,
                                         const std::string& i) override {
            ribbon.push_back(view->ribbon_visible);
            return ScriptedDialogs::input(c, p, i);
        }
    } watch;
    watch.view = &view;
    watch.inputs = {"Town", "First group"};
    // A separate workflow is built on the watching dialogs so every dialog of the first start
    // passes through them.
    ArchiveWorkflow first(g, tree, settings, texts, watch, view);
    first.setup_tree_structure();
    ASSERT_EQ(watch.ribbon.size(), 4u); // welcome, folder name, group name, guide
    for (bool shown : watch.ribbon)
        EXPECT_FALSE(shown);
    EXPECT_FALSE(view.ribbon_visible);
}

TEST_F(Workflow, StartWithAnArchiveOnlyShowsTheTree) {
    group("Pelquor/A", 1);
    g.corr_log_set.tree_path = "Pelquor/A";
    // With an archive on disk and a stored tree path, setup shows no dialog and just selects the
    // stored group with the ribbon visible.
    wf->setup_tree_structure();
    EXPECT_TRUE(view.ribbon_visible);
    EXPECT_TRUE(dialogs.log.empty());
    EXPECT_EQ(tree.selected, node("Pelquor/A"));
}

// ---------------------------------------------------------------- group page rules

TEST_F(Workflow, StartHourTakesTheNextHourAsStop) {
    EXPECT_EQ(stop_hour_after(2), 3);
    EXPECT_EQ(stop_hour_after(22), 23);
    // The stop hour wraps past midnight, so 23 gives 0.
    EXPECT_EQ(stop_hour_after(23), 0);
}

TEST_F(Workflow, RangeSelectionActsOnlyOnAChange) {
    group("Pelquor/A", 1, 1);
    rescan();
    select("Pelquor/A");
    wf->load_logger_set();
    // Item 0 is the range already in use, so nothing changes; item 1 switches the group to
    // family_vellmar with range_mode 2 and a sample rate of 1638, and saves it.
    wf->select_range_item(0); // already selected: nothing
    EXPECT_EQ(g.corr_log_set.dev_type, family_corr);
    wf->select_range_item(1);
    EXPECT_EQ(g.corr_log_set.range_mode, 2);
    EXPECT_EQ(g.corr_log_set.dev_type, family_vellmar);
    EXPECT_EQ(g.sample_rate, 1638);
    EXPECT_EQ(ini_of(data + "Pelquor/A/corr_grp.ini").read_string("comm", "range_mode", ""), "2");
}

class RemoveLogger : public ArchiveTest {
  protected:
    // Loads group T/G with count loggers, then sets the pipes in memory only, with lengths of 10,
    // 20, 30 and so on by position.
    void load_with_pipes(int count, std::vector<std::pair<int, int>> pipes) {
        std::string t = group_text(1, count, "G");
        t += "";
        write(data + "Pelquor/T/G/corr_grp.ini", t);
        rescan();
        select("Pelquor/T/G");
        wf->load_logger_set();
        auto& s = g.corr_log_set;
        s.pipes_count = static_cast<int>(pipes.size());
        for (size_t i = 0; i < pipes.size(); ++i) {
            s.pipes[i + 1].log1 = pipes[i].first;
            s.pipes[i + 1].log2 = pipes[i].second;
            s.pipes[i + 1].length = 10.0f * static_cast<float>(i + 1);
        }
    }
};

TEST_F(RemoveLogger, SecondOfFourLeavesOnePipeRenumbered) {
    // Pipes (1,2) and (2,3) touch logger 2 and are dropped; (3,4) is renumbered to (2,3) and keeps
    // its length of 30, and the result is saved.
    load_with_pipes(4, {{1, 2}, {2, 3}, {3, 4}});
    dialogs.answers = {true};
    wf->delete_n3(2);
    auto& s = g.corr_log_set;
    ASSERT_EQ(s.count, 3);
    EXPECT_EQ(s.corr_log[1].ID, 101);
    EXPECT_EQ(s.corr_log[2].ID, 103);
    EXPECT_EQ(s.corr_log[3].ID, 104);
    ASSERT_EQ(s.pipes_count, 1);
    EXPECT_EQ(s.pipes[1].log1, 2);
    EXPECT_EQ(s.pipes[1].log2, 3);
    EXPECT_EQ(s.pipes[1].length, 30.0f);
    IniFile ini = ini_of(data + "Pelquor/T/G/corr_grp.ini");
    EXPECT_EQ(ini.read_string("comm", "count", ""), "3");
    EXPECT_EQ(ini.read_string("pipe_1", "log1", ""), "2");
    EXPECT_EQ(
        dialogs.texts("confirm"),
        (std::vector<std::string>{"Remove logger 102 (L2) with its recordings from the group G?"}));
}

TEST_F(RemoveLogger, PipeTableCases) {
    struct Case {
        int count, k;
        std::vector<std::pair<int, int>> before, after;
    };
    // Take the case of 5 loggers with logger 3 removed: (1,5) becomes (1,4), (3,2) is dropped and
    // (4,5) becomes (3,4). When every pipe touches the removed logger, none is left.
    const Case cases[] = {
        {4, 1, {{1, 2}, {1, 3}, {2, 3}}, {{1, 2}}},
        {4, 4, {{4, 1}, {2, 3}, {3, 4}}, {{2, 3}}},
        {3, 2, {{2, 1}, {2, 3}, {1, 2}}, {}},
        {5, 3, {{1, 5}, {3, 2}, {4, 5}}, {{1, 4}, {3, 4}}},
    };
    for (const auto& c : cases) {
        Tcorr_log_set s;
        s.count = c.count;
        for (int n = 1; n <= c.count; ++n)
            s.corr_log[n].ID = n;
        s.pipes_count = static_cast<int>(c.before.size());
        for (size_t i = 0; i < c.before.size(); ++i) {
            s.pipes[i + 1].log1 = c.before[i].first;
            s.pipes[i + 1].log2 = c.before[i].second;
        }
        remove_logger_slot(s, c.k);
        std::vector<std::pair<int, int>> got;
        for (int i = 1; i <= s.pipes_count; ++i)
            got.push_back({s.pipes[i].log1, s.pipes[i].log2});
        EXPECT_EQ(got, c.after) << "remove " << c.k;
        EXPECT_EQ(s.count, c.count - 1);
        // The first slot past the remaining pipes must be cleared, not left holding an old pipe.
        EXPECT_EQ(s.pipes[s.pipes_count + 1].log1, 0);
    }
}

TEST_F(RemoveLogger, TheOnlyLoggerTakesTheGroupFolderAndNode) {
    load_with_pipes(1, {});
    // Declining leaves the logger; accepting removes the only logger with the group's folder and
    // node, while the parent T stays.
    dialogs.answers = {false};
    wf->delete_n3(1);
    EXPECT_EQ(g.corr_log_set.count, 1);
    dialogs.answers = {true};
    wf->delete_n3(1);
    EXPECT_FALSE(exists("Pelquor/T/G"));
    EXPECT_TRUE(exists("Pelquor/T"));
    EXPECT_EQ(node("Pelquor/T/G"), nullptr);
    EXPECT_EQ(g.corr_log_set.count, 0);
    // Nothing is written into the folder that is gone.
    wf->label_edited(1, "x");
    wf->notes_edited("notes");
    EXPECT_FALSE(exists("Pelquor/T/G"));
}

// ---------------------------------------------------------------- detection

struct FakeSource : AnnouncementSource {
    // A scripted radio: `present` and `start` return the flags, `read` hands out `heard` in order
    // with 0 once it is empty, and every call is counted.
    bool is_present = true, can_start = true;
    std::deque<uint32_t> heard;
    int starts = 0, stops = 0, reads = 0;
    bool present() override { return is_present; }
    bool start() override {
        ++starts;
        return can_start;
    }
    uint32_t read() override {
        ++reads;
        if (heard.empty())
            return 0;
        uint32_t a = heard.front();
        heard.pop_front();
        return a;
    }
    void stop() override { ++stops; }
};

TEST_F(Workflow, DetectionCollectsAnnouncedLoggersAndBlinks) {
    folder("");
    FakeSource radio;
    AutoDetect detect(radio, *wf, dialogs);
    // The panel is enabled only when a device is present; opening it does not start listening.
    radio.is_present = false;
    detect.panel_opened();
    EXPECT_FALSE(detect.enabled);
    radio.is_present = true;
    detect.panel_opened();
    EXPECT_TRUE(detect.enabled);
    EXPECT_FALSE(detect.checked);

    detect.set_checked(true);
    EXPECT_TRUE(detect.listening && detect.running);
    // Per tick: 0 brings nothing, 21 is added, 0 again, 30 is refused with a message, the repeated
    // 30 is refused silently, and 22 is added. The image toggles on each tick.
    radio.heard = {
        0, (104u << 16) | 21u, 0, (112u << 16) | 30u, (112u << 16) | 30u, (104u << 16) | 22u};
    dialogs.answers = {true, true};
    dialogs.inputs = {"a", "b"};
    std::vector<bool> blink;
    for (int i = 0; i < 6; ++i) {
        detect.tick();
        blink.push_back(detect.image_visible);
        EXPECT_TRUE(detect.running);
    }
    EXPECT_EQ(blink, (std::vector<bool>{true, false, true, false, true, false}));
    EXPECT_EQ(g.corr_std_grp.count, 2);
    EXPECT_EQ(g.corr_std_grp.corr_log[2].ID, 22);
    EXPECT_EQ(dialogs.texts("message"),
              (std::vector<std::string>{"corr and hydro not allowed in one group"}));

    // After close, a further tick reads nothing, so the read count stays at the 6 from the ticks
    // above.
    detect.close();
    EXPECT_FALSE(detect.listening || detect.running);
    EXPECT_EQ(radio.starts, 1);
    EXPECT_EQ(radio.stops, 1);
    detect.tick();
    EXPECT_EQ(radio.reads, 6);
}

TEST_F(Workflow, DetectionStopsWhenTheGroupIsFullOrTheDeviceWillNotOpen) {
    folder("");
    FakeSource radio;
    AutoDetect detect(radio, *wf, dialogs);
    // When the device will not start, checking fails, the box stays unchecked and one message is
    // shown.
    radio.can_start = false;
    detect.panel_opened();
    detect.set_checked(true);
    EXPECT_FALSE(detect.checked || detect.listening);
    EXPECT_EQ(dialogs.texts("message").size(), 1u);

    radio.can_start = true;
    detect.set_checked(true);
    // With the collection full, the next tick stops the running detection but leaves the box
    // checked.
    g.corr_std_grp.count = 8;
    radio.heard = {(104u << 16) | 5u};
    detect.tick();
    EXPECT_FALSE(detect.running);
    EXPECT_TRUE(detect.checked);
}

} // namespace
} // namespace pelquor::test
