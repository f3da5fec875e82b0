// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "gpx/gpx_reader.h"
#include "lines/line_store.h"
#include "lines/planned_lines.h"
#include "lines/route_check.h"
#include "log/app_log.h"
#include "pathwright.h"
#include "support/settings.h"
#include "testkit/temp_folder.h"
#include "testkit/xdg_home.h"

namespace pathwright::kit {
namespace {

// The real core, with the names of the commands sent noted; `failing` makes one command fail.
struct NotingCore {
    // Static because the bridge takes plain function pointers, which carry no object. What one
    // test leaves here would reach the next, so SetUp clears it.
    static inline std::vector<std::string> calls;
    // Holds the command that is to fail; empty lets them all through.
    static inline std::string failing;
    // Runs once, right after the core answered lines.track: another caller coming in between.
    static inline std::function<void()> afterTrack;
    static char* call(const char* command, const char* arguments, char** error) {
        calls.emplace_back(command);
        // The failure comes from the core itself, through a command it does not know, so the error
        // text is of the kind rd_string_free can release. The call was noted before this, so
        // failed commands count too.
        if (failing == command) return pw_call("no.such.command", "{}", error);
        char* answer = pw_call(command, arguments, error);
        // The answer is already in hand, so what the hook changes comes too late for it. The
        // exchange empties the hook before running it, since the hook's own calls come back
        // through this function.
        if (std::string(command) == "lines.track" && afterTrack) std::exchange(afterTrack, {})();
        return answer;
    }
    // Calls that carry bytes are noted as well, but failing has no effect on them.
    static char* callBytes(const char* command, const char* arguments, const std::uint8_t* bytes,
                           std::size_t count, char** error) {
        calls.emplace_back(command);
        return pw_call_bytes(command, arguments, bytes, count, error);
    }
};

// Puts NotingCore between the kit and the core for the length of a test. LineStore and the bridge
// keep static state, so both are reset before and after; TearDown also runs when an ASSERT has
// ended the test early.
class LinesKit : public ::testing::Test {
  protected:
    void SetUp() override {
        NotingCore::calls.clear();
        NotingCore::failing.clear();
        NotingCore::afterTrack = {};
        saved_ = Bridge::useEntries({&NotingCore::call, &NotingCore::callBytes, &rd_string_free});
        LineStore::setDirectoryOverride(std::nullopt);
        LineStore::resetForTests();
    }
    void TearDown() override {
        Bridge::useEntries(saved_);
        LineStore::setDirectoryOverride(std::nullopt);
        LineStore::resetForTests();
    }

    // Points on the equator 0.01 degrees apart, about 1.1 km. Tests tell lines apart by their
    // number of points.
    static Track eastward(int points, const std::string& name = "Ride") {
        Track track{name, {}};
        for (int i = 0; i < points; ++i) track.points.push_back({{0, i * 0.01}, {}, {}});
        return track;
    }

    testkit::XdgHome home_;
    CoreEntries saved_{};
};

TEST_F(LinesKit, PlannedLinesReachTheCoreStore) {
    const PlannedLines store{home_ / "data/Lines", home_ / "data/fixCounts.json"};
    EXPECT_TRUE(store.remember("Coast", eastward(3)));
    const auto line = store.track("Coast");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->points.size(), 3u);
    EXPECT_TRUE(store.hasStops("Coast")) << "a line written now always lists its names";
    // Strays and banned places are kept as two separate lists under the one name, so neither call
    // may show up in the other's list.
    store.rememberStrays("Coast", {{0, 0.5}});
    store.banStrays("Coast", {{1, 1}});
    const auto strays = store.strays("Coast");
    EXPECT_EQ(strays.strays, (std::vector<Coordinate>{{0, 0.5}}));
    EXPECT_EQ(strays.banned, (std::vector<Coordinate>{{1, 1}}));
    store.countFix("Coast", 2);
    EXPECT_EQ(store.fixCount("Coast"), 2);

    // Emptied so that the check below sees just the two calls with no places.
    NotingCore::calls.clear();
    store.rememberStrays("Coast", {});
    store.banStrays("Coast", {});
    EXPECT_TRUE(NotingCore::calls.empty()) << "no places, no command";
}

TEST_F(LinesKit, FailedCallsGiveTheSafeValues) {
    const PlannedLines store{home_ / "data/Lines", home_ / "data/fixCounts.json"};
    // With 5 stored first, the 0 below can only be the value for a failed call and not a count
    // never written.
    store.countFix("Coast", 5);
    NotingCore::failing = "lines.fixCount";
    EXPECT_EQ(store.fixCount("Coast"), 0);
    NotingCore::failing = "lines.strays";
    const auto strays = store.strays("Coast");
    EXPECT_TRUE(strays.strays.empty());
    EXPECT_TRUE(strays.banned.empty());
    NotingCore::failing = "lines.hasStops";
    EXPECT_FALSE(store.hasStops("Coast"));
    NotingCore::failing = "lines.remember";
    EXPECT_FALSE(store.remember("Coast", eastward(3))) << "a failed call is not reported stored";
}

TEST_F(LinesKit, TheAppStoreCachesReadLinesAndDropsARememberedName) {
    // The fix counts file goes beside the overriding folder, not inside it, so it too stays within
    // the fixture.
    LineStore::setDirectoryOverride(home_ / "fixture/Lines");
    EXPECT_EQ(LineStore::store().fixCounts, home_ / "fixture/fixCounts.json");
    // Asking before the line exists matters: remember must make the name readable afterwards, even
    // though it was just found missing.
    EXPECT_FALSE(LineStore::track("Coast"));
    Track line = eastward(3);
    // The waypoint lies 0.0001 degrees, about 11 m, from the line's first point, near enough to
    // lend it its name.
    const std::vector<Waypoint> waypoints{{{0, 0.0001}, "Harbour", {}, {}}};
    LineStore::remember("Coast", line, waypoints);
    NotingCore::calls.clear();
    const auto first = LineStore::track("Coast");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->points.front().name, "Harbour") << "its ends named after the waypoints";
    EXPECT_TRUE(LineStore::track("Coast"));
    EXPECT_EQ(NotingCore::calls, std::vector<std::string>{"lines.track"}) << "the second is cached";
    // A single point is no line, so the stored line stays.
    LineStore::remember("Coast", eastward(1), {});
    EXPECT_TRUE(LineStore::track("Coast")) << "one point changes nothing";
}

TEST_F(LinesKit, ALineRememberedWhileAnotherReadsItIsNotShadowedByTheOldOne) {
    LineStore::setDirectoryOverride(home_ / "fixture/Lines");
    LineStore::remember("Coast", eastward(3), {});
    // The hook writes a longer line after the core has answered the read but before the store has
    // that answer. Caching the 3 points then would hide the 5 from later reads.
    NotingCore::afterTrack = [] { LineStore::remember("Coast", eastward(5), {}); };
    EXPECT_EQ(LineStore::track("Coast")->points.size(), 3u) << "read before the new line came";
    EXPECT_EQ(LineStore::track("Coast")->points.size(), 5u) << "the old read was not cached";
}

// A track read with its copy kept in the core is remembered byte for byte as its points sent,
// ends named after the stops included, without sending them; a copy gone sends them after all.
TEST_F(LinesKit, AKeptTrackIsRememberedAsItsPointsSentWouldBe) {
    // The track covers what could differ between the two ways: an end near a waypoint, a named
    // point followed by an unnamed one at the same place, and a time. The second track has a
    // single point, too few to remember.
    const std::string gpx =
        "<gpx creator=\"t\"><wpt lat=\"0\" lon=\"0.0001\"><name>Gate</name></wpt>"
        "<trk><name>Ride</name><trkseg><trkpt lat=\"0\" lon=\"0\"/>"
        "<trkpt lat=\"0\" lon=\"0.01\"><name>Mill</name></trkpt><trkpt lat=\"0\" lon=\"0.01\"/>"
        "<trkpt lat=\"0.001\" lon=\"0.05\"><time>2026-06-01T08:00:00Z</time></trkpt>"
        "</trkseg></trk><trk><name>Dot</name><trkseg><trkpt lat=\"1\" lon=\"1\"/></trkseg></trk>"
        "</gpx>";
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(gpx.data()),
                                              gpx.size());
    std::optional<std::vector<TrackFigures>> figures;
    std::vector<KeptTrack> kept;
    // The read fills kept with one entry per track, in addition to the tracks it returns.
    const auto read = GPXReader::read(
        bytes, [] {}, figures, kept);
    ASSERT_TRUE(read);
    ASSERT_EQ(kept.size(), 2u);
    const Track& ride = read->tracks[0];

    LineStore::setDirectoryOverride(home_ / "sent/Lines");
    // The same track is remembered twice in different folders, here by sending its points and
    // below by its kept copy, so the two files can be compared.
    LineStore::remember("Ride", ride, read->waypoints);
    LineStore::setDirectoryOverride(home_ / "kept/Lines");
    NotingCore::calls.clear();
    // The copy is moved in because it can be used once: afterwards it belongs to the call, which
    // uses it up or releases it.
    LineStore::remember("Ride", ride, read->waypoints, std::move(kept[0]));
    EXPECT_EQ(NotingCore::calls, std::vector<std::string>{"lines.remember"});
    const std::string line = testkit::readFile(home_ / "sent/Lines/Ride.json");
    // Makes sure the end did get its name; otherwise two files both lacking it would compare equal
    // below.
    EXPECT_NE(line.find("Gate"), std::string::npos) << line;
    EXPECT_EQ(testkit::readFile(home_ / "kept/Lines/Ride.json"), line);
    EXPECT_EQ(LineStore::track("Ride"),
              PlannedLines({home_ / "sent/Lines", home_ / "f.json"}).track("Ride"));

    // One point remembers nothing, and its copy is let go of.
    NotingCore::calls.clear();
    LineStore::remember("Dot", read->tracks[1], {}, std::move(kept[1]));
    EXPECT_EQ(NotingCore::calls, std::vector<std::string>{"gpx.release"});
    EXPECT_FALSE(std::filesystem::exists(home_ / "kept/Lines/Dot.json"));

    // The copy taken already: the points go after all.
    LineStore::setDirectoryOverride(home_ / "again/Lines");
    // No copy was kept under this number, so the call has to fall back on the points and still
    // write the same bytes.
    LineStore::remember("Ride", ride, read->waypoints, KeptTrack(999999));
    EXPECT_EQ(testkit::readFile(home_ / "again/Lines/Ride.json"), line);
}

TEST_F(LinesKit, FixCountsMoveOnceOutOfTheSettings) {
    // The counts are put in the settings before the first call to store, which is the moment they
    // are moved.
    Settings::shared().setRaw("fixCounts", Json{{"Coast", 3}, {"Hills", 1}});
    const PlannedLines store = LineStore::store();
    EXPECT_EQ(store.lines, home_ / "data/Pathwright/Lines");
    EXPECT_EQ(store.fixCount("Coast"), 3);
    EXPECT_EQ(store.fixCount("Hills"), 1);
    EXPECT_FALSE(Settings::shared().contains("fixCounts"));

    // With the folder overridden the settings are left alone.
    LineStore::resetForTests();
    LineStore::setDirectoryOverride(home_ / "fixture/Lines");
    Settings::shared().setRaw("fixCounts", Json{{"Coast", 9}});
    EXPECT_EQ(LineStore::store().fixCount("Coast"), 0);
    EXPECT_TRUE(Settings::shared().contains("fixCounts"));
}

TEST_F(LinesKit, FixCountsThatDoNotArriveStayInTheSettingsForTheNextLaunch) {
    // The log folder is shared by the whole process, so it is noted here and put back at the end.
    const auto earlierLog = AppLog::file().parent_path();
    AppLog::useFolder(home_ / "log");
    // A folder where the fix counts file should be: it can be neither read nor written.
    std::filesystem::create_directories(home_ / "data/Pathwright/fixCounts.json");
    Settings::shared().setRaw("fixCounts", Json{{"Coast", 3}, {"Hills", 1}, {"Moor", 2}});
    // The count cannot be read from a folder, so it is 0. The settings must keep all three, or
    // they would be lost.
    EXPECT_EQ(LineStore::store().fixCount("Coast"), 0);
    EXPECT_TRUE(Settings::shared().contains("fixCounts"));
    AppLog::flush();
    EXPECT_NE(AppLog::contents().find("lines: 3 of 3 fix counts did not go into fixCounts.json; "
                                      "kept in the settings, tried again next launch"),
              std::string::npos)
        << AppLog::contents();

    // With the obstacle gone, the reset stands for the next launch: the store tries the move again
    // and this time clears the settings.
    std::filesystem::remove(home_ / "data/Pathwright/fixCounts.json");
    LineStore::resetForTests();
    EXPECT_EQ(LineStore::store().fixCount("Moor"), 2);
    EXPECT_FALSE(Settings::shared().contains("fixCounts"));
    AppLog::flush();
    EXPECT_NE(AppLog::contents().find("lines: moved 3 fix counts from the settings to "
                                      "fixCounts.json"),
              std::string::npos);
    AppLog::useFolder(earlierLog);
}

TEST_F(LinesKit, RouteCheckerDecodesTheCheck) {
    Route route{"Coast", {}, false};
    std::vector<Coordinate> road;
    // The road has 99 places from 0.01 to 0.99 degrees, and the stops add both ends. The line has
    // just two points, so the check must measure to the stretch between them: the place at 0.5
    // lies some 55 km from either end, yet strays by nothing.
    for (int i = 1; i < 100; ++i) road.push_back({0, i * 0.01});
    route.points.push_back({{0, 0}, "", RoutePointKind::via, road});
    route.points.push_back({{0, 1}, "", RoutePointKind::via, {}});
    std::vector<Coordinate> line{{0, 0}, {0, 1}};
    const auto checked = RouteChecker::check(route, line);
    ASSERT_TRUE(checked);
    EXPECT_TRUE(checked->follows());
    EXPECT_FALSE(checked->worstLeg);
    EXPECT_NEAR(checked->strayKm, 0, 1e-9);

    // Without calculated places there is no road to compare, so the check gives no answer instead
    // of a bad one.
    route.points[0].calculated.clear();
    EXPECT_FALSE(RouteChecker::check(route, line)) << "not calculated yet";
}

TEST_F(LinesKit, ARouteCheckAnswerDecodesOnlyWhenWhole) {
    // The worst leg is left out on purpose: it is optional, and its absence must decode as empty
    // and survive encoding and decoding again.
    const Json whole{{"lineKm", 10},  {"routeKm", 12}, {"strayKm", 1},
                     {"missedKm", 2}, {"longLegs", 0}, {"strays", Json::array()},
                     {"extraKm", 2},  {"gapKm", 2},    {"verdict", "close"}};
    const auto check = Codec<RouteCheck>::decode(whole);
    EXPECT_EQ(check.verdict, RouteCheck::Verdict::close);
    EXPECT_FALSE(check.worstLeg);
    EXPECT_EQ(Codec<RouteCheck>::decode(Codec<RouteCheck>::encode(check)), check);
    // Copies of the whole answer with one change each, so that change alone explains the throw:
    // first an unknown verdict, then a missing number.
    Json unknown = whole;
    unknown["verdict"] = "maybe";
    EXPECT_THROW(Codec<RouteCheck>::decode(unknown), DecodingError);
    Json missing = whole;
    missing.erase("gapKm");
    EXPECT_THROW(Codec<RouteCheck>::decode(missing), DecodingError);
}

}  // namespace
}  // namespace pathwright::kit
