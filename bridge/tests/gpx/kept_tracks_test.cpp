// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "../call/call_outcome.h"
#include "testkit/temp_folder.h"

namespace {

using namespace pathwright::bridge::testing;
using nlohmann::json;
namespace testkit = pathwright::testkit;

// Once through the C entry: a call that takes a kept track cannot be made twice alike.
Outcome once(const char* command, const json& arguments) {
    char* error = nullptr;
    char* answer = pw_call(command, arguments.dump().c_str(), &error);
    return take(answer, error);
}

json answered(const Outcome& out) {
    EXPECT_FALSE(out.error) << out.error.value_or("");
    return out.answer ? json::parse(*out.answer) : json();
}

// Named points, a repeated place named on its second time, an unnamed end near a waypoint, one
// point without a time and one without a place: what the route and the line make something of.
const std::string gpx =
    "<gpx creator=\"t\"><wpt lat=\"46.0001\" lon=\"7.0001\"><name>Hut</name></wpt>"
    "<trk><name>Ridge</name><trkseg>"
    "<trkpt lat=\"46\" lon=\"7\"><time>2026-06-01T08:00:00Z</time></trkpt>"
    "<trkpt lat=\"46.01\" lon=\"7.02\"><time>2026-06-01T08:10:00Z</time></trkpt>"
    "<trkpt lat=\"46.01\" lon=\"7.02\"><name>Pass</name><time>2026-06-01T08:11:00Z</time>"
    "</trkpt><trkpt lat=\"nan\" lon=\"7.04\"/>"
    "<trkpt lat=\"46.03\" lon=\"7.05\"/>"
    "<trkpt lat=\"46.2\" lon=\"7.3\"><time>2026-06-01T09:00:00Z</time></trkpt>"
    "</trkseg></trk><trk><name>Other</name><trkseg><trkpt lat=\"1\" lon=\"2\"/>"
    "<trkpt lat=\"1.1\" lon=\"2.1\"/></trkseg></trk></gpx>";

const json options{{"spacingKm", 5}, {"maxPoints", 50}, {"handheld", false}};

TEST(KeptTracks, ARouteAndALineOfAKeptTrackAreThoseOfItsPointsSent) {
    const auto plain = callBytes("gpx.read", gpx);
    const auto kept = callBytes("gpx.read", gpx, "{\"keep\":true}");
    ASSERT_TRUE(plain.answer && kept.answer) << kept.error.value_or("");
    const json read = json::parse(*kept.answer);
    ASSERT_EQ(read["kept"].size(), 2u);
    // The file as it is answered without keeping, the numbers after it.
    EXPECT_EQ(kept.answer->substr(0, plain.answer->size() - 1),
              plain.answer->substr(0, plain.answer->size() - 1));
    const std::uint64_t ridge = read["kept"][0];
    const json& track = read["file"]["tracks"][0];
    const json& waypoints = read["file"]["waypoints"];

    const json fromSent = answered(call("route.fromTrack", json{{"track", track},
                                                                {"name", "Ridge"},
                                                                {"waypoints", waypoints},
                                                                {"options", options},
                                                                {"holding", json::array()}}
                                                               .dump()));
    const json fromKept = answered(call("route.fromTrack", json{{"kept", ridge},
                                                                {"name", "Ridge"},
                                                                {"waypoints", waypoints},
                                                                {"options", options},
                                                                {"holding", json::array()}}
                                                               .dump()));
    EXPECT_EQ(fromKept, fromSent);
    EXPECT_GE(fromKept["points"].size(), 3u);
    EXPECT_NE(fromKept.dump().find("Pass"), std::string::npos) << fromKept.dump();

    // The app names the ends after the stops before it sends a line; a kept one is named so.
    testkit::TempFolder folder{"pw-kept-lines"};
    auto store = [&](const char* under) {
        return json{{"lines", (folder.path() / under / "Lines").string()},
                    {"fixCounts", (folder.path() / under / "fixCounts.json").string()},
                    {"name", "Ridge"}};
    };
    json named =
        answered(call("route.namingEnds", json{{"track", track}, {"waypoints", waypoints}}.dump()));
    // Sent as the app sends a line: places and names, no times.
    for (json& point : named["points"]) point.erase("time");
    json sent = store("sent");
    sent["track"] = named;
    EXPECT_EQ(answered(once("lines.remember", sent)), json(nullptr));
    json byNumber = store("kept");
    byNumber["kept"] = ridge;
    byNumber["waypoints"] = waypoints;
    EXPECT_EQ(answered(once("lines.remember", byNumber)), json(nullptr));
    const std::string line = testkit::readFile(folder.path() / "sent" / "Lines" / "Ridge.json");
    EXPECT_NE(line.find("Hut"), std::string::npos) << line;
    EXPECT_EQ(testkit::readFile(folder.path() / "kept" / "Lines" / "Ridge.json"), line);
    EXPECT_EQ(answered(once("lines.track", store("kept"))),
              answered(once("lines.track", store("sent"))));

    // The line took the track: nothing is kept under its number any more.
    const std::string gone = "kept: no track is kept under that number";
    EXPECT_EQ(once("route.fromTrack", json{{"kept", ridge}, {"options", options}}).error, gone);
    EXPECT_EQ(once("lines.remember", byNumber).error, gone);
    // Released, the other goes too; a number twice or never given is passed over.
    const std::uint64_t other = read["kept"][1];
    EXPECT_EQ(answered(once("gpx.release", json{{"kept", {other, other, ridge, 999999}}})),
              json(nullptr));
    EXPECT_EQ(once("route.fromTrack", json{{"kept", other}, {"options", options}}).error, gone);
}

TEST(KeptTracks, ArgumentsAreReadAsTheOthers) {
    struct Case {
        const char* command;
        json arguments;
        std::string error;
    };
    const Case cases[] = {
        {"gpx.release", json::object(), "kept: invalid type: null, expected a sequence"},
        {"gpx.release", json{{"kept", {1, -1}}}, "kept: invalid value: integer `-1`, expected u64"},
        {"route.fromTrack", json{{"kept", "1"}}, "kept: invalid type: string \"1\", expected u64"},
        {"route.fromTrack", json{{"kept", 0}, {"options", options}},
         "kept: no track is kept under that number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + (" " + c.arguments.dump()));
        EXPECT_EQ(once(c.command, c.arguments).error, c.error);
    }
    // Without "keep" nothing is kept, and a failed read keeps nothing either.
    EXPECT_FALSE(json::parse(*callBytes("gpx.read", gpx).answer).contains("kept"));
    EXPECT_EQ(*callBytes("gpx.read", "<kml/>", "{\"keep\":true}").answer,
              "{\"failure\":\"notGPX\"}");
}

}  // namespace
