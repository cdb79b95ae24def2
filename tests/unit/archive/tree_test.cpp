/*
 * Checks how the archive tree is built and queried. Scanning the data folder yields nodes whose
 * pictures follow each group's mode, and the quick meas_mode reader must agree with the INI
 * module. Paths are inserted in sorted order, names are found case-blind (also outside ASCII),
 * folder names are checked with refusals in the chosen language, and deletion stays below the data
 * folder. The ArchiveTest fixture's helpers create files under `data`; tests that read scanned
 * nodes call `rescan` after creating them.
 */
#include "archive_fixture.h"
#include "base/ini_file.h"

#include <filesystem>
#include <string>
#include <vector>

namespace pelquor::test {
namespace {

using Tree = ArchiveTest;

// A mode 1 group gets the night picture and shows the plain group picture when selected; a mode 2
// group always gets the plain one.
TEST_F(Tree, ScanShowsGroupPicturesAndSkipsDotFolders) {
    group("Pelquor/B", 2);
    group("Pelquor/A", 1);
    folder("Pelquor/C");
    // Folders whose names start with a dot are skipped with everything below them, even when a
    // group sits inside.
    group("Pelquor/.trash/Old", 1);
    group("Pelquor/C/.hidden", 1);
    write(data + "Pelquor/C/CORR_GRP.INI", "[comm]\r\nmeas_mode=1\r\n"); // case matters
    rescan();

    // B was created before A, yet the paths come back sorted.
    EXPECT_EQ(paths(),
              (std::vector<std::string>{"Pelquor", "Pelquor/A", "Pelquor/B", "Pelquor/C"}));
    EXPECT_EQ(node("Pelquor")->image_index, picture_folder);
    EXPECT_EQ(node("Pelquor/A")->image_index, picture_night_group);
    EXPECT_EQ(node("Pelquor/A")->selected_index, picture_group);
    EXPECT_EQ(node("Pelquor/B")->image_index, picture_group);
    EXPECT_EQ(node("Pelquor/C")->image_index, picture_folder);
    EXPECT_FALSE(node("Pelquor/C")->is_group());
}

TEST_F(Tree, ScanSurvivesALinkBackUpTheTree) {
    group("Pelquor/A", 1);
    // This directory link inside A leads back to the archive root, so following it blindly would
    // give a path without end.
    std::filesystem::create_directory_symlink(data + "Pelquor", data + "Pelquor/A/loop");
    rescan();
    // The loop is entered once at most; the scan ends.
    EXPECT_LE(tree.in_order().size(), 4u);
    EXPECT_NE(node("Pelquor/A"), nullptr);
}

// Only a value that parses as an integer counts; a missing key, a word such as night, or a missing
// file all give 0.
TEST_F(Tree, ReadGroupModeDefaultsToZero) {
    write(data + "a.ini", "[comm]\r\nmeas_mode=1\r\n");
    write(data + "b.ini", "[comm]\r\ncount=2\r\n");
    write(data + "c.ini", "[comm]\r\nmeas_mode=night\r\n");
    EXPECT_EQ(read_group_mode(data + "a.ini"), 1);
    EXPECT_EQ(read_group_mode(data + "b.ini"), 0);
    EXPECT_EQ(read_group_mode(data + "c.ini"), 0);
    EXPECT_EQ(read_group_mode(data + "missing.ini"), 0);
}

// The tree's quick reading of meas_mode agrees with the INI module's on
// every shape of file the crew's folders may hold.
TEST_F(Tree, ReadGroupModeReadsAsTheIniModule) {
    // The expected value is not written out but taken from IniFile plus parse_int, so whatever the
    // INI module does with case, spacing, repeated keys or sections, comments and empty files is
    // what read_group_mode must match.
    const std::vector<std::string> texts = {
        "[comm]\r\nmeas_mode=1\r\n",
        "[COMM]\r\nMEAS_MODE = 1 \r\n",
        "  [ comm ]  \nmeas_mode\t=\t1\n",
        "[log1]\r\nmeas_mode=1\r\n[comm]\r\nmeas_mode=2\r\n",
        "[comm]\r\nmeas_mode=2\r\nmeas_mode=1\r\n",
        "[comm]\r\n;meas_mode=1\r\n",
        "[comm]\r\ncount=2\r\n[log1]\r\nmeas_mode=1\r\n",
        "[comm]\r\ncount=2\r\n[comm]\r\nmeas_mode=1",
        "meas_mode=1\r\n[comm]\r\n",
        "[comm]\r\nmeas_mode=\r\n",
        "[comm]\r\nmeas_mode=$1\r\n",
        "[comm]\r\nmeas_modes=1\r\n",
        "",
    };
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string file = data + "g" + std::to_string(i) + ".ini";
        write(file, texts[i]);
        IniFile ini;
        ASSERT_TRUE(ini.load(file));
        long long want = 0;
        if (!parse_int(ini.read_string("comm", "meas_mode", "0"), want))
            want = 0;
        EXPECT_EQ(read_group_mode(file), want) << texts[i];
    }
}

// Each case starts from Pelquor with children B and Z. "Pelquor//Z/" skips the empty segments,
// finds the existing Z and so returns false. "Other" becomes a second root, sorted before Pelquor.
TEST_F(Tree, InsertPathPlacesNewNodesInSortedOrder) {
    struct Case {
        std::string path;
        bool created;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"Pelquor/M", true, {"Pelquor", "Pelquor/B", "Pelquor/M", "Pelquor/Z"}},
        {"Pelquor/A", true, {"Pelquor", "Pelquor/A", "Pelquor/B", "Pelquor/Z"}},
        {"Pelquor/Z/Y", true, {"Pelquor", "Pelquor/B", "Pelquor/Z", "Pelquor/Z/Y"}},
        {"Pelquor/b", true, {"Pelquor", "Pelquor/b", "Pelquor/B", "Pelquor/Z"}},
        {"Pelquor//Z/", false, {"Pelquor", "Pelquor/B", "Pelquor/Z"}},
        {"Other/X/Y", true, {"Other", "Other/X", "Other/X/Y", "Pelquor", "Pelquor/B", "Pelquor/Z"}},
    };
    for (const auto& c : cases) {
        tree.clear();
        TreeNode* root = tree.append(nullptr, "Pelquor");
        tree.append(root, "B");
        tree.append(root, "Z");
        TreeNode* last = nullptr;
        EXPECT_EQ(tree_insert_path(tree, c.path, '/', last), c.created) << c.path;
        EXPECT_EQ(paths(), c.order) << c.path;
        ASSERT_NE(last, nullptr);
        // The node handed back is the deepest one on the path, whether it was created or found, so
        // its path is the input with the trailing and doubled slashes dropped.
        std::string want = c.path;
        while (!want.empty() && want.back() == '/')
            want.pop_back();
        if (c.path == "Pelquor//Z/")
            want = "Pelquor/Z";
        EXPECT_EQ(node_path(last), want);
    }
}

// Town/Main precedes the later sibling MAIN in tree order, so it wins. Removing Town removes Main
// with it, and MAIN becomes the match.
TEST_F(Tree, FindNodeIsCaseBlindAndTakesTheFirstInTreeOrder) {
    TreeNode* root = tree.append(nullptr, "Pelquor");
    TreeNode* town = tree.append(root, "Town");
    TreeNode* deep = tree.append(town, "Main");
    TreeNode* late = tree.append(root, "MAIN");
    EXPECT_EQ(find_node(tree, "main"), deep);
    EXPECT_EQ(find_node(tree, "pelquor"), root);
    EXPECT_EQ(find_node(tree, "nowhere"), nullptr);
    tree.remove(town);
    EXPECT_EQ(find_node(tree, "main"), late);
    tree.clear();
    EXPECT_EQ(find_node(tree, "main"), nullptr);
}

// Case folding covers Ü and ß ("SS"), but accents are not stripped. In the sort, Äpfel lands right
// after Apfel, whereas plain UTF-8 byte order would put it after Zeil.
TEST_F(Tree, NamesInOtherAlphabetsAreFoundAndSorted) {
    TreeNode* root = tree.append(nullptr, "Pelquor");
    TreeNode* mueller = tree.append(root, "Müller");
    TreeNode* strasse = tree.append(root, "Hauptstraße");
    EXPECT_EQ(find_node(tree, "MÜLLER"), mueller);
    EXPECT_EQ(find_node(tree, "HAUPTSTRASSE"), strasse);
    EXPECT_EQ(find_node(tree, "Muller"), nullptr);
    TreeNode* last = nullptr;
    tree.clear();
    for (const char* p : {"Pelquor/Zeil", "Pelquor/Äpfel", "Pelquor/Birne", "Pelquor/Apfel"})
        ASSERT_TRUE(tree_insert_path(tree, p, '/', last));
    EXPECT_EQ(paths(), (std::vector<std::string>{"Pelquor", "Pelquor/Apfel", "Pelquor/Äpfel",
                                                 "Pelquor/Birne", "Pelquor/Zeil"}));
}

TEST(FolderNames, RefusalsInTheChosenLanguage) {
    LangTexts t;
    // %1 comes out as the name in double quotes and %2 as the offending character.
    t.set(611, "Der Name %1 enthält das Zeichen '%2'.");
    EXPECT_EQ(folder_name_problem("a:b", &t), "Der Name \"a:b\" enthält das Zeichen ':'.");
    // A language file without the number keeps the built-in English.
    EXPECT_EQ(folder_name_problem("", &t), "The name is empty.");
}

// A 201-character name is refused, so the length limit is at most 200.
TEST(FolderNames, UnsafeNamesAreRefusedWithAReason) {
    for (std::string ok : {"Main street", "Zürich 3", "A-1_b", "  padded  "})
        EXPECT_EQ(folder_name_problem(ok), "") << ok;
    for (std::string bad : std::vector<std::string>{"", "   ", ".", "..", "../x", "a/b", "a\\b",
                                                    ".hidden", "what?", "a:b", "x*", "tab\there",
                                                    "line\nbreak", "dot.", std::string(201, 'x')})
        EXPECT_NE(folder_name_problem(bad), "") << bad;
}

TEST_F(Tree, DeleteOnlyBelowTheTopOfTheDataFolder) {
    group("Pelquor/A/G", 1);
    std::string outside = home + "/outside";
    std::filesystem::create_directories(outside + "/keep");
    std::filesystem::create_directory_symlink(outside, data + "Pelquor/link");
    std::string error;

    // Refused: the archive top itself, paths that climb out with "..", and a path that runs
    // through a link to a folder outside.
    EXPECT_FALSE(delete_below_data(data, "Pelquor", &error));
    EXPECT_FALSE(delete_below_data(data, "Pelquor/..", &error));
    EXPECT_FALSE(delete_below_data(data, "Pelquor/../..", &error));
    EXPECT_FALSE(delete_below_data(data, "Pelquor/link/keep", &error));
    EXPECT_NE(error.find("outside"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(outside + "/keep"));

    // A link itself is removed, never what it points to.
    EXPECT_TRUE(delete_below_data(data, "Pelquor/link", &error)) << error;
    EXPECT_TRUE(std::filesystem::exists(outside + "/keep"));

    EXPECT_TRUE(delete_below_data(data, "Pelquor/A", &error)) << error;
    EXPECT_FALSE(exists("Pelquor/A"));
    EXPECT_TRUE(exists("Pelquor"));
    EXPECT_TRUE(delete_below_data(data, "Pelquor/gone", &error));
}

} // namespace
} // namespace pelquor::test
