// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/track_figures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <mutex>

#include "bridge/bridge.h"
#include "bridge/shared_code_log.h"
#include "gpx/gpx_reader.h"
#include "testkit/temp_folder.h"
#include "track/track_graph.h"
#include "track_kit.h"

namespace pathwright::kit {
namespace {

// Reads figures and height or speed graphs of GPX tracks from the shared core, first from real
// answers and then from canned ones. TrackFigures::of takes a path or bytes and gives one entry
// for each track; TrackGraph::profiles gives profiles, which TrackGraph::band turns into the words
// around the graph. An answer that lacks a required key is refused as a whole and logged, and the
// caller gets an empty result, a failure or the fallback band. The sample ride climbs from 400 to
// 420 m in ten minutes.
const std::string ride =
    "<gpx xmlns='http://www.topografix.com/GPX/1/1'><trk><name>Ride</name><trkseg>"
    "<trkpt lat='47' lon='8'><ele>400</ele><time>2024-05-01T08:00:00Z</time></trkpt>"
    "<trkpt lat='47.01' lon='8'><ele>420</ele><time>2024-05-01T08:10:00Z</time></trkpt>"
    "</trkseg></trk></gpx>";

using track_kit::CannedCore;
using track_kit::captured;
using track_kit::TrackKit;

TEST_F(TrackKit, FiguresOfAFile) {
    const testkit::TempFolder temp("pw-kit-figures");
    const std::string pattern = (temp / "ride.gpx").string();
    testkit::writeFile(pattern, ride);
    const auto figures = TrackFigures::of(pattern);
    // The figures are already in memory, and the call on the same path further down needs the file
    // gone.
    std::filesystem::remove(pattern);
    ASSERT_TRUE(figures);
    ASSERT_EQ(figures->size(), 1u);
    const TrackFigures& f = figures->front();
    EXPECT_EQ(f.name, "Ride");
    EXPECT_EQ(f.points, 2);
    EXPECT_EQ(f.seconds, 600.0);
    EXPECT_EQ(f.ascentM, 20.0);
    EXPECT_FALSE(f.areaKm2);
    ASSERT_TRUE(f.start);
    EXPECT_EQ(isoSeconds(*f.start), "2024-05-01T08:00:00Z");
    // 600 seconds are a sixth of an hour, so the speed in km/h is the distance times 6.
    EXPECT_NEAR(*f.speedKmh(), f.km * 6, 1e-9);
    EXPECT_EQ(f.movingSpeedKmh(), f.speedKmh());

    EXPECT_FALSE(TrackFigures::of(pattern));
    EXPECT_EQ(captured().take(),
              (std::vector<std::string>{"shared code: track.stats failed: " + std::string(pattern) +
                                        ": No such file or directory"}));
}

// The read that brings the figures with it gives the file a plain read gives and the figures
// track.stats gives of the same bytes, and none of them when the file is no GPX.
TEST_F(TrackKit, FiguresComeWithTheReadAsTrackStatsGivesThem) {
    // Puts a route before the tracks, then the track cut out of ride, from "<trk>" up to "</gpx>".
    // The last track's name looks like a JSON key, so finding the figures by searching the
    // answer's text for "stats": could stop at the wrong place.
    const std::string two =
        "<gpx xmlns='http://www.topografix.com/GPX/1/1'><rte><name>R</name>"
        "<rtept lat='1' lon='1'/></rte>" +
        ride.substr(ride.find("<trk>"), ride.find("</gpx>") - ride.find("<trk>")) +
        "<trk><name>\"stats\":</name><trkseg><trkpt lat='1' lon='1'/></trkseg></trk></gpx>";
    for (const std::string& file : {ride, two}) {
        const auto bytes =
            std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
        std::optional<std::vector<TrackFigures>> figures;
        const auto read = GPXReader::read(
            bytes, [] {}, figures);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, *GPXReader::read(bytes));
        ASSERT_TRUE(figures);
        EXPECT_EQ(*figures, *TrackFigures::of(bytes));
    }
    const std::string kml = "<kml/>";
    // Starts with an empty list rather than unset, so the last check shows that a failed read
    // clears what the caller passed in.
    std::optional<std::vector<TrackFigures>> figures = std::vector<TrackFigures>{};
    EXPECT_FALSE(GPXReader::read(
        std::span(reinterpret_cast<const std::uint8_t*>(kml.data()), kml.size()), [] {}, figures));
    EXPECT_FALSE(figures);
}

TEST_F(TrackKit, HoursAndSpeeds) {
    // Time is rounded to whole minutes before it is split into hours: 3725 s is 62.08 minutes,
    // hence "1 h 02", and 3599.5 s becomes 60 minutes, hence "1 h 00" and not "0 h 60". 59 s
    // rounds up to one minute and 29 s down to none.
    const struct {
        std::optional<double> seconds;
        const char* text;
    } cases[] = {{std::nullopt, "–"}, {3725, "1 h 02"},   {59, "0 h 01"},
                 {29, "0 h 00"},      {3599.5, "1 h 00"}, {36000, "10 h 00"}};
    for (const auto& c : cases) EXPECT_EQ(TrackFigures::hours(c.seconds), c.text);
    // Covers 3 km in zero seconds. Both speeds stay unset instead of dividing by zero.
    TrackFigures still{"x", 2, {}, {}, 0.0, std::nullopt, 3, {}, {}, {}};
    EXPECT_FALSE(still.speedKmh());
    EXPECT_FALSE(still.movingSpeedKmh());
}

TEST_F(TrackKit, FiguresAnswerNeedsNamePointsAndKm) {
    // Only km is missing here; a null start is allowed.
    can(R"([{"name":"a","points":3,"start":null}])");
    EXPECT_FALSE(TrackFigures::of("/x.gpx"));
    const auto lines = captured().take();
    ASSERT_EQ(lines.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(lines[0].rfind("shared code: track.stats failed: the answer did not fit: ", 0), 0u)
        << lines[0];
    can(R"([{"name":"a","points":3,"km":1.5,"movingSeconds":null}])");
    const auto read = TrackFigures::of("/x.gpx");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->front(), (TrackFigures{"a", 3, {}, {}, {}, {}, 1.5, {}, {}, {}}));
    // A null in the answer is read as unset, and unset fields are left out again when encoding.
    EXPECT_EQ(Codec<TrackFigures>::encode(read->front()).dump(),
              R"({"km":1.5,"name":"a","points":3})");
}

TEST_F(TrackKit, GraphThroughTheCore) {
    const std::string bytes = ride;
    const auto profiles =
        TrackGraph::profiles(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
            .value();
    ASSERT_EQ(profiles.size(), 1u);
    const TrackGraph::Profile& p = profiles[0];
    // The flag picks speeds when true and heights when false, as the two sample checks below show.
    EXPECT_TRUE(p.draws(true) && p.draws(false));
    EXPECT_EQ(p.approximate, false);
    EXPECT_FALSE(p.noMap);
    EXPECT_EQ(p.samples[0].value(false), 400.0);
    EXPECT_EQ(p.samples[0].text(true), p.samples[0].speedText);

    const TrackGraph::Band band = TrackGraph::band(profiles, {"Ride"}, false);
    EXPECT_EQ(band.title, "RIDE");
    EXPECT_FALSE(band.empty);
    EXPECT_EQ(band.figures.at(0), (TrackGraph::Figure{"ASCENT", "20", "M"}));

    // Coordinates alone carry no heights. The profile is marked noMap, and its band then explains
    // the empty graph.
    const auto none = TrackGraph::noMap({{47, 8}, {47.1, 8}}, "Route");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->noMap, true);
    EXPECT_EQ(TrackGraph::band({*none}, {}, true).empty->title, "NO MAP FOR THE HEIGHTS");
    EXPECT_TRUE(captured().take().empty());
}

TEST_F(TrackKit, GraphFailures) {
    // A profile without its stops fails the whole answer, and the caller sees why.
    can(R"([{"name":"a","km":1,"points":2,"samples":[],"heights":false,"times":false}])");
    // One byte is enough, since the canned core ignores the bytes it is given.
    const std::uint8_t byte = '<';
    const auto failed = TrackGraph::profiles(std::span(&byte, 1));
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().sentence().starts_with("the answer did not fit: "))
        << failed.error().sentence();
    auto lines = captured().take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("track.profiles failed: the answer did not fit: "), std::string::npos);

    can("", "it broke");
    // Each call returns the fallback band, but the log thins out repeats: 100 equal failures leave
    // four lines, the last of them with the count.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(TrackGraph::band({}, {}, false), TrackGraph::fallbackBand());
    lines = captured().take();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "shared code: track.band failed (100 times): it broke");
    EXPECT_EQ(TrackGraph::fallbackBand().empty->title, "THE GRAPH COULD NOT BE DRAWN");
    EXPECT_FALSE(TrackGraph::noMap({}, "R"));

    // A profile read without approximate and noMap is sent back without them.
    can(R"({"name":"a","km":1,"points":1,"samples":[{"km":0,"lat":1,"lon":2,"kmText":"KM 0.0",)"
        R"("heightText":"","speedText":""}],"heights":false,"times":false,"stops":[]})");
    const auto lean = TrackGraph::noMap({{1, 2}}, "a");
    ASSERT_TRUE(lean);
    // Each coordinate is sent as a latitude and longitude pair, in that order and as
    // floating-point numbers.
    EXPECT_EQ(CannedCore::lastArguments, R"({"line":[[1.0,2.0]],"name":"a"})");
    EXPECT_FALSE(lean->approximate || lean->noMap || lean->samples[0].ele);
    // The result is dropped because only the arguments sent matter here; the canned answer is
    // still a profile, not a band.
    TrackGraph::band({*lean}, {}, false);
    EXPECT_EQ(CannedCore::lastArguments.find("approximate"), std::string::npos);
    EXPECT_EQ(CannedCore::lastArguments.find("noMap"), std::string::npos);
    TrackGraph::noMap({}, "a");
    EXPECT_EQ(CannedCore::lastArguments, R"({"line":[],"name":"a"})");

    TrackGraph::Profile other = *lean;
    // Setting a single optional field must be enough to make two profiles differ.
    other.ascentM = 1;
    EXPECT_NE(other, *lean);
}

}  // namespace
}  // namespace pathwright::kit
