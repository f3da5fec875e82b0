// SPDX-License-Identifier: GPL-3.0-or-later
// --route on the mkgmap town, as a user runs it: its lines on an IMG and on a map folder, its
// usage errors, and a failure after the first leg.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "testkit/refused_maps.h"
#include "testkit/town_map.h"
#include "unit_fixtures.h"

namespace pathwright::clitest {
namespace {

namespace town = testkit::town;

// Runs the program's --route command in a fresh sandbox and checks its status, standard output and
// standard error. Most maps come from a town built with mkgmap, and a test that needs the town is
// skipped when it cannot be built; the usage and refusal tests do without it. Points on the town
// are given by row and column and turned into the "latitude,longitude" text the command reads. Two
// tests run the same input with and without an earlier name's folder in the data home, strip what
// differs from run to run, and compare the rest.
std::string townPoint(double row, double column) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f,%.6f", town::latOf(row), town::lonOf(column));
    return text;
}

TEST(RouteCommand, LegLinesOnAnImgAndOnAMapFolder) {
    auto built = town::townMap();
    if (!built) GTEST_SKIP() << "mkgmap is not here to build the town";
    // Both ends must lie 0 m from the road, so the points handed over have to sit on the town's
    // roads. The hour and minute part admits only times under ten minutes.
    const std::regex leg(
        R"(  45\.\d{4},7\.\d{4} to 45\.\d{4},7\.\d{4}: \d+\.\d km, 0 h 0\d, \d+ points on the )"
        R"(line \(the ends 0 m and 0 m from the road\))");
    // Only the working time is left open. The distance is fixed: the points go from column 3 to 30
    // and back to 3.5, which is 27 and then 26.5 columns along row 20.
    const std::regex total(R"(  in all 5\.4 km, 0 h 0\d, worked out in \d+\.\d s)");
    struct Case {
        fs::path map;
        const char* head;
    };
    // The same town in its two forms, a single image file and a map folder. Both must report the
    // same tiles, bounds and legs, and differ only in the name that opens the first line.
    const Case cases[] = {{*built / "gmapsupp.img", "gmapsupp.img: 3 tiles, "},
                          {*built / "OSM map.gmap", "OSM map.gmap: 3 tiles, "}};
    Sandbox sandbox;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map.string());
        const RunResult run = sandbox.run(
            {"--route", c.map.string(), townPoint(20, 3), townPoint(20, 30), townPoint(20, 3.5)});
        EXPECT_EQ(run.status, 0) << run.err;
        const auto out = lines(run.out);
        // Three points make two legs, so the output is one map line, two leg lines and one total:
        // 4. This has to be an ASSERT, since the checks below index out[0] to out[3].
        ASSERT_EQ(out.size(), 4u) << run.out;
        EXPECT_EQ(out[0].substr(0, std::string(c.head).size()), c.head);
        EXPECT_TRUE(std::regex_match(out[0], std::regex(R"(.*: 3 tiles, 45\.97,7\.00 to )"
                                                        R"(46\.01,7\.11)")))
            << out[0];
        EXPECT_TRUE(std::regex_match(out[1], leg)) << out[1];
        EXPECT_TRUE(std::regex_match(out[2], leg)) << out[2];
        EXPECT_TRUE(std::regex_match(out[3], total)) << out[3];
    }
}

// The route program and the command table (which takes a --route while the earlier name's folder
// is still to move) print the same lines and errors and end with the same status.
TEST(RouteCommand, TheRouteProgramAndTheCommandTableAnswerAlike) {
    auto built = town::townMap();
    if (!built) GTEST_SKIP() << "mkgmap is not here to build the town";
    const std::string img = (*built / "gmapsupp.img").string();
    // Two routes that succeed, one on each form of the map, then one that fails on its second leg
    // and one whose map file does not exist. Both ways of running are thus compared on success, on
    // partial output and on plain failure.
    const std::vector<std::vector<std::string>> cases = {
        {"--route", img, townPoint(20, 3), townPoint(20, 30), townPoint(20, 3.5)},
        {"--route", (*built / "OSM map.gmap").string(), townPoint(20, 3), townPoint(5, 30)},
        {"--route", img, townPoint(20, 3), townPoint(20, 30), townPoint(20, -1000)},
        {"--route", img + ".none", "45,7", "45.1,7.1"},
    };
    // The time the run took is its own.
    const std::regex took(R"(worked out in \d+\.\d s)");
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments[1] + " " + arguments.back());
        std::vector<RunResult> runs;
        // The presence of the Trailhand folder is what sends the run to the command table. Each
        // run gets its own sandbox, so nothing the first one leaves in its data folder can change
        // the second.
        for (const bool earlierFolderLeft : {false, true}) {
            Sandbox sandbox;
            if (earlierFolderLeft) fs::create_directories(sandbox.dataHome() / "Trailhand");
            runs.push_back(sandbox.run(arguments));
            runs.back().out = std::regex_replace(runs.back().out, took, "worked out in");
        }
        // Two runs that both printed nothing would compare as equal, so at least one stream must
        // hold text first.
        EXPECT_NE(runs[0].out + runs[0].err, "");
        EXPECT_EQ(runs[0].status, runs[1].status);
        EXPECT_EQ(runs[0].out, runs[1].out);
        EXPECT_EQ(runs[0].err, runs[1].err);
    }
}

TEST(RouteCommand, UsageErrorsAndFailures) {
    Sandbox sandbox;
    const std::string usageHead = "error: Pathwright, for Garmin GPS";
    struct Case {
        std::vector<std::string> arguments;
        // Compared as a prefix: the usage cases give only its opening words, the others their
        // whole message with its line feed.
        std::string err;  // the start of standard error
    };
    // No map.img is written in the sandbox, yet these cases get the usage or the point's own
    // error, which shows that the points are checked before the map. A malformed point gives the
    // usage, while a well-formed number outside the earth's range is named in the error. The 1
    // with 400 zeros is beyond what a double can hold and must still count as out of range, like
    // 95.
    const Case cases[] = {
        {{"--route", "map.img", "45,7"}, usageHead},
        {{"--route", "map.img", "45,7", "45,7,3"}, usageHead},
        {{"--route", "map.img", "45,7", "north,7"}, usageHead},
        // Only two decimal numbers are a point.
        {{"--route", "map.img", "45,7", "0x2F,8"}, usageHead},
        {{"--route", "map.img", "45,7", "47.01,8.01,"}, usageHead},
        {{"--route", "map.img", "45,7", ",47.01,8.01"}, usageHead},
        {{"--route", "map.img", "45,7", "47.01,,8.01"}, usageHead},
        {{"--route", "map.img", "45,7", "1e1,8"}, usageHead},
        {{"--route", "map.img", "45,7", "inf,8"}, usageHead},
        {{"--route", "map.img", "45,7", "nan,8"}, usageHead},
        {{"--route", "map.img", "45,7", "47.,.5."}, usageHead},
        {{"--route", "map.img", "45,7", "-,8"}, usageHead},
        {{"--route", "map.img", "45,7", "1" + std::string(400, '0') + ",8"},
         "error: 1" + std::string(400, '0') + ",8 is not a latitude and longitude on the earth\n"},
        {{"--route", "map.img", "45,7", "95,7"},
         "error: 95,7 is not a latitude and longitude on the earth\n"},
        {{"--route", (sandbox.work() / "none").string(), "45,7", "45,8"},
         "error: The map cannot be used for planning: " + (sandbox.work() / "none").string() +
             ": not a Garmin map folder (no Info.xml in it)\n"},
        // Points a person writes, read before the map is opened.
        {{"--route", (sandbox.work() / "none").string(), "+45.5,-7", " 45., .25 ", "-0.0,0"},
         "error: The map cannot be used for planning: " + (sandbox.work() / "none").string() +
             ": not a Garmin map folder (no Info.xml in it)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const RunResult run = sandbox.run(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
    }
}

TEST(RouteCommand, RefusesNtFormatAndLockedMaps) {
    Sandbox sandbox;
    const std::string head = "error: The map cannot be used for planning: ";
    const std::string nt =
        " is in Garmin's newer NT format, which the planner cannot read. Plan on a map in the "
        "older format, such as Duneway or an OpenStreetMap map made with mkgmap.\n";
    const std::string locked =
        " is a locked Garmin map. Garmin encrypts its own maps (City Navigator, TopoActive, TOPO) "
        "for one GPS, so they cannot be planned on. Plan on an unlocked map, such as Duneway or "
        "an OpenStreetMap map.\n";
    // An image and a folder for each of the two refusals, written into the sandbox's work folder.
    // The message names the map by its short name and not by its path, hence "NT" or "Sealed"
    // between the common head and the reason.
    const std::pair<fs::path, std::string> cases[] = {
        {testkit::ntFormatImg(sandbox.work()), head + "NT" + nt},
        {testkit::lockedImg(sandbox.work()), head + "Locked" + locked},
        {testkit::ntFormatFolder(sandbox.work(), "Packed"), head + "Packed" + nt},
        {testkit::lockedFolder(sandbox.work(), "Sealed"), head + "Sealed" + locked},
    };
    for (const auto& [map, err] : cases) {
        SCOPED_TRACE(map.string());
        const RunResult run = sandbox.run({"--route", map.string(), "45,7", "45.1,7.1"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // The whole of standard error is compared here, so the advice after the reason is part of
        // what must stay unchanged.
        EXPECT_EQ(run.err, err);
    }
}

TEST(RouteCommand, AFailingLegKeepsTheLinesBeforeIt) {
    auto built = town::townMap();
    if (!built) GTEST_SKIP() << "mkgmap is not here to build the town";
    Sandbox sandbox;
    // Column -1000 lies far outside the town, so the second leg finds no road at its end while the
    // first is sound.
    const RunResult run = sandbox.run({"--route", (*built / "gmapsupp.img").string(),
                                       townPoint(20, 3), townPoint(20, 30), townPoint(20, -1000)});
    EXPECT_EQ(run.status, 1);
    // The map line and the first leg. No total follows, because the route was never completed.
    EXPECT_EQ(lines(run.out).size(), 2u) << run.out;
    EXPECT_EQ(run.err, "error: The map has no road a car can use near the end.\n");
}

// What the router logs of a damaged map reaches the log file, in the program's run without Qt and
// in the command table's (with the earlier name's folder still to move), line for line.
TEST(RouteCommand, TheRoutersLogLinesReachTheLog) {
    auto built = town::townMap();
    if (!built) GTEST_SKIP() << "mkgmap is not here to build the town";
    const fs::path whole = *built / "gmapsupp.img";
    std::vector<std::string> logs;
    for (const bool earlierFolderLeft : {false, true}) {
        SCOPED_TRACE(earlierFolderLeft);
        Sandbox sandbox;
        fs::create_directories(sandbox.work());
        const fs::path cut = sandbox.work() / "cut.img";
        {
            std::ifstream in(whole, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), {});
            // Keeps the first two fifths of the file, so 1000 bytes become 400. Enough must remain
            // for the map to be opened and named, while a tile in it can no longer be read.
            bytes.resize(bytes.size() * 2 / 5);
            std::ofstream(cut, std::ios::binary) << bytes;
        }
        if (earlierFolderLeft) fs::create_directories(sandbox.dataHome() / "Trailhand");
        const RunResult run =
            sandbox.run({"--route", cut.string(), townPoint(20, 3), townPoint(20, 30)});
        // The nine characters of "cut.img: " show that the run got as far as printing the map
        // line. The status is left unchecked, as this test is about the log.
        EXPECT_EQ(run.out.substr(0, 9), "cut.img: ") << run.out << run.err;
        std::ifstream log(sandbox.root() / "home" / "state" / "Pathwright" / "Pathwright.log");
        std::string text((std::istreambuf_iterator<char>(log)), {});
        // Without its time, the move's own line, and the sandbox's folder.
        std::string routerLines;
        for (std::string line : lines(text)) {
            // The log also holds lines that are not the router's, among them the one about the
            // moved folder, which only one of the two runs has. Keeping just the "roads: " lines
            // makes the logs comparable.
            if (line.find("roads: ") == std::string::npos) continue;
            line = line.substr(line.find("roads: "));
            // Each sandbox has its own path, so it is cut down to the bare file name wherever it
            // occurs. The loop ends because the replacement does not contain the full path it
            // searches for.
            for (std::size_t at; (at = line.find(cut.string())) != std::string::npos;)
                line.replace(at, cut.string().size(), "cut.img");
            routerLines += line + "\n";
        }
        // Without this, two logs that lack router lines altogether would pass the comparison
        // below.
        EXPECT_NE(routerLines.find("roads: could not read the tile cut.img"), std::string::npos)
            << text;
        logs.push_back(routerLines);
    }
    EXPECT_EQ(logs[0], logs[1]);
}

}  // namespace
}  // namespace pathwright::clitest
