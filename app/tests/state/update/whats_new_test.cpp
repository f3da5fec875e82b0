// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/update/whats_new.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "log/build_info.h"
#include "support/settings.h"
#include "testkit/temp_folder.h"
#include "update/version_number.h"

namespace pathwright::app {
namespace {
namespace fs = std::filesystem;

// Covers how a launch settles which version ran before and which release notes are still unseen.
// Each launch case writes a settings file and a log into its own temporary folder, calls
// WhatsNew::launch, then compares the page it returns and the lastVersionRun left in the settings.
// The remaining tests cover storing the running version, and the notes the program carries.
std::string launchLine(const std::string& version) {
    return "2026-12-01 10:00:00 ---- Pathwright for Linux " + version +
           " (build 12) starting; built 2026-11-30 09:00:00 UTC\n";
}

// A log of 512 KiB: `early` lines at its start, `late` lines at its end, filler between.
std::string log512(const std::vector<std::string>& early, const std::vector<std::string>& late) {
    std::string head, tail;
    for (const auto& v : early) head += launchLine(v);
    for (const auto& v : late) tail += launchLine(v);
    std::string filler;
    // Filler is added in whole lines, so the log ends at 512 KiB or less than one line above it.
    // The late lines stay the last thing in the file, and the early ones lie nearly the whole
    // length away from the end.
    while (head.size() + filler.size() + tail.size() < 512 * 1024)
        filler += "2026-12-01 10:00:01 history: kept a track \xC3\xA4 \xE2\x80\xA6\n";
    return head + filler + tail;
}

// Newest first, and the cases pick by index. With 1.3 before and 1.5 running, notes[1] and
// notes[2] (1.5 and 1.4) are due: 1.6 is newer than the running version and 1.3 has been seen.
const std::vector<kit::ReleaseNote> notes{
    {"1.6", {"six"}}, {"1.5", {"five"}}, {"1.4", {"four"}}, {"1.3", {"three"}}, {"1.2", {"two"}}};

TEST(WhatsNew, LaunchFindsThePreviousVersionAndTheUnseenNotes) {
    struct Case {
        std::string name;
        // Empty leaves the key out of the settings file, so the log is the only trace of an
        // earlier version.
        std::optional<std::string> setting;
        std::string log;
        std::string running;
        std::vector<kit::ReleaseNote> notes;
        std::optional<WhatsNew::Page> page;
        std::optional<std::string> stored;  // lastVersionRun after the launch step
    };
    const std::vector<Case> cases{
        {"first start ever", std::nullopt, log512({}, {}), "1.5", notes, std::nullopt,
         std::nullopt},
        {"the log's last launch line", std::nullopt, log512({}, {"1.2", "1.3"}), "1.5", notes,
         WhatsNew::Page{"1.3", {notes[1], notes[2]}}, "1.3"},
        {"a launch line beyond the tail read", std::nullopt, log512({"1.3"}, {}), "1.5", notes,
         std::nullopt, std::nullopt},
        {"the setting over the log", "1.4", log512({}, {"1.2"}), "1.5", notes,
         WhatsNew::Page{"1.4", {notes[1]}}, "1.4"},
        {"the same version", "1.5", "", "1.5", notes, std::nullopt, "1.5"},
        {"an older copy", "1.5", "", "1.4", notes, std::nullopt, "1.5"},
        {"no notes for the versions between",
         "1.3",
         "",
         "1.5",
         {notes[0], notes[3]},
         std::nullopt,
         "1.3"},
        {"a development build", std::nullopt, log512({}, {"1.3"}), "dev", notes, std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempFolder folder{"pw-whatsnew"};
        kit::Settings settings(folder / "settings.json");
        if (c.setting) {
            ASSERT_TRUE(settings.set("lastVersionRun", *c.setting));
        }
        testkit::writeFile(folder / "Pathwright.log", c.log);
        EXPECT_EQ(WhatsNew::launch(c.running, settings, folder / "Pathwright.log", c.notes),
                  c.page);
        // What launch leaves stored is the previous version, not the running one: the case that
        // reads 1.3 from the log ends with 1.3 although 1.5 runs, and the older copy leaves 1.5 in
        // place.
        EXPECT_EQ(settings.value<std::string>("lastVersionRun"), c.stored);
    }
}

TEST(WhatsNew, RememberStoresOnlyANumberedVersion) {
    testkit::TempFolder folder{"pw-whatsnew"};
    kit::Settings settings(folder / "settings.json");
    WhatsNew::remember("dev", settings);
    EXPECT_FALSE(settings.contains("lastVersionRun"));
    WhatsNew::remember("1.4", settings);
    EXPECT_EQ(settings.value<std::string>("lastVersionRun"), "1.4");
    // The same version again leaves the file as it is (a write puts a new file in its place):
    // most launches write nothing.
    const auto inode = [&] {
        struct stat info {};
        ::stat((folder / "settings.json").c_str(), &info);
        return info.st_ino;
    };
    // Taken after 1.4 is stored, so the repeat must keep this inode and the change to 1.5 must
    // replace it.
    const auto before = inode();
    WhatsNew::remember("1.4", settings);
    EXPECT_EQ(inode(), before);
    WhatsNew::remember("1.5", settings);
    EXPECT_NE(inode(), before);
    EXPECT_EQ(settings.value<std::string>("lastVersionRun"), "1.5");
}

TEST(WhatsNew, TheCarriedNotesParseAndEverythingStopsAtTheRunningVersion) {
    const auto carried = WhatsNew::notes();
    ASSERT_FALSE(carried.empty());
    // A comparison of 0 or less means the note is for the running version or an earlier one.
    for (const auto& note : WhatsNew::everything().notes)
        EXPECT_LE(kit::VersionNumber::compare(note.version, kit::BuildInfo::version()), 0);
    EXPECT_FALSE(WhatsNew::everything().previous);
}

}  // namespace
}  // namespace pathwright::app
