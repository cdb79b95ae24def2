// The simulator's [physics] switch: sites without it keep their recordings;
// with it the loss along plastic, the pump line, traffic and the clock
// offset show in the samples.
#include "base/numbers.h"
#include "sim/site.h"
#include "sim/synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <numbers>

namespace {

constexpr int rate = 6554;

uint64_t fnv(const std::vector<int16_t>& x) {
    uint64_t h = 1469598103934665603ULL;
    for (int16_t v : x) {
        h ^= static_cast<uint16_t>(v);
        h *= 1099511628211ULL;
    }
    return h;
}

TEST(SimPhysics, SitesWithoutPhysicsKeepTheirRecordings) {
    const char* src = std::getenv("PELQUOR_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    radiosim::Site site;
    std::string err;
    ASSERT_TRUE(radiosim::load_site(std::string(src) + "/sim/sites/demo.site", site, err)) << err;
    EXPECT_FALSE(site.has_physics);
    // Hashes of the demo site's recordings as they were before the switch.
    EXPECT_EQ(fnv(radiosim::synth_block(site, 1, 1, rate)), 4541762873054076016ULL);
    EXPECT_EQ(fnv(radiosim::synth_block(site, 3, 7, rate)), 16802122744936081562ULL);
}

// Power of x around f (Hz), from a plain DFT over the block.
double power_at(const std::vector<int16_t>& x, double f, double width = 20) {
    double sum = 0;
    for (double g = f - width / 2; g <= f + width / 2; g += 1.0) {
        std::complex<double> acc = 0;
        for (size_t n = 0; n < x.size(); n += 1)
            acc += double(x[n]) * std::polar(1.0, -2 * std::numbers::pi * g * n / rate);
        sum += std::norm(acc);
    }
    return sum;
}

std::string two_loggers(const std::string& physics, double distance = 0) {
    return "[logger]\nid = 1\n[logger]\nid = 2\n[pipe]\nfrom = 1\nto = 2\nsection = 50, PVC, "
           "110, 383\n[leak]\npipe = 1\ndistance = " +
           pelquor::general_text(distance, 15) + "\n[physics]\n" + physics;
}

TEST(SimPhysics, PlasticLosesTwentyDecibelsAtFiveHundredHertzOverFiftyMetres) {
    radiosim::Site site;
    std::string err;
    ASSERT_TRUE(radiosim::parse_site(two_loggers("snr_db = 60\ndispersion = 0\n"), site, err))
        << err;
    double near_lo = 0, near_hi = 0, far_lo = 0, far_hi = 0;
    for (int b = 1; b <= 3; ++b) {
        const auto near = radiosim::synth_block(site, 1, b, rate);
        const auto far = radiosim::synth_block(site, 2, b, rate);
        near_lo += power_at(near, 60);
        near_hi += power_at(near, 500);
        far_lo += power_at(far, 60);
        far_hi += power_at(far, 500);
    }
    // Each logger is scaled to the site's level: compare the shapes.
    const double drop = 10 * std::log10((far_hi / far_lo) / (near_hi / near_lo));
    // exp(-beta f d) with 20 dB at 500 Hz over 50 m, relative to 60 Hz.
    EXPECT_NEAR(drop, -20.0 * (500 - 60) / 500, 2.0);
}

TEST(SimPhysics, PumpTrafficAndOffsetShow) {
    radiosim::Site quiet, pump, traffic;
    std::string err;
    ASSERT_TRUE(radiosim::parse_site(two_loggers("snr_db = 0\n", 25), quiet, err)) << err;
    ASSERT_TRUE(radiosim::parse_site(
        two_loggers("snr_db = 0\npump = 300\npump_at = 2\npump_db = 10\n", 25), pump, err))
        << err;
    ASSERT_TRUE(radiosim::parse_site(two_loggers("snr_db = 0\ntraffic = 1\ntraffic_db = 15\n", 25),
                                     traffic, err))
        << err;
    const auto q = radiosim::synth_block(quiet, 2, 1, rate);
    const auto p = radiosim::synth_block(pump, 2, 1, rate);
    EXPECT_GT(power_at(p, 300, 4), 30 * power_at(q, 300, 4));
    // A burst of a second or more, far above the level.
    const auto t = radiosim::synth_block(traffic, 1, 1, rate);
    double peak = 0;
    for (int16_t v : t)
        peak = std::max(peak, std::fabs(double(v)));
    EXPECT_GT(peak, 4 * 200.0);

    // Bad physics is refused with the reason.
    radiosim::Site bad;
    EXPECT_FALSE(radiosim::parse_site(two_loggers("pump = 300\npump_at = 9\n"), bad, err));
    EXPECT_NE(err.find("pump_at"), std::string::npos);
    EXPECT_FALSE(radiosim::parse_site(two_loggers("snr = 3\n"), bad, err));
    EXPECT_FALSE(radiosim::parse_site(two_loggers("pump = 120\n"), bad, err));
    EXPECT_FALSE(
        radiosim::parse_site(two_loggers("source_low = 900\nsource_high = 100\n"), bad, err));
}

TEST(SimPhysics, ClockOffsetDelaysTheEvenSlot) {
    radiosim::Site a, b;
    std::string err;
    ASSERT_TRUE(radiosim::parse_site(two_loggers("snr_db = 20\n", 25), a, err));
    ASSERT_TRUE(
        radiosim::parse_site(two_loggers("snr_db = 20\nclock_offset_ms = 10\n", 25), b, err));
    // Slot 1 is unchanged; slot 2 arrives about 65 samples later.
    EXPECT_EQ(radiosim::synth_block(a, 1, 2, rate), radiosim::synth_block(b, 1, 2, rate));
    const auto x = radiosim::synth_block(a, 2, 2, rate);
    const auto y = radiosim::synth_block(b, 2, 2, rate);
    int best = 0;
    double top = -1;
    for (int lag = 0; lag < 120; ++lag) {
        double s = 0;
        for (size_t n = 200; n + 200 < x.size(); ++n)
            s += double(x[n]) * y[n + static_cast<size_t>(lag)];
        if (s > top)
            top = s, best = lag;
    }
    EXPECT_NEAR(best, 66, 1);
}

} // namespace
