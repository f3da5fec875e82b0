// SPDX-License-Identifier: GPL-3.0-or-later
// --remember on trip GPX files in a sandbox: the lines it prints, the planned lines it leaves in
// the data folder, and the route check of a route that left one of them.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "pathwright.h"
#include "program_run.h"
#include "testkit/temp_folder.h"
#include "unit_fixtures.h"

namespace pathwright::clitest {
namespace {

using nlohmann::json;

// A track northwards along longitude 8, a point every 0.01 degree (about 1.1 km).
std::string northTrack(const std::string& name, int points) {
    std::ostringstream out;
    out << "<trk><name>" << name << "</name><trkseg>";
    for (int i = 0; i < points; ++i) out << "<trkpt lat=\"" << 47 + i * 0.01 << "\" lon=\"8\"/>";
    out << "</trkseg></trk>";
    return out.str();
}

std::string tripGpx(const std::string& body) {
    return "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"test\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\">" +
           body + "</gpx>";
}

json callCore(const char* command, const json& arguments) {
    char* error = nullptr;
    char* answer = pw_call(command, arguments.dump().c_str(), &error);
    const std::string text = answer ? answer : "";
    const std::string failure = error ? error : "";
    rd_string_free(answer);
    rd_string_free(error);
    EXPECT_EQ(failure, "") << command;
    return text.empty() ? json() : json::parse(text);
}

class Remember : public ::testing::Test {
  protected:
    void write(const std::string& name, const std::string& text) {
        std::ofstream(sandbox_.work() / name, std::ios::binary) << text;
    }
    RunResult remember(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "--remember");
        return sandbox_.run(arguments);
    }
    fs::path lines() const { return sandbox_.dataHome() / "Pathwright" / "Lines"; }
    json store(json arguments) const {
        arguments["lines"] = lines().string();
        arguments["fixCounts"] = (sandbox_.dataHome() / "Pathwright" / "fixCounts.json").string();
        return arguments;
    }

    Sandbox sandbox_;
};

TEST_F(Remember, StoresTheTracksOfEachFileAsPlannedLines) {
    const std::string harbour = "<wpt lat=\"47.0001\" lon=\"8\"><name>Harbour</name></wpt>";
    write("coast.gpx", tripGpx(harbour + northTrack("Day 1/Coast", 101) + northTrack("Alone", 1)));
    write("hills.gpx", tripGpx(northTrack("Day 2", 46)));
    const RunResult run = remember({"coast.gpx", "hills.gpx"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "remembered Day 1/Coast (111 km)\nremembered Day 2 (50 km)\n");
    EXPECT_EQ(testkit::namesIn(lines()),
              (std::vector<std::string>{"Day 1_Coast.json", "Day 2.json"}));

    const json line = callCore("lines.track", store({{"name", "Day 1/Coast"}}));
    ASSERT_EQ(line["points"].size(), 101u);
    EXPECT_EQ(line["points"][0]["name"], "Harbour") << "its start named after the waypoint";
    EXPECT_EQ(callCore("lines.hasStops", store({{"name", "Day 1/Coast"}})), true);
}

// Only tracks are planned lines: a file of routes alone, or of nothing, is said to hold none,
// and the files before it stay remembered.
TEST_F(Remember, AFileWithoutATrackIsRefused) {
    write("good.gpx", tripGpx(northTrack("Good", 3)));
    write("routes.gpx", tripGpx("<rte><name>Day 1</name><rtept lat=\"47\" lon=\"8\"/>"
                                "<rtept lat=\"47.1\" lon=\"8\"/></rte>"));
    write("empty.gpx", tripGpx(""));
    for (const char* file : {"routes.gpx", "empty.gpx"}) {
        SCOPED_TRACE(file);
        const RunResult run = remember({"good.gpx", file, "good.gpx"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "remembered Good (2 km)\n");
        EXPECT_EQ(run.err, "error: " + std::string(file) + " has no track to remember\n");
    }
    EXPECT_EQ(testkit::namesIn(lines()), std::vector<std::string>{"Good.json"});
}

TEST_F(Remember, ARouteThatLeftARememberedLineChecksOff) {
    write("coast.gpx", tripGpx(northTrack("Coast", 101)));
    ASSERT_EQ(remember({"coast.gpx"}).status, 0);
    const json line = callCore("lines.track", store({{"name", "Coast"}}));
    json planned = json::array();
    for (const auto& point : line["points"]) planned.push_back(point["coordinate"]);
    ASSERT_EQ(planned.size(), 101u);

    // The unit's road leaves the line halfway for a place 15 km to the east.
    json road = json::array();
    for (int i = 1; i < 100; ++i) {
        const double east = i == 50 ? 0.2 : 0;
        road.push_back({{"lat", 47 + i * 0.01}, {"lon", 8 + east}});
    }
    const json route = {{"name", "Coast"},
                        {"points",
                         {{{"coordinate", planned.front()},
                           {"name", "Start"},
                           {"kind", "via"},
                           {"calculated", road}},
                          {{"coordinate", planned.back()}, {"name", "End"}, {"kind", "via"}}}}};
    const json checked = callCore("check.route", {{"route", route}, {"line", planned}});
    EXPECT_EQ(checked["verdict"], "off");
    EXPECT_GT(checked["strayKm"].get<double>(), 14);
    ASSERT_EQ(checked["strays"].size(), 1u);
    EXPECT_NEAR(checked["strays"][0]["lat"].get<double>(), 47.5, 0.02);

    // The unit's calculated route the way the app would hold it next time.
    callCore("lines.rememberStrays", store({{"name", "Coast"}, {"places", checked["strays"]}}));
    EXPECT_EQ(callCore("lines.strays", store({{"name", "Coast"}}))["strays"], checked["strays"]);
}

TEST_F(Remember, UsageAndReadErrors) {
    const RunResult none = remember({});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.err.starts_with("error: Pathwright")) << none.err;

    write("good.gpx", tripGpx(northTrack("Good", 3)));
    write("bad.gpx", "<kml/>");
    write("later.gpx", tripGpx(northTrack("Later", 3)));
    const RunResult run = remember({"good.gpx", "bad.gpx", "later.gpx"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "remembered Good (2 km)\n");
    EXPECT_TRUE(run.err.starts_with("error: ")) << run.err;
    EXPECT_EQ(testkit::namesIn(lines()), std::vector<std::string>{"Good.json"});

    // A file where the lines folder should be: nothing can be stored, so nothing is reported
    // as remembered.
    fs::remove_all(lines());
    std::ofstream(lines()) << "in the way";
    const RunResult blocked = remember({"good.gpx"});
    EXPECT_EQ(blocked.status, 1);
    EXPECT_EQ(blocked.out, "");
    EXPECT_TRUE(blocked.err.starts_with("error: ")) << blocked.err;
    fs::remove(lines());

    // The folder is there but the line file cannot be written (a folder in its place; the tests
    // may run as root, for whom a read-only folder is no bar): a failure with the reason, never
    // "remembered".
    fs::create_directories(lines() / "Good.json" / "inside");
    const RunResult unwritten = remember({"good.gpx"});
    EXPECT_EQ(unwritten.status, 1);
    EXPECT_EQ(unwritten.out, "");
    EXPECT_EQ(unwritten.err, "error: could not remember Good: could not write " +
                                 (lines() / "Good.json").string() + ": Is a directory\n");
    fs::remove_all(lines());

    write("solo.gpx", tripGpx(northTrack("Solo", 1)));
    const RunResult solo = remember({"solo.gpx"});
    EXPECT_EQ(solo.status, 0);
    EXPECT_EQ(solo.out, "");
}

}  // namespace
}  // namespace pathwright::clitest
