// The site verdict on small networks whose travel times are worked out by
// hand: one leak, a leak that lies beyond every pair but one, two leaks, and
// noise alone. Each pair's curve is band-limited noise over the lag axis with
// a peak where the leak's noise enters the pair's path.
#include "analysis/verdict.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace pelquor {
namespace {

// Sample rate of every simulated pair, in samples per second. Lags are travel-time differences
// multiplied by it.
constexpr int rate = 6554;

// One pipe section. Its travel time is length / vel, which is how t_main and the other timings
// below are formed.
struct Sec {
    float length;
    int vel;
};
struct PipeSpec {
    int a, b;
    std::vector<Sec> sections;
};

// Five loggers: a main 1-2 (cast iron, then steel), 2-3 and a PVC branch
// 2-4 meeting at logger 2, and 3-5 ending in PE.
const std::vector<PipeSpec> site = {{1, 2, {{110, 1270}, {70, 1242}}},
                                    {2, 3, {{140, 1227}}},
                                    {2, 4, {{85, 383}}},
                                    {3, 5, {{120, 1227}, {45, 354}}}};

// Loggers are numbered from 1 and get IDs 4100 + n, so logger 1 is 4101, as verdict_text shows.
// Pipes and their sections also start at slot 1, and each pipe's length is the sum of its
// sections.
GroupState group_of(int loggers, const std::vector<PipeSpec>& pipes) {
    GroupState g;
    g.sample_rate = rate;
    g.corr_log_set.count = loggers;
    for (int i = 1; i <= loggers; ++i)
        g.corr_log_set.corr_log[static_cast<size_t>(i)].ID = 4100 + i;
    int n = 0;
    for (const PipeSpec& p : pipes) {
        Ttotal_pipe& t = g.corr_log_set.pipes[static_cast<size_t>(++n)];
        t.log1 = p.a;
        t.log2 = p.b;
        t.sections = static_cast<int32_t>(p.sections.size());
        int j = 0;
        for (const Sec& s : p.sections) {
            t.pipe[static_cast<size_t>(++j)].length = s.length;
            t.pipe[static_cast<size_t>(j)].vel = s.vel;
            t.length += s.length;
        }
    }
    g.corr_log_set.pipes_count = n;
    return g;
}

// Piecewise travel time: the first 110 at speed 1270, the rest at 1242.
double t_main(double x) { // from logger 1 along 1-2
    return x <= 110 ? x / 1270 : 110.0 / 1270 + (x - 110) / 1242;
}
// Travel time over all 180 of the main, about 0.0866 + 0.0564 = 0.1430 s.
const double T_main = t_main(180);
const double T_23 = 140.0 / 1227, T_24 = 85.0 / 383, T_35 = 120.0 / 1227 + 45.0 / 354;

// Arrival times at loggers 1..5 (index 0 unused).
std::vector<double> leak_on_main(double x) {
    // Logger 2 hears the leak after the rest of the main. Loggers 3 and 4 hear it through logger
    // 2, and logger 5 through logger 3. For x = 73, t1 ≈ 0.0575 s and t2 ≈ 0.0855 s.
    const double t1 = t_main(x), t2 = T_main - t1, t3 = t2 + T_23;
    return {0, t1, t2, t3, t2 + T_24, t3 + T_35};
}
std::vector<double> leak_on_35(double x) { // x from logger 3
    const double t3 = x <= 120 ? x / 1227 : 120.0 / 1227 + (x - 120) / 354;
    const double t2 = t3 + T_23;
    // Sound from a leak on 3-5 reaches loggers 1, 2 and 4 only through logger 3, so their times
    // build on t3.
    return {0, t2 + T_main, t2, t3, t2 + T_24, T_35 - t3};
}

struct Source {
    std::vector<double> arrivals;
    double height; // peak over the curve's noise spread
};

// Band-limited noise (about 700 Hz) with a peak for each source at the lag
// (t_a - t_b) · rate past lag 0.
PairEvidence pair_curve(unsigned seed, int a, int b, const std::vector<Source>& sources) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0, 1);
    // The period is rate / 700 ≈ 9.36 samples. The 25 taps of h are a cosine at that period under
    // a Gaussian of width 4.
    const double period = rate / 700.0, width = 4;
    std::vector<double> h;
    for (int j = -12; j <= 12; ++j)
        h.push_back(std::exp(-j * j / (2 * width * width)) *
                    std::cos(2 * std::numbers::pi * j / period));
    std::vector<double> white(fft_len + h.size());
    for (double& v : white)
        v = n(rng);
    std::vector<float> curve(fft_len);
    double power = 0;
    for (double c : h)
        power += c * c;
    for (int k = 0; k < fft_len; ++k) {
        double v = 0;
        for (size_t j = 0; j < h.size(); ++j)
            v += h[j] * white[static_cast<size_t>(k) + j];
        // Dividing by the root of the tap power gives the filtered noise unit spread, so a
        // source's height is in units of that spread.
        curve[static_cast<size_t>(k)] = static_cast<float>(v / std::sqrt(power));
    }
    for (const Source& s : sources) {
        // For the 73 m leak and pair 1-2, (0.0575 − 0.0855) × 6554 ≈ −184, so the peak sits about
        // 184 lags below fft_half.
        const double lag =
            fft_half +
            (s.arrivals[static_cast<size_t>(a)] - s.arrivals[static_cast<size_t>(b)]) * rate;
        // The peak uses the same windowed cosine shape as the noise, over ±40 lags.
        for (int k = static_cast<int>(lag) - 40; k <= static_cast<int>(lag) + 40; ++k) {
            const double d = k - lag;
            curve[static_cast<size_t>(k)] +=
                static_cast<float>(s.height * std::exp(-d * d / (2 * width * width)) *
                                   std::cos(2 * std::numbers::pi * d / period));
        }
    }
    PairEvidence e;
    e.a = a;
    e.b = b;
    // Lags 1000 to fft_len − 1000 are passed on. With false as the last argument the curve's own
    // level is used, which the test at 542 compares with a level given from outside.
    e.curve = keep_pair_curve(curve.data(), fft_len, 1000, fft_len - 1000, false);
    return e;
}

// The pairs (a, b), a < b, of the loggers, each with its own noise.
std::vector<PairEvidence> all_pairs(int loggers, unsigned seed, const std::vector<Source>& sources,
                                    const std::vector<std::pair<int, int>>& left_out = {}) {
    std::vector<PairEvidence> pairs;
    int result = 0;
    for (int a = 1; a <= loggers; ++a)
        for (int b = a + 1; b <= loggers; ++b) {
            // result counts every pair in (a, b) order, including the ones left out, so a pair's
            // number and noise seed don't depend on which pairs are missing.
            ++result;
            if (std::find(left_out.begin(), left_out.end(), std::pair{a, b}) != left_out.end())
                continue;
            PairEvidence e = pair_curve(seed + static_cast<unsigned>(result), a, b, sources);
            e.result = result;
            pairs.push_back(std::move(e));
        }
    return pairs;
}

struct LeakCase {
    const char* name;
    std::vector<Source> sources;
    std::vector<std::pair<int, int>> left_out;
    // Expected places: pipe slot and distance from its first logger.
    std::vector<std::pair<int, double>> places;
    size_t supporting; // of the first place
};

class VerdictCases : public ::testing::TestWithParam<LeakCase> {};

TEST_P(VerdictCases, FindsEachLeakOnItsPipe) {
    const LeakCase& c = GetParam();
    const GroupState g = group_of(5, site);
    const Network net = network_of(g);
    for (unsigned seed : {1u, 50u, 99u}) {
        // Seeds 1, 50 and 99 become base seeds 100, 5000 and 9900. Each pair then adds its result
        // number to the base seed.
        const Verdict v = site_verdict(net, all_pairs(5, seed * 100, c.sources, c.left_out));
        ASSERT_TRUE(v.found) << c.name;
        ASSERT_EQ(v.leaks.size(), c.places.size()) << c.name;
        for (size_t i = 0; i < c.places.size(); ++i) {
            const LeakPlace& l = v.leaks[i];
            EXPECT_EQ(l.pipe, c.places[i].first) << c.name << " leak " << i;
            EXPECT_NEAR(l.distance, c.places[i].second, 1.0) << c.name << " leak " << i;
            EXPECT_GT(l.uncertainty, 0) << c.name;
            EXPECT_LT(l.uncertainty, 2.0) << c.name;
            EXPECT_TRUE(l.confident) << c.name << " leak " << i;
        }
        EXPECT_EQ(v.leaks[0].supporting.size(), c.supporting) << c.name;
        EXPECT_TRUE(v.contradicting.empty()) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Networks, VerdictCases,
    ::testing::Values(LeakCase{"one leak on the main", {{leak_on_main(73), 20}}, {}, {{1, 73}}, 10},
                      // Logger 1 pairs only with 2: every other pair hears the leak come in
                      // at logger 2 (pairs 3-4 and 4-5 through the junction logger).
                      LeakCase{"beyond every pair but one",
                               {{leak_on_main(120), 15}},
                               {{1, 3}, {1, 4}, {1, 5}},
                               {{1, 120}},
                               7},
                      LeakCase{"two leaks",
                               {{leak_on_main(73), 25}, {leak_on_35(60), 14}},
                               {},
                               {{1, 73}, {4, 60}},
                               10}),
    [](const auto& info) {
        // The spaces and hyphens in the case names are turned into underscores, so that each name
        // can serve as a gtest parameter name.
        std::string s = info.param.name;
        for (char& ch : s)
            if (ch == ' ' || ch == '-')
                ch = '_';
        return s;
    });

TEST(Verdict, CurveKeptWithItsKnownLevelEqualsTheOneThatTakesIt) {
    std::mt19937 rng(5);
    std::normal_distribution<double> n(0, 1);
    std::vector<float> curve(fft_len);
    for (float& x : curve)
        x = static_cast<float>(3 + 2 * n(rng));
    curve[fft_half + 40] = 60;
    const PairCurve own = keep_pair_curve(curve.data(), fft_len, 8000, 8400, false);
    const test::RobustLevel level = test::robust_level(curve);
    // This passes the plain median and spread as the level, so equal lo and z show that the
    // curve's own level matches.
    const PairCurve given =
        keep_pair_curve(curve.data(), fft_len, 8000, 8400, level.median, level.spread);
    ASSERT_TRUE(own.kept());
    EXPECT_EQ(given.lo, own.lo);
    EXPECT_EQ(given.z, own.z);
    EXPECT_GT(given.z_at(fft_half + 40), 20);
    // A level that says nothing keeps nothing.
    EXPECT_FALSE(keep_pair_curve(curve.data(), fft_len, 8000, 8400, level.median, 0.0).kept());
}

TEST(Verdict, NoiseAloneFindsNoLeak) {
    const GroupState g = group_of(5, site);
    const Network net = network_of(g);
    for (unsigned seed = 1; seed <= 30; ++seed) {
        // With no sources, every pair is noise. All 10 pairs still count, and 30 seeds guard
        // against chance peaks.
        const Verdict v = site_verdict(net, all_pairs(5, seed * 1000, {}));
        EXPECT_EQ(v.pairs, 10);
        EXPECT_FALSE(v.found) << "seed " << seed << " leak on pipe "
                              << (v.leaks.empty() ? 0 : v.leaks[0].pipe);
        EXPECT_EQ(verdict_text(g, v, LangTexts{}, "m"), "No leak found");
    }
}

TEST(Verdict, APairPeakingElsewhereContradicts) {
    const GroupState g = group_of(5, site);
    std::vector<PairEvidence> pairs = all_pairs(5, 7, {{leak_on_main(73), 20}});
    // Pair 3-5 (result 8) peaks strongly at a place no leak explains.
    pairs[7] = pair_curve(4242, 3, 5, {{leak_on_35(100), 30}});
    // The entry keeps result number 8, so it can be matched in v.contradicting.
    pairs[7].result = 8;
    const Verdict v = site_verdict(network_of(g), pairs);
    ASSERT_TRUE(v.found);
    EXPECT_EQ(v.leaks[0].pipe, 1);
    EXPECT_NEAR(v.leaks[0].distance, 73, 1.0);
    EXPECT_EQ(v.contradicting, std::vector<int>{8});
    // The one contradicting pair is removed from support, leaving 9 of 10.
    EXPECT_EQ(v.leaks[0].supporting.size(), 9u);
}

TEST(Verdict, TextNamesPipeDistanceAndPairs) {
    const GroupState g = group_of(5, site);
    Verdict v;
    v.pairs = 10;
    v.found = true;
    LeakPlace l;
    l.pipe = 1;
    l.log1 = 1;
    l.log2 = 2;
    l.distance = 72.84;
    l.uncertainty = 0.91;
    l.confident = true;
    l.supporting = {1, 2, 3, 4, 5, 6};
    v.leaks.push_back(l);
    // Distance and uncertainty are rounded to one decimal, and loggers are named by their IDs.
    EXPECT_EQ(verdict_text(g, v, LangTexts{}, "m"),
              "Leak on 4101–4102, 72.8m from 4101, ±0.9m — 6 pairs agree, none contradict");
    v.contradicting = {7};
    v.leaks[0].confident = false;
    // An unconfident leak gets "(uncertain)", and the contradiction count takes the place of
    // "none".
    EXPECT_EQ(verdict_text(g, v, LangTexts{}, "m"),
              "Leak on 4101–4102, 72.8m from 4101, ±0.9m (uncertain) — 6 pairs agree, 1 "
              "contradict");
    // A default Verdict gives empty text, unlike the "No leak found" of the 10-pair noise
    // verdicts.
    EXPECT_EQ(verdict_text(g, Verdict{}, LangTexts{}, "m"), "");
}

} // namespace
} // namespace pelquor
