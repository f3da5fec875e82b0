// SPDX-License-Identifier: GPL-3.0-or-later
#include "finder/mount_table.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "finder/environment_roots.h"

namespace pathwright::kit {
namespace {

// The accepted lines have one, two and no optional fields before the lone dash, so the parser must
// search for the dash instead of counting fields. The doubled backslashes put the kernel's octal
// escapes into the text: \040 is 32, a space, and \134 is 92, a backslash.
TEST(MountTable, ReadsKernelLinesWithEscapesAndOptionalFields) {
    const auto entries = mount_table::parse(
        "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue\n"
        "not a mount line at all\n"
        "101 29 8:17 / /media/user/GARMIN\\040SD rw,nosuid shared:7 master:2 - vfat /dev/sdb1 "
        "rw,fmask=0022\n"
        "102 29 8:33 / /media/user/NO\\134TE ro,nosuid - exfat /dev/sdc1 rw\n"
        "103 29 x:1 / /media/user/bad rw - vfat /dev/sdd1 rw\n"
        "104 29 8:49 / /media/user/short rw vfat /dev/sde1 rw\n");
    // Three of six lines are left: the plain text, the one with "x" as major number and the one
    // without a dash are dropped, and the lines after them are still read.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].mountPoint, "/mnt/parent");
    EXPECT_EQ(entries[0].fsType, "ext3");
    EXPECT_EQ(entries[1].major, 8u);
    EXPECT_EQ(entries[1].minor, 17u);
    EXPECT_EQ(entries[1].mountPoint, "/media/user/GARMIN SD");
    EXPECT_EQ(entries[1].source, "/dev/sdb1");
    EXPECT_EQ(entries[1].fsType, "vfat");
    EXPECT_FALSE(entries[1].readOnly());
    EXPECT_EQ(entries[2].mountPoint, "/media/user/NO\\TE");
    EXPECT_TRUE(entries[2].readOnly());
}

// Read-only comes from "ro" in either option list, but only as a whole option: errors=ro does not
// count. For fuse types the source matters too: fuse.someshare is network by its //nas/share,
// while fuseblk on /dev/sdb1 is local.
TEST(MountTable, ReadOnlyAndNetworkFromTheLine) {
    struct Case {
        const char* line;
        bool readOnly;
        bool network;
    };
    const Case cases[] = {
        {"1 0 8:1 / /m/a rw,relatime - vfat /dev/sdb1 rw", false, false},
        {"1 0 8:1 / /m/a ro,relatime - vfat /dev/sdb1 rw", true, false},
        {"1 0 8:1 / /m/a rw,relatime - vfat /dev/sdb1 ro,fmask=0022", true, false},
        {"1 0 8:1 / /m/a rw,errors=ro - vfat /dev/sdb1 rw", false, false},
        {"1 0 0:50 / /m/GARMIN rw - nfs4 server:/export rw", false, true},
        {"1 0 0:51 / /m/GARMIN rw - cifs //nas/garmin rw", false, true},
        {"1 0 0:52 / /m/GARMIN rw - fuse.sshfs me@host:/garmin rw", false, true},
        {"1 0 0:53 / /m/GARMIN rw - fuse.someshare //nas/share rw", false, true},
        {"1 0 0:54 / /m/GARMIN rw - fuseblk /dev/sdb1 rw", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto entry = mount_table::parseLine(c.line);
        // Stops the test here, since the checks below read through the entry.
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->readOnly(), c.readOnly);
        EXPECT_EQ(entry->isNetwork(), c.network);
    }
}

TEST(MountTable, UnreadableFileGivesTheReason) {
    std::string reason;
    EXPECT_FALSE(mount_table::read("/nonexistent/pathwright/mountinfo", reason));
    EXPECT_EQ(reason, "No such file or directory");
}

class EnvironmentRootsTest : public ::testing::Test {
  protected:
    // The environment belongs to the whole process, so the variables are cleared after each test,
    // a failed one too, to keep them from the next.
    void TearDown() override {
        for (const char* name : {"PATHWRIGHT_SYSFS", "PATHWRIGHT_PROC", "PATHWRIGHT_MOUNTINFO",
                                 "PATHWRIGHT_MOUNT_ROOTS", "PATHWRIGHT_DEV"})
            ::unsetenv(name);
    }
};

TEST_F(EnvironmentRootsTest, VariablesMoveEachRootAndEmptyOnesKeepTheDefault) {
    ::setenv("PATHWRIGHT_SYSFS", "/tmp/s", 1);
    ::setenv("PATHWRIGHT_PROC", "", 1);
    ::setenv("PATHWRIGHT_MOUNTINFO", "/tmp/mi", 1);
    ::setenv("PATHWRIGHT_DEV", "/tmp/d", 1);
    ::setenv("PATHWRIGHT_MOUNT_ROOTS", "/a::/b c:", 1);
    // "/a::/b c:" splits at the colons into "/a", "", "/b c" and ""; the empty parts are dropped
    // and the space stays in the path.
    const auto roots = EnvironmentRoots::fromEnvironment();
    EXPECT_EQ(roots.sysfs, "/tmp/s");
    EXPECT_EQ(roots.proc, "/proc");
    EXPECT_EQ(roots.mountInfo, "/tmp/mi");
    EXPECT_EQ(roots.dev, "/tmp/d");
    EXPECT_EQ(roots.mountRoots, (std::vector<std::filesystem::path>{"/a", "/b c"}));
}

TEST_F(EnvironmentRootsTest, DefaultMountRootsNameTheUser) {
    const char* saved = std::getenv("USER");
    // Copied because setenv may invalidate the pointer from getenv; afterwards the pointer only
    // tells whether USER was set.
    const std::string user = saved ? saved : "";
    ::setenv("USER", "walker", 1);
    const auto roots = EnvironmentRoots::fromEnvironment();
    // Expected rather than asserted, so a mismatch does not skip the restoring of USER below.
    EXPECT_EQ(roots.mountRoots,
              (std::vector<std::filesystem::path>{"/media/walker", "/run/media/walker"}));
    if (saved)
        ::setenv("USER", user.c_str(), 1);
    else
        ::unsetenv("USER");
}

}  // namespace
}  // namespace pathwright::kit
