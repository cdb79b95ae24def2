#include "base/numbers.h"
#include "map/map_geometry.h"
#include "map/map_picture.h"
#include "map/placement.h"
#include "position/nmea.h"

#include "unit/common/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace pelquor;

namespace {

Tcorr_log_set loggers(std::initializer_list<std::pair<const char*, const char*>> positions) {
    Tcorr_log_set s;
    int i = 0;
    for (auto [lon, lat] : positions) {
        ++i;
        s.corr_log[i].ID = 100 + i;
        s.corr_log[i].longitude = lon;
        s.corr_log[i].latitude = lat;
    }
    s.count = i;
    return s;
}

MapPoint at(const Tcorr_log_set& s, int i) {
    return {s.corr_log[i].x_c, s.corr_log[i].y_c};
}

} // namespace

TEST(Placement, OfflineExampleStoresBoundsAndMapsBothLoggers) {
    Tcorr_log_set s = loggers({{"10.0", "50.0"}, {"10.1", "50.1"}});
    ASSERT_TRUE(place_loggers_offline(s));
    EXPECT_NEAR(*parse_degrees(s.map_west), 9.985, 1e-5);
    EXPECT_NEAR(*parse_degrees(s.map_east), 10.115, 1e-5);
    EXPECT_NEAR(*parse_degrees(s.map_south), 49.985, 1e-5);
    EXPECT_NEAR(*parse_degrees(s.map_north), 50.115, 1e-5);
    EXPECT_EQ(at(s, 1), (MapPoint{118, 679}));
    EXPECT_EQ(at(s, 2), (MapPoint{905, 88}));
}

TEST(Placement, OfflineWithoutLocatedLoggersChangesNothing) {
    Tcorr_log_set s = loggers({{"", "50"}, {"x", "50.1"}});
    s.corr_log[1].x_c = 33;
    EXPECT_FALSE(place_loggers_offline(s));
    EXPECT_EQ(s.corr_log[1].x_c, 33);
    EXPECT_TRUE(s.map_north.empty());
}

// Zero-width or zero-height boxes used to divide by zero.
TEST(Placement, DegenerateBoxesLandInTheMiddle) {
    struct Case {
        const char* name;
        Tcorr_log_set s;
    } cases[] = {
        {"single", loggers({{"10.0", "50.0"}})},
        {"one longitude", loggers({{"10.0", "50.0"}, {"10.0", "50.1"}})},
        {"one latitude", loggers({{"10.0", "50.0"}, {"10.1", "50.0"}})},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(place_loggers_offline(c.s));
        for (int i = 1; i <= c.s.count; ++i) {
            const MapPoint p = at(c.s, i);
            EXPECT_GE(p.x, 1);
            EXPECT_LT(p.x, offline_map_width);
            EXPECT_GE(p.y, 1);
            EXPECT_LT(p.y, offline_map_height);
        }
    }
    EXPECT_NEAR(at(cases[0].s, 1).x, offline_map_width / 2, 2);
    EXPECT_NEAR(at(cases[0].s, 1).y, offline_map_height / 2, 2);
    EXPECT_NEAR(at(cases[1].s, 1).x, offline_map_width / 2, 2);
    EXPECT_NEAR(at(cases[2].s, 2).y, offline_map_height / 2, 2);
}

TEST(Placement, StoredBoundsClampOutsideLoggersAndRejectNonNumbers) {
    Tcorr_log_set s = loggers({{"9.0", "50.05"}, {"10.05", "50.05"}, {"11", "49"}, {"abc", "50"}});
    s.map_north = "50.1";
    s.map_south = "50.0";
    s.map_west = "10,0"; // comma counts as decimal separator
    s.map_east = "10.1";
    place_loggers(s, 800, 600);
    // West of the map: held at the left edge, not put on the diagonal later.
    EXPECT_EQ(at(s, 1), (MapPoint{1, 300}));
    EXPECT_EQ(at(s, 2), (MapPoint{400, 300}));
    EXPECT_EQ(at(s, 3), (MapPoint{799, 599}));
    EXPECT_EQ(at(s, 4), (MapPoint{5, 5}));
    diagonal_for_unplaced(s);
    EXPECT_EQ(at(s, 1), (MapPoint{1, 300}));

    for (const char* bad : {"", "nan", "inf", "1e999", "50.1.2"}) {
        SCOPED_TRACE(bad);
        s.map_north = bad;
        place_loggers(s, 800, 600);
        EXPECT_EQ(at(s, 2), (MapPoint{5, 5}));
    }
}

// A zoomed-in web map spans less than 0.001 degrees. The loggers and the live
// position marker are mapped with the bounds as stored, so a receiver lying
// on a logger puts its marker where the logger is.
TEST(Placement, NarrowBoundsMapLoggersAndTheLiveMarkerAlike) {
    Tcorr_log_set s = loggers({{"10.00010", "50.00040"}, {"10.00040", "50.00010"}});
    s.map_north = "50.0005";
    s.map_south = "50.0";
    s.map_west = "10.0";
    s.map_east = "10.0005";
    place_loggers(s, 800, 600);
    EXPECT_NEAR(at(s, 1).x, 160, 1);
    EXPECT_NEAR(at(s, 1).y, 120, 1);
    EXPECT_NEAR(at(s, 2).x, 640, 1);
    EXPECT_NEAR(at(s, 2).y, 480, 1);
    LiveBounds b;
    ASSERT_TRUE(map_bounds_usable(s, b));
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        const MarkerPoint m = marker_position(b, my_StrToFloat(s.corr_log[i].latitude),
                                              my_StrToFloat(s.corr_log[i].longitude), 800, 600);
        EXPECT_NEAR(m.x, at(s, i).x, 1);
        EXPECT_NEAR(m.y, at(s, i).y, 1);
    }
}

// Stored bounds without an area cannot place anything: every logger is
// unlocated there, and the live marker refuses them alike.
TEST(Placement, ZeroOrInvertedStoredBoundsPlaceNothing) {
    struct Case {
        const char *north, *south, *west, *east;
    } cases[] = {{"50.1", "50.1", "10.0", "10.1"},
                 {"50.0", "50.1", "10.0", "10.1"},
                 {"50.1", "50.0", "10.1", "10.1"},
                 {"50.1", "50.0", "10.1", "10.0"}};
    for (const auto& c : cases) {
        Tcorr_log_set s = loggers({{"10.05", "50.05"}});
        s.map_north = c.north;
        s.map_south = c.south;
        s.map_west = c.west;
        s.map_east = c.east;
        place_loggers(s, 800, 600);
        EXPECT_EQ(at(s, 1), (MapPoint{5, 5}));
        LiveBounds b;
        EXPECT_FALSE(map_bounds_usable(s, b));
    }
}

TEST(Placement, UnplacedLoggersGoOnTheDiagonal) {
    Tcorr_log_set s = loggers({{"", ""}, {"", ""}, {"", ""}});
    s.corr_log[2].x_c = 300; // placed in x only
    diagonal_for_unplaced(s);
    EXPECT_EQ(at(s, 1), (MapPoint{80, 70}));
    EXPECT_EQ(at(s, 2), (MapPoint{300, 140}));
    EXPECT_EQ(at(s, 3), (MapPoint{240, 210}));
}

TEST(Placement, ClampToPicture) {
    EXPECT_EQ(clamp_to_picture({-40, -3}, 840, 640), (MapPoint{1, 1}));
    EXPECT_EQ(clamp_to_picture({5000, 700}, 840, 640), (MapPoint{839, 639}));
    EXPECT_EQ(clamp_to_picture({20, 30}, 840, 640), (MapPoint{20, 30}));
}

// ------------------------------------------------------------ pipes and drops

namespace {

int add_pipe(Tcorr_log_set& s, int a, int b, float length) {
    const int i = ++s.pipes_count;
    s.pipes[i] = Ttotal_pipe{};
    s.pipes[i].log1 = a;
    s.pipes[i].log2 = b;
    s.pipes[i].length = length;
    s.pipes[i].sections = 1;
    s.pipes[i].pipe[1].length = length;
    return i;
}

Tcorr_log_set placed(std::initializer_list<MapPoint> pts) {
    Tcorr_log_set s;
    int i = 0;
    for (MapPoint p : pts) {
        ++i;
        s.corr_log[i].ID = i;
        s.corr_log[i].x_c = p.x;
        s.corr_log[i].y_c = p.y;
    }
    s.count = i;
    return s;
}

} // namespace

TEST(MapGeometry, LabelHitsWithinNineteenPixelsOnly) {
    Tcorr_log_set s = placed({{100, 100}, {300, 100}});
    add_pipe(s, 1, 2, 125);
    update_label_points(s);
    EXPECT_EQ(s.pipes[1].active_area.x_c, 200);
    EXPECT_EQ(s.pipes[1].active_area.y_c, 100);
    EXPECT_EQ(pipe_label_at(s, 219, 119), 1);
    EXPECT_EQ(pipe_label_at(s, 181, 81), 1);
    EXPECT_EQ(pipe_label_at(s, 220, 119), 0);
    EXPECT_EQ(pipe_label_at(s, 219, 120), 0);
    EXPECT_EQ(pipe_label_at(s, 180, 100), 0);
    EXPECT_TRUE(hand_cursor_at(s, 209, 91));
    EXPECT_FALSE(hand_cursor_at(s, 209, 110));
}

TEST(MapGeometry, PipesWithoutLengthOrValidLoggersAreNotDrawnNorHit) {
    Tcorr_log_set s = placed({{100, 100}, {300, 100}});
    add_pipe(s, 1, 2, 0);
    add_pipe(s, 1, 9, 50); // logger outside 1..count
    add_pipe(s, 0, 2, 50);
    s.pipes[1].active_area = {7, 8};
    update_label_points(s);
    EXPECT_EQ(s.pipes[1].active_area.x_c, 7); // keeps its old label point
    EXPECT_EQ(s.pipes[1].active_area.y_c, 8);
    for (int i = 1; i <= 3; ++i)
        EXPECT_FALSE(pipe_drawn(s, i)) << i;
    EXPECT_EQ(pipe_label_at(s, 7, 8), 0);
}

// Two pipes on top of each other: only the first is handled.
TEST(MapGeometry, OnlyTheFirstLabelHitCounts) {
    Tcorr_log_set s = placed({{100, 100}, {300, 100}, {300, 102}});
    add_pipe(s, 1, 2, 10);
    add_pipe(s, 1, 3, 10);
    update_label_points(s);
    EXPECT_EQ(pipe_label_at(s, 200, 101), 1);
}

// A length label of 40 x 14 pixels on a pipe from (100, 100) to (300, 100):
// at the middle when nothing covers it, else along the pipe, else nearby.
TEST(MapGeometry, LabelsKeepClearOfWhatCoversThem) {
    struct Case {
        const char* what;
        std::vector<MapRect> taken;
        MapPoint want;
    } cases[] = {
        {"nothing in the way", {}, {200, 100}},
        {"a marker at the middle: along the pipe", {{150, 95, 90, 25}}, {240, 100}},
        {"two markers: the nearer end", {{150, 95, 90, 25}, {100, 95, 50, 25}}, {240, 100}},
        {"the whole pipe covered: above it", {{90, 95, 220, 25}}, {180, 80}},
        {"touching is clear", {{240, 100, 20, 20}}, {200, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(clear_label_point({100, 100}, {300, 100}, 40, 14, c.taken, 840, 640), c.want);
    }
    // Kept inside the picture, and at the middle when nothing is clear.
    EXPECT_EQ(clear_label_point({800, 100}, {840, 100}, 40, 14, {}, 840, 640),
              (MapPoint{800, 100}));
    EXPECT_EQ(clear_label_point({100, 100}, {300, 100}, 40, 14, {{0, 0, 840, 640}}, 840, 640),
              (MapPoint{200, 100}));
}

TEST(MapGeometry, MarkersLieWholeOnThePicture) {
    struct Case {
        MapPoint p;
        int w, h;
        MapPoint want;
    } cases[] = {
        {{905, 400}, 150, 20, {650, 400}}, // placed on a wider sheet
        {{300, 679}, 70, 20, {300, 580}},
        {{-5, 0}, 70, 20, {1, 1}},
        {{100, 100}, 900, 20, {1, 100}}, // wider than the picture
    };
    for (const auto& c : cases)
        EXPECT_EQ(marker_in_picture(c.p, c.w, c.h, 800, 600), c.want);
}

// The demo's layout: Mill Lane 1 - 2, Church Road 2 - 3 - 5, Orchard Way 2 - 4.
TEST(MapGeometry, NoiseFromBeyondComesInByTheOtherPipesAtTheLogger) {
    Tcorr_log_set s = placed({{100, 400}, {300, 400}, {300, 200}, {300, 500}, {500, 200}});
    const int mill = add_pipe(s, 1, 2, 180), church = add_pipe(s, 2, 3, 140);
    const int orchard = add_pipe(s, 2, 4, 85), east = add_pipe(s, 3, 5, 165);
    auto none = [](int) { return false; };
    EXPECT_EQ(entry_pipes(s, 2, {church}, none), (std::vector<int>{mill, orchard}));
    EXPECT_EQ(entry_pipes(s, 3, {east}, none), (std::vector<int>{church}));
    EXPECT_EQ(entry_pipes(s, 2, {church, east}, none), (std::vector<int>{mill, orchard}));
    // Orchard Way's own pair hears the noise beyond 2: it is not the way in.
    EXPECT_EQ(entry_pipes(s, 2, {church}, [&](int p) { return p == orchard; }),
              (std::vector<int>{mill}));
    // An end logger: no pipe goes on.
    EXPECT_TRUE(entry_pipes(s, 5, {east}, none).empty());
}

TEST(MapGeometry, DropOnAPipe) {
    struct Case {
        double distance_a, total;
        std::optional<MapPoint> want;
    } cases[] = {
        {30, 120, MapPoint{150, 100}}, // the worked example
        {30.9, 120.7, MapPoint{150, 100}},
        {0, 120, MapPoint{100, 100}},
        {200, 120, MapPoint{300, 100}}, // held on the line
        {0.3, 0.5, std::nullopt},       // trunc(total) is 0
        {10, -5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance_a);
        EXPECT_EQ(drop_on_pipe({100, 100}, {300, 100}, c.distance_a, c.total), c.want);
    }
    // A real division, not an integer one.
    EXPECT_EQ(drop_on_pipe({0, 0}, {0, 300}, 40, 120), (MapPoint{0, 100}));
}

TEST(MapGeometry, DropOnAChain) {
    // 1 -(100 m)- 2 -(100 m)- 3, the second pipe stored backwards.
    Tcorr_log_set s = placed({{100, 100}, {300, 100}, {300, 300}});
    add_pipe(s, 1, 2, 100);
    add_pipe(s, 3, 2, 100);
    const int32_t chain[] = {0, 1, 2};
    EXPECT_EQ(chain_path(s, chain, 2, 1), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(drop_on_chain(s, chain, 2, 1, 150), (MapPoint{300, 200}));
    EXPECT_EQ(drop_on_chain(s, chain, 2, 1, 50), (MapPoint{200, 100}));
    // Past the end: stays on the last pipe instead of running off the chain.
    EXPECT_EQ(drop_on_chain(s, chain, 2, 1, 900), (MapPoint{300, 300}));
    // From the other end.
    const int32_t back[] = {0, 2, 1};
    EXPECT_EQ(drop_on_chain(s, back, 2, 3, 150), (MapPoint{200, 100}));
    // Chains that do not join up, or name no pipe.
    const int32_t broken[] = {0, 2, 1};
    EXPECT_FALSE(drop_on_chain(s, broken, 2, 1, 50));
    const int32_t none[] = {0, 0};
    EXPECT_FALSE(drop_on_chain(s, none, 1, 1, 50));
    // A zero-length pipe in the chain gives no drop rather than a division by 0.
    s.pipes[2].length = 0.4f;
    EXPECT_FALSE(drop_on_chain(s, chain, 2, 1, 150));
}

TEST(MapGeometry, PairModeFollowsThePipeOrder) {
    Tcorr_log_set s = placed({{1, 1}, {2, 2}, {3, 3}});
    add_pipe(s, 1, 2, 10);
    EXPECT_EQ(pair_in_pipe_order(s, 2, 1), (std::pair<int, int>{1, 2}));
    EXPECT_EQ(pair_in_pipe_order(s, 1, 2), (std::pair<int, int>{1, 2}));
    EXPECT_EQ(pair_in_pipe_order(s, 3, 1), (std::pair<int, int>{3, 1}));
}

// ------------------------------------------------------------------ picture

TEST(MapPicture, NameFromAGroupFileStaysInTheFolder) {
    EXPECT_EQ(picture_file("/g/", "../../etc/passwd"), "/g/passwd");
    EXPECT_EQ(picture_file("/g", "C:\\maps\\site.png"), "/g/site.png");
    EXPECT_EQ(picture_file("/g/", ""), "");
    EXPECT_EQ(picture_file("/g/", "sub/.."), "");
}

TEST(MapPicture, CopyIntoTheFolderAndOntoItself) {
    test::TempDir dir;
    const std::string folder = dir / "group";
    std::filesystem::create_directories(folder);
    test::write_text(dir / "site.png", "PICTURE");
    std::string name;
    ASSERT_TRUE(copy_picture_into(dir / "site.png", folder, name));
    EXPECT_EQ(name, "site.png");
    EXPECT_EQ(test::read_text(folder + "/site.png"), "PICTURE");
    // The picture that already is the group's: kept, not destroyed.
    name.clear();
    ASSERT_TRUE(copy_picture_into(folder + "/site.png", folder + "/", name));
    EXPECT_EQ(name, "site.png");
    EXPECT_EQ(test::read_text(folder + "/site.png"), "PICTURE");
    std::string error;
    EXPECT_FALSE(copy_picture_into(dir / "missing.png", folder, name, &error));
    EXPECT_FALSE(error.empty());
}
