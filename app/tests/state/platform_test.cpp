// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <utime.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <fstream>

#include "app_harness.h"
#include "platform/scratch_root.h"
#include "platform/system_events.h"
#include "testkit/temp_folder.h"

namespace pathwright::app::test {
namespace {

// Sets both the access and the modification time back, on a link itself rather than its target.
// The assert returns from this helper only, so after a failure the calling test goes on.
void age(const fs::path& path, std::chrono::hours by) {
    const auto when = std::chrono::system_clock::now() - by;
    const time_t seconds = std::chrono::system_clock::to_time_t(when);
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(ScratchRoot, PrivateFolderAndOnlyStaleScratchGoes) {
    testkit::TempFolder folder;
    const auto root = ScratchRoot::prepare(folder.path() / "pathwright");
    ASSERT_TRUE(root) << root.error();
    struct stat facts {};
    ASSERT_EQ(::stat(root->c_str(), &facts), 0);
    // The mask leaves out the bits for the file type; what remains must let the owner in and
    // nobody else.
    EXPECT_EQ(facts.st_mode & 0777, 0700u);

    const fs::path outside = folder.path() / "keep";
    fs::create_directories(outside / "inner");
    struct Case {
        const char* name;
        std::chrono::hours age;
        bool gone;
    };
    // The cut-off is 24 hours: the two map folders of 25 hours go and the one of 1 hour stays. The
    // last is the oldest, at 48 hours, but its name is not that of scratch, so it stays too.
    for (const Case& c : {Case{"pathwright-map-old", std::chrono::hours(25), true},
                          Case{"trailhand-map-old", std::chrono::hours(25), true},
                          Case{"pathwright-map-new", std::chrono::hours(1), false},
                          Case{"something-else", std::chrono::hours(48), false}}) {
        // The inner folder comes first, because creating it renews the parent's modification time
        // and would undo the ageing.
        fs::create_directories(*root / c.name / "tiles");
        age(*root / c.name, c.age);
    }
    // The link is not aged, yet it is expected to go, though it is newer than the cut-off.
    fs::create_directory_symlink(outside, *root / "pathwright-map-link");
    ScratchRoot::removeStale(*root, fs::file_time_type::clock::now() - std::chrono::hours(24));
    for (const Case& c : {Case{"pathwright-map-old", {}, true}, Case{"trailhand-map-old", {}, true},
                          Case{"pathwright-map-new", {}, false}, Case{"something-else", {}, false}})
        EXPECT_EQ(fs::exists(*root / c.name), !c.gone) << c.name;
    // The link goes, never what it points to.
    EXPECT_FALSE(fs::exists(fs::symlink_status(*root / "pathwright-map-link")));
    EXPECT_TRUE(fs::exists(outside / "inner"));
}

TEST(ScratchRoot, ALinkInPlaceOfTheRootIsRefused) {
    testkit::TempFolder folder;
    fs::create_directories(folder.path() / "elsewhere");
    fs::create_directory_symlink(folder.path() / "elsewhere", folder.path() / "pathwright");
    const auto root = ScratchRoot::prepare(folder.path() / "pathwright");
    ASSERT_FALSE(root);
    EXPECT_NE(root.error().find("is not a folder of this user"), std::string::npos);
}

TEST(SystemEventsWatch, ARealMountIsSeen) {
    AppHarness world;  // for the application
    testkit::TempFolder folder;
    const fs::path point = folder.path() / "point";
    fs::create_directories(point);
    LinuxSystemEvents events("/proc/self/mountinfo");
    ASSERT_TRUE(events.watchingMounts());
    int seen = 0;
    QObject::connect(&events, &SystemEvents::mountsChanged, [&] { ++seen; });
    // Mounting needs rights that an ordinary user lacks, so the test is skipped there instead of
    // failing.
    if (::mount("pathwright-test", point.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "no right to mount here";
    QElapsedTimer waited;
    waited.start();
    // Waits at most five seconds, in slices of 100 ms so that the time limit is looked at even
    // when no event comes.
    while (seen == 0 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
    ::umount(point.c_str());
    // At least one, since other mounts on the machine may be reported in the same time.
    EXPECT_GE(seen, 1);
}

// A mount table given as a plain file raises no event: each look finds a change of it once; the
// kernel's own table is left to its event.
TEST(SystemEventsWatch, APlainMountFileIsLookedAtAndTheKernelsIsNot) {
    AppHarness world;  // for the application
    testkit::TempFolder folder;
    const fs::path table = folder.path() / "mountinfo";
    testkit::FixtureTree::write(table, "100 1 8:17 / /media/user/GARMIN rw - vfat /dev/sdb1 rw\n");
    LinuxSystemEvents plain(table);
    LinuxSystemEvents kernel("/proc/self/mountinfo");
    int plainSeen = 0, kernelSeen = 0;
    QObject::connect(&plain, &SystemEvents::mountsChanged, [&] { ++plainSeen; });
    QObject::connect(&kernel, &SystemEvents::mountsChanged, [&] { ++kernelSeen; });
    const auto look = [&] {
        plain.lookAtMounts();
        kernel.lookAtMounts();
    };
    // Nothing has changed since the table was first read, so the first look must not report it.
    look();
    EXPECT_EQ(plainSeen, 0);
    // Emptying the table is one change: the first look reports it, and the second finds the same
    // content and stays silent.
    testkit::FixtureTree::write(table, "");
    look();
    look();
    EXPECT_EQ(plainSeen, 1);
    testkit::FixtureTree::write(table, "101 1 8:33 / /media/user/GARMIN1 rw - vfat /dev/sdc1 rw\n");
    look();
    EXPECT_EQ(plainSeen, 2);
    EXPECT_EQ(kernelSeen, 0);
}

}  // namespace
}  // namespace pathwright::app::test
