// A night's data under faults, run as a crew runs pelquor-cli: a full disk,
// the interface pulled out, the process killed, a logger that sends nothing,
// a packet with a wrong number, and the second night after the first.
#include "base/files.h"
#include "e2e/sim_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using e2e::byte_at;
using e2e::CliRun;
using e2e::SimProcess;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr int recording_bytes = 44 + 2 * 20480;

CliRun cli(const std::string& home, const std::string& words) {
    return e2e::run_cli(home, words);
}

// The demo group (five loggers, their pipes, instant measuring) in home.
std::string demo_group(const std::string& home) {
    CliRun d = cli(home, "demo-home '" + home + "'");
    if (d.status != 0)
        return "";
    std::string dir = json::parse(d.out)["group"].get<std::string>();
    return dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
}

json show(const std::string& home, const std::string& dir) {
    CliRun s = cli(home, "group show '" + dir + "'");
    return s.status == 0 ? json::parse(s.out) : json();
}

// Block numbers of one logger in a read's JSON.
size_t blocks_of(const json& read, int32_t id) {
    for (const auto& r : read["recordings"])
        if (r["ID"] == id)
            return r["blocks"].size();
    return 0;
}

// Recordings directly in the folder that are whole.
int complete_recordings(const std::string& dir) {
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().extension() == ".wav" &&
            e.path().filename().string()[0] == 'L' && e.file_size() == recording_bytes)
            ++n;
    return n;
}

int requests_to(const SimProcess& sim, int32_t id) {
    int n = 0;
    for (const auto& m : sim.received_code(0xCB))
        if (((byte_at(m, 12) << 8) | byte_at(m, 13)) == id)
            ++n;
    return n;
}

// A process id that is surely not running: a child that has ended.
pid_t ended_pid() {
    pid_t p = ::fork();
    if (p == 0)
        ::_exit(0);
    ::waitpid(p, nullptr, 0);
    return p;
}

class CliFaults : public ::testing::Test {
  protected:
    std::string home = e2e::make_temp_folder();
    std::string dir = demo_group(home);
    void SetUp() override { ASSERT_FALSE(dir.empty()); }
    ~CliFaults() override { e2e::remove_folder(home); }
};

} // namespace

// The group folder on a tmpfs that is full: nothing can be saved there.
TEST_F(CliFaults, ProgramAndResetFailWhenTheGroupCannotBeSaved) {
    if (std::system("unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "no mount namespace here";
    SimProcess sim;
    const std::string keep = home + "/keep";
    fs::copy(dir, keep);
    for (const char* op : {"program", "reset"}) {
        SCOPED_TRACE(op);
        // Inside its own mount namespace: the group's files on a 64 KiB tmpfs
        // filled to the last byte, then the command.
        std::string script = "mount -t tmpfs -o size=64k tmpfs '" + dir + "' && cp '" + keep +
                             "'/* '" + dir + "'/ && (cat /dev/zero > '" + dir +
                             "/filler' 2>/dev/null; true) && exec " + e2e::bin_dir() +
                             "pelquor-cli --home '" + home + "' " + op + " '" + dir + "'";
        std::string cmd =
            "unshare -m sh -c \"" + script + "\" >'" + home + "/out.txt' 2>'" + home + "/err.txt'";
        int st = std::system(cmd.c_str());
        std::string out, err;
        pelquor::read_file(home + "/out.txt", out);
        pelquor::read_file(home + "/err.txt", err);
        ASSERT_TRUE(WIFEXITED(st)) << err;
        EXPECT_EQ(WEXITSTATUS(st), 1) << err;
        ASSERT_FALSE(out.empty()) << err;
        EXPECT_FALSE(json::parse(out)["ok"].get<bool>()) << out;
        EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
        EXPECT_EQ(err.find("All loggers synchronised"), std::string::npos) << err;
    }
}

// Night 2 after night 1: 4104 sends no block in night 2, so its night-1
// recordings must not count, yet they are kept.
TEST_F(CliFaults, TheSecondNightDoesNotCountTheFirst) {
    {
        SimProcess night1;
        ASSERT_EQ(cli(home, "program '" + dir + "'").status, 0);
        CliRun r = cli(home, "read '" + dir + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(json::parse(r.out)["found"], 50);
    }
    SimProcess night2({"--packets", "4104:*:0"});
    CliRun p = cli(home, "program '" + dir + "'");
    ASSERT_EQ(p.status, 0) << p.err;
    CliRun r = cli(home, "read '" + dir + "'");
    json j = json::parse(r.out);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(j["ok"].get<bool>());
    EXPECT_EQ(j["found"], 40);
    EXPECT_EQ(blocks_of(j, 4104), 0u);
    EXPECT_EQ(blocks_of(j, 4101), 10u);
    EXPECT_FALSE(pelquor::file_exists(dir + "/L4104_B0.wav"));
    // Night 1 lies apart, whole, in a folder of its own that opens as a group.
    int kept = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().filename() == "L4104_B0.wav" && e.path().parent_path() != fs::path(dir)) {
            ++kept;
            EXPECT_TRUE(pelquor::file_exists(e.path().parent_path().string() + "/corr_grp.ini"));
            EXPECT_EQ(complete_recordings(e.path().parent_path().string()), 50);
        }
    EXPECT_EQ(kept, 1);
}

// A logger that answers nothing costs its first block's three tries, not
// three tries of every block in two passes.
TEST_F(CliFaults, ASilentLoggerIsAskedOnce) {
    SimProcess sim({"--ready", "--silent", "4104"});
    CliRun r = cli(home, "read '" + dir + "'");
    json j = json::parse(r.out);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(j["ok"].get<bool>()) << "the JSON says what the exit status says";
    EXPECT_EQ(j["found"], 40);
    EXPECT_LE(requests_to(sim, 4104), 3);
    EXPECT_NE(r.err.find("4104"), std::string::npos) << r.err;
}

// The interface pulled out after 48 blocks: the read fails and says so;
// with the interface back, the next read fetches only the two missing.
TEST_F(CliFaults, InterfaceLostMidReadThenResumed) {
    {
        SimProcess sim({"--ready", "--unplug-after", "48"});
        CliRun r = cli(home, "read '" + dir + "'");
        EXPECT_EQ(r.status, 1);
        ASSERT_FALSE(r.out.empty()) << r.err;
        json j = json::parse(r.out);
        EXPECT_FALSE(j["ok"].get<bool>());
        EXPECT_EQ(j["found"], 48);
        EXPECT_NE(r.err.find("The radio interface was disconnected after 48 of 50 blocks; 2 "
                             "blocks of 4105 are missing. Plug it in and press Read to fetch "
                             "them."),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("48/50 OK"), std::string::npos) << r.err;
    }
    SimProcess again({"--ready"});
    CliRun r = cli(home, "read '" + dir + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json::parse(r.out)["found"], 50);
    EXPECT_EQ(again.received_code(0xCB).size(), 2u) << "only the blocks still missing";
}

// --remove-empty removes a logger only when it said it has no recordings.
TEST_F(CliFaults, RemoveEmptyOnlyWhatTheLoggerSaidIsEmpty) {
    const int pipes = show(home, dir)["pipes_count"].get<int>();
    ASSERT_GT(pipes, 0);
    struct Case {
        std::vector<std::string> sim;
        int count_after;
    };
    const Case cases[] = {
        {{"--ready", "--unplug-after", "12"}, 5},  // 4103..4105 never reached
        {{"--ready", "--silent", "4105"}, 5},      // never answered
        {{"--ready", "--packets", "4105:*:0"}, 4}, // answered: nothing recorded
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sim[1]);
        SimProcess sim(c.sim);
        CliRun r = cli(home, "read '" + dir + "' --remove-empty");
        json g = show(home, dir);
        EXPECT_EQ(g["count"], c.count_after) << r.err;
        if (c.count_after == 5) {
            EXPECT_EQ(g["pipes_count"], pipes);
            EXPECT_EQ(r.err.find("No recordings. Remove logger"), std::string::npos) << r.err;
        } else {
            EXPECT_NE(r.err.find("No recordings. Remove logger 4105? yes"), std::string::npos)
                << r.err;
        }
    }
}

// Killed mid-read: the next read fetches only what is missing, and the
// temporary files the killed process left are gone after it.
TEST_F(CliFaults, KilledMidReadThenResumed) {
    SimProcess sim({"--ready"});
    pid_t pid = ::fork();
    if (pid == 0) {
        std::string h = home, d = dir, exe = e2e::bin_dir() + "pelquor-cli";
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(exe.c_str(), exe.c_str(), "--home", h.c_str(), "read", d.c_str(), nullptr);
        ::_exit(127);
    }
    for (int i = 0; i < 3000 && complete_recordings(dir) < 20; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    const int before = complete_recordings(dir);
    ASSERT_GE(before, 20);
    ASSERT_LT(before, 50);
    // What a process killed while writing leaves behind.
    const std::string left[] = {dir + "/corr_grp.ini.tmp" + std::to_string(ended_pid()),
                                dir + "/L4105_B9.wav.tmp" + std::to_string(ended_pid())};
    for (const auto& f : left)
        std::ofstream(f) << "half";
    const size_t asked = sim.received_code(0xCB).size();

    CliRun r = cli(home, "read '" + dir + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json::parse(r.out)["found"], 50);
    EXPECT_EQ(sim.received_code(0xCB).size() - asked, static_cast<size_t>(50 - before));
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// A packet that carries another's number is fetched again, never stored
// under the wrong number.
TEST_F(CliFaults, ARenumberedPacketIsFetchedAgain) {
    const std::string other_home = e2e::make_temp_folder();
    const std::string clean = demo_group(other_home);
    {
        SimProcess sim({"--ready"});
        ASSERT_EQ(cli(other_home, "read '" + clean + "'").status, 0);
    }
    SimProcess sim({"--ready", "--renumber", "4101:0:50:51"});
    CliRun r = cli(home, "read '" + dir + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string got, want;
    ASSERT_TRUE(pelquor::read_file(dir + "/L4101_B0.wav", got));
    ASSERT_TRUE(pelquor::read_file(clean + "/L4101_B0.wav", want));
    EXPECT_TRUE(got == want) << "the recording holds every packet under its own number";
    e2e::remove_folder(other_home);
}
