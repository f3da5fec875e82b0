// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/track_stats.h"

#include <gtest/gtest.h>

#include <cmath>

#include "track_fixture.h"

namespace pathwright::core::track_stats {
namespace {

using track_fixture::eastOf;
using track_fixture::P;

// For the figures, no value means that the figure must be absent, while 0.0 means that it is known
// and zero. The table relies on this difference.
struct FiguresCase {
    const char* what;
    std::vector<P> points;
    std::optional<double> seconds;
    std::optional<double> moving;
    std::optional<double> ascent;
    std::optional<double> descent;
};

// Points 10 m apart on the equator without times, so only the heights decide the outcome.
std::vector<P> heights(std::vector<std::optional<double>> elevations) {
    std::vector<P> out;
    for (std::size_t i = 0; i < elevations.size(); ++i)
        out.push_back({0, eastOf(10.0 * static_cast<double>(i)), elevations[i], std::nullopt});
    return out;
}

TEST(TrackStats, FiguresOfHandMadeTracks) {
    // The degrees of longitude that make one kilometre on the equator, not a number of kilometres.
    const double km = eastOf(1000);
    const std::optional<double> none;
    // A step counts as moving up to 600 s and from 1 km/h on: 1 km in 600 s is 6 km/h and counts,
    // 50 m in 600 s is 0.3 km/h and does not. A step also needs times at both ends and must run
    // forward. In the hysteresis row a change of direction takes 3 m, but once the fall from 104
    // to 101 has shown it, the last 2 m down to 99 count too, which gives 5.
    const std::vector<FiguresCase> cases = {
        {"no points", {}, none, none, none, none},
        {"one timed point", {{0, 0, none, 5}}, 0.0, none, none, none},
        {"601 s apart adds nothing", {{0, 0, none, 0}, {0, km, none, 601}}, 601.0, 0.0, none, none},
        {"600 s apart at 6 km/h adds 600",
         {{0, 0, none, 0}, {0, km, none, 600}},
         600.0,
         600.0,
         none,
         none},
        {"below 1 km/h adds nothing",
         {{0, 0, none, 0}, {0, km / 20, none, 600}},
         600.0,
         0.0,
         none,
         none},
        {"an untimed point between",
         {{0, 0, none, 0}, {0, km / 2}, {0, km, none, 300}},
         300.0,
         0.0,
         none,
         none},
        {"same time and backwards",
         {{0, 0, none, 100}, {0, km / 3, none, 100}, {0, km, none, 40}},
         60.0,
         0.0,
         none,
         none},
        {"hysteresis 4 up 5 down", heights({100, 102, 104, 101, 99}), none, none, 4.0, 5.0},
        {"no step reaches 3 m", heights({100, 102, 100, 102}), none, none, 0.0, 0.0},
        {"four heights of ten", heights({100, 110, 120, 130, none, none, none, none, none, none}),
         none, none, none, none},
        {"five heights of ten", heights({100, 110, 120, 130, 140, none, none, none, none, none}),
         none, none, 40.0, 0.0},
        {"one height", heights({100}), none, none, none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TrackStats s = stats("T", track_fixture::points(c.points));
        // The number of points includes those without a time or a height.
        EXPECT_EQ(s.points, c.points.size());
        EXPECT_EQ(s.seconds, c.seconds);
        EXPECT_EQ(s.movingSeconds, c.moving);
        EXPECT_EQ(s.ascentM, c.ascent);
        EXPECT_EQ(s.descentM, c.descent);
    }
}

TEST(TrackStats, StartAndEndAreTheEarliestAndLatestWhereverTheyStand) {
    // The times run 50, 10.25, 90, 20, so neither the first nor the last point holds an end of the
    // range. The duration is 90 - 10.25 = 79.75 s.
    const auto s = stats(
        "T", track_fixture::points(
                 {{0, 0, {}, 50}, {0, 0.01, {}, 10.25}, {0, 0.02, {}, 90}, {0, 0.03, {}, 20}}));
    ASSERT_TRUE(s.start && s.end);
    EXPECT_EQ(s.start->seconds, track_fixture::base + 10);
    EXPECT_EQ(s.start->nanoseconds, 250'000'000u);
    EXPECT_EQ(s.end->seconds, track_fixture::base + 90);
    EXPECT_DOUBLE_EQ(*s.seconds, 79.75);
    // Three steps of 0.01 degrees on the equator, each about 1.112 km.
    EXPECT_NEAR(s.km, 3 * 1.1119508, 1e-6);
}

TEST(TrackStats, AreaOnlyForTracksThatComeBack) {
    const double d = 0.01;  // about 1.1 km on the equator
    // The same 0.01 degrees as metres: turned into radians and multiplied by the mean radius of
    // the earth.
    const double side = 0.01 * 0.017453292519943295 * 6371008.8;
    struct Case {
        const char* what;
        std::vector<P> points;
        // No value means that there must be no area. A value of 0.0 means that an area must be
        // there but its size is not compared, because the check below skips it.
        std::optional<double> area;
    };
    // The square counts when it closes exactly and also when its ends are 150 m apart. The open
    // one ends about 1.1 km from its start after some 3.3 km and has no area, and neither has a
    // path of three points, although it returns to its start.
    const std::vector<Case> cases = {
        {"a closed square", {{0, 0}, {d, 0}, {d, d}, {0, d}, {0, 0}}, side * side / 1e6},
        {"ends 150 m apart", {{0, 0}, {d, 0}, {d, d}, {0, d}, {0, eastOf(150)}}, 0.0},
        {"three points", {{0, 0}, {d, 0}, {0, 0}}, std::nullopt},
        {"open", {{0, 0}, {d, 0}, {d, d}, {0, d}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto s = stats("T", track_fixture::points(c.points));
        ASSERT_EQ(s.areaKm2.has_value(), c.area.has_value());
        if (c.area && *c.area > 0) {
            EXPECT_NEAR(*s.areaKm2, *c.area, 1e-8);
        }
    }
    // 5 km apart on 50 km of line is beyond its limit of 2.5 km.
    std::vector<P> longLine;
    // The line runs out to 50 km and comes back by two long steps, ending 5 km from its start.
    for (int i = 0; i <= 50; ++i) longLine.push_back({0, eastOf(1000.0 * i)});
    longLine.push_back({0, eastOf(45'000)});
    longLine.push_back({0, eastOf(5'000)});
    EXPECT_FALSE(stats("T", track_fixture::points(longLine)).areaKm2);
}

TEST(TrackStats, ReadsTracksOfAFile) {
    // The first point has two heights and a blank time, and the second lies at latitude 91, which
    // does not exist. "inf" and "0x10" are texts that the C library would accept as numbers but
    // that must not become heights here. The waypoint in front belongs to no track.
    const std::string file =
        "<gpx xmlns='http://www.topografix.com/GPX/1/1'><wpt lat='1' lon='1'/>"
        "<trk><name>  Morning  </name><trkseg>"
        "<trkpt lat='1' lon='2'><ele> 12.5 </ele><ele>99</ele><time> </time></trkpt>"
        "<trkpt lat='91' lon='2'><ele>1</ele></trkpt>"
        "<trkpt lat='1' lon='2.001'><ele>inf</ele><time>2024-05-01T08:00:00Z</time></trkpt>"
        "</trkseg><trkseg><trkpt lat='1' lon='2.002'><ele>0x10</ele><time>soon</time></trkpt>"
        "</trkseg></trk><trk><name> </name></trk></gpx>";
    const auto read = tracksOfGpx(file);
    ASSERT_TRUE(std::holds_alternative<std::vector<Track>>(read));
    const auto& tracks = std::get<std::vector<Track>>(read);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].name, "Morning");
    // Four points are written and the one at latitude 91 is dropped. The two segments are joined
    // into one list, so the point of the second segment is the third here.
    ASSERT_EQ(tracks[0].points.size(), 3u);
    EXPECT_EQ(tracks[0].points[0].elevation, 12.5);
    EXPECT_FALSE(tracks[0].points[0].time);
    // A height or time that cannot be read leaves the point in place without it.
    EXPECT_FALSE(tracks[0].points[1].elevation);
    EXPECT_TRUE(tracks[0].points[1].time);
    EXPECT_FALSE(tracks[0].points[2].elevation);
    EXPECT_FALSE(tracks[0].points[2].time);
    EXPECT_EQ(tracks[1].name, "Track");
    EXPECT_TRUE(tracks[1].points.empty());
}

// Only direct children count (gpx > trk > name, trkseg > trkpt > ele, time), by local name, and
// of several the first decides; text inside nested elements and CDATA belongs to its parent.
TEST(TrackStats, OnlyTheFileLayoutCounts) {
    // In the first row the name is the text " A", "B" and " " joined and then trimmed; the comment
    // adds nothing. The height in pieces joins 1, 2 from CDATA, the character reference for 3 and
    // a nested 4 into 1234. An empty first name or height still decides, so the later one is not
    // used. Prefixes are ignored on elements but not on lat and lon, so a point with prefixed ones
    // has no position and is dropped. A point nested in another is no point of its own and does
    // not lend it its height.
    const struct {
        const char* what;
        std::string body;
        std::vector<std::string> names;
        std::vector<std::size_t> points;
        std::optional<double> firstHeight;
    } cases[] = {
        {"nested name text",
         "<trk><name> A<b>B</b><!-- c --> </name><name>X</name></trk>",
         {"AB"},
         {0},
         {}},
        {"first name blank", "<trk><name/><name>Later</name></trk>", {"Track"}, {0}, {}},
        {"name below a segment", "<trk><trkseg><name>No</name></trkseg></trk>", {"Track"}, {0}, {}},
        {"point outside a segment", "<trk><trkpt lat='1' lon='1'/></trk>", {"Track"}, {0}, {}},
        {"track below another element",
         "<metadata><trk><name>No</name></trk></metadata>",
         {},
         {},
         {}},
        {"prefixed elements",
         "<g:trk xmlns:g='urn:x'><g:name>G</g:name><g:trkseg><g:trkpt lat='1' "
         "lon='1'><g:ele>7</g:ele></g:trkpt></g:trkseg></g:trk>",
         {"G"},
         {1},
         7.0},
        {"prefixed position",
         "<trk xmlns:x='urn:x'><trkseg><trkpt x:lat='1' x:lon='1'/></trkseg></trk>",
         {"Track"},
         {0},
         {}},
        {"height in an extension",
         "<trk><trkseg><trkpt lat='1' lon='1'><extensions><ele>5</ele>"
         "</extensions></trkpt></trkseg></trk>",
         {"Track"},
         {1},
         {}},
        {"height in pieces",
         "<trk><trkseg><trkpt lat='1' lon='1'><ele>1<![CDATA[2]]>&#51;<i>4</i>"
         "</ele></trkpt></trkseg></trk>",
         {"Track"},
         {1},
         1234.0},
        {"blank first height",
         "<trk><trkseg><trkpt lat='1' lon='1'><ele/><ele>5</ele></trkpt>"
         "</trkseg></trk>",
         {"Track"},
         {1},
         {}},
        {"point inside a point",
         "<trk><trkseg><trkpt lat='1' lon='1'><trkpt lat='2' lon='2'>"
         "<ele>9</ele></trkpt></trkpt></trkseg></trk>",
         {"Track"},
         {1},
         {}},
        {"two tracks",
         "<trk><name>A</name></trk><rte><name>R</name></rte><trk><trkseg>"
         "<trkpt lat='1' lon='1'/><trkpt lat='1' lon='1.1'/></trkseg></trk>",
         {"A", "Track"},
         {0, 2},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read =
            tracksOfGpx("<gpx xmlns='http://www.topografix.com/GPX/1/1'>" + c.body + "</gpx>");
        ASSERT_TRUE(std::holds_alternative<std::vector<Track>>(read));
        const auto& tracks = std::get<std::vector<Track>>(read);
        std::vector<std::string> names;
        std::vector<std::size_t> points;
        for (const Track& t : tracks) {
            names.push_back(t.name);
            points.push_back(t.points.size());
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(points, c.points);
        // Looks at the first point of each track in turn and keeps the first height found, so a
        // track without points is passed over.
        std::optional<double> first;
        for (const Track& t : tracks)
            if (!first && !t.points.empty()) first = t.points.front().elevation;
        EXPECT_EQ(first, c.firstHeight);
    }
}

TEST(TrackStats, FailuresOfTheFile) {
    // For the XML and UTF-8 errors the text goes on with details of the failure, so only the
    // beginning is given here.
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"<kml/>", "This file is not a GPX file."},
        {"<gpx>", "The file could not be read as XML: "},
        {"<gpx>\xff</gpx>", "The file is not valid UTF-8: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto read = ofGpx(c.bytes);
        ASSERT_TRUE(std::holds_alternative<gpx_read::GpxError>(read));
        // Searching backwards from position 0 can only match at the very start, so this asks
        // whether the text begins with the expected words.
        EXPECT_EQ(std::get<gpx_read::GpxError>(read).text().rfind(c.text, 0), 0u)
            << std::get<gpx_read::GpxError>(read).text();
    }
    // A GPX file without tracks is valid and gives an empty list, not an error.
    const auto empty = ofGpx("<gpx/>");
    ASSERT_TRUE(std::holds_alternative<std::vector<TrackStats>>(empty));
    EXPECT_TRUE(std::get<std::vector<TrackStats>>(empty).empty());
}

// The figures come three ways: of the points held (the profiles), of a lean pass that holds only
// positions (track.stats), and in the pass of the GPX reader (gpx.read asked for them). All three
// must see the same points, heights and times and give the same numbers to the last bit.
TEST(TrackStats, EveryPassGivesTheSameFigures) {
    // Thirteen points on an oval in steps of 30 degrees, given in radians, so the last falls on
    // the first again. Heights repeat 500, 507, 514, 521, with climbs and drops well over 3 m. The
    // minutes run from 10 to 22 and so need no leading zero, and the times carry a quarter second
    // to bring the fractions in.
    const auto loop = [] {
        std::string points;
        for (int i = 0; i <= 12; ++i) {  // back where it began: an area
            const double angle = i * 0.5235987755982988;
            points += "<trkpt lat='" + std::to_string(46 + 0.01 * std::sin(angle)) + "' lon='" +
                      std::to_string(7 + 0.01 * std::cos(angle)) + "'><ele>" +
                      std::to_string(500 + (i % 4) * 7) +
                      "</ele><time>2024-05-01T08:" + std::to_string(10 + i) +
                      ":00.250Z</time></trkpt>";
        }
        return "<trk><name>Loop</name><trkseg>" + points + "</trkseg></trk>";
    };
    // The rows collect the places where separate readers could drift apart: points that are
    // dropped, times that run backwards across segments, text that arrives in several pieces,
    // numbers with long tails of zeros or wide padding, nested points, and tracks without any
    // points between others.
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"a loop with heights and times", loop()},
        {"bad positions, heights and times",
         "<trk><trkseg><trkpt lat='1' lon='2'><ele> 12.5 </ele><ele>99</ele><time> </time>"
         "</trkpt><trkpt lat='91' lon='2'><ele>1</ele></trkpt><trkpt lat='1' lon='2.001'>"
         "<ele>inf</ele><time>2024-05-01T08:00:00Z</time></trkpt></trkseg><trkseg>"
         "<trkpt lat='1' lon='2.002'><ele>0x10</ele><time>soon</time></trkpt>"
         "<trkpt lat='1' lon='2.003'><name>P</name><ele>20</ele>"
         "<time>2024-05-01T07:59:00Z</time></trkpt></trkseg></trk>"},
        {"heights in pieces, blank and in extensions",
         "<trk><trkseg><trkpt lat='1' lon='1'><ele>1<![CDATA[2]]>&#51;<i>4</i></ele></trkpt>"
         "<trkpt lat='1' lon='1.01'><ele/><ele>5</ele></trkpt><trkpt lat='1' lon='1.02'>"
         "<extensions><ele>5</ele></extensions><ele>30</ele></trkpt></trkseg></trk>"},
        {"prefixed elements and a point inside a point",
         "<g:trk xmlns:g='urn:x'><g:name>G</g:name><g:trkseg><g:trkpt lat='1' lon='1'>"
         "<g:ele>7</g:ele></g:trkpt><g:trkpt lat='1' lon='1.1'><trkpt lat='2' lon='2'>"
         "<ele>9</ele></trkpt></g:trkpt></g:trkseg></g:trk>"},
        {"heights written long",
         "<trk><trkseg><trkpt lat='1' lon='1'><ele>12.50000000000000000000000000000000</ele>"
         "</trkpt><trkpt lat='1' lon='1.01'><ele>\n            40.25\n          </ele></trkpt>"
         "<trkpt lat='1' lon='1.02'><ele>  7                                 </ele></trkpt>"
         "</trkseg></trk>"},
        {"tracks around a route and empty ones",
         "<trk><name>A</name></trk><rte><name>R</name><rtept lat='1' lon='1'/></rte><trk>"
         "<trkseg><trkpt lat='1' lon='1'/><trkpt lat='1' lon='1.1'/></trkseg></trk><trk/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The waypoint after the last track must not be counted as one of its points.
        const std::string file = "<gpx xmlns='http://www.topografix.com/GPX/1/1'>" + c.body +
                                 "<wpt lat='1' lon='1'/></gpx>";
        const auto held = tracksOfGpx(file);
        ASSERT_TRUE(std::holds_alternative<std::vector<Track>>(held));
        // The figures worked out from the held points are the measure for the other two ways.
        // Comparing printed JSON covers names, counts and absent figures in one go, and the order
        // of the tracks as well.
        std::vector<std::string> expected;
        for (const Track& t : std::get<std::vector<Track>>(held))
            expected.push_back(model::printJson(toJson(stats(t.name, t.points))));
        const auto lean = ofGpx(file);
        ASSERT_TRUE(std::holds_alternative<std::vector<TrackStats>>(lean));
        std::vector<std::string> ofLean;
        for (const TrackStats& s : std::get<std::vector<TrackStats>>(lean))
            ofLean.push_back(model::printJson(toJson(s)));
        EXPECT_EQ(ofLean, expected);
        // Counted where it is read, and in blocks on a thread of their own, split anywhere.
        for (const std::size_t block : {std::size_t{16384}, std::size_t{1}, std::size_t{2}}) {
            SCOPED_TRACE(block);
            // A new watcher for each block size, because it gathers the figures of the file it has
            // followed. They are read only after gpx_read::read has returned.
            FiguresWatcher watcher(block);
            const auto read = gpx_read::read(file, &watcher);
            ASSERT_TRUE(read);
            // Tracks without points count too: the last row has three, one with only a name, one
            // with two points and one wholly empty.
            EXPECT_EQ(read.file->tracks.size(), expected.size());
            std::vector<std::string> ofRead;
            for (const TrackStats& s : watcher.figures)
                ofRead.push_back(model::printJson(toJson(s)));
            EXPECT_EQ(ofRead, expected);
        }
    }
}

TEST(TrackStats, AnswerHasEveryKeyWithAbsentFiguresAsNull) {
    // Without points only the name, the length and the number of points have a value. The other
    // keys are still written, as null, so a reader finds the same keys in any answer.
    const auto json = toJson(stats("T", {}));
    EXPECT_EQ(model::printJson(json),
              R"({"areaKm2":null,"ascentM":null,"descentM":null,"end":null,"km":0.0,)"
              R"("movingSeconds":null,"name":"T","points":0,"seconds":null,"start":null})");
    const auto timed = toJson(stats("T", track_fixture::points({{0, 0, {}, 0.75}})));
    // The start at 0.75 s is cut to the full second and not rounded up to 08:00:01.
    EXPECT_EQ(timed["start"], "2024-05-01T08:00:00Z");
}

}  // namespace
}  // namespace pathwright::core::track_stats
