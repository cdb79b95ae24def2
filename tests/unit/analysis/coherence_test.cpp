// The pair's coherence estimate on exactly known signals: a copy, independent
// noises, a known mix, a shared band, a delay, and too few blocks.
#include "analysis/coherence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace pelquor {
namespace {

constexpr int rate = 6554;
constexpr int blocks = 10;

int bin_of(double hz) {
    return static_cast<int>(std::lround(hz * fft_len / rate));
}

double mean_over(const std::vector<double>& v, double f0, double f1) {
    double s = 0;
    int n = 0;
    for (int k = bin_of(f0); k <= bin_of(f1); ++k, ++n)
        s += v[static_cast<size_t>(k)];
    return s / n;
}

// A = common + own_a noise, B = gain · common(t - d) + own_b noise; the
// common part white, or a sum of sines in lo .. hi Hz when hi > 0.
struct Mix {
    double own = 0;
    double gain = 1;
    int delay = 0;
    double lo = 0, hi = 0;
};

std::vector<double> estimate(const Mix& m, int n_blocks, unsigned seed = 7) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0, 1);
    std::uniform_real_distribution<double> u(0, 1);
    FftPlan plan(fft_len);
    CoherenceSums sums;
    const int room = 1000;
    std::vector<double> s(fft_len + room);
    std::vector<float> a(fft_len), b(fft_len);
    for (int blk = 0; blk < n_blocks; ++blk) {
        if (m.hi > 0) {
            std::fill(s.begin(), s.end(), 0.0);
            for (int j = 0; j < 100; ++j) {
                const double f = m.lo + (m.hi - m.lo) * u(rng), ph = 2 * std::numbers::pi * u(rng);
                for (size_t i = 0; i < s.size(); ++i)
                    s[i] += 0.14 * std::cos(2 * std::numbers::pi * f * i / rate + ph);
            }
        } else {
            for (double& v : s)
                v = g(rng);
        }
        for (int i = 0; i < fft_len; ++i) {
            a[static_cast<size_t>(i)] =
                static_cast<float>(s[static_cast<size_t>(room + i)] + m.own * g(rng));
            b[static_cast<size_t>(i)] = static_cast<float>(
                m.gain * s[static_cast<size_t>(room + i - m.delay)] + m.own * g(rng));
        }
        EXPECT_TRUE(sums.add_samples(a.data(), b.data(), plan));
    }
    EXPECT_EQ(sums.blocks(), n_blocks);
    return sums.msc();
}

TEST(Coherence, ScaledCopyIsOneEverywhere) {
    const std::vector<double> c = estimate({0, 2.5}, blocks);
    ASSERT_EQ(c.size(), static_cast<size_t>(fft_half + 1));
    for (int k = 1; k < fft_half; ++k)
        ASSERT_NEAR(c[static_cast<size_t>(k)], 1.0, 1e-6) << k;
}

TEST(Coherence, IndependentNoisesGiveAboutNothing) {
    // Own noise a thousand times the common part: the raw ten-block estimate
    // would read about 0.1 everywhere.
    const std::vector<double> c = estimate({1000}, blocks);
    EXPECT_LT(mean_over(c, 10, 3200), 0.02);
    for (int k = 1; k < fft_half; ++k)
        ASSERT_LT(c[static_cast<size_t>(k)], 0.2) << k;
}

TEST(Coherence, EqualCommonAndOwnNoiseGivesAQuarter) {
    // Signal and own noise of equal power on both sides: gamma^2 = (1/2)^2.
    const std::vector<double> c = estimate({1}, blocks);
    EXPECT_NEAR(mean_over(c, 10, 3200), 0.25, 0.03);
    EXPECT_NEAR(mean_over(c, 400, 600), 0.25, 0.06);
}

TEST(Coherence, SharedBandStandsOut) {
    // The common noise only in 500 .. 1000 Hz, own noise everywhere.
    const std::vector<double> c = estimate({0.05, 1, 0, 500, 1000}, blocks);
    EXPECT_GT(mean_over(c, 560, 940), 0.8);
    EXPECT_LT(mean_over(c, 100, 400), 0.05);
    EXPECT_LT(mean_over(c, 1200, 3000), 0.05);
}

TEST(Coherence, ADelayedCopyStaysCoherent) {
    // B hears the noise 300 samples earlier: only the windows' overlap is lost.
    const std::vector<double> c = estimate({0.01, 1, 300}, blocks);
    EXPECT_GT(mean_over(c, 50, 3200), 0.85);
}

TEST(Coherence, FewerThanTwoBlocksTellNothing) {
    for (int n : {0, 1}) {
        const std::vector<double> c = estimate({0}, n);
        for (double v : c)
            ASSERT_EQ(v, 0.0);
    }
}

TEST(Coherence, ABlockWithoutEnergyIsNotCounted) {
    CoherenceSums sums;
    std::vector<Tcomplex> zero(fft_len, Tcomplex{0, 0});
    EXPECT_FALSE(sums.add_block(zero.data(), zero.data()));
    EXPECT_EQ(sums.blocks(), 0);
}

TEST(Coherence, BiasRemovalInvertsTheFewBlockMean) {
    // m = g + (1 - g)^2 / n maps back to g; 1/n and below are 0.
    struct Case {
        double g;
        int n;
    };
    for (const Case c : {Case{0, 10}, Case{0.1, 10}, Case{0.25, 10}, Case{0.5, 10}, Case{0.9, 10},
                         Case{1, 10}, Case{0.3, 2}, Case{0.7, 50}}) {
        const double m = c.g + (1 - c.g) * (1 - c.g) / c.n;
        EXPECT_NEAR(coherence_unbiased(m, c.n), c.g, 1e-9) << c.g << " " << c.n;
    }
    EXPECT_EQ(coherence_unbiased(0.05, 10), 0.0);
    EXPECT_EQ(coherence_unbiased(0.5, 1), 0.0);
}

} // namespace
} // namespace pelquor
