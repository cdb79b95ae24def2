/*
 * Tests the code that turns a correlation lag into a distance along the pipe between two loggers.
 * check4pipe or find_pair_pipe first selects the pipe for a logger pair. This is either a stored
 * pipe or a chain assembled into a spare composite record, and each section is mapped onto a
 * stretch of lags centred on 8192. calc_distance then places the marker lag on those stretches and
 * fills the distance texts, the position status and a status message. The fixture holds the group,
 * pipe, unit and language state these calls share, so a pipe is selected before locating.
 */
#include "pipes/leak_position.h"

#include "groups/group_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

using namespace pelquor;

namespace {

// Default material and diameter keep calls short; only the section-list test depends on them.
Tsection section(float length, int vel, const std::string& material = "Steel",
                 const std::string& diameter = "100") {
    Tsection s;
    s.length = length;
    s.vel = vel;
    s.material = material;
    s.diameter = diameter;
    return s;
}

// Adds an ordinary pipe from a to b with the given sections.
int add_pipe(GroupState& g, int a, int b, std::vector<Tsection> secs) {
    // Slots are 1-based: the incremented count becomes the new index, and the record is reset so a
    // reused slot carries nothing over.
    auto& set = g.corr_log_set;
    int i = ++set.pipes_count;
    Ttotal_pipe& p = set.pipes[i];
    p = Ttotal_pipe{};
    p.log1 = a;
    p.log2 = b;
    p.sections = static_cast<int>(secs.size());
    for (size_t k = 0; k < secs.size(); ++k) {
        p.pipe[k + 1] = secs[k];
        // The pipe length is the sum of its sections, which the composite of a chain and the
        // section-list total both reflect.
        p.length += secs[k].length;
    }
    return i;
}

class LeakPositionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Declaring eight loggers makes pair indices up to 8 valid, while 9 lies outside.
        g_.corr_log_set.count = 8;
        // Messages are looked up by text id, so plain English strings are set here for the status
        // checks to search.
        texts_.set(text_outside_pipe, "outside the pipe");
        texts_.set(text_end_zone, "maximum in an end zone");
        texts_.set(text_section, "Section");
        texts_.set(text_total_length, "Total");
    }
    // Current pipe from check4pipe, then the position of a marker.
    void locate(int marker, int peak, float q = 50) {
        // The status is cleared first, so a message left by an earlier call cannot satisfy the
        // next expectation.
        status_.clear();
        calc_distance(g_, p_, units_, texts_, marker, peak, q, status_);
    }
    GroupState g_;
    PipeState p_;
    UnitState units_;
    LangTexts texts_;
    std::string status_;
};

TEST_F(LeakPositionTest, OneSectionMapsOntoTheLagAxisAndGivesTheMiddle) {
    add_pipe(g_, 1, 2, {section(100, 1000)});
    ASSERT_TRUE(check4pipe(g_, p_, 1, 2));
    const Tsection& s = g_.corr_log_set.pipes[1].pipe[1];
    EXPECT_EQ(s.li, 0);
    // At 6554 Hz, 100 m at 1000 m/s takes 0.1 s, and 2 × 0.1 × 6554 = 1310.8 rounds to 1311 lags.
    // lo 7536 = 8192 − 656 centres that span on lag 8192, so hi is 8847.
    EXPECT_EQ(s.len, 1311);
    EXPECT_EQ(p_.pipe_span, 1311);
    EXPECT_EQ(p_.pipe_lo, 7536);

    locate(8192, 8192);
    EXPECT_EQ(p_.pos_status, pos_inside);
    // Marker 8192 lies 656 lags above lo, so A is 100 × 656 / 1311 ≈ 50.04 m and B the remaining
    // 49.96 m; both show as 50.0m at one decimal.
    EXPECT_NEAR(p_.dist_a, 100.0 * (8192 - 7536) / 1311, 1e-4);
    EXPECT_EQ(p_.dist_a_text, "50.0m");
    EXPECT_EQ(p_.dist_b_text, "50.0m");
    EXPECT_TRUE(p_.labels_shown);
    EXPECT_EQ(status_, "");

    // Both ends of the stretch: lo 7536 gives A, hi 8847 gives B.
    EXPECT_FLOAT_EQ(get_distance_A(g_, p_, 7536, 8192), 0.0f);
    EXPECT_EQ(p_.pos_status, pos_inside);
    EXPECT_FLOAT_EQ(get_distance_A(g_, p_, 8847, 8192), 100.0f);
    EXPECT_EQ(p_.pos_status, pos_inside);
}

TEST_F(LeakPositionTest, TwoSectionsOfDifferentVelocity) {
    add_pipe(g_, 1, 2, {section(50, 1000), section(50, 500)});
    ASSERT_TRUE(check4pipe(g_, p_, 1, 2));
    const auto& pipe = g_.corr_log_set.pipes[1];
    EXPECT_EQ(pipe.pipe[1].len, 655);
    EXPECT_EQ(pipe.pipe[2].li, 655);
    // 50 m at 500 m/s takes twice as long as at 1000 m/s, so the stretches are 655 and 1311 lags.
    // The span of 1966 puts lo at 8192 − 983 = 7209.
    EXPECT_EQ(pipe.pipe[2].len, 1311);
    EXPECT_EQ(p_.pipe_span, 1966);
    EXPECT_EQ(p_.pipe_lo, 7209);
    locate(8192, 8192);
    // Marker 8192 lies 983 lags above lo. The first 655 use up section 1's 50 m, and the remaining
    // 328 of 1311 lags add about 12.5 m, giving 62.5 m from A and 37.5 m from B.
    EXPECT_NEAR(p_.dist_a, 50 + 50.0 * 328 / 1311, 1e-4);
    EXPECT_EQ(p_.dist_a_text, "62.5m");
    EXPECT_EQ(p_.dist_b_text, "37.5m");
}

TEST_F(LeakPositionTest, MarkerOutsideThePipeGivesNoPosition) {
    add_pipe(g_, 1, 2, {section(100, 1000)});
    ASSERT_TRUE(check4pipe(g_, p_, 1, 2));
    struct Case {
        int marker;
        float q;
        float dist;
        std::string status;
    };
    // Outside the pipe A is held at 0 below lo and at the full 100 m above hi, and the texts read
    // xxx. A message appears only for peak quality 61, not for 60.
    const Case cases[] = {
        {7000, 61, 0, "outside the pipe"},   // below lo, clear peak
        {7000, 60, 0, ""},                   // below lo, weak peak: no message
        {9000, 80, 100, "outside the pipe"}, // above hi: whole length
    };
    for (const auto& c : cases) {
        locate(c.marker, 8192, c.q);
        EXPECT_EQ(p_.pos_status, pos_none) << c.marker;
        EXPECT_EQ(p_.dist_a_text, "xxx");
        EXPECT_EQ(p_.dist_b_text, "xxx");
        EXPECT_FLOAT_EQ(p_.dist_a, c.dist);
        EXPECT_FALSE(p_.labels_shown);
        EXPECT_EQ(status_, c.status) << c.marker << " q " << c.q;
    }
}

TEST_F(LeakPositionTest, PeakInAnEndZoneWinsOverTheMarker) {
    add_pipe(g_, 1, 2, {section(100, 1000)});
    ASSERT_TRUE(check4pipe(g_, p_, 1, 2));
    // The end margin is derived from the selected pipe's span, so it is updated after check4pipe.
    update_end_margin(g_, p_);
    EXPECT_EQ(p_.end_margin, 131); // 10 % of 1311
    // lo 7536: the zone is 7405 < peak < 7667 (strict), same around hi 8847.
    for (int peak : {7406, 7536, 7666, 8717, 8977}) {
        // The marker stays at 8192, so the distance text is still 50.0m. Moving only the peak into
        // a zone switches the status to end zone and adds its message.
        locate(8192, peak);
        EXPECT_EQ(p_.pos_status, pos_end_zone) << peak;
        EXPECT_EQ(p_.dist_a_text, "50.0m");
        EXPECT_EQ(status_, "maximum in an end zone");
        EXPECT_TRUE(p_.labels_shown);
    }
    // Peaks exactly at lo ± 131 or hi ± 131 fall outside the strict bounds, and the marker's
    // position stays in effect.
    for (int peak : {7405, 7667, 8716, 8978}) {
        locate(8192, peak);
        EXPECT_EQ(p_.pos_status, pos_inside) << peak;
    }
}

TEST_F(LeakPositionTest, UnmappableSectionsGiveNoPositionAndSayWhy) {
    struct Case {
        std::vector<Tsection> secs;
        int sample_rate;
        std::string reason;
    };
    const Case cases[] = {
        {{section(100, 1000), section(20, 0)}, 6554, "Section 2 has no sound velocity"},
        {{section(100, -5)}, 6554, "Section 1 has no sound velocity"},
        {{section(100, 1000)}, 0, "Sample rate 0 Hz"},
        {{section(100, 1000)}, 9000000, "Sample rate 9000000 Hz"},
        {{section(3e38f, 200)}, 6554, "unusable length"},
    };
    // Each case starts from a fresh group, so the sample rate and sections of one case do not leak
    // into the next.
    for (const auto& c : cases) {
        g_ = GroupState{};
        g_.sample_rate = c.sample_rate;
        add_pipe(g_, 1, 2, c.secs);
        // The pipe is still found, even with the pair given in reverse; only mapping its sections
        // fails.
        ASSERT_TRUE(check4pipe(g_, p_, 2, 1));
        // Markers across the whole lag range, both pipe ends included, must all give no position,
        // distance 0 and the reason in the status.
        for (int marker : {0, 7536, 8192, 8847, 16383}) {
            locate(marker, marker, 100);
            EXPECT_EQ(p_.pos_status, pos_none);
            EXPECT_EQ(p_.dist_a_text, "xxx");
            EXPECT_FLOAT_EQ(p_.dist_a, 0.0f);
            EXPECT_NE(status_.find(c.reason), std::string::npos) << status_;
        }
    }
    // The reason comes in the chosen language.
    texts_.set(637, "Abschnitt %1 hat eine unbrauchbare Länge (%2): keine Leckposition.");
    // The last case left the unusable length in place, so the reason is now built from the German
    // text, with %1 filled with section number 1.
    locate(8192, 8192);
    EXPECT_NE(status_.find("Abschnitt 1 hat eine unbrauchbare Länge"), std::string::npos)
        << status_;
    // Mended in the editor: the next refresh maps the pipe again.
    g_.sample_rate = 6554;
    g_.corr_log_set.pipes[1].pipe[1].length = 100;
    g_.corr_log_set.pipes[1].pipe[1].vel = 1000;
    // pipeseclist_refresh recomputes the stretches from the mended values, and locating works
    // again without another check4pipe.
    pipeseclist_refresh(g_, p_);
    locate(8192, 8192);
    EXPECT_EQ(p_.pos_status, pos_inside);
    EXPECT_EQ(status_, "");
}

TEST_F(LeakPositionTest, SectionsShorterThanOneMillisecondStillMap) {
    // Fittings and valves of about a metre travel in under 1 ms: an empty
    // stretch, which only the first lag of the pipe can reach.
    struct Case {
        std::vector<Tsection> secs;
        int marker;
        std::string dist_a;
    };
    // A 1 m section at 1200 m/s gets a stretch of 0 lags and adds no span, so lo stays 7536.
    // Marker 8092 is 556 lags in, 100 × 556 / 1311 ≈ 42.4 m. At hi the distance is 100 m, not 101.
    // With the short section first, lo gives 0.0 m and 8092 gives 1 + 42.4 = 43.4 m.
    const Case cases[] = {
        {{section(100, 1000), section(1, 1200)}, 8092, "42.4m"},
        {{section(100, 1000), section(1, 1200)}, 8847, "100.0m"},
        {{section(1, 1200), section(100, 1000)}, 7536, "0.0m"},
        {{section(1, 1200), section(100, 1000)}, 8092, "43.4m"},
        // Between two sections: the boundary belongs to the first one.
        {{section(50, 1000), section(1, 1200), section(50, 1000)}, 8192, "50.0m"},
        {{section(50, 1000), section(1, 1200), section(50, 1000)}, 8193, "51.1m"},
    };
    // In the 50-1-50 pipe the stretches are 655, 0 and 655 lags, with lo 7537. Marker 8192 ends
    // the first section at 50.0 m, while 8193 passes the empty one: 50 + 1 + 50 × 1 / 655 ≈ 51.1
    // m.
    for (const auto& c : cases) {
        g_ = GroupState{};
        g_.sample_rate = 6554;
        add_pipe(g_, 1, 2, c.secs);
        ASSERT_TRUE(check4pipe(g_, p_, 1, 2));
        locate(c.marker, 8192);
        EXPECT_EQ(p_.pos_status, pos_inside) << c.marker;
        EXPECT_EQ(p_.dist_a_text, c.dist_a) << c.marker;
        EXPECT_EQ(status_, "") << c.marker;
    }
    // The same pipe reached through a chain gives the same place.
    g_ = GroupState{};
    g_.sample_rate = 6554;
    // Pipes 1-3 and 3-2 chain into the same sections as the two-section pipe above, so marker 8092
    // must land at the same 42.4 m.
    add_pipe(g_, 1, 3, {section(100, 1000)});
    add_pipe(g_, 3, 2, {section(1, 1200)});
    int a = 1, b = 2;
    ASSERT_EQ(find_pair_pipe(g_, p_, a, b), PipeKind::chain);
    locate(8092, 8192);
    EXPECT_EQ(p_.dist_a_text, "42.4m");
}

TEST_F(LeakPositionTest, NoPipeKeepsDistanceAndShowsXxx) {
    // With no pipe selected, a distance from earlier is kept and only the texts change to xxx.
    p_.dist_a = 12;
    locate(8192, 8192, 100);
    EXPECT_EQ(p_.pos_status, pos_none);
    EXPECT_EQ(p_.dist_a_text, "xxx");
    EXPECT_FLOAT_EQ(p_.dist_a, 12.0f);
    EXPECT_EQ(status_, ""); // no pipe set up: nothing to complain about
}

TEST_F(LeakPositionTest, Check4pipeFindsEitherOrderAndKeepsThePipesOrientation) {
    add_pipe(g_, 1, 2, {section(10, 1000)});
    add_pipe(g_, 4, 3, {section(20, 1000)});
    add_pipe(g_, 3, 4, {section(30, 1000)});
    for (auto [a, b] : {std::pair{3, 4}, std::pair{4, 3}}) {
        ASSERT_TRUE(check4pipe(g_, p_, a, b));
        // Both orders select pipe 2, the first of the two 3-4 pipes, and pair_a and pair_b take
        // its stored direction, 4 to 3.
        EXPECT_EQ(g_.corr_log_set.actual_pipe, 2); // first in pipe order
        EXPECT_EQ(p_.pair_a, 4);
        EXPECT_EQ(p_.pair_b, 3);
        EXPECT_TRUE(p_.pipe_valid);
    }
    int a = 1, b = 3;
    // Loggers 1 and 3 share no pipe, so the selection is cleared: actual_pipe 0 and pipe_valid
    // false.
    EXPECT_FALSE(check4pipe(g_, p_, a, b));
    EXPECT_EQ(g_.corr_log_set.actual_pipe, 0);
    EXPECT_FALSE(p_.pipe_valid);
    // No chain joins them either, because logger 1 only reaches 2, which has no further pipe.
    EXPECT_EQ(find_pair_pipe(g_, p_, a, b), PipeKind::none);
    EXPECT_EQ(g_.corr_log_set.actual_pipe, 0);
    b = 2;
    // find_pair_pipe takes a and b by reference and, for a direct pipe, swaps them into the pipe's
    // stored order.
    a = 2, b = 1;
    EXPECT_EQ(find_pair_pipe(g_, p_, a, b), PipeKind::direct);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

TEST_F(LeakPositionTest, ChainReversesSectionsOfPipesRunAgainstIt) {
    // Loggers A = 1, X = 3, B = 2; pipes stored as (X, A) and (X, B).
    const int xa = add_pipe(g_, 3, 1, {section(10, 1000, "Steel"), section(20, 500, "PVC")});
    const int xb = add_pipe(g_, 3, 2, {section(30, 1200, "Cast iron"), section(40, 400, "PE")});
    int a = 1, b = 2;
    ASSERT_EQ(find_pair_pipe(g_, p_, a, b), PipeKind::chain);
    EXPECT_EQ(a, 1); // the pair keeps the order of the run
    EXPECT_EQ(b, 2);
    EXPECT_EQ(p_.chain_count, 2);
    EXPECT_EQ(p_.chain[1], xa);
    EXPECT_EQ(p_.chain[2], xb);
    // The composite lives in the slot just past the counted pipes; actual_pipe points at it while
    // pipes_count stays 2.
    const int spare = g_.corr_log_set.pipes_count + 1;
    ASSERT_EQ(g_.corr_log_set.actual_pipe, spare);
    const Ttotal_pipe& c = g_.corr_log_set.pipes[spare];
    EXPECT_EQ(c.multi_sec, 1);
    EXPECT_EQ(c.log1, 1);
    EXPECT_EQ(c.log2, 2);
    ASSERT_EQ(c.sections, 4);
    EXPECT_FLOAT_EQ(c.length, 100);
    // Pipe xa is stored X to A but run A to X, so its sections come reversed, 20 then 10. xb
    // already runs X to B and keeps 30, 40. sec_inx records the stored pipe each section came
    // from.
    const std::pair<float, int> expected[] = {{20, xa}, {10, xa}, {30, xb}, {40, xb}};
    for (int k = 1; k <= 4; ++k) {
        EXPECT_FLOAT_EQ(c.pipe[k].length, expected[k - 1].first) << k;
        EXPECT_EQ(c.pipe[k].sec_inx, expected[k - 1].second) << k;
    }
    EXPECT_EQ(c.pipe[1].material, "PVC");
    EXPECT_TRUE(p_.pipe_valid);
    // Stretches follow the composite's order: 20 m at 500 m/s first.
    EXPECT_EQ(c.pipe[1].li, 0);
    EXPECT_EQ(c.pipe[2].li, c.pipe[1].len);
    EXPECT_EQ(g_.corr_log_set.pipes_count, 2); // the composite is not counted
}

TEST_F(LeakPositionTest, LongChainIsFoundBreadthFirstOverSeveralLoggers) {
    // 1-2, 2-3, 3-4, 4-5 and a side branch 2-6.
    add_pipe(g_, 1, 2, {section(10, 1000)});
    add_pipe(g_, 2, 6, {section(10, 1000)});
    add_pipe(g_, 3, 2, {section(10, 1000)});
    add_pipe(g_, 3, 4, {section(10, 1000)});
    add_pipe(g_, 5, 4, {section(10, 1000)});
    // The search from 1 reaches 5 over pipes 1, 3, 4 and 5; pipe 2 to the side logger 6 is left
    // out. A logger with no pipe, 7, gives 0.
    ASSERT_EQ(look4tree(g_, p_, 1, 5), 1);
    ASSERT_EQ(p_.chain_count, 4);
    EXPECT_EQ(p_.chain[1], 1);
    EXPECT_EQ(p_.chain[2], 3);
    EXPECT_EQ(p_.chain[3], 4);
    EXPECT_EQ(p_.chain[4], 5);
    EXPECT_EQ(look4tree(g_, p_, 1, 7), 0);
}

TEST_F(LeakPositionTest, ChainsBeyondTheRecordsAreRefused) {
    // Three pipes of four sections: twelve sections in the chain 1-2-3-4.
    std::vector<Tsection> four(4, section(10, 1000));
    add_pipe(g_, 1, 2, four);
    add_pipe(g_, 2, 3, four);
    add_pipe(g_, 3, 4, four);
    int a = 1, b = 4;
    // Three pipes of four sections make 12, which the composite does not take, so the pair gets no
    // pipe and the composite slot stays empty. The count shows in the status on the next locate.
    EXPECT_EQ(find_pair_pipe(g_, p_, a, b), PipeKind::none);
    EXPECT_EQ(g_.corr_log_set.actual_pipe, 0);
    EXPECT_FALSE(p_.pipe_valid);
    EXPECT_EQ(g_.corr_log_set.pipes[4].sections, 0);
    locate(8192, 8192, 100);
    EXPECT_EQ(p_.dist_a_text, "xxx");
    EXPECT_NE(status_.find("12 sections"), std::string::npos) << status_;
    // The next pair starts afresh.
    a = 1, b = 2;
    // A later successful find replaces the refusal, so the following locate reports nothing.
    EXPECT_EQ(find_pair_pipe(g_, p_, a, b), PipeKind::direct);
    locate(8192, 8192, 100);
    EXPECT_EQ(status_, "");
}

TEST_F(LeakPositionTest, DenseNetworksAreSearchedWhole) {
    struct Case {
        std::vector<std::pair<int, int>> pipes;
        int from, to;
        std::vector<std::pair<int, int>> chain; // loggers of each chain pipe
    };
    // Every pair but 1-8 is joined, so many two-pipe chains exist; the expected one goes through
    // logger 2, and reversing the pair reverses it.
    std::vector<std::pair<int, int>> full; // eight loggers, all joined but 1-8
    for (int x = 1; x <= 8; ++x)
        for (int y = x + 1; y <= 8; ++y)
            if (!(x == 1 && y == 8))
                full.push_back({x, y});
    const Case cases[] = {
        {full, 1, 8, {{1, 2}, {2, 8}}},
        {full, 8, 1, {{2, 8}, {1, 2}}},
        // A star around logger 1 with logger 8 behind logger 7.
        {{{1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {2, 3}, {7, 8}}, 1, 8, {{1, 7}, {7, 8}}},
        // The shortest chain wins over a longer one found on the way.
        {{{1, 2}, {2, 3}, {3, 4}, {1, 5}, {5, 4}, {1, 6}, {6, 7}, {7, 8}, {8, 4}},
         1,
         4,
         {{1, 5}, {5, 4}}},
    };
    for (const auto& c : cases) {
        g_ = GroupState{};
        g_.sample_rate = 6554;
        for (auto [x, y] : c.pipes)
            add_pipe(g_, x, y, {section(10, 1000)});
        int a = c.from, b = c.to;
        ASSERT_EQ(find_pair_pipe(g_, p_, a, b), PipeKind::chain) << c.from << "-" << c.to;
        ASSERT_EQ(p_.chain_count, static_cast<int>(c.chain.size()));
        for (size_t k = 0; k < c.chain.size(); ++k) {
            // A chain pipe may be stored against the run, so logger pairs are compared as
            // unordered pairs via minmax.
            const Ttotal_pipe& q = g_.corr_log_set.pipes[p_.chain[k + 1]];
            EXPECT_EQ(std::minmax(q.log1, q.log2), std::minmax(c.chain[k].first, c.chain[k].second))
                << k;
        }
        locate(8192, 8192, 100);
        EXPECT_EQ(status_, "");
        EXPECT_EQ(p_.pos_status, pos_inside);
    }
}

TEST_F(LeakPositionTest, DeletePipeMovesLaterPipesDownAndClearsTheFreedSlot) {
    add_pipe(g_, 1, 2, {section(10, 1000)});
    add_pipe(g_, 2, 3, {section(20, 1000)});
    add_pipe(g_, 3, 4, {section(30, 1000)});
    // No group folder: storing is skipped, the model still changes.
    EXPECT_EQ(delete_pipe(g_, p_, 3, "/nonexistent/"), SaveResult::skipped);
    auto& set = g_.corr_log_set;
    EXPECT_EQ(set.pipes_count, 2);
    // actual_pipe is 2 afterwards, and the freed slot 3 is zeroed so no pipe data remains past
    // pipes_count.
    EXPECT_EQ(set.actual_pipe, 2);
    EXPECT_FLOAT_EQ(set.pipes[2].length, 20);
    EXPECT_FLOAT_EQ(set.pipes[3].length, 0);
    EXPECT_EQ(set.pipes[3].log1, 0);
    EXPECT_EQ(set.pipes[3].log2, 0);
    EXPECT_EQ(set.pipes[3].sections, 0);

    // Deleting the first pipe shifts the later ones down by one, so old pipe 2-3 becomes pipe 1
    // and slot 2 is cleared.
    delete_pipe(g_, p_, 1, "/nonexistent/");
    EXPECT_EQ(set.pipes_count, 1);
    EXPECT_EQ(set.pipes[1].log1, 2);
    EXPECT_EQ(set.pipes[1].log2, 3);
    EXPECT_EQ(set.pipes[2].sections, 0);

    // Indices 0 and 5 lie outside 1..pipes_count and change nothing.
    delete_pipe(g_, p_, 0, "/nonexistent/");
    delete_pipe(g_, p_, 5, "/nonexistent/");
    EXPECT_EQ(set.pipes_count, 1);
}

TEST_F(LeakPositionTest, DeletePipeStoresTheGroup) {
    // The process id in the name keeps runs in parallel processes apart; the folder is removed
    // before and after.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("pelquor_delete_pipe_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "site");
    // tree_path is joined onto the base folder given to delete_pipe, and the file read back is
    // site/corr_grp.ini under it.
    g_.corr_log_set.tree_path = "site";
    g_.group_not_loaded = false;
    add_pipe(g_, 1, 2, {section(10, 1000)});
    add_pipe(g_, 2, 3, {section(20, 1000)});
    EXPECT_EQ(delete_pipe(g_, p_, 1, dir.string() + "/"), SaveResult::written);
    GroupState back;
    parse_corr_grp_ini(back, (dir / "site" / "corr_grp.ini").string());
    EXPECT_EQ(back.corr_log_set.pipes_count, 1);
    EXPECT_EQ(back.corr_log_set.pipes[1].log1, 2);
    std::filesystem::remove_all(dir);
}

TEST_F(LeakPositionTest, SectionListShowsTheCurrentPipe) {
    Tmat_table table;
    table.num_mat = 2;
    table.mat[1].mat_name = "Cast iron";
    table.mat[2].mat_name = "Steel";
    table.mat[2].other_names = {"Stahl"};
    // The blank material and diameter of this manual section are shown as they are and give
    // material number 0.
    Tsection manual = section(12.34f, 900, " ", " ");
    manual.man = true;
    // Written under another language: shown and coloured as the same material.
    add_pipe(g_, 1, 2, {section(100, 1000, "Stahl", "150"), manual});
    // Before a pipe is selected, the list is hidden.
    EXPECT_FALSE(section_list(g_, p_, table, units_, texts_).visible);
    ASSERT_TRUE(check4pipe(g_, p_, 1, 2));
    SectionList list = section_list(g_, p_, table, units_, texts_);
    ASSERT_TRUE(list.visible);
    ASSERT_EQ(list.columns.size(), 2u);
    EXPECT_EQ(list.columns[0].heading, "Section 1");
    EXPECT_EQ(list.columns[0].length, "100.0m");
    EXPECT_EQ(list.columns[0].diameter, "DN150mm");
    // Stahl is found among Steel's other names, so the column shows Steel and material number 2,
    // and diameter 150 shows as DN150mm.
    EXPECT_EQ(list.columns[0].material, "Steel");
    EXPECT_EQ(list.columns[0].velocity, "1000m/s");
    EXPECT_EQ(list.columns[0].material_number, 2);
    EXPECT_EQ(list.columns[1].length, "12.3m");
    EXPECT_EQ(list.columns[1].diameter, " ");
    EXPECT_EQ(list.columns[1].material_number, 0);
    // The total prefixes the text set for text_total_length and shows 100 + 12.34 = 112.34 at one
    // decimal.
    EXPECT_EQ(list.total, "Total: 112.3m");
}

} // namespace
