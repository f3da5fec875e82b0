// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "route/route_builder.h"

namespace pathwright::core::route_builder {
namespace {

// Pins down which points survive when a track is cut to a limit. The helpers turn a list of
// latitudes into a track and turn the thinned result back into point numbers, so expected values
// can be written as plain indices. The thinned tests look at the ranking itself: ends, then named
// points, then distance from the line kept so far. The last test covers the wrapper, which cleans
// and renames the track and bounds its size, and gives no value when too little is left.
model::TrackPoint at(double lat, double lon, std::optional<std::string> name = std::nullopt) {
    model::TrackPoint p;
    p.coordinate = {lat, lon};
    p.name = std::move(name);
    return p;
}

model::Track trackOf(std::vector<model::TrackPoint> points, std::string name = "T") {
    return model::Track{std::move(name), std::move(points)};
}

// The indices of the kept points, found by their (distinct) longitudes 0, 1, 2 ...
std::vector<int> keptIndices(const model::Track& t) {
    // Rounding is needed because a longitude such as 0.003 times 1000 need not come out as exactly
    // 3. The result is an index just for tracks spaced the way line spaces them.
    std::vector<int> out;
    for (const auto& p : t.points)
        out.push_back(static_cast<int>(std::lround(p.coordinate.lon * 1000)));
    return out;
}

// Points i = 0 .. n-1 at longitude i/1000 and the given latitude offsets.
model::Track line(const std::vector<double>& lats) {
    std::vector<model::TrackPoint> points;
    for (std::size_t i = 0; i < lats.size(); ++i)
        points.push_back(at(lats[i], static_cast<double>(i) / 1000));
    return trackOf(points);
}

TEST(Thinned, KeepsEndsNamedPointsThenTheShape) {
    const std::vector<double> straight(10, 0.0);
    //                              peak at 3, smaller bump at 6
    const std::vector<double> bumps = {0, 0, 0, 0.01, 0, 0, 0.004, 0, 0, 0};
    model::Track named = line(straight);
    named.points[5].name = "Cafe";
    named.points[4].name = "";  // an empty name is no name
    struct Case {
        const char* what;
        model::Track track;
        std::uint64_t maxPoints;
        std::vector<int> kept;
    };
    // Limits 0 and 1 still give both ends. For the second peak case, the chord from point 3 to 9
    // falls from 0.01 to 0: at point 4 it stands at 0.0083 over a point at 0, while at point 6 it
    // stands at 0.005 over a bump of 0.004, a gap of just 0.001.
    const std::vector<Case> cases = {
        {"short enough", line({0, 1, 2}), 3, {0, 1, 2}},
        {"two points with limit 0", line({0, 0}), 0, {0, 1}},
        {"limit 1 is the two ends", line(bumps), 1, {0, 9}},
        {"straight: earliest first", line(straight), 4, {0, 1, 2, 9}},
        {"the peak first", line(bumps), 3, {0, 3, 9}},
        // measured from the chord peak-to-end, point 4 (back on the base line) beats the bump
        {"then the farthest from the new chords", line(bumps), 4, {0, 3, 4, 9}},
        {"a named point is kept", named, 3, {0, 5, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const model::Track t = thinned(c.track, c.maxPoints);
        EXPECT_EQ(keptIndices(t), c.kept);
        EXPECT_EQ(t.name, "T");
    }
}

TEST(Thinned, MoreNamedPointsThanRoomKeepsAnEvenChoiceOfThem) {
    // Positions 0, 2.5, 5, 7.5 and 10 in the list of eleven round to 0, 3, 5, 8 and 10, which hold
    // points 0, 4, 6, 9 and 12.
    model::Track t = line(std::vector<double>(13, 0.0));
    for (int i = 2; i <= 10; ++i)
        t.points[static_cast<std::size_t>(i)].name = "n" + std::to_string(i);
    // must keep 0, 2..10, 12: eleven points; five spread evenly over them
    EXPECT_EQ(keptIndices(thinned(t, 5)), (std::vector<int>{0, 4, 6, 9, 12}));
}

TEST(Thinned, ALoopRanksItsPointsByTheirDistanceFromTheStart) {
    // start and end at the same place; point 2 lies farthest from it
    model::Track loop =
        trackOf({at(0, 0), at(0.001, 0.001), at(0.003, 0.002), at(0.001, 0.003), at(0, 0)});
    const model::Track t = thinned(loop, 3);
    ASSERT_EQ(t.points.size(), 3u);
    EXPECT_EQ(t.points[1].coordinate.lat, 0.003);
}

TEST(TrackToFollowWithin, CleansRenamesAndBoundsTheCount) {
    const double nan = std::nan("");
    EXPECT_FALSE(trackToFollowWithin(trackOf({at(1, 1), at(1, 1), at(1, 1)}), "C", 3000));
    EXPECT_FALSE(trackToFollowWithin(trackOf({at(1, 1), at(nan, 2), at(1, INFINITY)}), "C", 3000));

    // The two leading points merge, the one with a NaN latitude is dropped, and the last (1, 1)
    // stays because its neighbour is (2, 2).
    const auto merged = trackToFollowWithin(
        trackOf({at(1, 1), at(1, 1, "Gate"), at(nan, 0), at(2, 2), at(1, 1)}, "Old"), "New", 3000);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->name, "New");
    ASSERT_EQ(merged->points.size(), 3u) << "a position visited again later is kept";
    EXPECT_EQ(merged->points[0].name, "Gate") << "the merged point lends its name";

    std::vector<model::TrackPoint> wiggle;
    for (int i = 0; i < 6000; ++i)
        wiggle.push_back(at(45 + 0.001 * std::sin(i * 0.37), 7 + i * 1e-4));
    const auto thin = trackToFollowWithin(trackOf(wiggle), "W", 3000);
    ASSERT_TRUE(thin);
    EXPECT_EQ(thin->points.size(), 3000u);
    EXPECT_EQ(thin->points.front().coordinate.lon, wiggle.front().coordinate.lon);
    EXPECT_EQ(thin->points.back().coordinate.lon, wiggle.back().coordinate.lon);
}

}  // namespace
}  // namespace pathwright::core::route_builder
