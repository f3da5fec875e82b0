// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip/trip_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "base/stored_file.h"
#include "logging/logging.h"
#include "testkit/log_capture.h"
#include "testkit/temp_folder.h"
#include "trip/trip_json.h"
#include "trip_fixture.h"

namespace pathwright::core::trip {
namespace {
namespace fs = std::filesystem;

using testkit::readFile;
using testkit::writeFile;

// Runs the trip store against a real temporary folder and checks what it saves, lists, deletes and
// refuses. Trips come from a two-stop helper that sets just the id, the name and the changed time,
// since file names, listed names and order hang on these. After a call the tests compare the
// store's answer with the bytes on disk and with the captured log. Reading the log empties it, so
// each read covers what was logged since the last one. System failures are brought about by
// swapping in a set of calls of which one fails.
Trip named(const std::string& id, const std::string& name, std::int64_t changed) {
    Trip trip = fixture::trip({fixture::stop("A", 1, 2), fixture::stop("B", 1.5, 2.5)});
    trip.id = id;
    trip.name = name;
    trip.changed = {changed, 0};
    return trip;
}

// Keeps the order of the trips, so comparing the result checks the sorting as well as the content.
std::vector<std::string> names(const std::vector<Trip>& trips) {
    std::vector<std::string> out;
    for (const Trip& trip : trips) out.push_back(trip.name);
    return out;
}

// The members below are built in the order they stand in: the root needs the temporary folder and
// the trip folder needs the root. The trip folder is only a path here; a test that needs it on
// disk before a save must make it.
class Store : public ::testing::Test {
  protected:
    // Drops whatever the capture already holds, so a test counts only its own lines.
    void SetUp() override { log_.take(); }

    // Takes the lines out of the capture: a second call returns only what was logged after the
    // first.
    std::vector<std::string> logged() {
        std::vector<std::string> out;
        for (const auto& line : log_.take()) out.push_back(line.text);
        return out;
    }

    testkit::TempFolder temp_{"pw-trips"};
    const fs::path root_ = temp_.path();
    const fs::path folder_ = root_ / "Pathwright" / "Trips";
    testkit::LogCapture& log_ = testkit::LogCapture::install(logging::setLog);
};

// Written in upper case on purpose, as the store names its files in lower case. The three differ
// only in their first digit.
constexpr const char* idA = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
constexpr const char* idB = "1A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
constexpr const char* idC = "2A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

TEST_F(Store, NoFolderListsNothingAndTheFirstSaveMakesIt) {
    const TripStore store(folder_);
    EXPECT_TRUE(store.all().empty());
    // A folder that does not exist yet counts as an empty list, not as a failure worth a log line.
    EXPECT_TRUE(logged().empty());
    ASSERT_EQ(store.save(named(idA, "Coast", 10)), std::nullopt);
    // The name is spelled out instead of asked from the store, so the lower-case rule is checked
    // on its own.
    const std::string text = readFile(folder_ / "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d.json");
    EXPECT_EQ(text, tripText(named(idA, "Coast", 10)));
    // Neither the trip's name nor its stops hold a space, so one found here would come from the
    // layout of the JSON.
    EXPECT_EQ(text.find_first_of(" \n"), std::string::npos) << text;
    // Nothing but the trip file is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
    EXPECT_EQ(names(store.all()), std::vector<std::string>{"Coast"});
}

TEST_F(Store, ListsNewestFirstAndKeepsEqualTimesInFolderOrder) {
    const TripStore store(folder_);
    ASSERT_EQ(store.save(named(idA, "Older", 100)), std::nullopt);
    ASSERT_EQ(store.save(named(idB, "Same 1", 200)), std::nullopt);
    ASSERT_EQ(store.save(named(idC, "Same 2", 200)), std::nullopt);
    // The order of a directory iterator is unspecified, so the expected order of the two equal
    // trips is read from the folder itself.
    std::vector<std::string> sameInFolderOrder;
    for (const auto& entry : fs::directory_iterator(folder_)) {
        const auto trip = readTripText(readFile(entry.path()));
        if (trip && trip->changed.seconds == 200) sameInFolderOrder.push_back(trip->name);
    }
    const auto listed = names(store.all());
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + 2), sameInFolderOrder);
    EXPECT_EQ(listed[2], "Older");
    // The same id overwrites the same file. The trip moves from last to first because 201 is now
    // later than 200.
    ASSERT_EQ(store.save(named(idA, "Older", 201)), std::nullopt);
    EXPECT_EQ(names(store.all())[0], "Older");
}

TEST_F(Store, ListsOnlyJsonFilesAndLeavesUnreadableOnesInPlace) {
    fs::create_directories(folder_);
    // Valid trip text, so the entries that hold exactly this are left out for their names alone.
    const std::string good = tripText(named(idA, "Good", 5));
    struct Entry {
        const char* name;
        std::string bytes;
        bool listed;
    };
    // The extension matches in any case, and the rest of a file name need not be the trip's id.
    // The huge entry adds 16777216 spaces to a valid trip, which JSON allows at its end, so only
    // its size rules it out.
    const Entry entries[] = {
        {"caps.JSON", tripText(named(idB, "Caps", 4)), true},
        {"x.json.part", good, false},
        {"x.txt", good, false},
        {"noextension", good, false},
        {".json", good, false},
        {"renamed.json", tripText(named(idC, "Renamed", 3)), true},
        {"empty.json", "", false},
        {"nochange.json", R"({"id":"A","name":"T","leaveAt":450})", false},
        {"huge.json", good + std::string(16u << 20, ' '), false},
    };
    for (const Entry& e : entries) writeFile(folder_ / e.name, e.bytes);
    fs::create_directories(folder_ / "folder.json");
    const TripStore store(folder_);
    // Newest first again: Caps was changed at 4 and Renamed at 3.
    EXPECT_EQ(names(store.all()), (std::vector<std::string>{"Caps", "Renamed"}));
    const auto lines = logged();
    // One line each for the folder, the empty file, the one without a changed time and the huge
    // one. Files with other extensions are passed over silently.
    ASSERT_EQ(lines.size(), 4u);
    const std::string in = " in " + folder_.string();
    // Lines are searched for, not compared by position, because they need not come in a fixed
    // order. The text for the empty file stops before the parser's own wording.
    for (const std::string& expected :
         {"planning: could not read the trip folder.json" + in + ": Is a directory; it is left out",
          "planning: the trip empty.json" + in + " is not readable: ",
          "planning: the trip nochange.json" + in +
              " is not readable: missing field `changed`; it is left out",
          "planning: could not read the trip huge.json" + in +
              ": larger than 16777216 bytes; it is left out"}) {
        bool found = false;
        for (const auto& line : lines) found = found || line.starts_with(expected);
        EXPECT_TRUE(found) << expected;
    }
    EXPECT_EQ(readFile(folder_ / "empty.json"), "");
    EXPECT_TRUE(fs::exists(folder_ / "nochange.json"));

    // What the listing left out, asked for itself: the same files, with why, logged no more.
    auto left = store.leftOut();
    // Sorted by path so that the indexes below are fixed: 0 is empty.json, 1 folder.json, 2
    // huge.json and 3 nochange.json.
    std::sort(left.begin(), left.end(),
              [](const auto& a, const auto& b) { return a.file < b.file; });
    std::vector<std::string> files, reasons;
    for (const auto& l : left) {
        files.push_back(l.file.filename().string());
        reasons.push_back(l.reason);
    }
    EXPECT_EQ(files, (std::vector<std::string>{"empty.json", "folder.json", "huge.json",
                                               "nochange.json"}));
    EXPECT_EQ(reasons[1], "Is a directory");
    EXPECT_EQ(reasons[2], "larger than 16777216 bytes");
    EXPECT_EQ(reasons[3], "missing field `changed`");
    EXPECT_TRUE(logged().empty());
}

TEST_F(Store, AFolderEntryThatIsNoFileIsLeftOutWithoutWaiting) {
    const TripStore store(folder_);
    ASSERT_EQ(store.save(named(idA, "Good", 5)), std::nullopt);
    // A pipe blocks an ordinary open until someone writes to it.
    ASSERT_EQ(::mkfifo((folder_ / "pipe.json").c_str(), 0600), 0) << std::strerror(errno);
    // An ordinary blocking open of the pipe would hang the test here rather than fail it.
    EXPECT_EQ(names(store.all()), std::vector<std::string>{"Good"});
    const auto lines = logged();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "planning: could not read the trip pipe.json in " + folder_.string() +
                            ": not a regular file; it is left out");
    EXPECT_TRUE(fs::is_fifo(folder_ / "pipe.json"));
}

TEST_F(Store, IdsThatAreNotUuidsNeverBecomePaths) {
    const TripStore store(folder_);
    fs::create_directories(folder_);
    writeFile(root_ / "victim.json", "keep");
    // Besides the climbing path and the empty text, these are one digit short, have a slash in
    // place of a dash, or end in G, which is no hex digit.
    for (const char* id :
         {"../victim", "", "A", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4",
          "0A1B2C3D/4E5F-4A6B-8C7D-9E0F1A2B3C4D", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4G"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(store.file(id), std::nullopt);
        // Saving and deleting give the same fixed sentence, so the id is refused before any file
        // error could be reported.
        EXPECT_EQ(store.save(named(id, "Bad", 1)), std::string(notATripId));
        EXPECT_EQ(store.remove(id), std::string(notATripId));
    }
    EXPECT_EQ(readFile(root_ / "victim.json"), "keep");
    // A hand-made file whose trip has such an id is still listed.
    writeFile(folder_ / "hand.json", tripText(named("not-a-uuid", "Hand made", 1)));
    EXPECT_EQ(names(store.all()), std::vector<std::string>{"Hand made"});
}

TEST_F(Store, DeletingRemovesTheLowerCaseFileAndAMissingOneIsNoFailure) {
    const TripStore store(folder_);
    ASSERT_EQ(store.save(named(idA, "Coast", 1)), std::nullopt);
    const fs::path file = *store.file(idA);
    EXPECT_EQ(file.filename(), "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d.json");
    EXPECT_EQ(store.remove(idA), std::nullopt);
    EXPECT_FALSE(fs::exists(file));
    // Deleting again succeeds, as does deleting an id that was never saved: the wanted state
    // already holds.
    EXPECT_EQ(store.remove(idA), std::nullopt);
    EXPECT_EQ(store.remove(idB), std::nullopt);
}

// The real calls, but the one named fails.
class FailingCall : public base::SystemCalls {
  public:
    FailingCall(std::string call, int number) : call_(std::move(call)), number_(number) {}
    int open(const char* path, int flags, mode_t mode) override {
        return fails("open") ? -1 : SystemCalls::open(path, flags, mode);
    }
    ssize_t write(int fd, const void* bytes, std::size_t count) override {
        return fails("write") ? -1 : SystemCalls::write(fd, bytes, count);
    }
    int rename(const char* from, const char* to) override {
        return fails("rename") ? -1 : SystemCalls::rename(from, to);
    }

  private:
    // Sets errno as the real call would, because the failure sentence is built from it. The named
    // call fails every time, not just once.
    bool fails(const std::string& call) {
        if (call != call_) return false;
        errno = number_;
        return true;
    }
    std::string call_;
    int number_;
};

TEST_F(Store, AFailedSaveLeavesTheOldFileAndNoTemporary) {
    const TripStore store(folder_);
    ASSERT_EQ(store.save(named(idA, "Before", 1)), std::nullopt);
    const std::string before = readFile(*store.file(idA));
    struct Case {
        const char* call;
        int number;
        std::string start;  // of the sentence
    };
    // The sentence shows how far the save came: a failed open names the folder, a failed write
    // names a dot file inside it, and a failed rename names the final file.
    const Case cases[] = {
        {"open", EACCES, "could not save the trip in " + folder_.string() + ": "},
        {"write", ENOSPC, "could not save the trip in " + folder_.string() + "/."},
        {"rename", EACCES, "could not save the trip as " + store.file(idA)->string() + ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        FailingCall calls(c.call, c.number);
        // Declared after the failing calls, so it is destroyed before the object it refers to.
        const base::UseSystemCalls use(calls);
        const auto failure = store.save(named(idA, "After", 2));
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->starts_with(c.start)) << *failure;
        EXPECT_TRUE(failure->ends_with(std::strerror(c.number))) << *failure;
        // The trip saved here has the same id, so a save that wrote straight into the final file
        // would show up as changed bytes.
        EXPECT_EQ(readFile(*store.file(idA)), before);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
    }
}

}  // namespace
}  // namespace pathwright::core::trip
