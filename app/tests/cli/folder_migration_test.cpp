// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/folder_migration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "log/app_log.h"
#include "support/settings.h"
#include "testkit/xdg_home.h"

namespace pathwright::app {
namespace {
namespace fs = std::filesystem;

// Missing parent folders are made first, so a test can name a path several levels deep. The stream
// is a temporary that closes at the end of its statement, so the bytes are in the file before the
// code under test looks for them.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A file that is not there reads as "", the same as an empty one, because the iterator of a failed
// stream is at its end from the start.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every test gets its own XDG folders, an empty process table and a log outside them.
class Migration : public testing::Test {
  protected:
    void SetUp() override {
        for (auto name : {"data", "state", "config", "proc", "log"})
            fs::create_directories(root / name);
        // The process table is a folder of the test's own, so the test alone decides which
        // programs seem to run.
        home.put("PATHWRIGHT_PROC", root / "proc");
        // The first test expects the moved log to hold exactly its earlier text, so new lines must
        // go elsewhere.
        kit::AppLog::useFolder(root / "log");
    }
    void TearDown() override { kit::AppLog::flush(); }
    // Returns the whole log so far, not the lines since the last call; two equal results mean that
    // nothing was logged between them.
    std::string log() {
        kit::AppLog::flush();
        return read(root / "log" / "Pathwright.log");
    }
    // Must stay declared before root, which is initialised from it.
    testkit::XdgHome home;
    const fs::path root = home.root();
};

TEST_F(Migration, MovesTheLogAndTheFolderOnceAndSaysSo) {
    write(root / "state/Trailhand/Trailhand.log", "earlier lines\n");
    write(root / "data/Trailhand/Tracks/history.json", "[]");
    FolderMigration::moveFromOldName();
    // The log file changes its name along with its folder.
    EXPECT_EQ(read(root / "state/Pathwright/Pathwright.log"), "earlier lines\n");
    EXPECT_EQ(read(root / "data/Pathwright/Tracks/history.json"), "[]");
    EXPECT_FALSE(fs::exists(root / "data/Trailhand"));
    auto first = log();
    EXPECT_NE(first.find("Moved " + (root / "data/Trailhand").string() + " to " +
                         (root / "data/Pathwright").string() + " for the new name"),
              std::string::npos);
    // The old folder is gone by now, so a second start has nothing to move and adds no line.
    FolderMigration::moveFromOldName();
    EXPECT_EQ(log(), first);
}

TEST_F(Migration, NothingExistingIsReplaced) {
    write(root / "data/Trailhand/old.txt", "old");
    write(root / "data/Pathwright/new.txt", "new");
    // Two starts, because the line about the folder left alone is expected once for each.
    for (int start = 0; start < 2; ++start) FolderMigration::moveFromOldName();
    EXPECT_EQ(read(root / "data/Trailhand/old.txt"), "old");
    EXPECT_EQ(read(root / "data/Pathwright/new.txt"), "new");
    // The folders are not merged either: old.txt stays behind although the new folder has no file
    // of that name.
    EXPECT_FALSE(fs::exists(root / "data/Pathwright/old.txt"));
    auto text = log();
    std::string left = "Left " + (root / "data/Trailhand").string() +
                       " alone: " + (root / "data/Pathwright").string() + " already exists";
    auto at = text.find(left);
    // Must stop here on a miss: npos + 1 wraps to 0, and the next search would start from the top
    // again.
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(text.find(left, at + 1), std::string::npos) << "noted at every start";
}

TEST_F(Migration, WaitsWhileAnotherCopyRuns) {
    write(root / "data/Trailhand/old.txt", "old");
    write(root / "proc/4242/comm", "trailhand\n");
    // The 19 counts the closing zero byte, which ends an argument in a Linux cmdline file; without
    // a length the string would stop after 18 characters.
    write(root / "proc/4242/cmdline", std::string("/usr/bin/trailhand\0", 19));
    FolderMigration::moveFromOldName();
    EXPECT_TRUE(fs::exists(root / "data/Trailhand/old.txt"));
    // Waiting is silent, unlike finding the new folder already there.
    EXPECT_EQ(log(), "");
    fs::remove_all(root / "proc/4242");
    FolderMigration::moveFromOldName();
    EXPECT_EQ(read(root / "data/Pathwright/old.txt"), "old");
}

TEST_F(Migration, SettingsAreCopiedOnceWithoutOverwriting) {
    // Of the two keys only tileServer is new. The units are set below before the copy, so they
    // stay "miles" and the log counts 1.
    write(root / "config/trailhand/local.trailhand.json", R"({"tileServer":"a","units":"km"})");
    kit::Settings::shared().set<std::string>("units", "miles");
    FolderMigration::copySettingsFromOldIdentifier();
    auto& settings = kit::Settings::shared();
    EXPECT_EQ(settings.value<std::string>("tileServer"), "a");
    EXPECT_EQ(settings.value<std::string>("units"), "miles");
    EXPECT_EQ(settings.value<bool>("settingsCopiedFromOldIdentifier"), true);
    EXPECT_NE(log().find("Copied 1 settings from local.trailhand to com.pathwright.mac"),
              std::string::npos);

    // The old file now offers a key not seen before, so only the flag can keep the second call
    // from copying it.
    write(root / "config/trailhand/local.trailhand.json", R"({"later":1})");
    FolderMigration::copySettingsFromOldIdentifier();
    EXPECT_FALSE(settings.contains("later"));
}

TEST_F(Migration, AnUnreadableOrMissingEarlierFileCopiesNothingAndSetsTheFlag) {
    // The empty text means no file at all, since only a non-empty one is written below.
    for (const char* text : {"", "not json", "[1,2]"}) {
        SCOPED_TRACE(text);
        // Also drops the flag stored by the round before, which would otherwise end this round's
        // copy before it read the file.
        fs::remove_all(root / "config");
        if (*text) write(root / "config/trailhand/local.trailhand.json", text);
        FolderMigration::copySettingsFromOldIdentifier();
        EXPECT_EQ(kit::Settings::shared().keys(),
                  std::vector<std::string>{"settingsCopiedFromOldIdentifier"});
    }
    EXPECT_EQ(log(), "");
}

// Copied settings are stored before anything reads them; a flag alone may wait for the caller.
TEST_F(Migration, OnlyAFlagWithNothingCopiedIsLeftToTheCallerToStore) {
    struct Case {
        const char* name;
        const char* earlier;  // nullptr: no earlier file
        // Whether storing the flag is handed to the caller instead of being done within the call.
        bool left;
    };
    const Case cases[] = {
        {"no earlier file", nullptr, true},
        {"an empty earlier object", "{}", true},
        {"settings to copy", R"({"tileServer":"a"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "config");
        if (c.earlier) write(root / "config/trailhand/local.trailhand.json", c.earlier);
        std::function<void()> store;
        FolderMigration::copySettingsFromOldIdentifier(
            [&](std::function<void()> later) { store = std::move(later); });
        auto& settings = kit::Settings::shared();
        // A std::function that was not assigned converts to false, so this tells whether the
        // callback was called.
        EXPECT_EQ(static_cast<bool>(store), c.left);
        EXPECT_EQ(settings.contains("settingsCopiedFromOldIdentifier"), !c.left);
        // Only the "{}" case goes on: the first has no earlier file, and the last left nothing to
        // store.
        if (!c.earlier || !store) continue;
        store();
        EXPECT_EQ(settings.value<bool>("settingsCopiedFromOldIdentifier"), true);
        // Stored: the next start neither copies nor leaves anything.
        std::function<void()> again;
        FolderMigration::copySettingsFromOldIdentifier(
            [&](std::function<void()> later) { again = std::move(later); });
        EXPECT_FALSE(again);
    }
}

TEST_F(Migration, AnEarlierFileThatCannotBeReadNowIsTriedAgainAtTheNextStart) {
    // A folder under the file's name exists but cannot be read as a file, whatever the user's
    // permissions.
    fs::create_directories(root / "config/trailhand/local.trailhand.json");
    FolderMigration::copySettingsFromOldIdentifier();
    // Without the flag the next start tries again, so a passing failure does not lose the
    // settings.
    EXPECT_FALSE(kit::Settings::shared().contains("settingsCopiedFromOldIdentifier"));
    EXPECT_NE(
        log().find("Could not read " + (root / "config/trailhand/local.trailhand.json").string()),
        std::string::npos)
        << log();

    fs::remove(root / "config/trailhand/local.trailhand.json");
    write(root / "config/trailhand/local.trailhand.json", R"({"tileServer":"a"})");
    FolderMigration::copySettingsFromOldIdentifier();
    EXPECT_EQ(kit::Settings::shared().value<std::string>("tileServer"), "a");
    EXPECT_EQ(kit::Settings::shared().value<bool>("settingsCopiedFromOldIdentifier"), true);
}

}  // namespace
}  // namespace pathwright::app
