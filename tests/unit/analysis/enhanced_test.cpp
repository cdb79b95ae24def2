// The enhanced analysis on exactly known signals: delays, a loud block, a
// tone, a peak outside the pipe, the leak outside the pipe rule's band, pure
// noise, a peak at an end of the span, and the uncertainty band.
#include "analysis/enhanced.h"

#include "analysis/coherence.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

namespace pelquor {
namespace {

constexpr int rate = 6554;

// One block: A and B windows of fft_len samples.
struct Block {
    std::vector<float> a = std::vector<float>(fft_len, 0.0f);
    std::vector<float> b = std::vector<float>(fft_len, 0.0f);
};

// White noise source s; A hears it d samples after B (d > 0: A later), each
// with its own noise of the given RMS.
Block delayed_block(unsigned seed, int d, double own = 0.1, double gain = 1.0) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0, 1);
    const int room = 4096;
    std::vector<double> s(fft_len + 2 * room);
    for (double& v : s)
        v = n(rng);
    Block blk;
    for (int i = 0; i < fft_len; ++i) {
        blk.a[static_cast<size_t>(i)] =
            static_cast<float>(gain * (s[static_cast<size_t>(room + i - d)] + own * n(rng)));
        blk.b[static_cast<size_t>(i)] =
            static_cast<float>(gain * (s[static_cast<size_t>(room + i)] + own * n(rng)));
    }
    return blk;
}

void add(Block& to, const Block& x, double k = 1.0) {
    for (size_t i = 0; i < to.a.size(); ++i) {
        to.a[i] += static_cast<float>(k * x.a[i]);
        to.b[i] += static_cast<float>(k * x.b[i]);
    }
}

class Enhanced : public ::testing::Test {
  protected:
    FftPlan plan{fft_len};
    std::vector<Tcomplex> xa = std::vector<Tcomplex>(fft_len), xb = std::vector<Tcomplex>(fft_len);
    std::vector<float> curve;

    EnhancedCurve run(const std::vector<Block>& blocks, Weighting w, bool tones = true,
                      LagWindow win = {}, Band band = {100, 2000},
                      std::optional<Band> prior = std::nullopt) {
        CrossAverage avg(band, rate);
        for (const Block& b : blocks) {
            window_spectra(b.a.data(), b.b.data(), plan, xa.data(), xb.data());
            avg.add_block(xa.data(), xb.data());
        }
        return enhanced_curve(avg, w, tones, win, plan, curve, prior);
    }
};

TEST_F(Enhanced, PureDelayPeaksAtTheDelayWithEveryWeighting) {
    struct Case {
        Weighting w;
        int d;
    };
    for (const Case c :
         {Case{Weighting::scot, 37}, Case{Weighting::phat, 37}, Case{Weighting::scot, -250},
          Case{Weighting::phat, -250}, Case{Weighting::roth, 120}, Case{Weighting::none, 120},
          Case{Weighting::ml, 37}, Case{Weighting::ml, -250}}) {
        std::vector<Block> blocks;
        for (unsigned s = 0; s < 3; ++s)
            blocks.push_back(delayed_block(100 + s, c.d));
        const EnhancedCurve r = run(blocks, c.w);
        SCOPED_TRACE(std::string(weighting_name(c.w)) + " d=" + std::to_string(c.d));
        ASSERT_TRUE(r.correlated);
        EXPECT_EQ(r.peak_index, fft_half + c.d);
        EXPECT_EQ(r.confidence_class, 3);
        EXPECT_EQ(r.blocks_used, 3);
        EXPECT_TRUE(r.tones_hz.empty());
    }
}

TEST_F(Enhanced, LoudBlockDoesNotMoveTheCoherentAverage) {
    // Five quiet blocks of the leak at +60; one block a hundred times louder
    // whose coherent noise lies at -400 (a lorry heard by both loggers).
    std::vector<Block> blocks;
    for (unsigned s = 0; s < 5; ++s)
        blocks.push_back(delayed_block(200 + s, 60, 0.5));
    Block lorry = delayed_block(300, 60, 0.5);
    add(lorry, delayed_block(301, -400, 0.0), 100.0);
    blocks.push_back(lorry);
    const EnhancedCurve r = run(blocks, Weighting::scot);
    ASSERT_TRUE(r.correlated);
    EXPECT_EQ(r.peak_index, fft_half + 60);
}

TEST_F(Enhanced, ToneIsFoundAndNotched) {
    // A strong 300 Hz pump line heard in phase by both loggers pulls an
    // unweighted curve towards lag 0; notched, the leak's delay wins.
    std::vector<Block> blocks;
    for (unsigned s = 0; s < 6; ++s) {
        Block b = delayed_block(400 + s, 90, 0.3);
        for (int i = 0; i < fft_len; ++i) {
            const auto t = static_cast<double>(i + 5000 * s) / rate;
            const auto tone = static_cast<float>(40.0 * std::sin(2 * std::numbers::pi * 300 * t));
            b.a[static_cast<size_t>(i)] += tone;
            b.b[static_cast<size_t>(i)] += tone;
        }
        blocks.push_back(b);
    }
    const EnhancedCurve kept = run(blocks, Weighting::none, false);
    EXPECT_NE(kept.peak_index, fft_half + 90);
    EXPECT_TRUE(kept.tones_hz.empty());

    const EnhancedCurve r = run(blocks, Weighting::none, true);
    ASSERT_EQ(r.tones_hz.size(), 1u);
    EXPECT_NEAR(r.tones_hz[0], 300.0, 1.0);
    EXPECT_EQ(r.peak_index, fft_half + 90);
    EXPECT_EQ(r.confidence_class, 3);
}

TEST_F(Enhanced, SearchWindowExcludesALargerPeakOutsideThePipe) {
    std::vector<Block> blocks;
    for (unsigned s = 0; s < 4; ++s) {
        Block b = delayed_block(500 + s, 30, 0.2);
        add(b, delayed_block(600 + s, 1500, 0.0), 3.0);
        blocks.push_back(b);
    }
    EXPECT_EQ(run(blocks, Weighting::scot).peak_index, fft_half + 1500);
    const EnhancedCurve r =
        run(blocks, Weighting::scot, true, LagWindow{fft_half - 200, fft_half + 200});
    ASSERT_TRUE(r.correlated);
    EXPECT_EQ(r.peak_index, fft_half + 30);
}

TEST_F(Enhanced, PureNoiseIsNeverGreen) {
    double highest = 0;
    for (Weighting w :
         {Weighting::scot, Weighting::phat, Weighting::roth, Weighting::none, Weighting::ml}) {
        for (unsigned seed = 0; seed < 12; ++seed) {
            std::vector<Block> blocks;
            for (unsigned s = 0; s < 10; ++s) {
                Block b = delayed_block(1000 * seed + s, 0, 0.0);
                // B hears something else entirely.
                b.b = delayed_block(777777 + 1000 * seed + s, 0, 0.0).b;
                blocks.push_back(b);
            }
            const EnhancedCurve r = run(blocks, w);
            SCOPED_TRACE(std::string(weighting_name(w)) + " seed " + std::to_string(seed));
            EXPECT_LT(r.confidence_class, 3);
            highest = std::max(highest, r.confidence);
        }
    }
    EXPECT_LT(highest, confidence_green);
}

// The leak's noise only in lo .. hi Hz (RMS about 1), A hearing it d samples
// after B; each logger's own white noise over the whole band.
Block band_block(unsigned seed, int d, double own, double lo = 400, double hi = 1000) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> n(0, 1);
    const int room = 4096;
    std::vector<double> s(fft_len + 2 * room, 0.0);
    for (int j = 0; j < 150; ++j) {
        const double f = lo + (hi - lo) * u(rng), ph = 2 * std::numbers::pi * u(rng);
        const double w = 2 * std::numbers::pi * f / rate;
        for (size_t i = 0; i < s.size(); ++i)
            s[i] += 0.115 * std::cos(w * static_cast<double>(i) + ph);
    }
    Block blk;
    for (int i = 0; i < fft_len; ++i) {
        blk.a[static_cast<size_t>(i)] =
            static_cast<float>(s[static_cast<size_t>(room + i - d)] + own * n(rng));
        blk.b[static_cast<size_t>(i)] =
            static_cast<float>(s[static_cast<size_t>(room + i)] + own * n(rng));
    }
    return blk;
}

TEST_F(Enhanced, DelayInABandThePipeRuleWouldCutIsFound) {
    // The pipe rule expects the noise in 22 .. 217 Hz; it lies at 400 .. 1000.
    std::vector<Block> blocks;
    for (unsigned s = 0; s < 10; ++s)
        blocks.push_back(band_block(900 + s, 240, 1.0));
    const Band pipe{22, 217};
    const EnhancedCurve cut = run(blocks, Weighting::scot, true, {}, pipe);
    EXPECT_NE(cut.peak_index, fft_half + 240);
    EXPECT_LT(cut.confidence_class, 3);

    const EnhancedCurve r = run(blocks, Weighting::ml, true, {}, wide_band(rate), pipe);
    ASSERT_TRUE(r.correlated);
    EXPECT_EQ(r.peak_index, fft_half + 240);
    EXPECT_EQ(r.confidence_class, 3);
    // The coherence it weighted by: high in the leak's band, low elsewhere.
    ASSERT_EQ(r.msc.size(), static_cast<size_t>(fft_half + 1));
    const auto bin = [](double hz) { return static_cast<size_t>(hz * fft_len / rate); };
    EXPECT_GT(r.msc[bin(700)], 0.3);
    EXPECT_LT(r.msc[bin(150)], 0.05);
    EXPECT_LT(r.msc[bin(2000)], 0.05);
}

TEST_F(Enhanced, LevelAndSpreadAreTheCurvesMedianAndDeviation) {
    // The confidence rests on them; the site verdict reuses them.
    struct Case {
        unsigned seed;
        int d;
        double own;
    };
    for (const Case c : {Case{50, 37, 0.1}, Case{60, -900, 3.0}, Case{70, 0, 30.0}}) {
        std::vector<Block> blocks;
        for (unsigned s = 0; s < 4; ++s)
            blocks.push_back(delayed_block(c.seed + s, c.d, c.own));
        const EnhancedCurve r = run(blocks, Weighting::ml);
        ASSERT_TRUE(r.correlated);
        const test::RobustLevel plain = test::robust_level(curve);
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        EXPECT_EQ(r.median, plain.median);
        EXPECT_NEAR(r.spread, plain.spread, 1e-6 * r.spread);
        EXPECT_NEAR(r.confidence, (r.peak_value - r.median) / r.spread, 1e-9 * r.confidence);
    }
}

TEST_F(Enhanced, CoherenceTooWeakToMeasureLeavesTheWeightsToThePipesBand) {
    // The leak in 50 .. 250 Hz, ten times weaker per bin than each logger's
    // own noise: its coherence (about 0.02) lies below what ten blocks can
    // tell from noise, so only the pipe's band can point at it.
    const Band pipe{50, 250};
    const LagWindow win{fft_half - 400, fft_half + 400};
    for (unsigned seed : {3000u, 4000u, 5000u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::vector<Block> blocks;
        for (unsigned s = 0; s < 10; ++s)
            blocks.push_back(band_block(seed + s, -130, 10.4, 50, 250));
        const EnhancedCurve r = run(blocks, Weighting::ml, true, win, wide_band(rate), pipe);
        ASSERT_TRUE(r.correlated);
        EXPECT_LT(r.msc[static_cast<size_t>(150.0 * fft_len / rate)],
                  4 * coherence_noise(10, coherence_smooth_bins));
        // A 200 Hz band gives a peak some 30 lags wide: found within a few.
        EXPECT_NEAR(r.peak_index, fft_half - 130, 6);
        // Without the pipe's band the whole spectrum's noise drowns it.
        const EnhancedCurve blind = run(blocks, Weighting::ml, true, win, wide_band(rate));
        EXPECT_LT(blind.confidence, r.confidence);
    }
}

TEST_F(Enhanced, NoBlockWithEnergyIsNotCorrelated) {
    Block silent;
    const EnhancedCurve r = run({silent, silent}, Weighting::scot);
    EXPECT_FALSE(r.correlated);
    EXPECT_EQ(r.blocks_used, 0);
    EXPECT_EQ(r.peak_index, fft_half);
}

Ttotal_pipe pipe_of(std::vector<std::pair<float, int>> sections) {
    Ttotal_pipe p;
    p.sections = static_cast<int32_t>(sections.size());
    for (size_t j = 0; j < sections.size(); ++j) {
        p.pipe[j + 1].length = sections[j].first;
        p.pipe[j + 1].vel = sections[j].second;
        p.length += sections[j].first;
    }
    return p;
}

TEST(EnhancedPipe, LagMapsBackToTheDistanceAndTheBandWidensWithTolerance) {
    // 100 m at 1200 m/s, leak 30 m from A: A hears it (30 - 70) / 1200 s
    // after B.
    const Ttotal_pipe pipe = pipe_of({{100.0f, 1200}});
    const double lag = fft_half + (30.0 - 70.0) / 1200.0 * rate;
    EXPECT_NEAR(pipe_distance_at(pipe, rate, lag), 30.0, 1e-6);
    EXPECT_NEAR(pipe_distance_at(pipe, rate, 0), 0.0, 1e-9);
    EXPECT_NEAR(pipe_distance_at(pipe, rate, fft_len - 1), 100.0, 1e-9);
    // Two sections: the slow one takes more of the lag axis.
    const Ttotal_pipe two = pipe_of({{50.0f, 1200}, {50.0f, 400}});
    const double t = 50.0 / 1200 + 50.0 / 400;
    const double lag2 = fft_half + ((50.0 / 1200 + 10.0 / 400) - (40.0 / 400)) / 1.0 * rate;
    EXPECT_NEAR(pipe_distance_at(two, rate, lag2), 60.0, 1e-6);
    EXPECT_GT(t, 0);

    const int peak = static_cast<int>(std::lround(lag));
    const double narrow = position_uncertainty(pipe, rate, peak, 4.0, 0.02);
    const double wide = position_uncertainty(pipe, rate, peak, 4.0, 0.10);
    EXPECT_GT(narrow, 0.0);
    EXPECT_GT(wide, narrow + 1.0); // 20 m from the middle, 10 %: about 2 m
    EXPECT_GT(position_uncertainty(pipe, rate, peak, 40.0, 0.02), narrow);
}

TEST(EnhancedPipe, PeakAtAnEndOfTheSpanSaysBeyondThatEnd) {
    // 200 m at 1000 m/s: end A at lag -0.2 s, end B at +0.2 s; 5 % of the
    // velocity moves an end by 0.01 s.
    const Ttotal_pipe pipe = pipe_of({{200.0f, 1000}});
    const auto at = [](double seconds) {
        return static_cast<int>(std::lround(fft_half + seconds * rate));
    };
    struct Case {
        double lag; // s
        Outside want;
    };
    for (const Case c :
         {Case{-0.2, Outside::a}, Case{-0.25, Outside::a}, Case{-0.195, Outside::a},
          Case{-0.185, Outside::none}, Case{0, Outside::none}, Case{0.185, Outside::none},
          Case{0.195, Outside::b}, Case{0.2, Outside::b}, Case{0.3, Outside::b}}) {
        EXPECT_EQ(outside_of(pipe, rate, at(c.lag), 0.05), c.want) << c.lag;
    }
    // Without tolerance two samples still count as the end.
    EXPECT_EQ(outside_of(pipe, rate, at(-0.2) + 2, 0.0), Outside::a);
    EXPECT_EQ(outside_of(pipe, rate, at(-0.2) + 4, 0.0), Outside::none);
    // A section without velocity maps nowhere.
    EXPECT_EQ(outside_of(pipe_of({{200.0f, 0}}), rate, 0, 0.05), Outside::none);
}

TEST(EnhancedPipe, BandFollowsMaterialAndLength) {
    struct Case {
        float length;
        int vel;
        int32_t hi;
    };
    for (const Case c : {Case{50.0f, 383, 500}, Case{50.0f, 354, 400}, Case{100.0f, 1200, 1500},
                         Case{100.0f, 383, 250}, Case{1.0f, 1200, 3000}}) {
        const Band b = pipe_band(pipe_of({{c.length, c.vel}}), rate, false);
        EXPECT_EQ(b.re, c.hi) << c.length << " m at " << c.vel;
        EXPECT_LT(b.li, b.re / 2 + 1);
        EXPECT_GE(b.li, 10);
    }
    // Imperial: the same pipe in feet gives the same band.
    const Band m = pipe_band(pipe_of({{100.0f, 1200}}), rate, false);
    const Band i = pipe_band(pipe_of({{328.084f, 3937}}), rate, true);
    EXPECT_NEAR(i.re, m.re, 2);
}

TEST(EnhancedNames, WeightingNamesRoundTrip) {
    for (Weighting w :
         {Weighting::none, Weighting::scot, Weighting::phat, Weighting::roth, Weighting::ml}) {
        Weighting back = Weighting::none;
        ASSERT_TRUE(parse_weighting(weighting_name(w), back));
        EXPECT_EQ(back, w);
    }
    Weighting w = Weighting::roth;
    EXPECT_TRUE(parse_weighting("scot", w));
    EXPECT_EQ(w, Weighting::scot);
    EXPECT_FALSE(parse_weighting("gcc", w));
    EXPECT_EQ(confidence_class(0), 1);
    EXPECT_EQ(confidence_class(confidence_yellow), 2);
    EXPECT_EQ(confidence_class(confidence_green), 3);
    EXPECT_EQ(confidence_class(std::nan("")), 1);
}

} // namespace
} // namespace pelquor
