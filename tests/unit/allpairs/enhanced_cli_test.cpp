// pelquor-cli correlate --enhanced on a synthetic group: the leak's delay on
// every pair with a pipe, the pipe's band, the confidence classes, and the
// option checks.
#include "synthetic_group.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

namespace fs = std::filesystem;

struct CliRun {
    int status = -1;
    std::string out;
};

CliRun run_cli(const std::string& args) {
    const char* bin = std::getenv("PELQUOR_BIN_DIR");
    CliRun r;
    if (!bin)
        return r;
    const std::string cmd = std::string(bin) + "/pelquor-cli " + args + " 2>/dev/null";
    FILE* f = ::popen(cmd.c_str(), "r");
    if (!f)
        return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), f)) > 0)
        r.out.append(buf.data(), n);
    const int st = ::pclose(f);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

class EnhancedCli : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("PELQUOR_BIN_DIR"), nullptr);
        root_ = fs::temp_directory_path() /
                ("pelquor_enhanced_cli_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 "_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "home");
        dir_ = root_ / "data" / "site";
        // Loggers 1 - 2 - 3 on a line, the leak 60 m from logger 1 on the
        // 200 m pipe to logger 2; logger 4 hears nothing of it.
        const double t1 = 60.0 / 1000, t2 = 140.0 / 1000, t3 = t2 + 100.0 / 1250 + 50.0 / 500;
        g_.loggers = {{101, "north", int(std::lround(t1 * rate))},
                      {102, "hydrant", int(std::lround(t2 * rate))},
                      {103, "valve", int(std::lround(t3 * rate))},
                      {104, "far", 0, true}};
        g_.pipes = {{2, 1, {{200, 1000}}}, {2, 3, {{100, 1250}, {50, 500}}}};
        synth::write_group(dir_, g_, 7);
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string cmd(const std::string& extra) const {
        return "--home " + (root_ / "home").string() + " correlate " + dir_.string() + " " + extra;
    }
    static constexpr int rate = 6554;
    synth::Group g_;
    fs::path root_, dir_;
};

TEST_F(EnhancedCli, LocatesTheLeakWithConfidenceAndBand) {
    const CliRun r = run_cli(cmd("--enhanced"));
    ASSERT_EQ(r.status, 0) << r.out;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["method"], "enhanced");
    EXPECT_EQ(j["filter1_li"], 180); // the stored band stays
    ASSERT_EQ(j["pairs"].size(), 6u);
    for (const auto& p : j["pairs"]) {
        const int index = p["index"];
        SCOPED_TRACE("pair " + std::to_string(index));
        EXPECT_EQ(p["weighting"], "ML");
        EXPECT_TRUE(p["tones_removed"].empty());
        if (p["pipe"] == "none") {
            EXPECT_LT(p["qf"].get<int>(), 3); // noise is never green
            EXPECT_EQ(p["band"]["li"], 10);   // the whole usable band, no prior
            EXPECT_EQ(p["band"]["re"], 3000);
            EXPECT_TRUE(p["prior_band"].is_null());
            EXPECT_EQ(p["uncertainty_m"], 0.0);
            continue;
        }
        const int a = p["lo1_index"], b = p["lo2_index"];
        // Pipe (2, 3) hears the leak through logger 2 (102): beyond its end A.
        if (a == 2 && b == 3) {
            EXPECT_EQ(p["outside"], "a");
            EXPECT_EQ(p["distance_a_string"], "beyond 102");
            EXPECT_EQ(p["distance_a"], 0.0);
        } else {
            EXPECT_TRUE(p["outside"].is_null());
        }
        const int later = g_.loggers[b - 1].delay - g_.loggers[a - 1].delay;
        EXPECT_EQ(p["peak_index"], 8192 - later);
        EXPECT_EQ(p["qf"], 3);
        EXPECT_GT(p["confidence"].get<double>(), 9.0);
        EXPECT_GT(p["uncertainty_m"].get<double>(), 0.0);
        EXPECT_LT(p["uncertainty_m"].get<double>(), 10.0);
    }
    // Pair 1 is the 200 m metal pipe stored (2, 1): the leak 140 m from 2,
    // the prior band 1.5 kHz·100 m / 200 m, the analysed band all of it.
    const auto& p1 = j["pairs"][0];
    EXPECT_EQ(p1["pipe"], "direct");
    EXPECT_EQ(p1["prior_band"]["re"], 750);
    EXPECT_EQ(p1["prior_band"]["li"], 75);
    EXPECT_EQ(p1["band"]["re"], 3000);
    EXPECT_TRUE(p1["outside"].is_null());
    EXPECT_NEAR(p1["distance_a"].get<double>(), 140.0, 1.0);
}

TEST_F(EnhancedCli, UsersBandWinsAndOptionsAreChecked) {
    const CliRun r = run_cli(cmd("--enhanced --band 100:900 --weighting phat"));
    ASSERT_EQ(r.status, 0) << r.out;
    const auto j = nlohmann::json::parse(r.out);
    for (const auto& p : j["pairs"]) {
        EXPECT_EQ(p["band"]["li"], 100);
        EXPECT_EQ(p["band"]["re"], 900);
        EXPECT_EQ(p["weighting"], "PHAT");
    }
    // The usual run has none of the enhanced fields.
    const CliRun plain = run_cli(cmd(""));
    ASSERT_EQ(plain.status, 0);
    EXPECT_FALSE(nlohmann::json::parse(plain.out)["pairs"][0].contains("confidence"));

    EXPECT_EQ(run_cli(cmd("--enhanced --weighting gcc")).status, 2);
    EXPECT_EQ(run_cli(cmd("--weighting scot")).status, 2);
    EXPECT_EQ(run_cli(cmd("--enhanced --velocity-tolerance 80")).status, 2);
}

} // namespace

// The band the crew set in the window is saved with the group: the command
// line analyses the same band as the window, without --band.
TEST_F(EnhancedCli, TakesTheBandSavedInTheGroup) {
    g_.filter1_li = 250;
    g_.filter1_re = 1400;
    synth::write_group(dir_, g_, 7);
    const CliRun saved = run_cli(cmd("--enhanced"));
    ASSERT_EQ(saved.status, 0) << saved.out;
    const CliRun given = run_cli(cmd("--enhanced --band 250:1400"));
    ASSERT_EQ(given.status, 0) << given.out;
    const auto js = nlohmann::json::parse(saved.out), jg = nlohmann::json::parse(given.out);
    ASSERT_EQ(js["pairs"].size(), jg["pairs"].size());
    for (size_t i = 0; i < js["pairs"].size(); ++i) {
        SCOPED_TRACE("pair " + std::to_string(i + 1));
        EXPECT_EQ(js["pairs"][i]["band"]["li"], 250);
        EXPECT_EQ(js["pairs"][i]["band"]["re"], 1400);
        EXPECT_EQ(js["pairs"][i]["confidence"], jg["pairs"][i]["confidence"]);
        EXPECT_EQ(js["pairs"][i]["distance_a_string"], jg["pairs"][i]["distance_a_string"]);
    }
    EXPECT_EQ(js["verdict"], jg["verdict"]);
}
