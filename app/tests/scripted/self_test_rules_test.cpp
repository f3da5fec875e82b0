// SPDX-License-Identifier: GPL-3.0-or-later
// The self-test's own rules: what its arguments name, the files it writes, how it writes the
// unit's state, and which backups it counts as its own.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "scripted/self_test.h"
#include "state/app_records.h"
#include "testkit/temp_folder.h"

namespace pathwright::app {
namespace {

namespace fs = std::filesystem;

// An argument is a map when it ends in .img, in capitals or not; "my.img.gpx" ends otherwise and
// so names a storage. The first of each kind wins and their order does not matter, so "one",
// "a.img", "two", "b.img" gives storage "one" and map "a.img".
TEST(SelfTestRules, TheFirstImgIsTheMapAndTheFirstOtherWordTheStorage) {
    struct Case {
        const char* name;
        ScriptedRun::Args args;
        std::optional<std::string> storage;
        std::optional<std::string> map;
    };
    const Case cases[] = {
        {"nothing", {}, std::nullopt, std::nullopt},
        {"a storage", {"SD Card"}, "SD Card", std::nullopt},
        {"a map in capitals", {"Europe.IMG"}, std::nullopt, "Europe.IMG"},
        {"either order", {"a.img", "Internal Storage"}, "Internal Storage", "a.img"},
        {"the others are ignored", {"one", "a.img", "two", "b.img"}, "one", "a.img"},
        {"img inside a name is no map", {"my.img.gpx"}, "my.img.gpx", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto given = SelfTest::arguments(c.args);
        EXPECT_EQ(given.storage, c.storage);
        EXPECT_EQ(given.map, c.map);
    }
}

TEST(SelfTestRules, ItsFilesHoldThePointsItChecksLater) {
    // Each track has 200 points, i = 0 to 199, stepping 0.002° north and 0.0022° east. Track B
    // starts at -32.90, so its last point lies at -32.90 + 199 × 0.002 = -32.502 and 17.93 + 199 ×
    // 0.0022 = 18.3678.
    const std::string tracks = SelfTest::tracksText({"A", "B"});
    EXPECT_TRUE(
        tracks.starts_with("<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" "
                           "creator=\"self-test\" "
                           "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><name>A"
                           "</name><trkseg>\n<trkpt lat=\"-32.950000\" "
                           "lon=\"17.930000\"></trkpt>\n"));
    // The second track lies 0.05° north of the first; its last point is i = 199.
    EXPECT_NE(tracks.find("<trkpt lat=\"-32.502000\" lon=\"18.367800\"></trkpt>\n</trkseg></trk>"
                          "\n</gpx>\n"),
              std::string::npos);
    // Two lines of header, 202 for each track (its opening line, 200 points and its closing line)
    // and one for the end of the file: 407.
    EXPECT_EQ(std::count(tracks.begin(), tracks.end(), '\n'), 2 + 2 * 202 + 1);

    // Stops are numbered from 01 and step 0.01° north and 0.011° east, so stop 55 is 54 steps on:
    // -32.95 + 0.54 = -32.41 and 17.93 + 0.594 = 18.524.
    const std::string route = SelfTest::routeText("R", 55);
    EXPECT_NE(route.find("<rte><name>R</name>\n<rtept lat=\"-32.950000\" lon=\"17.930000\"><name>R "
                         "stop 01</name></rtept>\n"),
              std::string::npos);
    EXPECT_NE(route.find("<rtept lat=\"-32.410000\" lon=\"18.524000\"><name>R stop 55</name>"
                         "</rtept>\n</rte>\n</gpx>\n"),
              std::string::npos);
}

TEST(SelfTestRules, TheStateThatIsNotReadyIsWrittenWithItsValues) {
    EXPECT_EQ(SelfTest::connectionText(Connection::Failed{"The GPS did not answer."}),
              "failed(The GPS did not answer.)");
    EXPECT_EQ(SelfTest::connectionText(Connection::InUse{"gvfsd-mtp", 42}), "inUse(gvfsd-mtp, 42)");
    EXPECT_EQ(SelfTest::connectionText(Connection::Unplugged{}), "unplugged");
    // The number is written in decimal: 0x4cb2 is 19634.
    EXPECT_EQ(SelfTest::connectionText(Connection::Unidentified{0x4cb2}), "unidentified(19634)");
}

TEST(SelfTestRules, OnlyCopiesMadeSinceTheRunStartedCount) {
    testkit::TempFolder backups("pw-selftest-backups");
    auto write = [&](const std::string& name) { std::ofstream(backups.path() / name) << "copy"; };
    // The stamps in these names are fixed, so the time the file was written has to decide, not the
    // name. This one is written before the start and must be left out although its name matches.
    write("20260101-120000 Pathwright self-test old.gpx");
    // The kernel stamps files by a coarse clock: leave it room either side of the start.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Falls inside the 50 ms pause: the old copy is at least 25 ms older than this, and a new one
    // may be stamped up to 25 ms early and still count.
    const auto since = std::chrono::system_clock::now() - std::chrono::milliseconds(25);
    write("20260101-120001 Pathwright self-test.gpx");
    // New enough but without the wanted text, so the name filter has to drop it. The folder made
    // next has both the age and the text, and is dropped because it is not a file.
    write("20260101-120001 Alps.gpx");
    fs::create_directory(backups.path() / "Pathwright self-test folder");
    const auto found = SelfTest::madeSince(backups.path(), since, [](const std::string& name) {
        return name.find("Pathwright self-test") != std::string::npos;
    });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].filename(), "20260101-120001 Pathwright self-test.gpx");
    // A backups folder that does not exist gives an empty list and no exception, even with a
    // filter that accepts every name.
    EXPECT_TRUE(SelfTest::madeSince(backups.path() / "missing", since, [](const std::string&) {
                    return true;
                }).empty());
}

}  // namespace
}  // namespace pathwright::app
