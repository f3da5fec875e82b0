// SPDX-License-Identifier: GPL-3.0-or-later
#include "placement/move_to_applications.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/trash.h"
#include "finder/environment_roots.h"
#include "log/app_log.h"
#include "log/build_info.h"
#include "log/machine_facts.h"
#include "support/settings.h"
#include "testkit/temp_folder.h"
#include "update/updater.h"

namespace pathwright::app {
namespace {
namespace fs = std::filesystem;
using testkit::writeFile;

void makeApp(const fs::path& app, const std::string& version) {
    writeFile(app / "Info.json", R"({"identifier": "com.pathwright.mac", "version": ")" + version +
                                     R"(", "architecture": ")" + kit::Updater::architecture() +
                                     "\"}");
    writeFile(app / "bin" / "pathwright", "#!/bin/sh\necho " + version + "\n");
    fs::permissions(app / "bin" / "pathwright", fs::perms::owner_all);
}

std::string versionAt(const fs::path& app) {
    const auto info = kit::AppInfo::read(app);
    return info ? info->version : "none";
}

bool logged(const std::string& line) {
    kit::AppLog::flush();
    return kit::AppLog::contents().find(line) != std::string::npos;
}

// A scratch home with two app folders: this one, started from Downloads, and an older copy in
// the programs folder. The world records what the offer asked, told and did.
class MoveTest : public ::testing::Test {
  protected:
    MoveTest() {
        makeApp(running_, "1.0");
        makeApp(installed_, "0.9");
        world_.home = home_.path();
        world_.settings = &settings_;
        world_.runningApp = [this] { return appRunning; };
        world_.others = [this] { return others; };
        world_.ask = [this](const MoveToApplications::Alert& alert) {
            alerts.push_back(alert);
            return answer;
        };
        world_.tell = [this](const std::string& message, const std::string& informative) {
            told.push_back(message + " | " + informative);
        };
        world_.askToQuit = [this](pid_t pid) { askedToQuit.push_back(pid); };
        world_.running = [this](pid_t) { return quitsAfter-- > 0; };
        world_.wait = [this](std::chrono::milliseconds) { ++waits; };
        world_.reopen = [this](const fs::path& app) -> base::Result<void, std::string> {
            reopened.push_back(app);
            return {};
        };
        world_.exit = [this](int status) { exits.push_back(status); };
        world_.keepUnder = {home_ / "media"};
    }

    void offer() { MoveToApplications::offerIfNeeded(world_); }
    fs::path trashed(const std::string& name) const { return *base::homeTrash() / "files" / name; }

    testkit::TempFolder home_{"pw-move-home"};
    kit::Settings settings_{home_ / "settings.json"};
    fs::path running_ = home_ / "Downloads" / "Pathwright.app";
    fs::path installed_ = home_ / ".local" / "opt" / "Pathwright.app";

    std::optional<fs::path> appRunning = running_;
    std::vector<MoveToApplications::OtherCopy> others;
    MoveToApplications::Answer answer;
    int quitsAfter = 0;
    std::vector<MoveToApplications::Alert> alerts;
    std::vector<std::string> told;
    std::vector<pid_t> askedToQuit;
    std::vector<fs::path> reopened;
    std::vector<int> exits;
    int waits = 0;
    MoveToApplications::World world_;
};

TEST_F(MoveTest, OnlyAnAppFolderOutsideTheProgramsFolderIsAskedAndNotNowLeavesIt) {
    struct Case {
        std::string name;
        std::optional<std::string> runsFrom;  // relative to home; none: no app folder
        bool dontAskStored;
        MoveToApplications::Answer answer;
        bool asked;
        bool dontAskAfter;
    };
    const std::vector<Case> cases{
        {"the package or a build tree", std::nullopt, false, {}, false, false},
        {"already in the programs folder", ".local/opt/Pathwright.app", false, {}, false, false},
        {"told not to ask again", "Downloads/Pathwright.app", true, {}, false, true},
        {"Not Now", "Downloads/Pathwright.app", false, {false, false}, true, false},
        {"Not Now and Don't ask again",
         "Downloads/Pathwright.app",
         false,
         {false, true},
         true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        settings_.remove(MoveToApplications::dontAskKey);
        if (c.dontAskStored) settings_.set(MoveToApplications::dontAskKey, true);
        appRunning = c.runsFrom ? std::optional(home_ / *c.runsFrom) : std::nullopt;
        answer = c.answer;
        offer();
        EXPECT_EQ(alerts.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(settings_.value<bool>(MoveToApplications::dontAskKey).value_or(false),
                  c.dontAskAfter);
        EXPECT_EQ(versionAt(running_), "1.0");
        EXPECT_EQ(versionAt(installed_), "0.9");
        EXPECT_TRUE(exits.empty());
        EXPECT_TRUE(reopened.empty());
    }
    EXPECT_TRUE(logged("left where it is: not moved to Applications"));
}

TEST_F(MoveTest, AMovePutsThisCopyInPlaceTrashesBothOthersReopensAndEnds) {
    answer = {true, true};
    offer();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Move Pathwright to Applications?");
    EXPECT_EQ(alerts[0].informative,
              "It is running from Downloads. In Applications it is easy to find, and a new "
              "version replaces it instead of adding another copy.\n\nThe Pathwright already in "
              "Applications (0.9) goes to the Trash.");
    EXPECT_EQ(alerts[0].firstButton, "Move to Applications");
    EXPECT_EQ(versionAt(installed_), "1.0");
    EXPECT_FALSE(fs::exists(running_));
    EXPECT_EQ(versionAt(trashed("Pathwright 0.9.app")), "0.9");
    EXPECT_EQ(versionAt(trashed("Pathwright.app")), "1.0");
    EXPECT_EQ(testkit::namesIn(installed_.parent_path()),
              std::vector<std::string>{"Pathwright.app"});
    EXPECT_EQ(reopened, std::vector<fs::path>{installed_});
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_TRUE(settings_.value<bool>(MoveToApplications::dontAskKey).value_or(false));
    EXPECT_TRUE(logged("moved to " + installed_.string() + "; opening it from there"));
}

TEST_F(MoveTest, WithNothingInPlaceTheFolderIsMadeAndACopyOnARemovableDiskStays) {
    fs::remove_all(home_ / ".local");
    const fs::path onDisk = home_ / "media" / "USB" / "Pathwright.app";
    makeApp(onDisk, "1.0");
    appRunning = onDisk;
    answer = {true, false};
    offer();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].informative.find("goes to the Trash"), std::string::npos);
    EXPECT_EQ(alerts[0].informative.rfind("It is running from USB.", 0), 0u);
    EXPECT_EQ(versionAt(installed_), "1.0");
    EXPECT_EQ(versionAt(onDisk), "1.0");
    EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(MoveTest, AnotherCopyIsAskedToQuitAndOneThatStaysEndsThisOneUnmoved) {
    struct Case {
        std::string name;
        std::optional<std::string> version;
        int quitsAfter;  // looks at it that find it running
        bool moved;
    };
    const std::vector<Case> cases{
        {"quits within the wait", "0.9", 3, true},
        {"does not quit", std::nullopt, 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeApp(running_, "1.0");
        fs::remove_all(installed_);
        makeApp(installed_, "0.9");
        alerts.clear();
        told.clear();
        exits.clear();
        askedToQuit.clear();
        waits = 0;
        others = {{4242, c.version}};
        quitsAfter = c.quitsAfter;
        answer = {true, false};
        offer();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, "Another Pathwright is still open");
        EXPECT_EQ(alerts[0].informative.rfind(
                      (c.version ? "Version " + *c.version : "Another copy") +
                          " is open as well as this one (" + kit::BuildInfo::version() +
                          "). This one can quit it and take its place in "
                          "Applications.\n\nIt is running from Downloads.",
                      0),
                  0u)
            << alerts[0].informative;
        EXPECT_EQ(alerts[0].firstButton, "Quit It and Move to Applications");
        EXPECT_EQ(askedToQuit, std::vector<pid_t>{4242});
        EXPECT_EQ(exits, std::vector<int>{0});
        EXPECT_EQ(versionAt(installed_), c.moved ? "1.0" : "0.9");
        if (c.moved) {
            EXPECT_TRUE(told.empty());
        } else {
            EXPECT_EQ(waits, 75);  // 15 s in steps of 0.2 s
            EXPECT_EQ(told, std::vector<std::string>{
                                "The other Pathwright did not quit | Quit it yourself (it may be "
                                "busy with the GPS), then open this one again."});
            EXPECT_EQ(versionAt(running_), "1.0");
        }
    }
}

TEST_F(MoveTest, AFailedMoveSaysWhyAndTheLaunchGoesOn) {
    fs::remove_all(home_ / ".local");
    writeFile(home_ / ".local" / "opt", "a file where the folder goes");
    answer = {true, false};
    offer();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("Pathwright could not be moved | could not make ", 0), 0u) << told[0];
    EXPECT_NE(told[0].find("\n\nIt keeps running from here. To move it yourself, quit it and move "
                           "it to " +
                           (home_ / ".local" / "opt").string() + " in the file manager."),
              std::string::npos)
        << told[0];
    EXPECT_TRUE(exits.empty());
    EXPECT_TRUE(reopened.empty());
    EXPECT_EQ(versionAt(running_), "1.0");
    EXPECT_TRUE(logged("could not move the app to " + installed_.string() + ": could not make "));
}

TEST(MoveToApplications, ThisTestProgramIsNoAppFolderAndIsOfferedNothing) {
    EXPECT_FALSE(MoveToApplications::runsFromInstallFolder());
    const auto before = kit::AppLog::size();
    MoveToApplications::offerIfNeeded();
    kit::AppLog::flush();
    EXPECT_EQ(kit::AppLog::size(), before);
}

TEST(MoveToApplications, TheLocationIsWhereTheProgramRunsFromWithHomeAsTilde) {
    const std::string location = MoveToApplications::locationText();
    EXPECT_EQ(location, kit::MachineFacts::read(kit::EnvironmentRoots::fromEnvironment()).location);
    EXPECT_NE(location.find("pathwright-app-tests"), std::string::npos) << location;
}

}  // namespace
}  // namespace pathwright::app
