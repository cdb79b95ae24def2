/*
 * Checks folder layout, settings file handling and first-start behaviour. SettingsFixture creates
 * a temporary home and a temporary shipped folder, and make_folders derives the config and data
 * paths from them. load_ini and save_ini then round-trip a Settings object through the config
 * file. setup_folders, reset_folders and check_updates are tested against those folders, and
 * documents_from_user_dirs and match_mask get their own table tests.
 */
#include "base/files.h"
#include "base/ini_file.h"
#include "base/settings.h"
#include "unit/common/temp_home.h"

#include <gtest/gtest.h>

using namespace pelquor;
using pelquor::test::read_text;
using pelquor::test::TempDir;
using pelquor::test::write_text;

namespace {

// Each test gets fresh temporary home and shipped folders. The members are declared in this order
// so that f is built only after both folders exist.
struct SettingsFixture : ::testing::Test {
    TempDir home;
    TempDir shipped;
    Folders f = make_folders(home.path(), shipped.path());
    // f.config ends in a separator, so the file name is appended directly.
    std::string ini_path() const { return f.config + settings_file_name; }
};

} // namespace

// A trailing slash on home does not produce a double slash in any derived folder.
TEST_F(SettingsFixture, FoldersSitBelowTheDocumentsFolder) {
    Folders g = make_folders(home.path() + "/", shipped.path());
    EXPECT_EQ(g.maker, home.path() + "/Trevolant/");
    EXPECT_EQ(g.config, home.path() + "/Trevolant/TrevoPelquor/config/");
    EXPECT_EQ(g.default_data, home.path() + "/Trevolant/TrevoPelquor/data/");
}

// A quoted value of $HOME followed by a slash is resolved below home, with a trailing slash
// dropped. An absolute quoted path is kept as it is. An empty relative part, an unquoted value, a
// variable other than $HOME, or no entry at all fall back to home + "/Documents".
TEST(DocumentsFolder, FollowsTheDesktopsUserDirs) {
    struct Case {
        const char* user_dirs;
        const char* want; // below home
    };
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
         "/Dokumente"},
        {"# comment\n  XDG_DOCUMENTS_DIR=\"$HOME/Mes documents/\"\n", "/Mes documents"},
        {"XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "<abs>/srv/docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/Documents"},      // set to home: none
        {"XDG_DOCUMENTS_DIR=relative\n", "/Documents"},        // not the file's form
        {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n", "/Documents"}, // not $HOME
        {"", "/Documents"},
    };
    for (const auto& c : cases) {
        // A "<abs>" prefix marks an expected absolute path. c.want + 5 skips those five marker
        // characters, and every other expectation is taken below "/home/u".
        const std::string want = std::string(c.want).rfind("<abs>", 0) == 0
                                     ? std::string(c.want + 5)
                                     : "/home/u" + std::string(c.want);
        EXPECT_EQ(documents_from_user_dirs("/home/u", c.user_dirs), want) << c.user_dirs;
    }
}

TEST(DocumentsFolder, ReadsTheUserDirsFileOfHome) {
    TempDir home;
    write_text(home / ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    // Both variables are saved, then TREVOPELQUOR_HOME and XDG_CONFIG_HOME are unset and HOME is
    // pointed at the temporary folder. This forces documents_folder to read
    // HOME/.config/user-dirs.dirs.
    const std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const std::string saved =
        std::getenv("TREVOPELQUOR_HOME") ? std::getenv("TREVOPELQUOR_HOME") : "";
    ::unsetenv("TREVOPELQUOR_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", home.path().c_str(), 1);
    const std::string found = documents_folder();
    ::setenv("HOME", saved_home.c_str(), 1);
    ::setenv("TREVOPELQUOR_HOME", saved.c_str(), 1);
    EXPECT_EQ(found, home.path() + "/Dokumente");
    // Once restored, TREVOPELQUOR_HOME takes precedence over the user-dirs file, so
    // documents_folder returns its value.
    EXPECT_EQ(documents_folder(), saved) << "TREVOPELQUOR_HOME comes first";
}

TEST_F(SettingsFixture, MissingFileGivesDefaults) {
    // label is set beforehand to show that load_ini overwrites every field with its default when
    // no file exists. data_dir defaults to the folder derived by make_folders.
    Settings s;
    s.label = "x";
    load_ini(s, f);
    EXPECT_EQ(s.label, "Trevolant");
    EXPECT_EQ(s.language, "english");
    EXPECT_EQ(s.tolerance, 10);
    EXPECT_EQ(s.coh_height, 120);
    EXPECT_EQ(s.data_dir, f.default_data);
    EXPECT_EQ(s.version, "");
    EXPECT_FALSE(s.easygo);
    EXPECT_TRUE(s.drawpipelines);
    EXPECT_EQ(s.map_type, 1);
}

TEST_F(SettingsFixture, FirstWriteOrderAndKeyByKeyUpdate) {
    Settings s;
    load_ini(s, f);
    ASSERT_TRUE(save_ini(s, f));
    // A first save writes the sections in the order user, files, system, with keys in a fixed
    // order. Booleans are written as 0 and -1, and the version is set to 1.54.
    EXPECT_EQ(
        read_text(ini_path()),
        "[user]\r\nlabel=Trevolant\r\nlogo=\r\nlanguage=english\r\nm_unit=0\r\ncoh_height=120\r\n"
        "tolerance=10\r\nlast_node=\r\n[files]\r\ndata_dir=" +
            f.default_data +
            "\r\n[system]\r\nskin_index=0\r\nmap_type=1\r\neasygo=0\r\ndrawpipelines=-1\r\n"
            "com_port=\r\nversion=1.54\r\n");

    // Keys the program never writes survive a save.
    write_text(ini_path(), "[user]\nscript_prefix=map.html\nlabel=Crew 7\n[extra]\nfoo=bar\n");
    load_ini(s, f);
    EXPECT_EQ(s.label, "Crew 7");
    s.last_node = "B";
    // The save updates only the keys the program owns, so script_prefix stays the first key of
    // [user] and [extra] survives.
    ASSERT_TRUE(save_ini(s, f));
    IniFile ini;
    ini.load(ini_path());
    EXPECT_EQ(ini.read_string("user", "script_prefix", ""), "map.html");
    EXPECT_EQ(ini.read_string("extra", "foo", ""), "bar");
    EXPECT_EQ(ini.read_string("user", "last_node", ""), "B");
    EXPECT_EQ(ini.keys("user").front(), "script_prefix");
}

TEST_F(SettingsFixture, BooleansAndTheChineseRule) {
    struct Case {
        const char* language;
        const char* prefix;
        const char* expected;
    } cases[] = {{"Chinese", "http://x/map.html", "http://x/map_baidu.html"},
                 {"Chinese", "", "_baidu.html"},
                 {"chinese", "http://x/map.html", "http://x/map.html"},
                 {"english", "http://x/map.html", "http://x/map.html"}};
    // language must be exactly "Chinese" (case matters) for script_prefix "…map.html" to become
    // "…map_baidu.html". An empty prefix then yields "_baidu.html". The same file shows that
    // "True" reads as true, "0" reads as false, and an empty data_dir falls back to the default.
    for (const auto& c : cases) {
        write_text(ini_path(),
                   std::string("[user]\nlanguage=") + c.language + "\nscript_prefix=" + c.prefix +
                       "\n[system]\neasygo=True\ndrawpipelines=0\n[files]\ndata_dir=\n");
        Settings s;
        load_ini(s, f);
        EXPECT_EQ(s.script_prefix, c.expected) << c.language << " " << c.prefix;
        EXPECT_TRUE(s.easygo);
        EXPECT_FALSE(s.drawpipelines);
        EXPECT_EQ(s.data_dir, f.default_data) << "an empty data_dir means the default";
    }
}

// Keys are read in order, so label is already applied when the non-integer tolerance throws a
// ConversionError. The error names the key and quotes the bad value.
TEST_F(SettingsFixture, MalformedIntegerStopsAtItsKey) {
    write_text(ini_path(), "[user]\nlabel=L\ntolerance=ten\n");
    Settings s;
    try {
        load_ini(s, f);
        FAIL();
    } catch (const ConversionError& e) {
        EXPECT_NE(e.message.find("tolerance"), std::string::npos);
        EXPECT_NE(e.message.find("'ten'"), std::string::npos);
    }
    EXPECT_EQ(s.label, "L");
}

TEST_F(SettingsFixture, VersionRuleAndFirstStart) {
    write_text(shipped / "english.csv", "1;one\n");
    write_text(shipped / "english.tab", "tab\n");
    write_text(shipped / "colortable.ini", "[c]\n");
    // On first start setup_folders copies every shipped file into the config folder.
    ASSERT_TRUE(setup_folders(f));
    EXPECT_TRUE(file_exists(f.config + "english.csv")) << "first start copies the shipped folder";
    EXPECT_TRUE(file_exists(f.config + "colortable.ini"));

    Settings s;
    load_ini(s, f);
    // A first start leaves version empty, and saves_on_close is false in that case.
    EXPECT_FALSE(saves_on_close(s)) << "a first start does not save on close";
    ScriptedDialogs dialogs;
    check_updates(s, f, dialogs);
    ASSERT_EQ(dialogs.texts("message").size(), 1u);
    // check_updates shows one "Softwareupdate..." message and stores version 1.54, which the next
    // load reads back. After that, a further check shows nothing.
    EXPECT_EQ(dialogs.texts("message")[0], "Softwareupdate...");

    Settings next;
    load_ini(next, f);
    EXPECT_EQ(next.version, "1.54");
    EXPECT_TRUE(saves_on_close(next));
    ScriptedDialogs quiet;
    check_updates(next, f, quiet);
    EXPECT_TRUE(quiet.log.empty());
}

TEST_F(SettingsFixture, StartOverwritesShippedCsvAndTabOnly) {
    write_text(shipped / "english.csv", "1;shipped\n");
    write_text(shipped / "english.tab", "shipped\n");
    write_text(shipped / "colortable.ini", "shipped\n");
    ASSERT_TRUE(setup_folders(f));
    write_text(f.config + "english.csv", "1;user\n");
    write_text(f.config + "english.tab", "user\n");
    write_text(f.config + "colortable.ini", "user\n");
    write_text(f.config + "own.usr", "user\n");
    // A later setup_folders copies the shipped .csv and .tab files over the user's copies again.
    // Every other file, shipped or the user's own, is left as it is.
    ASSERT_TRUE(setup_folders(f));
    EXPECT_EQ(read_text(f.config + "english.csv"), "1;shipped\n");
    EXPECT_EQ(read_text(f.config + "english.tab"), "shipped\n");
    EXPECT_EQ(read_text(f.config + "colortable.ini"), "user\n");
    EXPECT_EQ(read_text(f.config + "own.usr"), "user\n");
}

TEST_F(SettingsFixture, ResetFoldersKeepsTheSettingsInMemory) {
    write_text(shipped / "english.csv", "1;x\n");
    ASSERT_TRUE(setup_folders(f));
    write_text(f.config + "stale.txt", "old");
    Settings s;
    s.label = "Crew";
    // reset_folders clears the config folder and then saves the in-memory settings, so the label
    // comes back on the next load.
    ASSERT_TRUE(reset_folders(s, f));
    EXPECT_FALSE(file_exists(f.config + "stale.txt"));
    Settings back;
    load_ini(back, f);
    EXPECT_EQ(back.label, "Crew");
}

// match_mask ignores case; '*' matches any run of characters and '?' exactly one. The whole name
// must match, so a ".bak" suffix fails "*.csv".
TEST(Masks, MatchCaseBlind) {
    EXPECT_TRUE(match_mask("english.csv", "*.csv"));
    EXPECT_TRUE(match_mask("ENGLISH.CSV", "*.csv"));
    EXPECT_FALSE(match_mask("english.csv.bak", "*.csv"));
    EXPECT_TRUE(match_mask("a.tab", "?.tab"));
}
