/*
 * Runs the pelquor-cli program as a child process and checks what it does with group folders: the
 * JSON that "group show" prints for a hand-written file, the exit statuses, the bytes that "group
 * resave" writes, and that a group saved under a German locale reads and resaves the same under
 * the C locale. run_cli builds one shell command from the PELQUOR_BIN_DIR environment variable, or
 * the working folder when it is unset. It captures standard output only and returns the child's
 * exit code. Tests that need a data home pass "--home" with a TempDir path.
 */
#include "base/numbers.h"
#include "groups/group_file.h"
#include "map/placement.h"
#include "unit/common/locale_guard.h"
#include "unit/common/temp_home.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

using pelquor::test::german_locale;
using pelquor::test::LocaleGuard;
using pelquor::test::read_text;
using pelquor::test::TempDir;
using pelquor::test::write_text;

namespace {

// status stays -1 when popen fails or when the child did not exit normally, for example when a
// signal ended it.
struct CliRun {
    int status = -1;
    std::string out;
};

// env: assignments put before the command, such as "LC_ALL=C".
CliRun run_cli(const std::string& args, const std::string& env = "") {
    const char* bin = std::getenv("PELQUOR_BIN_DIR");
    // Standard error goes to /dev/null, so out holds only what the program printed and can be
    // parsed as JSON.
    std::string cmd =
        env + " " + std::string(bin ? bin : ".") + "/pelquor-cli " + args + " 2>/dev/null";
    CliRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    // The loop reads until end of file, so output longer than the 4096-byte buffer is appended in
    // pieces and nothing is lost.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int st = ::pclose(p);
    // A child ended by a signal has no exit code, so it is reported as -1, the same as a failed
    // popen.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

} // namespace

TEST(GroupCli, ShowPrintsAHandWrittenFileAsRead) {
    TempDir home;
    const std::string dir = home / "data/Site";
    // The file mixes forms a program save never writes: blanks around the comment, a decimal comma
    // in the pipe length ("12,5"), a full Windows path as filename, a blank diameter, man=TRUE,
    // and a [log2] without a filename.
    write_text(dir + "/corr_grp.ini",
               "[comm]\n comment = Hand written \nsync_time=4294967295\ncount=2\n"
               "pipes_count=1\nrange_mode=2\nactual_pipe=3\n"
               "[log1]\nID=1234\nfilename=C:\\old\\L1234_B0.wav\n[log2]\nID=1235\n"
               "[pipe_1]\nlength=12,5\nlog1=1\nlog2=2\nsections=1\n"
               "[pipe_1_sec1]\nlength=12.3\ndiameter= \nman=TRUE\nvel=1100\n");
    CliRun r = run_cli("--home " + home.path() + " group show " + dir);
    ASSERT_EQ(r.status, 0) << r.out;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["comment"], "Hand written");
    // 4294967295 is the largest unsigned 32-bit value, so sync_time must come through unsigned and
    // unclipped.
    EXPECT_EQ(j["sync_time"], 4294967295u);
    EXPECT_EQ(j["actual_pipe"], 3);
    EXPECT_EQ(j["range_mode"], 2);
    // sample_rate follows from range_mode=2 (sample_rate_of_range(2) is 1638 in the group tests).
    // dev_type and stop are not in the file, so they show their defaults.
    EXPECT_EQ(j["sample_rate"], 1638);
    EXPECT_EQ(j["dev_type"], 104);
    EXPECT_EQ(j["stop"], 3);
    ASSERT_EQ(j["loggers"].size(), 2u);
    // Only the base name of the Windows path is kept.
    EXPECT_EQ(j["loggers"][0]["filename"], "L1234_B0.wav");
    ASSERT_EQ(j["pipes"].size(), 1u);
    EXPECT_DOUBLE_EQ(j["pipes"][0]["length"].get<double>(), 12.5);
    // 12.3 is stored as a float, and widened to double it prints as 12.3000001907349.
    EXPECT_DOUBLE_EQ(j["pipes"][0]["pipe"][0]["length"].get<double>(), 12.3000001907349);
    EXPECT_EQ(j["pipes"][0]["pipe"][0]["diameter"], "");
    EXPECT_EQ(j["pipes"][0]["pipe"][0]["man"], true);
}

// Status 2 is for a bad command line (a missing folder argument or an unknown command). Status 1
// is for a folder that cannot be loaded: no group file, or count=12, which is beyond the eight
// logger records.
TEST(GroupCli, ExitStatuses) {
    TempDir home;
    EXPECT_EQ(run_cli("group show").status, 2);
    EXPECT_EQ(run_cli("group show " + home / "nothing").status, 1);
    write_text(home / "bad/corr_grp.ini", "[comm]\ncount=12\n");
    EXPECT_EQ(run_cli("group show " + home / "bad").status, 1);
    EXPECT_EQ(run_cli("no-such-command").status, 2);
}

TEST(GroupCli, ResaveRewritesAsTheProgramSaves) {
    TempDir home;
    const std::string dir = home / "data/Site";
    // count=1, so [log2] is beyond the count and the resave drops it.
    write_text(dir + "/corr_grp.ini",
               "[comm]\ncount=1\npipes_count=0\n[log1]\nID=5\n[log2]\nID=6\n");
    write_text(dir + "/corr_grp.txt", "note one\r\nnote two\r\n");
    CliRun r = run_cli("--home " + home.path() + " group resave " + dir);
    ASSERT_EQ(r.status, 0);
    std::string text = read_text(dir + "/corr_grp.ini");
    // rfind with position 0 tests for a prefix: the rewritten file starts with [comm] and
    // comment=, with CRLF line ends.
    EXPECT_EQ(text.rfind("[comm]\r\ncomment=\r\n", 0), 0u) << text;
    EXPECT_EQ(text.find("[log2]"), std::string::npos);
    // The notes file is left byte for byte.
    EXPECT_EQ(read_text(dir + "/corr_grp.txt"), "note one\r\nnote two\r\n");
}

// A group saved on a German crew's laptop reads the same on a machine under C:
// the same lengths, velocities and map bounds, and a resave there writes the
// same bytes.
TEST(GroupCli, GroupSavedUnderAGermanLocaleReadsTheSameUnderC) {
    using namespace pelquor;
    TempDir home;
    GroupState g;
    auto& s = g.corr_log_set;
    std::string written;
    {
        // Everything up to the closing brace runs under de_DE. The guard's destructor restores the
        // old locale before run_cli starts the C-locale child.
        LocaleGuard german(german_locale);
        ASSERT_TRUE(german.ok()) << german_locale << " is not installed (scripts/install-deps.sh)";
        s.comment = "Hauptstrasse";
        s.count = 2;
        const char* positions[][2] = {{"52.5171", "13.3889"}, {"52.5185", "13.3921"}};
        for (int n = 1; n <= 2; ++n) {
            s.corr_log[n].ID = 1233 + n;
            s.corr_log[n].latitude = positions[n - 1][0];
            s.corr_log[n].longitude = positions[n - 1][1];
        }
        s.pipes_count = 1;
        Ttotal_pipe& p = s.pipes[1];
        p.log1 = 1;
        p.log2 = 2;
        p.sections = 2;
        // "12,3" is parsed with a decimal comma while the German locale is active.
        p.pipe[1] = {my_StrToFloat("12,3"), "100", "Steel", 1100, false};
        // A manual section as a load leaves it (the blanks the editor puts in
        // are trimmed away by the reader).
        p.pipe[2] = {my_StrToFloat("7.25"), "", "", 1350, true};
        p.length = p.pipe[1].length + p.pipe[2].length;
        // The map bounds compared below are read from s after this call and the save.
        ASSERT_TRUE(place_loggers_offline(s));
        s.tree_path = "Site";
        g.group_not_loaded = false;
        std::filesystem::create_directories(home / "data/Site");
        ASSERT_EQ(corr_log_set_save_ini(g, home / "data/"), SaveResult::written);
        written = read_text(home / "data/Site/corr_grp.ini");
    }
    // Even under the German locale the save writes a decimal point and 15 significant digits, and
    // no comma appears anywhere in the file.
    EXPECT_NE(written.find("[pipe_1_sec1]\r\nlength=12.3000001907349\r\n"), std::string::npos)
        << written;
    EXPECT_EQ(written.find(','), std::string::npos) << written;

    // The child gets LC_ALL=C and LANG=C, so it reads the file under the C locale.
    CliRun r = run_cli("group show " + home / "data/Site", "LC_ALL=C LANG=C");
    ASSERT_EQ(r.status, 0) << r.out;
    auto j = nlohmann::json::parse(r.out);
    const auto& pipe = j["pipes"][0];
    EXPECT_FLOAT_EQ(pipe["length"].get<float>(), s.pipes[1].length);
    ASSERT_EQ(pipe["pipe"].size(), 2u);
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(pipe["pipe"][k - 1]["length"].get<float>(), s.pipes[1].pipe[k].length);
        EXPECT_EQ(pipe["pipe"][k - 1]["vel"], s.pipes[1].pipe[k].vel);
    }
    const struct {
        const char* key;
        // saved is a reference into s, so it holds the bounds the save wrote.
        const std::string& saved;
        // Each bound must lie past the outermost logger in its direction (north of 52.5185, west
        // of 13.3889, and so on) but inside the range of latitudes or longitudes.
        double lo, hi; // the loggers' extent the bounds hold with their margin
    } bounds[] = {{"map_north", s.map_north, 52.5185, 90},
                  {"map_south", s.map_south, -90, 52.5171},
                  {"map_west", s.map_west, -180, 13.3889},
                  {"map_east", s.map_east, 13.3921, 180}};
    for (const auto& b : bounds) {
        SCOPED_TRACE(b.key);
        const std::string text = j[b.key].get<std::string>();
        EXPECT_EQ(text, b.saved);
        const auto v = point_number(text);
        ASSERT_TRUE(v.has_value()) << text;
        EXPECT_GT(*v, b.lo);
        EXPECT_LT(*v, b.hi);
    }

    // A resave under C must give the bytes written under German exactly.
    r = run_cli("group resave " + home / "data/Site", "LC_ALL=C LANG=C");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_text(home / "data/Site/corr_grp.ini"), written);
}
