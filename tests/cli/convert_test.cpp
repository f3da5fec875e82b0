// SPDX-License-Identifier: GPL-3.0-or-later
// --convert on GPX files in a sandbox: the files it writes, the lines it prints, and what the
// peers read back from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "program_run.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"
#include "unit_fixtures.h"

namespace pathwright::clitest {
namespace {

// A track of `points` points heading north-east from `lat`, 0.1 km or so apart.
std::string trackXml(const std::string& name, int points, double lat) {
    std::ostringstream out;
    out.precision(7);
    out << "<trk><name>" << name << "</name><trkseg>";
    for (int i = 0; i < points; ++i)
        out << "<trkpt lat=\"" << lat + i * 0.0009 << "\" lon=\"" << 8 + i * 0.0004 << "\"/>";
    out << "</trkseg></trk>";
    return out.str();
}

std::string gpxOf(const std::string& body) {
    return "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"test\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\">" +
           body + "</gpx>";
}

const std::string givenRoute =
    "<rte><name>Given</name><rtept lat=\"47\" lon=\"8\"/><rtept lat=\"47.2\" lon=\"8.1\"/>"
    "<rtept lat=\"47.4\" lon=\"8.3\"/></rte>";

class Convert : public ::testing::Test {
  protected:
    fs::path write(const std::string& name, const std::string& text) {
        const fs::path path = sandbox_.work() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    RunResult convert(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "--convert");
        return sandbox_.run(arguments);
    }
    fs::path out() const { return sandbox_.work() / "out"; }

    Sandbox sandbox_;
};

TEST_F(Convert, RoutesFirstThenTracksWithTheirLines) {
    write("trip.gpx", gpxOf("<wpt lat=\"47\" lon=\"8\"><name>Home</name></wpt>" + givenRoute +
                            trackXml("North", 600, 47.0) + trackXml("Later", 300, 46.0)));
    const RunResult run = convert({"trip.gpx", "out", "10", "--time", "2024-05-01T08:00:00Z"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto printed = lines(run.out);
    ASSERT_EQ(printed.size(), 4u) << run.out;
    EXPECT_EQ(printed[0], "Given  3 points  ->  Given.gpx");
    EXPECT_TRUE(printed[1].starts_with("North  ")) << printed[1];
    EXPECT_TRUE(printed[1].ends_with(" points  ->  North.gpx")) << printed[1];
    EXPECT_TRUE(printed[2].starts_with("Later  ")) << printed[2];
    EXPECT_EQ(printed[3], "3 routes, 1 stops in the source file");

    for (const char* name : {"Given.gpx", "North.gpx", "Later.gpx"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(out() / name));
        const auto lint = testkit::xmllint(out() / name);
        EXPECT_TRUE(lint.ok()) << lint.output();
        if (!testkit::onPath("gpsbabel")) continue;
        const auto csv = testkit::gpsbabel(
            {"-r", "-i", "gpx", "-f", (out() / name).string(), "-o", "unicsv", "-F", "-"});
        ASSERT_TRUE(csv.ok()) << csv.output();
        const auto rows = lines(csv.out);
        EXPECT_GE(rows.size(), 3u);       // a header and at least two points
        EXPECT_LE(rows.size(), 50u + 1);  // within the unit's 50 points
    }
    std::ifstream given(out() / "Given.gpx");
    const std::string text((std::istreambuf_iterator<char>(given)), {});
    EXPECT_NE(text.find("2024-05-01T08:00:00Z"), std::string::npos);
}

TEST_F(Convert, HandheldPartsAndTrackFiles) {
    // A 120 km track at a handheld's 250 km spacing: its ends only, so a named point each
    // few kilometres sets the point count and the parts.
    std::string named = "<trk><name>Long</name><trkseg>";
    for (int i = 0; i < 120; ++i) {
        named += "<trkpt lat=\"" + std::to_string(47 + i * 0.009) + "\" lon=\"8\"><name>S" +
                 std::to_string(i) + "</name></trkpt>";
    }
    named += "</trkseg></trk>";
    write("long.gpx", gpxOf(named));
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--handheld", "long.gpx", "out"}, {"long.gpx", "out", "abc", "--handheld"}}) {
        const RunResult run = convert(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto printed = lines(run.out);
        ASSERT_EQ(printed.size(), 3u) << run.out;
        EXPECT_EQ(printed[0], "Long  120 points in 3 routes (41, 41, 40)  ->  Long.gpx");
        EXPECT_EQ(printed[1], "Long  track of 120 points (from 120)  ->  Long track.gpx");
        EXPECT_EQ(printed[2], "1 routes, 0 stops in the source file");
        EXPECT_TRUE(testkit::xmllint(out() / "Long track.gpx").ok());
    }

    // A file that holds a route gets no track files.
    write("mixed.gpx", gpxOf(givenRoute + trackXml("A", 50, 47) + trackXml("B", 50, 46)));
    const RunResult mixed = convert({"mixed.gpx", "mixed", "--handheld"});
    ASSERT_EQ(mixed.status, 0) << mixed.err;
    EXPECT_EQ(lines(mixed.out).size(), 4u) << mixed.out;
    EXPECT_FALSE(fs::exists(sandbox_.work() / "mixed" / "A track.gpx"));
}

TEST_F(Convert, SameNamesGetTheirOwnFiles) {
    // Two tracks named alike, and a route named like the handheld track file of one of them:
    // each is written, none replaces the file of another.
    write("twice.gpx", gpxOf(trackXml("Ride", 40, 47) + trackXml("Ride", 40, 46)));
    const RunResult run = convert({"twice.gpx", "out", "--handheld"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto printed = lines(run.out);
    ASSERT_EQ(printed.size(), 5u) << run.out;
    EXPECT_TRUE(printed[0].ends_with("  ->  Ride.gpx")) << printed[0];
    EXPECT_TRUE(printed[1].ends_with("  ->  Ride 2.gpx")) << printed[1];
    EXPECT_TRUE(printed[2].ends_with("  ->  Ride track.gpx")) << printed[2];
    EXPECT_TRUE(printed[3].ends_with("  ->  Ride track 2.gpx")) << printed[3];
    for (const char* name : {"Ride.gpx", "Ride 2.gpx", "Ride track.gpx", "Ride track 2.gpx"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(testkit::xmllint(out() / name).ok());
    }
    std::ifstream second(out() / "Ride 2.gpx");
    const std::string text((std::istreambuf_iterator<char>(second)), {});
    EXPECT_NE(text.find("lat=\"46"), std::string::npos) << text;
}

// A route's name becomes its file's name; one that starts with dots would make a hidden file.
TEST_F(Convert, NamesNeverMakeHiddenFiles) {
    struct Case {
        std::string name;
        std::string file;
    };
    const std::vector<Case> cases = {
        {".", "Route.gpx"},       {"..", "Route 2.gpx"},     {"...", "Route 3.gpx"},
        {"../../x", "_.._x.gpx"}, {".bashrc", "bashrc.gpx"}, {"Ride.", "Ride..gpx"},
        {". . Dots", "Dots.gpx"},
    };
    std::string routes;
    for (const Case& c : cases) {
        routes += "<rte><name>" + c.name +
                  "</name><rtept lat=\"47\" lon=\"8\"/><rtept lat=\"47.1\" lon=\"8\"/></rte>";
    }
    write("dots.gpx", gpxOf(routes));
    const RunResult run = convert({"dots.gpx", "out"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto printed = lines(run.out);
    ASSERT_EQ(printed.size(), cases.size() + 1) << run.out;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printed[expected.size()], c.name + "  2 points  ->  " + c.file);
        expected.push_back(c.file);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testkit::namesIn(out()), expected);
}

// Names are the file's text: XML keeps C0 controls out, but a C1 control such as CSI (U+009B)
// is allowed there and some terminals act on it; it is shown, never sent to the terminal.
TEST_F(Convert, ControlCharactersInNamesAreShownNotPrinted) {
    write("escape.gpx", gpxOf("<rte><name>Red&#x9B;31m</name><rtept lat=\"47\" lon=\"8\"/>"
                              "<rtept lat=\"47.1\" lon=\"8\"/></rte>" +
                              trackXml("Bell&#x9B;5n", 40, 47)));
    const RunResult run = convert({"escape.gpx", "out", "--handheld"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("\xC2\x9B"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Red\\u009B31m  2 points"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Bell\\u009B5n  "), std::string::npos) << run.out;
}

// A car unit takes a route whole: one of more points than it is known to take gets the warning
// the window gives. A handheld's routes are cut into parts instead.
TEST_F(Convert, RoutesPastTheUnitsPointsAreWarnedOf) {
    std::string route = "<rte><name>Long</name>";
    for (int i = 0; i < 60; ++i)
        route += "<rtept lat=\"" + std::to_string(47 + i * 0.01) + "\" lon=\"8\"/>";
    route += "</rte>";
    write("long.gpx", gpxOf(route + givenRoute));
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> printed;
    };
    const std::vector<Case> cases = {
        {{"long.gpx", "car"},
         {"Long  60 points  ->  Long.gpx",
          "  Long has 60 stops, more than the 50 the GPS is known to take; it may refuse the route "
          "or cut it short. Split the trip into shorter days, or remove some stops in the planner.",
          "Given  3 points  ->  Given.gpx", "2 routes, 0 stops in the source file"}},
        {{"long.gpx", "handheld", "--handheld"},
         {"Long  60 points in 2 routes (31, 30)  ->  Long.gpx", "Given  3 points  ->  Given.gpx",
          "2 routes, 0 stops in the source file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        const RunResult run = convert(c.arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(lines(run.out), c.printed);
    }
}

TEST_F(Convert, IntoItsOwnFolderKeepsTheSource) {
    const std::string source = gpxOf(trackXml("Ride", 40, 47));
    write("Ride.gpx", source);
    const RunResult run = convert({"Ride.gpx", "."});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(lines(run.out).at(0).ends_with("  ->  Ride 2.gpx")) << run.out;
    std::ifstream kept(sandbox_.work() / "Ride.gpx");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), source);
    EXPECT_TRUE(testkit::xmllint(sandbox_.work() / "Ride 2.gpx").ok());
}

TEST_F(Convert, UsageAndReadErrors) {
    write("one.gpx", gpxOf(trackXml("A", 5, 47)));
    const std::vector<std::vector<std::string>> usage = {
        {"one.gpx"},
        {"one.gpx", "out", "--time"},
        {"one.gpx", "out", "--time", "yesterday"},
        {"one.gpx", "out", "--time", "2024-05-01T08:00:00.5Z"},
        {"--handheld", "one.gpx"},
    };
    for (const auto& arguments : usage) {
        const RunResult run = convert(arguments);
        EXPECT_EQ(run.status, 1) << arguments.back();
        EXPECT_TRUE(run.err.starts_with("error: Pathwright")) << run.err;
        EXPECT_FALSE(fs::exists(out()));
    }
    write("not.gpx", "<kml/>");
    const RunResult notGpx = convert({"not.gpx", "out"});
    EXPECT_EQ(notGpx.status, 1);
    EXPECT_TRUE(notGpx.err.starts_with("error: ")) << notGpx.err;
    EXPECT_FALSE(fs::exists(out()));
}

}  // namespace
}  // namespace pathwright::clitest
