// The whole job through the hidraw backend: trevo-radiosim's radio interface
// served as an emulated hidraw device, pelquor-cli run as a crew runs it.
// Program, Read until the interface is pulled out, Read again once it is
// plugged back in, Correlate.
#include "emulated_hidraw.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using json = nlohmann::json;

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// trevo-radiosim on a socket of its own, reached through an emulated hidraw
// device as the interface's USB side would.
class SimulatedInterface {
  public:
    SimulatedInterface(const std::string& folder, std::vector<std::string> options) {
        const std::string socket_path = folder + "/radio.sock";
        std::vector<std::string> args{env("PELQUOR_BIN_DIR") + "/trevo-radiosim", "--socket",
                                      socket_path};
        args.insert(args.end(), options.begin(), options.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::unsetenv("LD_PRELOAD"); // the simulator talks to no device itself
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        struct stat st {};
        for (int i = 0; i < 250 && ::stat(socket_path.c_str(), &st) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        bridge_ = std::make_unique<SocketBridge>(socket_path);
    }
    ~SimulatedInterface() {
        bridge_.reset();
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool connected() const { return bridge_->connected(); }
    void serve(Hidraw& device) { bridge_->serve(device); }
    bool pulled_out() const { return bridge_->pulled_out(); }

  private:
    pid_t pid_ = -1;
    std::unique_ptr<SocketBridge> bridge_;
};

struct CliRun {
    int status = -1;
    std::string out, err;
};

CliRun cli(const std::string& home, const std::string& words) {
    const std::string err_file = home + "/stderr.txt";
    const std::string cmd = env("PELQUOR_BIN_DIR") + "/pelquor-cli --home '" + home + "' " + words +
                            " 2>'" + err_file + "'";
    CliRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr)
        return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream in(err_file, std::ios::binary);
    r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return r;
}

class TheWholeJob : public ::testing::Test {
  protected:
    void SetUp() override {
        ::unsetenv("TREVOHID_SIM"); // the hidraw backend, in pelquor-cli too
        char tmpl[] = "/tmp/pelquor-hidraw-job-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        home_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(home_); }
    std::string home_;
};

} // namespace

TEST_F(TheWholeJob, ProgramReadWithAnUnplugAndResumeThenCorrelate) {
    CliRun made = cli(home_, "demo-home '" + home_ + "'");
    ASSERT_EQ(made.status, 0) << made.err;
    std::string dir = json::parse(made.out)["group"].get<std::string>();
    if (dir.back() == '/')
        dir.pop_back();

    DeviceBus bus;
    std::filesystem::create_directories(home_ + "/sim1");
    {
        // The interface is pulled out once 20 block streams went out.
        SimulatedInterface sim(home_ + "/sim1", {"--ready", "--unplug-after", "20"});
        ASSERT_TRUE(sim.connected());
        Hidraw& radio = bus.plug();
        sim.serve(radio);

        CliRun program = cli(home_, "program '" + dir + "'");
        ASSERT_EQ(program.status, 0) << program.err;
        EXPECT_TRUE(json::parse(program.out)["ok"].get<bool>());

        CliRun read = cli(home_, "read '" + dir + "'");
        EXPECT_EQ(read.status, 1) << "the read cannot have succeeded: " << read.err;
        EXPECT_TRUE(sim.pulled_out());
        if (!read.out.empty()) {
            EXPECT_FALSE(json::parse(read.out)["ok"].get<bool>()) << read.out;
        }
        bus.unplug(radio);
    }

    std::filesystem::create_directories(home_ + "/sim2");
    SimulatedInterface sim(home_ + "/sim2", {"--ready"});
    ASSERT_TRUE(sim.connected());
    Hidraw& radio = bus.plug(); // plugged in again: a new hidraw node
    sim.serve(radio);
    CliRun read = cli(home_, "read '" + dir + "'");
    ASSERT_EQ(read.status, 0) << read.err;
    json rj = json::parse(read.out);
    EXPECT_TRUE(rj["ok"].get<bool>());
    EXPECT_EQ(rj["found"], rj["total"]) << read.out;

    CliRun corr = cli(home_, "correlate '" + dir + "' --enhanced");
    ASSERT_EQ(corr.status, 0) << corr.err;
    bool seen = false;
    const json cj = json::parse(corr.out);
    for (const auto& p : cj["pairs"]) {
        if (p["id_a"] == 4101 && p["id_b"] == 4102) {
            seen = true;
            // The demo site's leak lies 73 m from 4101 on that pipe.
            EXPECT_NEAR(p["distance_a"].get<double>(), 73.0, 3.0) << p.dump();
        }
    }
    EXPECT_TRUE(seen) << corr.out;
}
