// SPDX-License-Identifier: GPL-3.0-or-later
#include "testkit/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "testkit/xdg_home.h"

namespace pathwright::testkit {
namespace {

namespace fs = std::filesystem;

// Tests that the temporary folder and the sandboxed home leave nothing behind. Each test does its
// work in an inner scope and keeps a copy of the path outside it, so the checks after the scope
// see the state once the destructors have run. The environment is shared by the whole process, so
// the second test sets its own starting values and clears XDG_DATA_HOME at the end.
TEST(TempFolder, GoesWithEverythingInItEvenFoldersMadeReadOnly) {
    fs::path kept;
    {
        TempFolder folder("pw-kit");
        kept = folder.path();
        EXPECT_TRUE(kept.filename().string().starts_with("pw-kit-"));
        writeFile(folder / "locked/inner/file", "bytes");
        // Without write permission on a folder its entries cannot be removed by an ordinary user,
        // so cleanup has to restore permissions first.
        fs::permissions(folder / "locked/inner", fs::perms::owner_read | fs::perms::owner_exec);
        fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(readFile(folder / "locked/inner/file"), "bytes");
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"locked"});
    }
    EXPECT_FALSE(fs::exists(kept));
}

TEST(XdgHome, PointsEveryFolderInsideItAndPutsTheEarlierValuesBack) {
    ::setenv("XDG_DATA_HOME", "/earlier/data", 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    // The value is copied into a string because later setenv calls may invalidate the pointer from
    // getenv.
    const char* home = std::getenv("HOME");
    const std::string earlierHome = home ? home : "";
    fs::path root;
    {
        XdgHome xdg;
        root = xdg.root();
        for (const char* name :
             {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
            SCOPED_TRACE(name);
            ASSERT_NE(std::getenv(name), nullptr);
            EXPECT_TRUE(std::string(std::getenv(name)).starts_with(root.string() + "/"));
        }
        EXPECT_TRUE(fs::is_directory(xdg / "home"));
        EXPECT_TRUE(fs::is_directory(xdg / "runtime"));
        xdg.put("PATHWRIGHT_PROC", xdg / "proc");
        // This is the second change to the variable, after the constructor's, yet "/earlier/data"
        // must return.
        xdg.put("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(std::getenv("XDG_DATA_HOME"), nullptr);
    }
    EXPECT_STREQ(std::getenv("XDG_DATA_HOME"), "/earlier/data");
    EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), nullptr);
    EXPECT_EQ(std::getenv("PATHWRIGHT_PROC"), nullptr);
    EXPECT_EQ(std::getenv("HOME") ? std::string(std::getenv("HOME")) : "", earlierHome);
    EXPECT_FALSE(fs::exists(root));
    ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace pathwright::testkit
