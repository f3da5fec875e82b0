// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/line_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "logging/logging.h"
#include "model/geo.h"
#include "testkit/log_capture.h"
#include "testkit/temp_folder.h"

namespace pathwright::core::lines {
namespace {

namespace fs = std::filesystem;
using model::Coordinate;

// Tests LineStore on a real temporary folder: lines, stray points with their bans, and fix counts,
// and what becomes of files that are broken, too large, of the wrong kind or of another name. A
// test changes something through one store from open(), then reads it back through another or
// compares the bytes on disk. The log capture outlives a single test, so SetUp() empties it first.
// Since logged() empties it too, a test must hold on to the result to check several things about
// it.
class LineStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { log_.take(); }

    std::unique_ptr<LineStore> open() {
        return std::make_unique<LineStore>(
            std::make_unique<DirStorage>(folder_ / "Lines", folder_ / "fixCounts.json"));
    }

    std::vector<std::string> logged() {
        std::vector<std::string> texts;
        for (auto& line : log_.take()) texts.push_back(line.text);
        return texts;
    }

    testkit::TempFolder folder_{"pw-lines"};
    testkit::LogCapture& log_ = testkit::LogCapture::install(logging::setLog);
};

// A place `km` east of (50, 8) along its parallel.
Coordinate east(double km) {
    // One degree of longitude spans radius times pi/180 at the equator and shrinks by the cosine
    // of the latitude. At 50 degrees that is about 71.5 km, so east(10) lies about 0.14 degrees
    // from 8.
    return {50, 8 + km / (model::geo::earthDiameterKm / 2 * 0.017453292519943295 *
                          std::cos(50 * 0.017453292519943295))};
}

// 0.3 is dropped for being near 0, but 0.6 stays although it is 0.3 km from that dropped place: a
// refused stray does not count as a neighbour. 10.2 falls to the ban at 10.
TEST_F(LineStoreTest, StraysNearAnotherOrNearABannedPlaceAreNotAdded) {
    auto store = open();
    store->banStrays("Coast", {east(10)});
    store->rememberStrays("Coast", {east(0), east(0.3), east(0.6), east(10.2), east(20)});
    const std::vector<Coordinate> kept = store->strays("Coast");
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].lon, east(0).lon);
    EXPECT_EQ(kept[1].lon, east(0.6).lon);
    EXPECT_EQ(kept[2].lon, east(20).lon);
    // Checks that east() agrees with distanceKm() to a tenth of a metre, since the other distances
    // here build on it.
    EXPECT_NEAR(model::geo::distanceKm(kept[0], kept[1]), 0.6, 1e-4);
}

TEST_F(LineStoreTest, KeepsTheNewestFifteenStraysOnDiskInOrder) {
    {
        auto store = open();
        // Two kilometres apart, so none is refused as near another and the limit alone decides: i
        // = 5 to 19 remain, from 10 km to 38 km.
        for (int i = 0; i < 20; ++i) store->rememberStrays("Coast", {east(i * 2.0)});
    }
    const auto stored = readStoredStrays(testkit::readFile(folder_ / "Lines/Coast.strays.json"));
    ASSERT_TRUE(std::holds_alternative<StoredStrays>(stored));
    const auto points = coordinates(std::get<StoredStrays>(stored).points);
    ASSERT_EQ(points.size(), 15u);
    EXPECT_EQ(points.front().lon, east(10).lon);
    EXPECT_EQ(points.back().lon, east(38).lon);
    // Read afresh by another store.
    EXPECT_EQ(open()->strays("Coast").size(), 15u);
    EXPECT_EQ(testkit::namesIn(folder_ / "Lines"), std::vector<std::string>{"Coast.strays.json"});
}

TEST_F(LineStoreTest, BanningDropsNearStraysAndIsWrittenUnderBanned) {
    auto store = open();
    store->rememberStrays("Coast", {east(0), east(5)});
    // The stray at 0 is 0.4 km from the first ban and goes; the one at 5 is 4.6 km away and stays.
    store->banStrays("Coast", {east(0.4), east(0.45)});
    EXPECT_EQ(store->strays("Coast").size(), 1u);
    EXPECT_EQ(store->bannedStrays("Coast").size(), 1u) << "the second ban is near the first";
    const auto p = [](const Coordinate& c) {
        return "[" + model::formatDouble(c.lat) + "," + model::formatDouble(c.lon) + "]";
    };
    EXPECT_EQ(
        testkit::readFile(folder_ / "Lines/Coast.strays.json"),
        "{\"name\":\"Coast\",\"points\":[" + p(east(5)) + "],\"banned\":[" + p(east(0.4)) + "]}");
}

TEST_F(LineStoreTest, ForgettingRemovesTheFileAndAMissingOneIsFine) {
    auto store = open();
    // Nothing is stored under this name, and the empty log at the end shows that this is not
    // reported as an error.
    store->forgetStrays("Never");
    store->rememberStrays("Coast", {east(0)});
    store->banStrays("Coast", {east(3)});
    store->forgetStrays("Coast");
    EXPECT_TRUE(store->strays("Coast").empty());
    EXPECT_TRUE(store->bannedStrays("Coast").empty());
    EXPECT_FALSE(fs::exists(folder_ / "Lines/Coast.strays.json"));
    EXPECT_TRUE(logged().empty());
}

// Both names lead to Cape_Loop.strays.json, as the slash becomes an underscore. The full name
// inside the file tells whose it is, so it must be compared before the file is removed.
TEST_F(LineStoreTest, ForgettingANameLeavesTheStraysOfAnotherNameWithTheSameBase) {
    {
        auto store = open();
        store->banStrays("Cape/Loop", {east(3)});
        store->forgetStrays("Cape_Loop");
    }
    EXPECT_TRUE(fs::exists(folder_ / "Lines/Cape_Loop.strays.json"));
    EXPECT_EQ(open()->bannedStrays("Cape/Loop").size(), 1u);
    EXPECT_TRUE(logged().empty());
}

TEST_F(LineStoreTest, StoredFilesOfAnotherNameOrBrokenOnesCountAsAbsent) {
    testkit::writeFile(folder_ / "Lines/Cape_Loop.strays.json",
                       R"({"name":"Cape/Loop","points":[[1,2]],"banned":null})");
    // Entries that are not pairs of numbers are skipped without giving up the file: the triple and
    // the string go, [4,5] and [6,7] stay. The unknown member and the absent banned list do no
    // harm.
    testkit::writeFile(folder_ / "Lines/Odd.strays.json",
                       R"({"name":"Odd","points":[[1,2,3],[4,5],"x",[6,7]],"extra":1})");
    testkit::writeFile(folder_ / "Lines/Broken.strays.json", "{\"name\":");
    auto store = open();
    EXPECT_TRUE(store->strays("Cape_Loop").empty());
    EXPECT_EQ(store->strays("Cape/Loop").size(), 1u);
    const auto odd = store->strays("Odd");
    ASSERT_EQ(odd.size(), 2u);
    EXPECT_EQ(odd[0].lat, 4);
    EXPECT_EQ(odd[1].lat, 6);
    // This also empties the capture, so the single line expected below comes from Broken alone.
    EXPECT_TRUE(logged().empty());
    EXPECT_TRUE(store->strays("Broken").empty());
    const auto lines = logged();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("lines: Broken.strays.json is not readable: "));
    EXPECT_TRUE(lines[0].ends_with("; it is taken as not there"));
}

// A plain file occupies the folder's path, so making the folder fails. The stray is still held in
// memory, and the log names the file that was not written.
TEST_F(LineStoreTest, AFolderThatCannotBeMadeWritesNothingButTheStraysStillChange) {
    testkit::writeFile(folder_ / "Lines", "a file where the folder should be");
    auto store = open();
    store->rememberStrays("Coast", {east(0)});
    EXPECT_EQ(store->strays("Coast").size(), 1u);
    const auto lines = logged();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("lines: could not make the folder " +
                                     (folder_ / "Lines").string() + ": "))
        << lines[0];
    EXPECT_TRUE(lines[0].ends_with("; Coast.strays.json is not written"));
}

// A window and the command line counting fixes at once, each with its own store: the lock file
// beside the lines folder keeps every one of the 400 counts.
TEST_F(LineStoreTest, TwoProcessesCountingAtOnceLoseNoCount) {
    // Two children add 200 each, which makes 400. Unless the lock spans the whole read, add and
    // write, both could read the same value and one count would vanish.
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto store = open();
            for (int i = 0; i < 200; ++i) store->countFix("Coast", 0);
            ::_exit(0);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(open()->fixCount("Coast"), 400);
    // This sees the parent's log; what a child logs stays in that child's memory.
    EXPECT_EQ(logged(), std::vector<std::string>{});
}

// The second argument is a floor: the new count is the greater of the old count plus one and the
// floor. From 0 with 3 it becomes 3, from 3 with 0 it becomes 4, and from 0 with -5 it becomes 1.
TEST_F(LineStoreTest, FixCountsRiseByOneOrToAtLeast) {
    auto store = open();
    EXPECT_EQ(store->fixCount("Coast"), 0);
    store->countFix("Coast", 3);
    EXPECT_EQ(store->fixCount("Coast"), 3);
    store->countFix("Coast", 0);
    EXPECT_EQ(store->fixCount("Coast"), 4);
    store->countFix("Hills", -5);
    EXPECT_EQ(testkit::readFile(folder_ / "fixCounts.json"), R"({"Coast":4,"Hills":1})");
    EXPECT_EQ(testkit::namesIn(folder_.path()),
              (std::vector<std::string>{".Lines.lock", "fixCounts.json"}));
}

TEST_F(LineStoreTest, AnUnparsableFixCountsFileIsKeptAsideBeforeItIsReplaced) {
    testkit::writeFile(folder_ / "fixCounts.json", "not json");
    auto store = open();
    EXPECT_EQ(store->fixCount("Coast"), 0);
    const auto lines = logged();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("lines: " + (folder_ / "fixCounts.json").string() +
                                     " is not readable: "));
    EXPECT_TRUE(lines[0].ends_with("; the fix counts start again from none"));
    // The count starts from none and becomes 1, while the text that did not parse must survive
    // byte for byte under the .unreadable name.
    store->countFix("Coast", 0);
    EXPECT_EQ(testkit::readFile(folder_ / "fixCounts.json"), R"({"Coast":1})");
    EXPECT_EQ(testkit::readFile(folder_ / "fixCounts.json.unreadable"), "not json");
}

// With .unreadable in use, the new copy goes to the next name, .unreadable 2.
TEST_F(LineStoreTest, AnOlderCopyOfUnparsableFixCountsIsNeverReplaced) {
    testkit::writeFile(folder_ / "fixCounts.json.unreadable", "an older one");
    testkit::writeFile(folder_ / "fixCounts.json", "not json");
    open()->countFix("Coast", 0);
    EXPECT_EQ(testkit::readFile(folder_ / "fixCounts.json"), R"({"Coast":1})");
    EXPECT_EQ(testkit::readFile(folder_ / "fixCounts.json.unreadable"), "an older one");
    EXPECT_EQ(testkit::readFile(folder_ / "fixCounts.json.unreadable 2"), "not json");
}

// Opening a pipe for reading normally blocks until someone opens it for writing, which nobody does
// here, so a store that opened these plainly would hang the test. Both must be refused, with one
// log line apiece.
TEST_F(LineStoreTest, APipeNamedLikeALineIsNotWaitedOn) {
    fs::create_directories(folder_ / "Lines");
    ASSERT_EQ(::mkfifo((folder_ / "Lines/Coast.json").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((folder_ / "fixCounts.json").c_str(), 0600), 0);
    auto store = open();
    EXPECT_FALSE(store->track("Coast"));
    EXPECT_EQ(store->fixCount("Coast"), 0);
    const auto lines = logged();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "lines: could not read " + (folder_ / "Lines/Coast.json").string() +
                            ": not a regular file");
    EXPECT_TRUE(lines[1].starts_with("lines: could not read ")) << lines[1];
    EXPECT_TRUE(fs::is_fifo(folder_ / "Lines/Coast.json"));
}

// A directory in the file's place makes the read itself fail, unlike text that reads but does not
// parse. The old counts are then unknown, so the change is given up instead of starting from none.
// One log line tells of the read, one of the write left undone.
TEST_F(LineStoreTest, AFixCountsFileThatCannotBeReadIsNeverWrittenOver) {
    fs::create_directories(folder_ / "fixCounts.json");
    auto store = open();
    store->countFix("Coast", 2);
    EXPECT_TRUE(fs::is_directory(folder_ / "fixCounts.json"));
    const auto lines = logged();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("lines: could not read ")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with(" is not written, since it could not be read")) << lines[1];
}

// Makes n points 0.01 degrees of longitude and one second apart. The times are kept in memory but
// not written to disk, which lets a test tell a line still held by a store from one read back.
model::Track lineOf(std::size_t n, std::string name = "Coast") {
    model::Track track{std::move(name), {}};
    for (std::size_t i = 0; i < n; ++i) {
        model::TrackPoint point{
            {50, 8 + 0.01 * static_cast<double>(i)}, std::nullopt, std::nullopt};
        point.time = model::Instant{1700000000 + static_cast<std::int64_t>(i)};
        track.points.push_back(point);
    }
    return track;
}

// The same store returns the times and even the empty name. The file has coordinates and the
// non-empty names by index, so index 1 is missing from it and a later store gives that point no
// name.
TEST_F(LineStoreTest, RememberedLinesComeBackWholeNowAndAsCoordinatesAndStopsLater) {
    auto line = lineOf(3);
    line.points[0].name = "Start";
    line.points[1].name = "";
    line.points[2].name = "End";
    {
        auto store = open();
        store->remember("Coast", line);
        store->remember("Coast", lineOf(1));  // one point: nothing changes
        const auto same = store->track("Coast");
        ASSERT_TRUE(same);
        ASSERT_EQ(same->points.size(), 3u);
        EXPECT_EQ(same->points[2].time, line.points[2].time);
        EXPECT_EQ(same->points[1].name, "");
        EXPECT_TRUE(store->hasStops("Coast"));
    }
    EXPECT_EQ(testkit::readFile(folder_ / "Lines/Coast.json"),
              R"({"name":"Coast","points":[[50.0,8.0],[50.0,8.01],[50.0,8.02]],)"
              R"("names":[{"index":0,"name":"Start"},{"index":2,"name":"End"}]})");
    const auto later = open()->track("Coast");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->name, "Coast");
    ASSERT_EQ(later->points.size(), 3u);
    EXPECT_EQ(later->points[0].name, "Start");
    EXPECT_FALSE(later->points[1].name);
    EXPECT_FALSE(later->points[2].time);
}

// A file past the cap is never read in (a damaged or hostile file of gigabytes would cost as
// much memory); it counts as not there, and a change keeps it aside before writing its own.
TEST_F(LineStoreTest, FilesPastTheCapCountAsNotThereAndAreKeptAsideBeforeAChange) {
    struct Case {
        const char* file;
        std::function<bool(LineStore&)> none;  // whether the store reads nothing from it
        std::function<void(LineStore&)> change;
        const char* after;
    };
    const Case cases[] = {
        {"Lines/Coast.json", [](LineStore& store) { return !store.track("Coast"); },
         [](LineStore& store) { EXPECT_FALSE(store.remember("Coast", lineOf(2))); },
         R"({"name":"Coast","points":[[50.0,8.0],[50.0,8.01]],"names":[]})"},
        {"Lines/Coast.strays.json", [](LineStore& store) { return store.strays("Coast").empty(); },
         [](LineStore& store) {
             store.rememberStrays("Coast", {{50, 8}});
         },
         R"({"name":"Coast","points":[[50.0,8.0]],"banned":[]})"},
        {"fixCounts.json", [](LineStore& store) { return store.fixCount("Coast") == 0; },
         [](LineStore& store) { store.countFix("Coast", 0); }, R"({"Coast":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = folder_ / c.file;
        testkit::writeFile(file, "{}");
        // One byte past the cap of 64 MiB is the smallest size that must be refused.
        fs::resize_file(file, mostFileBytes + 1);
        auto store = open();
        EXPECT_TRUE(c.none(*store));
        const auto lines = logged();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(file.string()), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("larger than 67108864 bytes"), std::string::npos) << lines[0];

        c.change(*store);
        EXPECT_EQ(testkit::readFile(file), c.after);
        const fs::path aside = file.string() + ".unreadable";
        ASSERT_TRUE(fs::exists(aside));
        EXPECT_EQ(fs::file_size(aside), mostFileBytes + 1);
        fs::remove(aside);
        fs::remove(file);
        // The change may have logged as well; left in the capture, those lines would spoil the
        // count of exactly one in the next case.
        log_.take();
    }
}

// What hasStops() asks is whether the file has a list of names, not whether the list holds
// anything: the empty one of Cape/Loop counts, while Bare has none.
TEST_F(LineStoreTest, ALineOfAnotherNameWithTheSameBaseIsNotThisOne) {
    testkit::writeFile(folder_ / "Lines/Cape_Loop.json",
                       R"({"name":"Cape/Loop","points":[[1,2],[3,4]],"names":[]})");
    testkit::writeFile(
        folder_ / "Lines/Plain.json",
        R"({"name":"Plain","points":[[1,2],[3,4]],"names":[{"index":7,"name":"x"}]})");
    testkit::writeFile(folder_ / "Lines/Bare.json", R"({"name":"Bare","points":[[1,2],[3,4]]})");
    auto store = open();
    EXPECT_FALSE(store->track("Cape_Loop"));
    EXPECT_FALSE(store->hasStops("Cape_Loop"));
    EXPECT_TRUE(store->hasStops("Cape/Loop")) << "an empty list of names counts";
    EXPECT_FALSE(store->hasStops("Bare"));
    const auto plain = store->track("Plain");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->points[1].name) << "a name past the end is ignored";
}

TEST_F(LineStoreTest, NamesOfManyLongCharactersAndNamesLikeFoldersStayInTheFolder) {
    std::string cars;
    // 90 times four bytes make 360, more than the 255 a file name may have on common file systems,
    // so the file name has to be shortened.
    for (int i = 0; i < 90; ++i) cars += "\U0001F697";  // four bytes each
    // The length 8 keeps the zero byte in the last name; without it the string would end after
    // Nul.
    const std::vector<std::string> names = {cars, "..", "../Up", "/etc/passwd",
                                            std::string("Nul\0Name", 8)};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.substr(0, 20));
        auto store = open();
        store->remember(name, lineOf(2));
        store->rememberStrays(name, {east(0)});
    }
    for (const auto& entry : fs::directory_iterator(folder_ / "Lines"))
        EXPECT_LE(entry.path().filename().string().size(), 255u);
    // Nothing but the lock may appear beside the lines folder; a raw ../Up would put its files
    // here.
    EXPECT_EQ(testkit::namesIn(folder_.path()), (std::vector<std::string>{".Lines.lock", "Lines"}));
    // Fresh stores must find all five lines again, so altering or shortening a file name may not
    // lose the link to the full name.
    for (const std::string& name : names) {
        SCOPED_TRACE(name.substr(0, 20));
        auto later = open();
        const auto line = later->track(name);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->points.size(), 2u);
        EXPECT_EQ(later->strays(name).size(), 1u);
    }
    EXPECT_TRUE(logged().empty());
}

}  // namespace
}  // namespace pathwright::core::lines
