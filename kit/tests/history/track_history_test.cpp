// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/track_history.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "testkit/temp_folder.h"

namespace pathwright::kit {
namespace {

using namespace std::chrono;

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Builds a track long enough to be kept: 0.001 degrees of latitude is about 111 m, walked in five
// minutes. The day is pasted after a zero, so it must be a single digit from 1 to 9. A different
// name or day gives different bytes and so a different file to the history.
std::string walk(const std::string& name, int day) {
    return "<?xml version=\"1.0\"?><gpx version=\"1.1\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\">"
           "<trk><name>" +
           name +
           "</name><trkseg>"
           "<trkpt lat=\"46\" lon=\"7\"><time>2024-05-0" +
           std::to_string(day) +
           "T08:00:00Z</time></trkpt>"
           "<trkpt lat=\"46.001\" lon=\"7\"><time>2024-05-0" +
           std::to_string(day) +
           "T08:05:00Z</time></trkpt>"
           "</trkseg></trk></gpx>";
}

// Gives each test a folder of its own. The order of the members matters: folder_ takes its path
// from temp_, which must therefore be constructed first.
class KitHistory : public ::testing::Test {
  protected:
    testkit::TempFolder temp_{"pw-kit-history"};
    const std::filesystem::path folder_ = temp_.path();
};

// The files of a unit's read: each kept once, the mirror following every answer.
TEST_F(KitHistory, KeepsTheFilesOfARead) {
    TrackHistory history(folder_ / "Tracks", true);
    EXPECT_EQ(history.keep({}, system_clock::now()).get(), TrackHistory::Outcome{});
    const auto now = system_clock::now();
    // The answers in taken stand at the places of the files given, so the unreadable second file
    // shows as false between two that were added.
    const auto outcome = history
                             .keep({{bytes(walk("A", 1)), "eTrex"},
                                    {bytes("not gpx"), "eTrex"},
                                    {bytes(walk("B", 2)), "eTrex"}},
                                   now)
                             .get();
    EXPECT_EQ(outcome.added.size(), 2u);
    EXPECT_EQ(outcome.unreadable, 1);
    EXPECT_EQ(outcome.taken, (std::vector<bool>{true, false, true}));
    const auto entries = history.entries().get();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(history.url(entries[0]), folder_ / "Tracks" / entries[0].file);
    EXPECT_TRUE(std::filesystem::exists(history.url(entries[0])));
    // The same bytes a second time are counted as known.
    EXPECT_EQ(history.keep({{bytes(walk("A", 1)), "eTrex"}}, now).get().known, 1);

    const auto group = history.makeGroup("Alps").get();
    ASSERT_TRUE(group);
    history.add({entries[0].id}, group->id).get();
    EXPECT_EQ(history.groups().get().at(0).members, std::vector<std::string>{entries[0].id});
    // The new name differs from the group's own in case alone, and that is no clash with itself.
    EXPECT_TRUE(history.renameGroup(group->id, "ALPS").get());
    history.markSeen({"A.fit|1"}).get();
    EXPECT_EQ(history.seenArchive().get(), std::set<std::string>{"A.fit|1"});
    EXPECT_TRUE(history.isAvailable().get());

    // These bytes match a file kept earlier, yet the answer is an entry that names the one it was
    // made from. The call answers with either an entry or an error, so the alternative is checked
    // first.
    auto made = history.addMade(bytes(walk("A", 1)), {entries[0].id}, now).get();
    ASSERT_TRUE(std::holds_alternative<HistoryEntry>(made));
    EXPECT_EQ(std::get<HistoryEntry>(made).madeFrom, std::vector<std::string>{entries[0].id});
    auto refused = history.addMade(bytes("<gpx/>"), {}, now).get();
    EXPECT_EQ(std::get<BridgeError>(refused).message(),
              "it has no recorded track left: a minute and 50 m of points with times at least");

    EXPECT_EQ(TrackHistory::archiveKey("track.gpx", 1234), "track.gpx|1234");
    EXPECT_EQ(TrackHistory::gap(), 10800.0);
    EXPECT_EQ(TrackHistory::drawnPoints(), 600);
}

// The completion forms share the one queue with the futures: each done runs once, on the
// history's thread, in the order asked.
TEST_F(KitHistory, CompletionsRunInOrderOnTheHistorysThread) {
    TrackHistory history(folder_ / "Tracks", true);
    std::vector<std::string> steps;  // written only on the history's thread
    std::thread::id doneThread;
    // The lambdas write to locals by reference from another thread, so they must have run before
    // the test reads those locals or returns.
    history.keep({{bytes(walk("A", 1)), "eTrex"}}, system_clock::now(),
                 [&](base::Result<TrackHistory::Outcome, TaskFailure> outcome) {
                     doneThread = std::this_thread::get_id();
                     steps.push_back("kept " + std::to_string(outcome->added.size()));
                 });
    history.makeGroup("Alps", [&](base::Result<std::optional<HistoryGroup>, TaskFailure> group) {
        steps.push_back("group " + group.value()->name);
    });
    history.markSeen({"A.fit|1"}, [&](base::Result<void, TaskFailure> done) {
        steps.push_back(done ? "seen" : "not seen");
    });
    // This request is queued last, so once its future is ready the three completions before it
    // have run. That wait is what makes it sound to read steps and doneThread here without a lock.
    EXPECT_EQ(history.seenArchive().get(), std::set<std::string>{"A.fit|1"});
    EXPECT_EQ(steps, (std::vector<std::string>{"kept 1", "group Alps", "seen"}));
    EXPECT_NE(doneThread, std::this_thread::get_id());
}

// A fault under an operation reaches its completion as a failure named for the command; the
// history goes on with the next operation.
TEST_F(KitHistory, AFaultReachesTheCompletionAsAFailure) {
    // Made while the real core still answers, because the fault is meant for the later isAvailable
    // and not for the opening.
    TrackHistory history(folder_ / "Tracks", true);
    // An int is thrown because it carries no message as a std::exception would; the failure then
    // has to fall back on "an unknown fault".
    const CoreEntries faulty{[](const char*, const char*, char**) -> char* { throw 42; },
                             [](const char*, const char*, const std::uint8_t*, std::size_t,
                                char**) -> char* { throw 42; },
                             [](char* text) { std::free(text); }};
    const CoreEntries real = Bridge::useEntries(faulty);
    std::promise<base::Result<bool, TaskFailure>> answer;
    history.isAvailable(
        [&](base::Result<bool, TaskFailure> available) { answer.set_value(std::move(available)); });
    // Waiting comes before the real entries return, or the operation might run against them and
    // succeed. The entries in turn go back before the ASSERT, which leaves the test at once when
    // it fails.
    const auto failed = answer.get_future().get();
    Bridge::useEntries(real);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), (TaskFailure{"history.state", "an unknown fault"}));
    EXPECT_TRUE(history.isAvailable().get());
}

TEST_F(KitHistory, Moves) {
    {
        TrackHistory history(folder_ / "from", true);
        // The block ends the history before its folder is moved.
        history.keep({{bytes(walk("A", 1)), "eTrex"}}, system_clock::now()).get();
    }
    std::filesystem::create_directories(folder_ / "to");
    EXPECT_EQ(TrackHistory::move(folder_ / "from", folder_ / "to", true).value(), 1);
    // The target was never created and the last argument is false, so the move is refused with a
    // message naming the missing folder. The earlier move answers 1, the one track it took along.
    const auto refused = TrackHistory::move(folder_ / "to", folder_ / "nowhere", false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().description(), (folder_ / "nowhere").string() + " is not there.");
    TrackHistory moved(folder_ / "to", false);
    EXPECT_EQ(moved.entries().get().size(), 1u);
}

// The core cannot be reached: every operation gives its fallback and sends nothing more.
TEST_F(KitHistory, WithoutAnOpenHistory) {
    // A failing entry returns null and leaves its text in the error argument. The text comes from
    // strdup because the third entry releases it with free.
    const CoreEntries failing{
        [](const char*, const char*, char** error) -> char* {
            *error = strdup("down");
            return nullptr;
        },
        [](const char*, const char*, const std::uint8_t*, std::size_t, char** error) -> char* {
            *error = strdup("down");
            return nullptr;
        },
        [](char* text) { std::free(text); }};
    const CoreEntries real = Bridge::useEntries(failing);
    {
        // The block ends the history while the failing entries are still in place, so its closing
        // meets the same dead core as its operations.
        TrackHistory history(folder_, true);
        // Even with nothing sent, taken keeps one answer per file given, here a single false.
        EXPECT_EQ(history.keep({{bytes(walk("A", 1)), "eTrex"}}, system_clock::now()).get().taken,
                  std::vector<bool>{false});
        EXPECT_FALSE(history.isAvailable().get());
        EXPECT_FALSE(history.makeGroup("A").get());
        EXPECT_FALSE(history.renameGroup("x", "y").get());
        EXPECT_EQ(history.remove(std::set<std::string>{"x"}).get(), 0);
        auto made = history.addMade({}, {}, system_clock::now()).get();
        // An operation on a history that never opened gives the kit's own sentence. The static
        // move below needs no open history, so there the core's text, "down", comes through.
        EXPECT_EQ(std::get<BridgeError>(made).message(), "the history could not be reached");
        EXPECT_EQ(TrackHistory::archiveKey("track.gpx", 1234), "track.gpx|1234");
        const auto moved = TrackHistory::move(folder_, folder_, false);
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().description(), "down");
    }
    Bridge::useEntries(real);
}

// An open the kit cannot read closes again in the core, so no history stays open there unowned.
TEST_F(KitHistory, AnOpenItCannotReadIsClosedAgain) {
    // Static because a lambda turned into a function pointer cannot capture a local. It outlives
    // the test, so it is emptied first in case the test is repeated in one process.
    static std::vector<std::string> sent;
    sent.clear();
    const CoreEntries odd{
        [](const char* command, const char* arguments, char**) -> char* {
            sent.push_back(std::string(command) + " " + arguments);
            // The handle is readable but "yes" is not a value the state can be decoded from, so
            // the open fails after the core has already given out handle 7.
            return strdup(std::string_view(command) == "history.open"
                              ? R"({"handle":7,"state":{"available":"yes"}})"
                              : "null");
        },
        [](const char*, const char*, const std::uint8_t*, std::size_t, char** error) -> char* {
            *error = strdup("down");
            return nullptr;
        },
        [](char* text) { std::free(text); }};
    const CoreEntries real = Bridge::useEntries(odd);
    {
        TrackHistory history(folder_, true);
        EXPECT_FALSE(history.makeGroup("A").get());
    }
    Bridge::useEntries(real);
    // Exactly two commands: the open, then its close with the same handle. Neither makeGroup nor
    // the end of the history adds another.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].starts_with("history.open ")) << sent[0];
    EXPECT_EQ(sent[1], R"(history.close {"handle":7})");
}

// One row for DerivedValues: the seconds from start to end and the length go in, the duration and
// speed are expected out. An empty speed means that none may be given.
struct DerivedCase {
    const char* label;
    double seconds;
    double km;
    double duration;
    std::optional<double> kmPerHour;
};

// A list holding a length or a point that was not finite (written as null) still opens, with that
// value as not-a-number.
TEST_F(KitHistory, OpensAListWithNullNumbers) {
    const std::filesystem::path tracks = folder_ / "Tracks";
    {
        // The block ends this history before its list is edited on disk, and the one opened
        // further down has to read the edited text.
        TrackHistory history(tracks, true);
        ASSERT_EQ(
            history.keep({{bytes(walk("A", 1)), "eTrex"}}, system_clock::now()).get().added.size(),
            1u);
    }
    const std::filesystem::path list = tracks / "history.json";
    std::string text;
    {
        std::ifstream in(list, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t length = text.find("\"lengthKm\":");
    ASSERT_NE(length, std::string::npos);
    // Replaces from the key up to the next comma, so the number becomes null and the rest of the
    // list stays valid JSON. The check above matters because replacing at npos would throw.
    text.replace(length, text.find(',', length) - length, "\"lengthKm\":null");
    const std::size_t line = text.find("\"line\":[[");
    ASSERT_NE(line, std::string::npos);
    // The first comma after the double bracket ends the first number of the first point, so just
    // that latitude becomes null.
    text.replace(line, text.find(',', line) - line, "\"line\":[[null");
    // The stream is a temporary, closed at the end of this statement, so the text is written out
    // before the history reads it.
    std::ofstream(list, std::ios::binary | std::ios::trunc) << text;

    TrackHistory history(tracks, false);
    const auto entries = history.entries().get();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(std::isnan(entries[0].lengthKm));
    ASSERT_FALSE(entries[0].line.empty());
    EXPECT_TRUE(std::isnan(entries[0].line[0][0]));
}

TEST(KitHistoryEntry, DerivedValues) {
    // An end before the start counts as zero duration. Speed needs at least 60 seconds: 1 km in
    // exactly 60 gives 60 km/h, while 59 gives none.
    const std::vector<DerivedCase> cases = {
        {"end before start", -10, 1, 0, std::nullopt},
        {"under a minute", 59, 1, 59, std::nullopt},
        {"exactly a minute", 60, 1, 60, 60.0},
        {"an hour", 3600, 12.5, 3600, 12.5},
    };
    for (const DerivedCase& c : cases) {
        SCOPED_TRACE(c.label);
        HistoryEntry entry;
        entry.start = system_clock::time_point(seconds(1714550400));
        // The cast is needed because milliseconds count in whole numbers; 59 seconds becomes
        // 59000.
        entry.end = entry.start + milliseconds(static_cast<std::int64_t>(c.seconds * 1000));
        entry.lengthKm = c.km;
        EXPECT_EQ(entry.duration(), c.duration);
        EXPECT_EQ(entry.kmPerHour(), c.kmPerHour);
    }
    HistoryEntry entry;
    // A point counts only with exactly two numbers, so {3} and {4, 5, 6} are passed over and one
    // coordinate is left.
    entry.line = {{1, 2}, {3}, {4, 5, 6}};
    const auto path = entry.path();
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0].lat, 1);
    EXPECT_EQ(path[0].lon, 2);
}

}  // namespace
}  // namespace pathwright::kit
