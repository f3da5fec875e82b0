// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "gpx/garmin_gpx_writer.h"
#include "gpx/gpx_reader.h"
#include "testkit/temp_folder.h"

namespace pathwright::kit {
namespace {

// Checks the JSON forms and geometry of the track model, then the GPX reader and writer, mostly
// against exact values. Literal text reaches the reader as a byte span made here from a string;
// the span owns nothing, so the string must outlive its use. A temporary string lasts until the
// end of the full expression, which is why such reads finish in the statement that makes the text.
// The writer's test closes the circle: its bytes go back through the reader and the models are
// compared.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(KitTrackModel, JsonFormsBothWays) {
    EXPECT_EQ(Codec<Waypoint>::encode(Waypoint{{1, 2}, "A", {}, {}}).dump(),
              "{\"coordinate\":{\"lat\":1.0,\"lon\":2.0},\"name\":\"A\"}");
    // A null and a key left out both decode to an empty optional, while encoding leaves empty
    // fields out altogether. Whole numbers are accepted for the coordinate, though encoding writes
    // 1.0 and 2.0.
    EXPECT_EQ(Codec<Waypoint>::decode(Json::parse(
                  "{\"coordinate\":{\"lat\":1,\"lon\":2},\"name\":\"A\",\"desc\":null}")),
              (Waypoint{{1, 2}, "A", {}, {}}));
    EXPECT_EQ(Codec<TrackPoint>::encode(TrackPoint{{1, 2}, {}, {}}).dump(),
              "{\"coordinate\":{\"lat\":1.0,\"lon\":2.0}}");
    const auto timed = Codec<TrackPoint>::decode(
        Json::parse("{\"coordinate\":{\"lat\":1,\"lon\":2},\"time\":86400.25}"));
    // 86400.25 has an exact binary form, so strict equality is fair here and shows that the
    // fraction of a second survives.
    EXPECT_EQ(secondsOf(*timed.time), 86400.25);
    // JSON has no number for infinity, so a coordinate takes it as the texts "inf" and "-inf".
    const auto infinite =
        Codec<Coordinate>::decode(Json::parse("{\"lat\":\"inf\",\"lon\":\"-inf\"}"));
    EXPECT_TRUE(std::isinf(infinite.lat) && infinite.lon < 0);

    struct Case {
        const char* json;
        // A plain function pointer is enough because the lambdas capture nothing; they drop the
        // decoded value, as the throw alone is tested.
        void (*decode)(const Json&);
    };
    // The app side requires every key its own writer writes.
    const Case refused[] = {
        {"{\"name\":\"R\",\"points\":[]}", [](const Json& j) { Codec<Route>::decode(j); }},
        {"{\"coordinate\":{\"lat\":1,\"lon\":2},\"name\":\"p\",\"kind\":\"via\"}",
         [](const Json& j) { Codec<RoutePoint>::decode(j); }},
        {"{\"coordinate\":{\"lat\":1,\"lon\":2},\"name\":\"p\",\"kind\":\"stop\",\"calculated\":[]"
         "}",
         [](const Json& j) { Codec<RoutePoint>::decode(j); }},
        {"{\"coordinate\":{\"lat\":1,\"lon\":2},\"time\":\"soon\"}",
         [](const Json& j) { Codec<TrackPoint>::decode(j); }},
        {"{\"waypoints\":[],\"routes\":[]}", [](const Json& j) { Codec<GPXFile>::decode(j); }},
        {"{\"lat\":true,\"lon\":0}", [](const Json& j) { Codec<Coordinate>::decode(j); }},
    };
    // The texts are valid JSON and are refused for their content: a missing key, an unknown kind,
    // text for a time, a boolean for a latitude. The trace names the text that did not throw.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.json);
        EXPECT_THROW(c.decode(Json::parse(c.json)), DecodingError);
    }
}

TEST(KitTrackModel, PathsTimesAndDistances) {
    // The path joins the stops with the calculated places between them: a, the three places after
    // it, then b, which makes 5.
    const Route route{"R",
                      {{{0, 0}, "a", RoutePointKind::via, {{0, 1}, {0, 2}, {0, 3}}},
                       {{0, 4}, "b", RoutePointKind::via, {}}},
                      true};
    EXPECT_EQ(route.path().size(), 5u);
    EXPECT_TRUE(route.hasCalculatedPath());
    // The last point has no time, so there is no duration. With it removed the ends lie at 10 and
    // 20 seconds, giving 10.
    Track track{"T",
                {{{0, 0}, {}, instantFromSeconds(10)},
                 {{0, 1}, {}, instantFromSeconds(20)},
                 {{0, 2}, {}, {}}}};
    EXPECT_EQ(track.duration(), std::nullopt);
    track.points.pop_back();
    EXPECT_EQ(track.duration(), 10.0);
    // One degree on the equator is a 360th of the circumference. Half the circumference, 180 times
    // as far, is the greatest distance there is, and a not-a-number latitude gives that distance
    // instead of spreading into later sums.
    EXPECT_NEAR(Geo::distanceKm({0, 0}, {0, 1}), 111.19508, 1e-5);
    EXPECT_NEAR(Geo::distanceKm({0, 0}, {0, 180}), 20015.11444, 1e-5);
    EXPECT_NEAR(Geo::distanceKm({std::nan(""), 0}, {0, 0}), 20015.11444, 1e-5);
    const std::vector<Coordinate> one{{5, 5}};
    EXPECT_EQ(Geo::cumulativeKm(one), std::vector<double>{0});
    EXPECT_EQ(Geo::lengthKm(one), 0);
    // Zero and minus zero compare equal but differ in their bits; the hash has to bring them
    // together, or equal coordinates could land in different buckets.
    EXPECT_EQ(CoordinateHash{}({0.0, -0.0}), CoordinateHash{}({-0.0, 0.0}));
    EXPECT_FALSE((Coordinate{std::nan(""), 0} == Coordinate{std::nan(""), 0}));
}

TEST(GPXReaderTest, ReadsFilesAndTurnsSoftFailuresIntoErrors) {
    const auto file = *GPXReader::read(
        bytesOf("<gpx creator=\"kit\"><wpt lat=\"1\" lon=\"2\"><name>W</name></wpt><trk><trkseg>"
                "<trkpt lat=\"3\" "
                "lon=\"4\"><time>2024-05-01T10:00:00.5Z</time></trkpt></trkseg></trk></gpx>"));
    EXPECT_EQ(file.creator, "kit");
    ASSERT_EQ(file.waypoints.size(), 1u);
    ASSERT_EQ(file.tracks.size(), 1u);
    // 10:00:00 UTC on that day is 1714557600 seconds after the epoch; the half second must not be
    // rounded away.
    EXPECT_EQ(secondsOf(*file.tracks[0].points[0].time), 1714557600.5);
}

TEST(GPXReaderTest, AnswersEachFailureWithItsKindAndSentence) {
    using Kind = GPXFailure::Kind;
    const testkit::TempFolder temp("pw-kit-gpx-read");
    const std::filesystem::path folder = temp.path();
    // The reads run while the table is built. In the UTF-8 case the opening tag fills indexes 0 to
    // 4, so the bad byte sits at index 5. A folder can be opened but not read, hence its message
    // differs from that of the missing file.
    const struct {
        std::string name;
        GPXResult<GPXFile> read;
        Kind kind;
        std::string sentence;
    } cases[] = {
        {"no GPX", GPXReader::read(bytesOf("<kml/>")), Kind::notGPX,
         "This file is not a GPX file."},
        {"bad UTF-8", GPXReader::read(bytesOf("<gpx>\xFF</gpx>")), Kind::unreadable,
         "The file could not be read as XML: The file is not valid UTF-8: invalid utf-8 sequence "
         "of 1 bytes from index 5"},
        {"no file", GPXReader::read(folder / "missing.gpx"), Kind::fileSystem,
         "filesystem error: cannot open the file: No such file or directory [" +
             (folder / "missing.gpx").string() + "]"},
        {"a folder", GPXReader::read(folder), Kind::fileSystem,
         "filesystem error: cannot read the file: Is a directory [" + folder.string() + "]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.read);
        EXPECT_EQ(c.read.error().kind(), c.kind);
        EXPECT_EQ(c.read.error().sentence(), c.sentence);
    }
}

// Counted on several threads, each file's counts or failure stays in its own place.
TEST(GPXReaderTest, CountsOfManyFilesKeepTheirOrder) {
    const std::string kinds[] = {
        "<gpx><rte/><trk/><trk/><wpt lat=\"1\" lon=\"2\"/></gpx>",
        "<kml/>",
        "<gpx>\xFF</gpx>",
        "<gpx><wpt lat=\"1\" lon=\"2\"/><wpt lat=\"3\" lon=\"4\"/><rte/></gpx>",
    };
    std::vector<std::span<const std::uint8_t>> files;
    // Stepping by 7 modulo 4 gives kinds 0, 3, 2, 1 and round again, so neighbours differ and an
    // answer one place off would show. The spans point into kinds, which outlives them.
    for (int i = 0; i < 64; ++i) files.push_back(bytesOf(kinds[(i * 7) % 4]));
    const auto counted = GPXReader::countsOfEach(files);
    ASSERT_EQ(counted.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        // The same file counted alone gives the expected answer, so the test needs no second table
        // of counts.
        const auto alone = GPXReader::counts(files[i]);
        ASSERT_EQ(bool(counted[i]), bool(alone));
        if (alone) {
            EXPECT_EQ(counted[i]->routes, alone->routes);
            EXPECT_EQ(counted[i]->tracks, alone->tracks);
            EXPECT_EQ(counted[i]->waypoints, alone->waypoints);
        } else {
            EXPECT_EQ(counted[i].error(), alone.error());
        }
    }
    EXPECT_TRUE(GPXReader::countsOfEach({}).empty());
}

TEST(GarminGPXWriterTest, WritesWhatReadsBack) {
    const std::vector<Route> routes{{"Day 1",
                                     {{{46.1, 7.1}, "A", RoutePointKind::via, {}},
                                      {{46.2, 7.2}, "B", RoutePointKind::shaping, {}}},
                                     true}};
    const std::vector<Waypoint> waypoints{{{47, 8}, "Pump & go", std::string("d"), {}}};
    const std::vector<Track> tracks{{"T", {{{1, 1}, {}, {}}, {{2, 2}, {}, {}}}}};
    const auto bytes =
        GarminGPXWriter::gpx(routes, waypoints, tracks, instantFromSeconds(1714557600));
    // An empty result is how the writer reports failure, so it is ruled out before the bytes are
    // read back.
    ASSERT_FALSE(bytes.empty());
    const auto back = *GPXReader::read(bytes);
    EXPECT_EQ(back.creator, GarminGPXWriter::creator());
    EXPECT_EQ(back.routes, routes);
    EXPECT_EQ(back.waypoints, waypoints);
    EXPECT_EQ(back.tracks, tracks);

    // One not-a-number coordinate makes the writer give no bytes at all instead of a partial file.
    const std::vector<Waypoint> broken{{{std::nan(""), 8}, "X", {}, {}}};
    EXPECT_TRUE(GarminGPXWriter::gpx({}, broken, {}, instantFromSeconds(0)).empty());

    EXPECT_EQ(GarminGPXWriter::constants().handheldTrackMaxPoints, 9000);
    EXPECT_EQ(GarminGPXWriter::trackColor(), "Cyan");
    EXPECT_EQ(GarminGPXWriter::ownCreators(), (std::set<std::string>{"Pathwright", "Trailhand"}));
    EXPECT_EQ(GarminGPXWriter::fileName("Ride.gpx"), "Ride.gpx");
    // The stamp in the name depends on the time zone, so the zone is pinned: in UTC 1714557600 is
    // 1 May, 10:00:00, written 0501-100000. A time as far off as 1e300 seconds leaves the stamp
    // out.
    setenv("TZ", "UTC", 1);
    EXPECT_EQ(GarminGPXWriter::uniqueFileName("Day 1", instantFromSeconds(1714557600)),
              "Day 1 0501-100000.gpx");
    EXPECT_EQ(GarminGPXWriter::uniqueFileName("Day 1", instantFromSeconds(1e300)), "Day 1.gpx");
    unsetenv("TZ");
}

}  // namespace
}  // namespace pathwright::kit
