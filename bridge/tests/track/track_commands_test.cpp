// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "../call/call_outcome.h"
#include "testkit/temp_folder.h"

namespace pathwright::bridge {
namespace {

using nlohmann::json;
using testing::call;
using testing::callBytes;

// Runs the track commands on small GPX texts, given as a path or as raw bytes, and checks the JSON
// they answer. The fixture writes input into a temporary folder, and the profiles one command
// answers are passed on unchanged as arguments of track.band. The ride holds one track of two
// timed points and one empty track, so each result also shows what a track without points gives.
const std::string ride =
    "<gpx xmlns='http://www.topografix.com/GPX/1/1'><trk><name>Ride</name><trkseg>"
    "<trkpt lat='47' lon='8'><ele>400</ele><time>2024-05-01T08:00:00.900Z</time></trkpt>"
    "<trkpt lat='47.01' lon='8'><ele>420</ele><time>2024-05-01T08:10:00Z</time></trkpt>"
    "</trkseg></trk><trk/></gpx>";

class TrackCommands : public ::testing::Test {
  protected:
    // The stream is a temporary, so it is closed and its bytes are on disk before the path is
    // returned. Binary mode keeps the bytes exactly as given.
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Must stay declared before folder_, which is initialised from it; members are built in the
    // order of declaration.
    testkit::TempFolder temp_{"pw-track"};
    const std::string folder_ = temp_.string();
};

TEST_F(TrackCommands, StatsOfAFile) {
    const std::string path = file("ride.gpx", ride);
    const auto out = call("track.stats", json{{"path", path}}.dump());
    // The streamed text is evaluated only when the assertion fails, so the empty error is not
    // dereferenced on success.
    ASSERT_TRUE(out.answer) << *out.error;
    const json answer = json::parse(*out.answer);
    ASSERT_EQ(answer.size(), 2u);
    // The point's time is 08:00:00.900, but the start is answered in whole seconds with the
    // fraction cut, not rounded up.
    EXPECT_EQ(answer[0]["start"], "2024-05-01T08:00:00Z");
    EXPECT_EQ(answer[0]["end"], "2024-05-01T08:10:00Z");
    // The duration keeps the fraction that the start drops: 600 s less 0.9 s is 599.1 s.
    EXPECT_EQ(answer[0]["seconds"], 599.1);
    EXPECT_EQ(answer[0]["ascentM"], 20.0);
    EXPECT_EQ(answer[1]["name"], "Track");
    EXPECT_TRUE(answer[1]["start"].is_null());
    EXPECT_EQ(answer[1].size(), 10u);
}

TEST_F(TrackCommands, Failures) {
    const std::string kml = file("a.kml", "<kml/>");
    const std::string missing = folder_ + "/none.gpx";
    // Each error is the beginning of the expected text, so cases such as "line: " fix only which
    // argument is named. For the same KML file track.stats puts the path before the message and
    // track.profiles does not.
    const struct {
        const char* command;
        std::string arguments;
        std::string error;
    } cases[] = {
        {"track.stats", "{}", "path: invalid type: null, expected a string"},
        {"track.stats", json{{"path", missing}}.dump(), missing + ": No such file or directory"},
        {"track.stats", json{{"path", kml}}.dump(), kml + ": This file is not a GPX file."},
        {"track.stats", json{{"path", folder_}}.dump(), folder_ + ": Is a directory"},
        {"track.profiles", "{}", "path: invalid type: null, expected a string"},
        {"track.profiles", json{{"path", kml}}.dump(), "This file is not a GPX file."},
        {"track.noMapProfile", R"({"line":[]})", "name: invalid type: null, expected a string"},
        {"track.noMapProfile", R"({"name":"R","line":[[1]]})", "line: "},
        {"track.band", R"({"names":[],"speed":true})", "profiles: "},
        {"track.band", R"({"profiles":[],"speed":true})", "names: "},
        {"track.band", R"({"profiles":[],"names":[]})", "speed: "},
        {"track.band", R"({"profiles":[{"name":"x"}],"names":[],"speed":true})",
         "profiles: missing field `km`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto out = call(c.command, c.arguments);
        ASSERT_TRUE(out.error);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(out.error->rfind(c.error, 0), 0u) << *out.error;
    }
}

TEST_F(TrackCommands, ProfilesFromBytesOrPathThenBand) {
    const auto fromBytes = callBytes("track.profiles", ride);
    ASSERT_TRUE(fromBytes.answer) << *fromBytes.error;
    const auto fromPath = call("track.profiles", json{{"path", file("r.gpx", ride)}}.dump());
    ASSERT_TRUE(fromPath.answer) << *fromPath.error;
    // The raw answer texts are compared, so both ways in must agree to the last character and not
    // just in meaning.
    EXPECT_EQ(*fromBytes.answer, *fromPath.answer);
    const json profiles = json::parse(*fromBytes.answer);
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_FALSE(profiles[0].contains("noMap"));
    EXPECT_EQ(profiles[0]["samples"].size(), 112u);  // one per 10 m of 1.11 km

    const auto drawn = call(
        "track.band",
        json{{"profiles", profiles}, {"names", {"Morning", "Empty"}}, {"speed", false}}.dump());
    ASSERT_TRUE(drawn.answer) << *drawn.error;
    const json band = json::parse(*drawn.answer);
    EXPECT_EQ(band["title"], "2 TRACKS");
    EXPECT_TRUE(band["empty"].is_null());
    // The climb is 420 - 400 = 20 m, and the 1.11 km are shown to one decimal.
    EXPECT_EQ(band["key"][0]["text"], "1.1 km · up 20 m");
    EXPECT_EQ(band["figures"][0]["value"], "20");

    // Empty bytes are a file too, and not a GPX one.
    EXPECT_EQ(callBytes("track.profiles", "")
                  .error.value_or("")
                  .rfind("The file could not be read as XML: ", 0),
              0u);
}

TEST_F(TrackCommands, NoMapProfileThenItsBand) {
    // The two points are 0.1 degree of latitude apart, about 11.12 km at roughly 111.2 km a
    // degree.
    const auto out = call("track.noMapProfile", R"({"name":"Route","line":[[47,8],[47.1,8]]})");
    ASSERT_TRUE(out.answer) << *out.error;
    const json profile = json::parse(*out.answer);
    EXPECT_EQ(profile["noMap"], true);
    EXPECT_EQ(profile["points"], 2);
    EXPECT_NEAR(profile["km"].get<double>(), 11.12, 0.01);
    const auto drawn =
        call("track.band",
             json{{"profiles", {profile}}, {"names", json::array()}, {"speed", true}}.dump());
    ASSERT_TRUE(drawn.answer) << *drawn.error;
    // The profile has no heights to draw, so the band carries a title in empty, which is null for
    // the ride with heights above.
    EXPECT_EQ(json::parse(*drawn.answer)["empty"]["title"], "NO MAP FOR THE HEIGHTS");
}

}  // namespace
}  // namespace pathwright::bridge
