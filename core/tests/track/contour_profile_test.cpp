// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/contour_profile.h"

#include <gtest/gtest.h>

#include <array>

#include "track/graph_band.h"
#include "track_fixture.h"

namespace pathwright::core::track_profile {
namespace {

using model::Coordinate;
using track_fixture::eastOf;

// A map whose contour lines cross the equator north to south at the given distances east.
class FakeMap : public ContourSource {
  public:
    // The line is a two-point piece of a meridian centred on latitude 0, so a route along the
    // equator meets it exactly once. The default half length of 0.005 degrees reaches about 556 m
    // to either side.
    void cross(double metresEast, double heightM, double halfLength = 0.005) {
        const double lon = eastOf(metresEast);
        lines_.push_back({heightM, {{-halfLength, lon}, {halfLength, lon}}});
    }
    void add(ContourLine line) { lines_.push_back(std::move(line)); }
    // A line is found when at least one of its points lies in the box, edges included, and then
    // comes back whole. The break keeps a line with several points inside from being returned
    // twice. A line that passes through the box with all its points outside is not found.
    std::vector<ContourLine> contoursIn(double south, double west, double north,
                                        double east) const override {
        boxes.push_back({south, west, north, east});
        std::vector<ContourLine> found;
        for (const auto& line : lines_) {
            for (const auto& p : line.points) {
                if (p.lat >= south && p.lat <= north && p.lon >= west && p.lon <= east) {
                    found.push_back(line);
                    break;
                }
            }
        }
        return found;
    }
    // Mutable because contoursIn is const yet has to record what it was asked; the boxes stand in
    // the order of the calls.
    mutable std::vector<std::array<double, 4>> boxes;

  private:
    std::vector<ContourLine> lines_;
};

// The loop stops short of `metres` and the end is added by itself, so a length that is a multiple
// of the step does not double its last point: 2000 m gives 0, 500, 1000, 1500 and 2000, five
// points.
std::vector<Coordinate> eastward(double metres, double every = 500) {
    std::vector<Coordinate> line;
    for (double m = 0; m < metres; m += every) line.push_back({0, eastOf(m)});
    line.push_back({0, eastOf(metres)});
    return line;
}

// Needs at least one sample, and on a tie the earlier one wins. The result points into `p`, so a
// profile built in the same expression may only be read before that expression ends.
const Sample& near(const Profile& p, double km) {
    const Sample* best = &p.samples.front();
    for (const Sample& s : p.samples) {
        if (std::fabs(s.km - km) < std::fabs(best->km - km)) best = &s;
    }
    return *best;
}

TEST(FromContours, HeightsBetweenTwoCrossings) {
    FakeMap map;
    map.cross(3000, 100);
    map.cross(7000, 120);
    const Profile p = fromContours(map, "Route", eastward(11'000));
    EXPECT_TRUE(p.heights && p.approximate && !p.noMap && !p.times);
    // Samples about 10 m apart would make some 1100 here; 400 is the most that a line gets.
    ASSERT_EQ(p.samples.size(), 400u);
    // Before the first crossing and after the last one the height stays level at that crossing, so
    // the ends read 100 and 120.
    EXPECT_EQ(p.samples.front().ele, 100.0);
    EXPECT_EQ(p.samples.front().heightText, "about 100 m");
    EXPECT_EQ(p.samples.back().ele, 120.0);
    // Halfway between the crossings at 3 and 7 km the height is 100 + 20 * 2 / 4 = 110.
    EXPECT_NEAR(*near(p, 5.0).ele, 110.0, 0.1);
    bool sawAbout110 = false;
    for (const Sample& s : p.samples) {
        EXPECT_EQ(s.speedText, "");
        EXPECT_FALSE(s.kmh || s.time);
        // The climb is 5 m per km, so this range covers 100 m of track, and with samples some 28 m
        // apart at least one falls in it. Heights near 112 must read as 110, since the text is
        // rounded to tens.
        if (*s.ele > 112 && *s.ele < 112.5) {
            EXPECT_EQ(s.heightText, "about 110 m");
            sawAbout110 = true;
        }
    }
    EXPECT_TRUE(sawAbout110);
    EXPECT_EQ(p.ascentM, 20.0);
    EXPECT_EQ(p.descentM, 0.0);
    EXPECT_EQ(p.highestM, 120.0);
    EXPECT_EQ(p.lowestM, 100.0);
    // Two chunks of at most 8 km, each asked with its own widened box.
    ASSERT_EQ(map.boxes.size(), 2u);
    EXPECT_DOUBLE_EQ(map.boxes[0][0], -0.01);
    EXPECT_DOUBLE_EQ(map.boxes[0][1], -0.01);
    // The chunk ends at a point of the line, and those stand 500 m apart, so its end may miss 8000
    // m by up to one step.
    EXPECT_NEAR(map.boxes[0][3], eastOf(8000) + 0.01, eastOf(501));
    // The first box ends 0.01 degrees east of the shared point and the second starts 0.01 degrees
    // west of it, which makes the difference 0.02.
    EXPECT_DOUBLE_EQ(map.boxes[1][1], map.boxes[0][3] - 0.02);  // the chunks share a point

    const Band drawn = band({p}, {"Route"}, false);
    EXPECT_EQ(drawn.note, "FROM THE MAP'S CONTOURS · ROUGH");
}

// Two crossings of the same contour may hide a top between them. With the 300 m line met at 2 and
// 4 km and 280 m lines outside, the middle rises by half the 20 m step to 310. At 2 and 3.2 km the
// stretch stays flat at 300.
TEST(FromContours, SummitOnlyBetweenCrossingsFarApart) {
    const struct {
        const char* what;
        double second;  // where the 300 m contour is met again, metres east
        double expected;
    } cases[] = {{"2 km apart", 4000, 310}, {"1.2 km apart", 3200, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMap map;
        map.cross(1000, 280);
        map.cross(2000, 300);
        map.cross(c.second, 300);
        map.cross(c.second + 1000, 280);
        const Profile p = fromContours(map, "R", eastward(c.second + 2000));
        // The midpoint of the two 300 m crossings, in km: (2000 + 4000) / 2000 = 3.0 in the first
        // case and 2.6 in the second.
        EXPECT_NEAR(*near(p, (2000 + c.second) / 2000).ele, c.expected, 0.2);
    }
    // A hollow: both neighbours higher.
    FakeMap hollow;
    hollow.cross(1000, 320);
    hollow.cross(2000, 300);
    hollow.cross(4000, 300);
    hollow.cross(5000, 320);
    // The same rule turned over: 300 less half the step of 20 m.
    EXPECT_NEAR(*near(fromContours(hollow, "R", eastward(6000)), 3.0).ele, 290, 0.2);
}

// The route crosses a single contour, at 3 km, and that alone gives no heights. The added 440 m
// line lies north of the start and never touches the route; at 0.01 degrees, about 1.1 km, it
// lends the start its height, while at 0.05 degrees it is too far and the profile stays without
// heights.
TEST(FromContours, EndsTakeANearContour) {
    const struct {
        const char* what;
        double offset;  // degrees north of the start of the nearest contour point
        bool heights;
    } cases[] = {{"0.01 degree away", 0.01, true}, {"0.05 degree away", 0.05, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMap map;
        map.cross(3000, 500);
        map.add({440, {{c.offset, 0}, {c.offset + 0.001, 0}}});
        const Profile p = fromContours(map, "R", eastward(7000));
        EXPECT_EQ(p.heights, c.heights);
        if (c.heights) {
            EXPECT_EQ(p.samples.front().ele, 440.0);
        }
    }
}

TEST(FromContours, LinesWithoutCrossings) {
    FakeMap map;
    const Profile one = fromContours(map, "R", {{1, 1}});
    ASSERT_EQ(one.samples.size(), 1u);
    EXPECT_FALSE(one.heights || one.samples[0].ele);
    EXPECT_EQ(one.samples[0].heightText, "");
    // A single point has no length to cross anything, so the map is not asked at all. This has to
    // be checked before the next profile, which uses the same map and fills the list.
    EXPECT_TRUE(map.boxes.empty());
    const Profile bare = fromContours(map, "R", eastward(3000));
    EXPECT_FALSE(bare.heights);
    EXPECT_FALSE(bare.ascentM || bare.highestM);
    // There is a map, only no contours along the route, so the band must not say that the map is
    // missing.
    EXPECT_EQ(band({bare}, {}, false).empty->title, "THE MAP HAS NO HEIGHTS HERE");
}

// Coordinates near the largest double overflow the plane test; that makes no crossing, so no
// height that is not a number reaches the samples or the sort.
TEST(FromContours, OverflowingLinesCrossNothing) {
    FakeMap map;
    map.add({100, {{0, -0.005}, {0, 0.005}}});
    map.add({120, {{1, -0.005}, {1, 0.005}}});
    // The contours lie straight across this route, so ordinary numbers would give two crossings.
    // The latitude difference of 3.4e308 is beyond the largest double, about 1.8e308, and becomes
    // infinite.
    const Profile p = fromContours(map, "R", {{1.7e308, 0}, {-1.7e308, 0}});
    EXPECT_FALSE(p.heights);
    for (const Sample& s : p.samples) EXPECT_FALSE(s.ele);
}

TEST(FromContoursNone, LengthWithoutSamples) {
    const Profile empty = fromContoursNone("Route", {});
    EXPECT_EQ(empty.km, 0);
    EXPECT_EQ(empty.points, 0u);
    EXPECT_TRUE(empty.samples.empty() && empty.noMap && empty.approximate);
    EXPECT_EQ(toJson(empty)["noMap"], true);
    // Without a map the length and the number of points are still known; only what depends on
    // heights or times stays absent.
    const Profile line = fromContoursNone("R", eastward(2000));
    EXPECT_NEAR(line.km, 2.0, 1e-9);
    EXPECT_EQ(line.points, 5u);
    EXPECT_FALSE(line.heights || line.times || line.ascentM);
}

}  // namespace
}  // namespace pathwright::core::track_profile
