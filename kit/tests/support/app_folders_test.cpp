// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/app_folders.h"

#include <gtest/gtest.h>

#include "testkit/xdg_home.h"

namespace pathwright::kit {
namespace {

using testkit::XdgHome;
namespace fs = std::filesystem;

// Checks where the app keeps its files, with XdgHome supplying a root of its own and the
// environment variables for each test. A variable counts only when it holds an absolute path;
// otherwise data, state, config and cache fall back to their defaults under the home folder, while
// the runtime folder has no fallback.
TEST(AppFolders, FollowTheXdgVariablesAndTheirDefaults) {
    struct Case {
        const char* what;
        std::optional<fs::path> value;  // of every XDG home variable
        bool underHome;                 // expect the XDG default under $HOME
    };
    const Case cases[] = {
        {"set", fs::path("/srv/xdg"), false},
        {"unset", std::nullopt, true},
        {"empty", fs::path(""), true},
        {"relative, which the XDG rules ignore", fs::path("relative/xdg"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XdgHome home;
        // All four variables get the same value, so in the "set" row data, state and cache share
        // one path. Config differs even there, because its folder name is lowercase.
        for (const char* name :
             {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            home.put(name, c.value);
        fs::path h = home.root() / "home";
        EXPECT_EQ(AppFolders::home(), h);
        EXPECT_EQ(AppFolders::data(),
                  c.underHome ? h / ".local/share/Pathwright" : "/srv/xdg/Pathwright");
        EXPECT_EQ(AppFolders::state(),
                  c.underHome ? h / ".local/state/Pathwright" : "/srv/xdg/Pathwright");
        EXPECT_EQ(AppFolders::config(),
                  c.underHome ? h / ".config/pathwright" : "/srv/xdg/pathwright");
        EXPECT_EQ(AppFolders::cache(),
                  c.underHome ? h / ".cache/Pathwright" : "/srv/xdg/Pathwright");
    }
}

TEST(AppFolders, PlaceTheirSubfolders) {
    XdgHome home;
    fs::path data = home.root() / "data/Pathwright";
    EXPECT_EQ(AppFolders::tracks(), data / "Tracks");
    EXPECT_EQ(AppFolders::trips(), data / "Trips");
    EXPECT_EQ(AppFolders::maps(), data / "Maps");
    EXPECT_EQ(AppFolders::lines(), data / "Lines");
    EXPECT_EQ(AppFolders::backups(), data / "Backups");
    // Reports go under state, unlike the five folders above, which sit under data.
    EXPECT_EQ(AppFolders::diagnosticReports(), home.root() / "state/Pathwright/DiagnosticReports");
}

TEST(AppFolders, RuntimeIsOnlyAnAbsoluteVariable) {
    XdgHome home;
    EXPECT_EQ(AppFolders::runtime(), home.root() / "runtime");
    home.put("XDG_RUNTIME_DIR", fs::path("run/user"));
    // The caller gets no folder at all for a relative or unset variable and must handle that.
    EXPECT_EQ(AppFolders::runtime(), std::nullopt);
    home.put("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(AppFolders::runtime(), std::nullopt);
}

TEST(AppFolders, HomeFallsBackToThePasswordDatabase) {
    XdgHome home;
    home.put("HOME", std::nullopt);
    // The actual path depends on the account running the test, so only its form is checked.
    EXPECT_FALSE(AppFolders::home().empty());
    EXPECT_TRUE(AppFolders::home().is_absolute());
}

}  // namespace
}  // namespace pathwright::kit
