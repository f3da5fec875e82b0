// SPDX-License-Identifier: GPL-3.0-or-later
// --plantest of the built program on a west-coast map that mkgmap builds from roads drawn here:
// every form a map comes in passes and stays as it was, the user's settings stay untouched and
// no scratch folder is left; a file that is no map and a missing argument end it at once.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

#include "testkit/mkgmap_map.h"
#include "unit_fixtures.h"

namespace pathwright::clitest {
namespace {

struct Town {
    double lat;
    double lon;
};

// The five places the run clicks, in its order.
const Town towns[] = {
    {-33.9249, 18.4241}, {-32.809, 17.889}, {-32.089, 18.308}, {-32.18, 18.889}, {-29.664, 17.886}};

// One primary road through the towns. Each stretch bends out at its middle, so that its two
// halves are 1.25 times the straight line (574 km in all): about 718 km of road, 7 to 10 hours.
std::string westCoastOsm() {
    std::string nodes, way;
    std::int64_t id = 0;
    auto node = [&](double lat, double lon) {
        nodes += fmt::format("  <node id=\"{}\" lat=\"{:.6f}\" lon=\"{:.6f}\" version=\"1\"/>\n",
                             ++id, lat, lon);
        way += fmt::format("<nd ref=\"{}\"/>", id);
    };
    node(towns[0].lat, towns[0].lon);
    for (std::size_t i = 0; i + 1 < std::size(towns); ++i) {
        const Town a = towns[i], b = towns[i + 1];
        // A plane around the stretch, in kilometres.
        const double kmLat = 111.195, kmLon = 111.195 * std::cos((a.lat + b.lat) / 2 * M_PI / 180);
        const double dx = (b.lon - a.lon) * kmLon, dy = (b.lat - a.lat) * kmLat;
        const double length = std::hypot(dx, dy);
        // Legs of 0.625 of the base rise 0.375 of it above the middle.
        const Town middle{(a.lat + b.lat) / 2 + 0.375 * dx / kmLat,
                          (a.lon + b.lon) / 2 - 0.375 * dy / kmLon};
        for (const auto& [from, to] : {std::pair(a, middle), std::pair(middle, b)}) {
            // A node every half kilometre or so: the router takes only large networks.
            const int steps = static_cast<int>(std::ceil(0.625 * length / 0.5));
            for (int s = 1; s <= steps; ++s) {
                const double f = static_cast<double>(s) / steps;
                node(from.lat + (to.lat - from.lat) * f, from.lon + (to.lon - from.lon) * f);
            }
        }
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\" "
           "generator=\"test\">\n" +
           nodes + "  <way id=\"1\" version=\"1\">" + way +
           "<tag k=\"highway\" v=\"primary\"/><tag k=\"name\" v=\"N7\"/></way>\n</osm>\n";
}

const std::optional<fs::path>& westCoast() {
    static const std::optional<fs::path> built =
        testkit::mkgmapMap(westCoastOsm(), {"--gmapsupp", "--gmapi", "--family-name=West Coast"});
    return built;
}

class PlanTestRun : public ::testing::Test {
  protected:
    RunResult run(const std::vector<std::string>& words) const {
        std::vector<std::string> arguments{"--plantest"};
        arguments.insert(arguments.end(), words.begin(), words.end());
        return runProgram(PW_PROGRAM, arguments, sandbox.environment(), sandbox.work(),
                          std::chrono::seconds(120));
    }
    fs::path settingsFile() const {
        return sandbox.root() / "home" / "config" / "pathwright" / "com.pathwright.mac.json";
    }
    fs::path userLog() const {
        return sandbox.root() / "home" / "state" / "Pathwright" / "Pathwright.log";
    }
    std::vector<std::string> scratchLeft() const {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(sandbox.root() / "tmp"))
            if (entry.path().filename().string().starts_with("pathwright-plantest-"))
                left.push_back(entry.path().filename().string());
        return left;
    }
    Sandbox sandbox;
};

TEST_F(PlanTestRun, EveryFormOfTheMapPassesAndStaysAsItWas) {
    const auto& built = westCoast();
    if (!built) GTEST_SKIP() << "mkgmap is not here to build the map";
    fs::path gmap;
    for (const auto& entry : fs::directory_iterator(*built))
        if (entry.path().extension() == ".gmap") gmap = entry.path();
    ASSERT_FALSE(gmap.empty()) << "mkgmap made no .gmap";
    // The other forms, laid out as a user's downloads hold them.
    const fs::path maps = sandbox.root() / "maps";
    fs::create_directories(maps / "West Coast.gmapi");
    fs::copy(gmap, maps / "West Coast.gmapi" / gmap.filename(), fs::copy_options::recursive);
    fs::copy(gmap, maps / "West Coast", fs::copy_options::recursive);
    fs::copy(*built / "gmapsupp.img", maps / "West Coast.IMG");
    // A bundle folder whose map lies a folder deeper, which --route takes as it is.
    fs::create_directories(maps / "wc1252.gmap");
    fs::copy(gmap, maps / "wc1252.gmap" / gmap.filename(), fs::copy_options::recursive);
    put(settingsFile(), "{\"planMap\": \"6B1C1B38-5E0F-4F7E-9F0A-36A2D4D7C001\"}\n");
    // Every start marks the earlier name's settings as copied; after that nothing may change.
    runProgram(PW_PROGRAM, {"--help"}, sandbox.environment(), sandbox.work());
    const std::string settings = slurp(settingsFile());

    struct Case {
        const char* name;
        fs::path map;
    };
    const Case cases[] = {
        {"an IMG file, its extension in capitals", maps / "West Coast.IMG"},
        {"a .gmapi bundle", maps / "West Coast.gmapi"},
        {"a .gmap bundle", gmap},
        {"a map folder", maps / "West Coast"},
        {"a .gmap bundle holding its map a folder deeper", maps / "wc1252.gmap"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = fs::is_directory(c.map)
                                ? contents(c.map)
                                : std::map<std::string, std::string>{{"", slurp(c.map)}};
        const RunResult result = run({c.map.string()});
        const Lines output = lines(result.out);
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        EXPECT_EQ(result.err, "");
        ASSERT_EQ(output.size(), 23u) << result.out;
        for (std::size_t i = 0; i < 22; ++i)
            EXPECT_TRUE(output[i].starts_with("PASS  ")) << output[i];
        EXPECT_EQ(output.back(), "the planner passed");
        const auto after = fs::is_directory(c.map)
                               ? contents(c.map)
                               : std::map<std::string, std::string>{{"", slurp(c.map)}};
        EXPECT_EQ(after, before);
        EXPECT_EQ(slurp(settingsFile()), settings);
        EXPECT_EQ(scratchLeft(), std::vector<std::string>{});
        // The user's log, which SEND LOG mails, holds the run's start and end and nothing of
        // its own work.
        const Lines logged = lines(slurp(userLog()));
        fs::remove(userLog());
        ASSERT_EQ(logged.size(), 2u) << logged.size() << " lines, the first " << logged.front();
        EXPECT_NE(logged[0].find("plantest: the planner test on " + c.map.filename().string() +
                                 " starts; its own lines are kept out of this log"),
                  std::string::npos)
            << logged[0];
        EXPECT_NE(logged[1].find("ended: every check passed"), std::string::npos) << logged[1];
    }
}

// One road around Krems: a sound map of somewhere the run does not drive.
std::string elsewhereOsm() {
    std::string nodes, way;
    for (int i = 0; i <= 40; ++i) {
        nodes += fmt::format("  <node id=\"{}\" lat=\"{:.6f}\" lon=\"{:.6f}\" version=\"1\"/>\n",
                             i + 1, 48.40 + i * 0.005, 15.60 + i * 0.004);
        way += fmt::format("<nd ref=\"{}\"/>", i + 1);
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\" "
           "generator=\"test\">\n" +
           nodes + "  <way id=\"1\" version=\"1\">" + way +
           "<tag k=\"highway\" v=\"primary\"/></way>\n</osm>\n";
}

TEST_F(PlanTestRun, AMapOfSomewhereElseSaysWhatItMustCoverBeforeAnyCheck) {
    const auto built =
        testkit::mkgmapMap(elsewhereOsm(), {"--gmapsupp", "--gmapi", "--family-name=Krems"});
    if (!built) GTEST_SKIP() << "mkgmap is not here to build the map";
    fs::path gmap;
    for (const auto& entry : fs::directory_iterator(*built))
        if (entry.path().extension() == ".gmap") gmap = entry.path();
    ASSERT_FALSE(gmap.empty());
    fs::copy(*built / "gmapsupp.img", sandbox.work() / "krems.img");
    for (const fs::path& map : {sandbox.work() / "krems.img", gmap}) {
        SCOPED_TRACE(map.filename().string());
        const RunResult result = run({map.string()});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "");
        const Lines output = lines(result.out);
        ASSERT_EQ(output.size(), 1u) << result.out;
        EXPECT_TRUE(output[0].starts_with(map.filename().string() + " covers 48.")) << output[0];
        EXPECT_TRUE(output[0].ends_with(
            "not the places the planner test drives through: it needs a map that covers "
            "-33.93,17.88 to -29.66,18.89 (South Africa's west coast, from Cape Town to "
            "Springbok). Nothing is wrong with this map; the test was not run."))
            << output[0];
        EXPECT_EQ(scratchLeft(), std::vector<std::string>{});
    }
    EXPECT_TRUE(fs::is_regular_file(sandbox.work() / "krems.img"));
}

TEST_F(PlanTestRun, AFileThatIsNoMapEndsAfterTheFirstTwoChecks) {
    put(sandbox.work() / "notes.img", "these are notes, not a map\n");
    const RunResult result = run({"notes.img"});
    EXPECT_EQ(result.status, 1);
    const Lines output = lines(result.out);
    ASSERT_EQ(output.size(), 2u) << result.out;
    EXPECT_TRUE(output[0].starts_with("FAIL  the map is taken for planning: notes.img: "))
        << output[0];
    EXPECT_GT(output[0].size(),
              std::string("FAIL  the map is taken for planning: notes.img: ").size());
    EXPECT_EQ(output[1], "FAIL  and the app asks about keeping its file");
    EXPECT_EQ(slurp(sandbox.work() / "notes.img"), "these are notes, not a map\n");
    EXPECT_EQ(scratchLeft(), std::vector<std::string>{});
}

TEST_F(PlanTestRun, WithoutAMapItPrintsTheUsage) {
    const RunResult result = run({});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "usage: --plantest <map.gmapi|.gmap|.img|map folder>\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(scratchLeft(), std::vector<std::string>{});
}

TEST_F(PlanTestRun, AMapThatIsNotThereIsAnErrorLine) {
    const RunResult result = run({(sandbox.root() / "missing").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(oneErrorLine(result.err)) << result.err;
    EXPECT_EQ(scratchLeft(), std::vector<std::string>{});
}

}  // namespace
}  // namespace pathwright::clitest
