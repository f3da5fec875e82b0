// SPDX-License-Identifier: GPL-3.0-or-later
#include "route/route_builder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "gpx/gpx_reader.h"
#include "pathwright.h"

namespace pathwright::kit {
namespace {

// The real core, with every command and its arguments noted; `failing` makes one command fail.
struct NotingCore {
    // The arguments are kept with the command so that tests can look at the JSON sent and measure
    // its size.
    static inline std::vector<std::pair<std::string, std::string>> calls;
    static inline std::string failing;
    static char* call(const char* command, const char* arguments, char** error) {
        calls.emplace_back(command, arguments);
        // The failure comes from the core itself, through a command it does not have. Only call is
        // steered this way; callBytes notes its call but cannot be made to fail.
        if (failing == command) return pw_call("no.such.command", "{}", error);
        return pw_call(command, arguments, error);
    }
    static char* callBytes(const char* command, const char* arguments, const std::uint8_t* bytes,
                           std::size_t count, char** error) {
        calls.emplace_back(command, arguments);
        return pw_call_bytes(command, arguments, bytes, count, error);
    }
};

class RouteKit : public ::testing::Test {
  protected:
    void SetUp() override {
        NotingCore::calls.clear();
        NotingCore::failing.clear();
        saved_ = Bridge::useEntries({&NotingCore::call, &NotingCore::callBytes, &rd_string_free});
    }
    void TearDown() override { Bridge::useEntries(saved_); }

    static Track eastward(int points) {
        Track track{"Ride", {}};
        // Points lie on the equator 0.01 degrees apart, about 1.11 km, so 20 of them span 0.19
        // degrees or some 21 km.
        for (int i = 0; i < points; ++i) track.points.push_back({{0, i * 0.01}, {}, {}});
        return track;
    }

    CoreEntries saved_{};
};

TEST_F(RouteKit, OptionsSpacingAndJson) {
    // A handheld raises a short spacing to 250 km and leaves a longer one: 30 becomes 250, 400
    // stays. Without the handheld flag, 30 stays 30.
    EXPECT_EQ((RouteOptions{30, 50, true}.effectiveSpacingKm()), 250);
    EXPECT_EQ((RouteOptions{400, 50, true}.effectiveSpacingKm()), 400);
    EXPECT_EQ((RouteOptions{30, 50, false}.effectiveSpacingKm()), 30);
    EXPECT_EQ(RouteOptions::handheldTrackMaxPoints(), 9000);
    EXPECT_EQ(RouteBuilder::holdReachKm(), 0.3);
    const RouteOptions options{12.5, 80, true};
    EXPECT_EQ(Codec<RouteOptions>::decode(Codec<RouteOptions>::encode(options)), options);
    for (const char* key : {"spacingKm", "maxPoints", "handheld"}) {
        // Encoded afresh on each pass, so exactly one key is missing each time and none can hide
        // behind a default.
        Json json = Codec<RouteOptions>::encode(options);
        json.erase(key);
        EXPECT_THROW(Codec<RouteOptions>::decode(json), DecodingError) << key;
    }
    // The right values in the right order are still refused when they come as an array instead of
    // an object.
    EXPECT_THROW(Codec<RouteOptions>::decode(Json::array({12.5, 80, true})), DecodingError);
}

TEST_F(RouteKit, NamesAreSentOnlyWhenGiven) {
    // No name leaves the key out of the arguments, and the route takes the name of the track.
    const auto unnamed = RouteBuilder::route(eastward(20), std::nullopt, {}, {30, 50, false}, {});
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->name, "Ride");
    EXPECT_FALSE(Json::parse(NotingCore::calls.back().second).contains("name"));
    // An empty string is a name that was given, so the route stays nameless instead of becoming
    // "Ride".
    const auto empty = RouteBuilder::route(eastward(20), std::string(), {}, {30, 50, false}, {});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->name, "");
    // A single point is not enough for a route.
    EXPECT_FALSE(RouteBuilder::route(eastward(1), std::nullopt, {}, {30, 50, false}, {}));
}

TEST_F(RouteKit, FailedCallsFallBackSafely) {
    const Route route{"Coast",
                      {{{0, 0}, "A", RoutePointKind::via, {}},
                       {{0, 1}, "B", RoutePointKind::via, {}},
                       {{0, 2}, "C", RoutePointKind::via, {}}},
                      true};
    // Each assignment replaces the last, so just one command fails at a time. When the split
    // fails, the whole route comes back as its only part, so no points are lost.
    NotingCore::failing = "route.parts";
    EXPECT_EQ(RouteBuilder::parts(route, {30, 2, true}), std::vector<Route>{route});
    NotingCore::failing = "route.pointName";
    // The fallback number is not padded. The core below pads to the width of the total: 120 has
    // three digits, so 7 becomes 007.
    EXPECT_EQ(RouteBuilder::pointName("Ride", 7, 120, true), "Ride 7");
    NotingCore::failing = "names.split";
    // A name whose version cannot be read counts as version 1, like a name without a number.
    EXPECT_EQ(RouteNames::version("Coast v3"), 1);
    NotingCore::failing = "names.isLaterVersion";
    EXPECT_FALSE(RouteNames::isLaterVersion("Coast v3", "Coast"));
    // The same questions again with the core answering, which shows that the values above came
    // from the fallbacks.
    NotingCore::failing.clear();
    // Three points with at most two to a route cannot stay in one piece.
    EXPECT_EQ(RouteBuilder::parts(route, {30, 2, true}).size(), 2u);
    EXPECT_EQ(RouteBuilder::pointName("Ride", 7, 120, true), "Ride 007");
    EXPECT_EQ(RouteNames::version("Coast v3"), 3);
    EXPECT_TRUE(RouteNames::isLaterVersion("Coast v3", "Coast"));
    // The plain name holds version 1 and v2 is taken, so 3 is the next free one.
    EXPECT_EQ(RouteNames::next("Coast", {"Coast", "Coast v2"}), "Coast v3");
    EXPECT_EQ(RouteNames::whole(RouteNames::part(1, 2, "Coast v2")), "Coast v2");
}

// A route of a track kept in the core is that of its points sent, and their points are not sent;
// a copy gone or a failed call gives the route of the points sent.
TEST_F(RouteKit, ARouteOfAKeptTrackIsThatOfItsPoints) {
    Track track = eastward(40);
    // A named point and a step of no length, two details that the kept copy and the points sent
    // have to treat alike.
    track.points[7].name = "Mill";
    track.points[8].coordinate = track.points[7].coordinate;
    std::string gpx = "<gpx creator=\"t\"><trk><name>Ride</name><trkseg>";
    // The default format writes the shortest text that reads back as the same double, which the
    // exact comparison with the track below depends on.
    for (const auto& p : track.points)
        gpx += fmt::format("<trkpt lat=\"{}\" lon=\"{}\">{}</trkpt>", p.coordinate.lat,
                           p.coordinate.lon, p.name ? "<name>" + *p.name + "</name>" : "");
    gpx += "</trkseg></trk></gpx>";
    std::optional<std::vector<TrackFigures>> figures;
    std::vector<KeptTrack> kept;
    const auto read = GPXReader::read(
        std::span(reinterpret_cast<const std::uint8_t*>(gpx.data()), gpx.size()), [] {}, figures,
        kept);
    ASSERT_TRUE(read);
    ASSERT_EQ(kept.size(), 1u);
    // The kept copy must be of this very track, otherwise equal routes further down would prove
    // nothing.
    ASSERT_EQ(read->tracks[0], track);
    // The stop lies 0.0001 degrees, about 11 m, from the first point, and the route then starts
    // under its name.
    const std::vector<Waypoint> stops{{{0, 0.0001}, "Gate", {}, {}}};
    const RouteOptions options{1, 50, false};
    const auto sent = RouteBuilder::route(track, "Ride", stops, options, {{0, 0.2}});
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->points.front().name, "Gate");
    // Emptied so that the count below covers only the call with the kept track.
    NotingCore::calls.clear();
    EXPECT_EQ(RouteBuilder::route(track, kept[0], "Ride", stops, options, {{0, 0.2}}), sent);
    ASSERT_EQ(NotingCore::calls.size(), 1u);
    EXPECT_LT(NotingCore::calls[0].second.size(), 400u) << "the points stay in the core";
    // The reader did not give out this handle, so the route has to come from the points passed
    // along with it.
    EXPECT_EQ(RouteBuilder::route(track, KeptTrack(999999), "Ride", stops, options, {{0, 0.2}}),
              sent);
    // The command now fails each time it is asked, so there is no route even though the points are
    // at hand.
    NotingCore::failing = "route.fromTrack";
    EXPECT_FALSE(RouteBuilder::route(track, kept[0], "Ride", stops, options, {}));
}

TEST_F(RouteKit, NoPlacesAskNothing) {
    // With the first list empty the answer is known without asking the core. An empty second list,
    // below, still costs one call.
    EXPECT_TRUE(RouteBuilder::places({}, {{0, 0}}).empty());
    EXPECT_TRUE(NotingCore::calls.empty());
    EXPECT_TRUE(RouteBuilder::places({{0, 0}}, {}).empty());
    EXPECT_EQ(NotingCore::calls.size(), 1u);
    EXPECT_EQ(RouteBuilder::places({{0, 0.001}}, {{0, 0}}).size(), 1u);
    // The point is 0.011 degrees from the first candidate and 0.001 from the second, so index 1
    // wins.
    EXPECT_EQ(RouteBuilder::nearestIndex({0, 0.011}, {{0, 0}, {0, 0.01}}, 1), 1);
}

}  // namespace
}  // namespace pathwright::kit
