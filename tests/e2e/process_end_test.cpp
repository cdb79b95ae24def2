// No simulator outlives what started it: the simulator ends with its parent,
// and a demo whose reader stops early still ends cleanly.
#include "e2e/sim_process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Running: present and not a zombie waiting for a parent that never reaps.
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

bool ends_within(pid_t pid, int ms) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (!running(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !running(pid);
}

} // namespace

TEST(ProcessEnd, SimulatorEndsWithTheProcessThatStartedIt) {
    const std::string dir = e2e::make_temp_folder();
    const std::string sock = dir + "/radio.sock";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t middle = ::fork();
    ASSERT_GE(middle, 0);
    if (middle == 0) {
        // The starter: starts the simulator, waits for its socket, then dies
        // without stopping it.
        const pid_t sim = ::fork();
        if (sim == 0) {
            const std::string exe = e2e::bin_dir() + "trevo-radiosim";
            ::execl(exe.c_str(), exe.c_str(), "--socket", sock.c_str(), nullptr);
            ::_exit(127);
        }
        for (int i = 0; i < 250 && !exists(sock); ++i)
            ::usleep(20000);
        (void)!::write(fds[1], &sim, sizeof sim);
        ::_exit(0);
    }
    ::close(fds[1]);
    pid_t sim = -1;
    ASSERT_EQ(::read(fds[0], &sim, sizeof sim), static_cast<ssize_t>(sizeof sim));
    ::close(fds[0]);
    ::waitpid(middle, nullptr, 0);
    ASSERT_GT(sim, 0);
    const bool ended = ends_within(sim, 5000);
    if (!ended)
        ::kill(sim, SIGKILL);
    EXPECT_TRUE(ended) << "the simulator outlived its parent";
    // It ended as on SIGTERM: its socket is gone.
    EXPECT_FALSE(exists(sock));
    e2e::remove_folder(dir);
}

TEST(ProcessEnd, DemoReadByHeadEndsAndStopsItsSimulator) {
    const std::string dir = e2e::make_temp_folder();
    const std::string keep = dir + "/demo";
    // Bash reports the tool's own status: 141 would be death by SIGPIPE.
    const std::string cmd = "bash -c 'set -o pipefail; \"$0\" demo --home \"$1\" --keep \"$2\" "
                            "2>/dev/null | head -c 0; echo ${PIPESTATUS[0]}' '" +
                            e2e::bin_dir() + "pelquor-cli' '" + dir + "' '" + keep + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[64] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    ::pclose(p);
    const int status = std::atoi(std::string(buf, n).c_str());
    EXPECT_NE(status, 128 + SIGPIPE) << "pelquor-cli died on SIGPIPE";
    EXPECT_EQ(status, 0);
    // The simulator was stopped: it removes its socket when it ends.
    EXPECT_FALSE(exists(keep + "/radio.sock"));
    e2e::remove_folder(dir);
}
