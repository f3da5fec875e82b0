// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/app_location.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pathwright::kit {
namespace {

// Paths are classed by the folder that holds them, and worded for the log, with tables of input
// and expected answer; no case creates a file. Names are compared as whole components after the
// path is tidied, so /opt/Pathwright.app is in a program folder while /optional/Pathwright.app is
// not, and /home/anna is not under /home/ann.
TEST(AppLocation, TellsProgramFoldersAndOtherVolumesByWholeFolderNames) {
    struct Case {
        std::string path;
        bool inApplications;
        bool onAnotherVolume;
    };
    const std::string home = "/home/ann";
    // A program folder is not inside itself, so /Applications alone gives false, yet
    // /Volumes/Disk/ with nothing below it already counts as another volume. Doubled slashes are
    // resolved before the comparison: /mnt//disk matches as /mnt/disk.
    const std::vector<Case> cases{
        {"/Applications/Maps.app", true, false},
        {"/home/ann/Applications/Maps.app", true, false},
        {"/home/ann/.local/opt/Pathwright.app", true, false},
        {"/home/ann/.local/opt/../opt/Pathwright.app/", true, false},
        {"/opt/Pathwright.app", true, false},
        {"/usr/bin/pathwright", true, false},
        {"/Applications", false, false},
        {"/ApplicationsOld/Maps.app", false, false},
        {"/optional/Pathwright.app", false, false},
        {"/home/anna/Applications/Maps.app", false, false},
        {"/media/ann/STICK/Pathwright.app", false, true},
        {"/run/media/ann/STICK/Pathwright.app", false, true},
        {"/mnt//disk/Pathwright.app", false, true},
        {"/Volumes/Disk/", false, true},
        {"/mntx/Pathwright.app", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(AppLocation::isInApplications(c.path, home), c.inApplications);
        EXPECT_EQ(AppLocation::isOnAnotherVolume(c.path), c.onAnotherVolume);
    }
}

TEST(AppLocation, LogTextShortensTheHomeFolderOnlyAtAWholeName) {
    struct Case {
        std::string running;
        std::optional<std::string> original;
        std::string text;
    };
    // A path given as original is shown instead of the running one and brings the note on the
    // hidden copy, as does an AppTranslocation path without one.
    const std::vector<Case> cases{
        {"/home/ann/", std::nullopt, "~"},
        {"/home/ann/.local/opt/./Pathwright.app", std::nullopt, "~/.local/opt/Pathwright.app"},
        {"/home/anna/Maps.app", std::nullopt, "/home/anna/Maps.app"},
        {"/opt//Pathwright.app/", std::nullopt, "/opt/Pathwright.app"},
        {"/private/var/AppTranslocation/X/d/Maps.app", std::nullopt,
         "/private/var/AppTranslocation/X/d/Maps.app (run by macOS from a hidden copy)"},
        {"/opt/Pathwright.app", "/home/ann/Downloads/Pathwright.app",
         "~/Downloads/Pathwright.app (run by macOS from a hidden copy)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.running);
        EXPECT_EQ(AppLocation::logText(c.running, c.original, "/home/ann"), c.text);
    }
}

}  // namespace
}  // namespace pathwright::kit
