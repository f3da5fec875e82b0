// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/log_follower.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "testkit/temp_folder.h"

namespace pathwright::app {
namespace {

namespace fs = std::filesystem;

// Plays the life of two log files against one LogFollower and checks what each read hands back.
// The steps are one sequence, not separate cases: files and follower carry over, so their order
// matters. In an update, whole true means the text is the old file followed by the current one;
// whole false means it is just the lines added since.
void appendTo(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << bytes;
}

// Each step changes the files as the log's writer (or a person) would, then reads once.
TEST(LogFollower, ReadsTheWholeLogOnceThenOnlyWholeNewLinesAndAllAgainAfterARotation) {
    testkit::TempFolder folder("log-follower", fs::temp_directory_path());
    const fs::path old = folder.path() / "Pathwright.old.log";
    const fs::path current = folder.path() / "Pathwright.log";
    LogFollower follower(old, current);

    struct Step {
        const char* name;
        std::function<void()> change;
        std::optional<LogFollower::Update> expected;
        // Bytes read so far over both files, up to the last whole line: 8, then 14 with "three\n",
        // still 14 while half a line waits, and 29 once its 15 bytes are complete.
        long long taken;
    };
    using Update = LogFollower::Update;
    const Step steps[] = {
        {"no log yet", [] {}, Update{true, ""}, 0},
        {"still none", [] {}, std::nullopt, 0},
        {"the first lines", [&] { appendTo(current, "one\ntwo\n"); }, Update{true, "one\ntwo\n"},
         8},
        {"a line added", [&] { appendTo(current, "three\n"); }, Update{false, "three\n"}, 14},
        {"nothing added", [] {}, std::nullopt, 14},
        // A line half written, cut inside a character: held back until it ends.
        {"half a line", [&] { appendTo(current, "caf\xc3"); }, std::nullopt, 14},
        {"the line ends", [&] { appendTo(current, "\xa9 and more\n"); },
         Update{false, "caf\xc3\xa9 and more\n"}, 29},
        {"rotated",
         [&] {
             // The 29 bytes move to the old file and 6 new ones start the current one: 35.
             fs::rename(current, old);
             appendTo(current, "after\n");
         },
         Update{true, "one\ntwo\nthree\ncaf\xc3\xa9 and more\nafter\n"}, 35},
        {"added after the rotation", [&] { appendTo(current, "next\n"); }, Update{false, "next\n"},
         40},
        {"rotated again onto a removed old file",
         [&] {
             // The 11 bytes of "after" and "next" become the old file, and "x\n" makes 13.
             fs::remove(old);
             fs::rename(current, old);
             appendTo(current, "x\n");
         },
         Update{true, "after\nnext\nx\n"}, 13},
        {"the current file cut short in place", [&] { fs::resize_file(current, 0); },
         Update{true, "after\nnext\n"}, 11},
        {"the old file removed", [&] { fs::remove(old); }, Update{true, ""}, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const auto update = follower.read();
        // Stops the test on a mismatch, since the comparisons below dereference both optionals.
        ASSERT_EQ(update.has_value(), step.expected.has_value());
        if (update) {
            EXPECT_EQ(update->whole, step.expected->whole);
            EXPECT_EQ(update->text, step.expected->text);
        }
        EXPECT_EQ(follower.taken(), step.taken);
    }
}

}  // namespace
}  // namespace pathwright::app
