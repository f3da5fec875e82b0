// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/app_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <syslog.h>

#include <fstream>
#include <regex>
#include <thread>

#include "log_fixture.h"
#include "support/iso_time.h"
#include "support/test_files.h"

namespace pathwright::kit {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Pair;

using testing::writeFile;

using testing::readFile;

using AppLogTest = testing::LogTest;

// Exercises AppLog through the files it really writes and through the system log lines the fixture
// captures. A test logs some text, then checks the result either with entries(), which gives the
// messages without their stamps, or by reading the file itself. Tests that read the file directly
// call flush() after the note and before the read. Expected sizes come from AppLog::rotationBytes,
// so the rotation test follows a change of that limit.
TEST_F(AppLogTest, TheFirstEntryMakesTheFolderAndHoldsOneStampedLine) {
    ASSERT_FALSE(fs::exists(AppLog::file().parent_path()));
    AppLog::note("planning: 3 legs worked out");
    AppLog::flush();
    std::string text = readFile(AppLog::file());
    // regex_match must cover the whole text, so this proves the file holds exactly one entry: a
    // 20-character stamp, two spaces, the message and a newline.
    EXPECT_TRUE(std::regex_match(
        text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ  planning: 3 legs worked out\n)")))
        << text;
    EXPECT_EQ(AppLog::file().filename(), "Pathwright.log");
    EXPECT_EQ(AppLog::oldFile(), AppLog::file().parent_path() / "Pathwright.old.log");
}

TEST_F(AppLogTest, NotesAndErrorsReachTheFileAndTheSystemLog) {
    AppLog::note("history: kept 2 tracks");
    AppLog::error("device: the GPS is not connected");
    // A message with a line break becomes two stamped entries in the file but stays one message in
    // the system log. The ERROR prefix is likewise for the file alone, as the system log carries
    // the level as its priority.
    AppLog::note("first line\nsecond line");
    EXPECT_THAT(entries(),
                ElementsAre("history: kept 2 tracks", "ERROR device: the GPS is not connected",
                            "first line", "second line"));
    EXPECT_THAT(systemLog(), ElementsAre(Pair(LOG_NOTICE, "history: kept 2 tracks"),
                                         Pair(LOG_ERR, "device: the GPS is not connected"),
                                         Pair(LOG_NOTICE, "first line\nsecond line")));
}

TEST_F(AppLogTest, TheStampIsTheTimeOfLoggingInUtc) {
    auto before = std::chrono::system_clock::now();
    AppLog::note("x");
    auto after = std::chrono::system_clock::now();
    std::string text = AppLog::contents();
    // The stamp has a fixed width: "2025-03-14T09:26:53Z" is 20 characters.
    auto stamp = parseIso(text.substr(0, 20));
    ASSERT_TRUE(stamp.has_value()) << text;
    // The stamp has whole seconds, so the lower bound is rounded down too. A note logged at 12.7 s
    // is stamped 12, which would fail against an unrounded 12.7.
    EXPECT_GE(*stamp, std::chrono::floor<std::chrono::seconds>(before));
    EXPECT_LE(*stamp, after);
}

TEST_F(AppLogTest, AnExistingFileIsAppendedTo) {
    writeFile(AppLog::file(), "2025-03-14T09:26:53Z  earlier run\n");
    AppLog::note("this run");
    EXPECT_THAT(entries(), ElementsAre("earlier run", "this run"));
}

TEST_F(AppLogTest, RotatesOnlyPastTheThreshold) {
    // With the newline added below, the file is exactly rotationBytes long, the largest size that
    // must not rotate.
    std::string full(AppLog::rotationBytes - 1, 'a');
    full += '\n';
    writeFile(AppLog::oldFile(), "an older rotation\n");
    writeFile(AppLog::file(), full);

    // The size is judged before the entry is written, so this note is still appended and takes the
    // file past the limit. A log can therefore exceed rotationBytes by the entry that crossed it.
    AppLog::note("at the threshold");
    AppLog::flush();
    EXPECT_EQ(readFile(AppLog::oldFile()), "an older rotation\n");
    std::string grown = readFile(AppLog::file());
    // The second half depends on this: the next note rotates because the file is now over the
    // limit.
    ASSERT_GT(grown.size(), AppLog::rotationBytes);
    EXPECT_EQ(grown.substr(0, full.size()), full);

    // This note finds the file too large, so the file becomes the old one, replacing the earlier
    // rotation, and the entry starts a new file.
    AppLog::note("past it");
    AppLog::flush();
    EXPECT_EQ(readFile(AppLog::oldFile()), grown);
    EXPECT_THAT(entries().back(), "past it");
    EXPECT_EQ(readFile(AppLog::file()).substr(20), "  past it\n");
    // The size covers both files, the current one and the rotated one.
    EXPECT_EQ(AppLog::size(), grown.size() + readFile(AppLog::file()).size());
}

TEST_F(AppLogTest, ContentsAndSizeOfMissingFiles) {
    EXPECT_EQ(AppLog::contents(), "");
    EXPECT_EQ(AppLog::size(), 0u);
    writeFile(AppLog::oldFile(), "old only\n");
    EXPECT_EQ(AppLog::contents(), "old only\n");
    // Eight characters and a newline, all from the old file, as no current file exists.
    EXPECT_EQ(AppLog::size(), 9u);
}

TEST_F(AppLogTest, ErrorOnChangeLogsEachTopicOnceUntilItChanges) {
    // A step without text says that the topic has no error now, which also forgets the last text
    // logged for it.
    struct Step {
        const char* topic;
        std::optional<std::string_view> text;
    };
    const Step steps[] = {
        {"usb", std::nullopt},       // never used: nothing
        {"usb", "no unit found"},    // logged
        {"usb", "no unit found"},    // same: nothing
        {"drive", "no unit found"},  // another topic: logged
        {"usb", "unit in use"},      // changed: logged
        {"usb", std::nullopt},       // cleared: nothing
        {"usb", "unit in use"},      // after a clear: logged again
    };
    // Four of the seven steps log: the second, fourth, fifth and seventh. The topic is not part of
    // the entry, so "usb" and "drive" leave two equal lines.
    for (const auto& step : steps) AppLog::errorOnChange(step.topic, step.text);
    EXPECT_THAT(entries(), ElementsAre("ERROR no unit found", "ERROR no unit found",
                                       "ERROR unit in use", "ERROR unit in use"));
}

TEST_F(AppLogTest, RemoveLogsOnlyARealFailure) {
    fs::path folder = home.root() / "download";
    // The file two levels down shows that a folder is removed with all it holds.
    writeFile(folder / "inside/file", "x");
    AppLog::remove(folder, "the update's download folder");
    EXPECT_FALSE(fs::exists(folder));
    // The folder is gone by now, and removing what does not exist counts as success, so nothing is
    // logged.
    AppLog::remove(folder, "the update's download folder");
    EXPECT_TRUE(entries().empty());

    writeFile(home.root() / "plain", "x");
    // A path below a plain file fails with "Not a directory" instead of being merely absent, so it
    // is a real failure that needs no change of permissions.
    AppLog::remove(home.root() / "plain/below", "the scratch folder");
    EXPECT_THAT(entries(),
                ElementsAre("ERROR could not remove the scratch folder " +
                            (home.root() / "plain/below").string() + ": Not a directory"));
}

TEST_F(AppLogTest, ManyThreadsWriteWhileFlushWaits) {
    constexpr int threads = 8, each = 400;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < each; ++i) {
                AppLog::note("thread " + std::to_string(t) + " entry " + std::to_string(i));
                // Each writer flushes at entries 0, 50, 100 and so on up to 350, so flushes from
                // several threads overlap with writes and with the main thread's own flushes.
                if (i % 50 == 0) AppLog::flush();
            }
        });
    for (int i = 0; i < 20; ++i) AppLog::flush();
    // Joining first puts every writer's notes before "last", which is what lets the test expect it
    // at the end.
    for (auto& w : writers) w.join();
    AppLog::note("last");
    AppLog::flush();

    auto lines = entries();
    // 8 threads with 400 entries each, plus "last", make 3201 lines; a lost or doubled entry
    // changes the count.
    ASSERT_EQ(lines.size(), size_t(threads * each + 1));
    EXPECT_EQ(lines.back(), "last");
    // Holds the entry number expected next from each thread. Threads may interleave freely, but
    // the entries of one thread must keep their order.
    std::vector<int> next(threads, 0);
    // The thread number is matched as one digit, so the thread count must stay at ten or below. A
    // line mixed from two entries would not match the form.
    std::regex form(R"(thread (\d) entry (\d+))");
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, form)) << lines[i];
        int t = std::stoi(match[1]);
        EXPECT_EQ(std::stoi(match[2]), next[t]++) << "thread " << t << " out of order";
    }
}

}  // namespace
}  // namespace pathwright::kit
