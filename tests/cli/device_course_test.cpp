// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <regex>

#include "unit_fixtures.h"

namespace pathwright::clitest {
namespace {

// Looks only at the top level of the gpx folder and returns entries in no fixed order, so a caller
// must check the size before it relies on files[0].
std::vector<fs::path> newFiles(const DriveUnit& unit) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(unit.gpx)) files.push_back(entry.path());
    return files;
}

// Restarts the search one character after each hit, so overlapping matches count too: "aa" is
// found twice in "aaa".
int count(const std::string& text, const std::string& part) {
    int found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

TEST(DeviceSendCourse, AWatchGetsAFitCourseThatGpsbabelReads) {
    struct Case {
        const char* name;
        std::string gpx;
        std::vector<std::string> extra;
        std::string courseName;
        int points;
    };
    const Case cases[] = {
        {"the first track, named after it",
         gpx::document(gpx::ownCreator,
                       {gpx::track("Walk", 6), gpx::track("Second", 3), gpx::route("Route", 2)}),
         {},
         "Walk",
         6},
        {"a name given",
         gpx::document(gpx::ownCreator, {gpx::track("Walk", 4)}),
         {"Evening Loop"},
         "Evening Loop",
         4},
        {"routes but no tracks: the first route",
         gpx::document(gpx::ownCreator, {gpx::route("Ridge", 5), gpx::route("Other", 2)}),
         {},
         "Ridge",
         5},
        {"an empty name given: the track's",
         gpx::document(gpx::ownCreator, {gpx::track("Walk", 3)}),
         {""},
         "Walk",
         3},
    };
    // The four groups are the course name, the file name on the watch, the point count and the
    // byte count; the last three are checked against the real file below.
    const std::regex sent(
        R"(^sent the course (.+) as (.+\.fit) \(([0-9]+) points, ([0-9]+) bytes\); unplug the watch to have it taken in$)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        const DriveUnit unit = addDriveUnit(sandbox, DriveKind::watch);
        // The file is called Morning Run, unlike any expected course name, so a course named after
        // its file would fail the test.
        put(sandbox.work() / "Morning Run.gpx", c.gpx);
        std::vector<std::string> arguments{"--device-send-course", "Morning Run.gpx"};
        // An empty extra leaves the name argument out, while {""} passes an empty one; both must
        // end in the name of the track or route.
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const RunResult run = sandbox.run(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const auto printed = lines(run.out);
        // A failed ASSERT leaves the whole test, which keeps printed[0] from being read when
        // nothing was printed.
        ASSERT_EQ(printed.size(), 1u) << run.out;
        std::smatch match;
        ASSERT_TRUE(std::regex_match(printed[0], match, sent)) << printed[0];
        EXPECT_EQ(match[1].str(), c.courseName);
        EXPECT_EQ(std::stoi(match[3].str()), c.points);

        const auto files = newFiles(unit);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].filename().string(), match[2].str());
        EXPECT_EQ(fs::file_size(files[0]), std::stoull(match[4].str()));
        // A second program decodes the file, so a mistake shared by our own writer and reader
        // cannot hide. "-F -" sends the GPX to standard output, where read.out picks it up.
        const RunResult read = runTool(
            "gpsbabel", {"-i", "garmin_fit", "-f", files[0].string(), "-o", "gpx", "-F", "-"},
            sandbox.work());
        ASSERT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(count(read.out, "<trkpt"), c.points) << read.out;
        // The first point comes back where it was sent (FIT keeps about a centimetre).
        std::smatch first;
        const std::regex point(R"re(<trkpt lat="([-0-9.]+)" lon="([-0-9.]+)")re");
        ASSERT_TRUE(std::regex_search(read.out, first, point)) << read.out;
        // FIT stores angles in steps of 180/2^31 degrees, about 8.4e-8, so a tolerance of 1e-6
        // allows the rounding but not a shifted point.
        EXPECT_NEAR(std::stod(first[1].str()), 46.948, 1e-6);
        EXPECT_NEAR(std::stod(first[2].str()), 7.447, 1e-6);
    }
}

TEST(DeviceSendCourse, RefusedOnAUnitThatIsNoWatch) {
    for (DriveKind kind :
         {DriveKind::automotive, DriveKind::handheld, DriveKind::handheldWithCard}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Sandbox sandbox;
        addDriveUnit(sandbox, kind);
        put(sandbox.work() / "walk.gpx", gpx::document(gpx::ownCreator, {gpx::track("Walk", 4)}));
        // Comparing the whole mounted tree before and after also catches a stray temporary file or
        // folder, not just a course that was sent.
        const auto before = contents(sandbox.system().mountRoot());
        const RunResult run = sandbox.run({"--device-send-course", "walk.gpx"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "error: This GPS is not a watch: send routes with --device-send.\n");
        EXPECT_EQ(contents(sandbox.system().mountRoot()), before);
    }
}

TEST(DeviceSendCourse, AFileThatIsNoGpxIsNotSent) {
    Sandbox sandbox;
    addDriveUnit(sandbox, DriveKind::watch);
    put(sandbox.work() / "walk.gpx", "not a GPX file");
    const auto before = contents(sandbox.system().mountRoot());
    const RunResult run = sandbox.run({"--device-send-course", "walk.gpx"});
    EXPECT_EQ(run.status, 1);
    // Only the prefix is fixed here, since the rest depends on what the parser objects to.
    EXPECT_TRUE(run.err.starts_with("error: ")) << run.err;
    EXPECT_EQ(contents(sandbox.system().mountRoot()), before);
}

}  // namespace
}  // namespace pathwright::clitest
