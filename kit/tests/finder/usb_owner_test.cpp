// SPDX-License-Identifier: GPL-3.0-or-later
#include "finder/usb_owner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "finder/usb_holders.h"
#include "fixture_tree.h"

// Tests how a Garmin unit is found on USB, how the process holding its device node is named, and
// how that process is asked to quit. The probe tests lay out a make-believe sysfs and /proc with
// FixtureTree, hand its roots to the probe together with a log that writes into vectors, and
// compare the UsbProbe that comes back. Several of them edit that tree between probes, so the
// order of edit and probe is what they test. The quit tests signal real child processes, and they
// catch the delayed second step so that a test can run it by hand without waiting.
extern char** environ;

namespace pathwright::kit {
namespace {

using testing::FixtureTree;

TEST(UsbOwnerParse, ReadsTheOwnerText) {
    struct Case {
        const char* text;
        // Empty when the text has to be refused; an accepted text with nothing after its comma
        // still gives a pair, with an empty name.
        std::optional<std::pair<std::int32_t, std::string>> owner;
    };
    // The first comma ends the number and what follows is the name, so "pid 12, a, b" gives 12 and
    // "a, b". Blanks and tabs around both parts are dropped, and a negative id passes through as
    // it is. The refused rows need the lower-case word, a blank after it, digits alone and a
    // comma; 99999999999 is refused because it is beyond the 2147483647 that an int32 can hold.
    const Case cases[] = {
        {"pid 123, simple-mtpfs", std::pair{123, std::string("simple-mtpfs")}},
        {"pid \t 77 \t,\t gvfsd-mtp  ", std::pair{77, std::string("gvfsd-mtp")}},
        {"pid 9,", std::pair{9, std::string()}},
        {"pid 12, a, b", std::pair{12, std::string("a, b")}},
        {"pid -4, odd", std::pair{-4, std::string("odd")}},
        {"PID 123, x", std::nullopt},
        {"pid 123 x", std::nullopt},
        {"pid  , x", std::nullopt},
        {"pid 12a, x", std::nullopt},
        {"pid 99999999999, x", std::nullopt},
        {"pid12, x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UsbOwner::parse(c.text), c.owner);
    }
}

TEST(UsbProbeSummary, NamesTheProductAndItsHolder) {
    // Taken at run time, because the summary tells this app from other holders by comparing the
    // owner's id with the running process.
    const std::int32_t ours = static_cast<std::int32_t>(::getpid());
    struct Case {
        UsbProbe probe;
        std::string summary;
    };
    // The fields stand in order: present, product name, product id, serial, registry id, owner id,
    // owner name. A missing field drops its part of the sentence: without a product id there is no
    // vendor:product pair, and without an owner id no "held by". The product id is padded to four
    // hex digits, so 0x3f prints as 003f. In the last row the id decides, so the owner's name is
    // not printed.
    const Case cases[] = {
        {UsbProbe{}, "no Garmin on USB"},
        {UsbProbe{true, std::nullopt, std::nullopt, std::nullopt, 7, std::nullopt, std::nullopt},
         "Garmin on USB: unnamed"},
        {UsbProbe{true, "eTrex 32x", 0x4cb2, "3339", 7, 123, "jmtpfs"},
         "Garmin on USB: eTrex 32x, 091e:4cb2, serial 3339; held by jmtpfs (pid 123)"},
        {UsbProbe{true, "fenix", 0x3f, std::nullopt, 7, 55, std::nullopt},
         "Garmin on USB: fenix, 091e:003f; held by another program (pid 55)"},
        {UsbProbe{true, "fenix", std::nullopt, std::nullopt, 7, ours, "pathwright"},
         "Garmin on USB: fenix; held by this app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summary);
        EXPECT_EQ(c.probe.summary(), c.summary);
    }
}

// Keeps what the code under test logs: plain error lines in one list, and topic reports in the
// other, where an empty text is kept as a report of its own.
struct RecordedLog {
    std::vector<std::string> errors;
    std::vector<std::pair<std::string, std::optional<std::string>>> topics;
    // Both functions hold a pointer to this object, so it has to stay alive and in place for as
    // long as the returned log may be called.
    UsbOwnerLog log() {
        return {[this](const std::string& line) { errors.push_back(line); },
                [this](const std::string& topic, const std::optional<std::string>& text) {
                    topics.emplace_back(topic, text);
                }};
    }
};

// A root hub, a card reader and two Garmins; a program holds the first Garmin's node.
class UsbOwnerFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        tree.addUsb({"1-1", "05e3", "0749", "USB3.0 Card Reader", "000000001532", 1, 3, ""});
        tree.addUsb({"1-2", "091e", "4cb2", "eTrex 32x", "3339102542", 1, 5, ""});
        tree.addUsb({"2-1", "091E", "0003", "GPSmap", "", 2, 9, ""});
        tree.addProcess(400, "bash", {"/bin/bash"}, {{"0", "/dev/pts/1"}});
        // Descriptor 5 points at bus 001, device 005, the numbers given to the eTrex above, which
        // makes 2345 the one holder at the start. The shell, 400, is listed too but has just a
        // terminal open.
        tree.addProcess(2345, "simple-mtpfs", {"/usr/bin/simple-mtpfs", "/media/user/gps"},
                        {{"0", "/dev/null"}, {"5", "/dev/bus/usb/001/005"}});
    }
    FixtureTree tree;
    RecordedLog recorded;
};

TEST_F(UsbOwnerFixture, ProbeDescribesTheFirstGarminAndNamesItsHolder) {
    const auto probe = UsbOwner::probe(tree.roots(), recorded.log());
    EXPECT_TRUE(probe.present);
    EXPECT_EQ(probe.productName, "eTrex 32x");
    EXPECT_EQ(probe.productID, 0x4cb2);
    EXPECT_EQ(probe.serial, "3339102542");
    // The bus number sits in the upper 32 bits and the device number in the lower ones: bus 1,
    // device 5 gives 4294967301. The 64-bit type is needed, as shifting a 32-bit value by 32 is
    // undefined.
    EXPECT_EQ(probe.registryID, (std::uint64_t{1} << 32) | 5);
    EXPECT_EQ(probe.ownerPID, 2345);
    EXPECT_EQ(probe.ownerName, "simple-mtpfs");
    EXPECT_EQ(
        probe.summary(),
        "Garmin on USB: eTrex 32x, 091e:4cb2, serial 3339102542; held by simple-mtpfs (pid 2345)");
    // A look that worked still reports once on its topic, with no text; a failed one puts its
    // sentence there.
    ASSERT_EQ(recorded.topics.size(), 1u);
    EXPECT_EQ(recorded.topics[0],
              (std::pair<std::string, std::optional<std::string>>{"usb-probe", std::nullopt}));
}

TEST_F(UsbOwnerFixture, AnotherHolderWinsOverThisApp) {
    // Our own id comes first in the listing, so only a deliberate choice finds the other holder.
    const int ours = static_cast<int>(::getpid());
    // Takes away the fixture's holder so that the two processes added below are the candidates.
    // They are just folders in the tree, so no process needs to run under the id after ours.
    std::filesystem::remove_all(tree.root() / "proc" / "2345");
    tree.addProcess(ours, "pathwright", {"/usr/bin/pathwright"}, {{"9", "/dev/bus/usb/001/005"}});
    tree.addProcess(ours + 1, "jmtpfs", {"jmtpfs", "/mnt"}, {{"4", "/dev/bus/usb/001/005"}});
    EXPECT_EQ(UsbOwner::probe(tree.roots(), recorded.log()).ownerPID, ours + 1);
    // With the other program gone, this app is the remaining holder and has to be named after all,
    // not left out.
    std::filesystem::remove_all(tree.root() / "proc" / std::to_string(ours + 1));
    const auto probe = UsbOwner::probe(tree.roots(), recorded.log());
    EXPECT_EQ(probe.ownerPID, ours);
    EXPECT_EQ(probe.summary(),
              "Garmin on USB: eTrex 32x, 091e:4cb2, serial 3339102542; held by this app");
}

// Probes in a row may reuse what they found; each change to a process's open files must show.
TEST_F(UsbOwnerFixture, ProbesInARowFollowEveryChangeOfTheHolder) {
    const std::filesystem::path node = "/dev/bus/usb/001/005";
    const auto fds = [&](int pid) { return tree.root() / "proc" / std::to_string(pid) / "fd"; };
    // A coarse file clock may not tick between two quick edits; /proc's folders change at once.
    const auto edited = [](const std::filesystem::path& folder) {
        std::filesystem::last_write_time(
            folder, std::filesystem::last_write_time(folder) + std::chrono::seconds(1));
    };
    // One edit of the tree and the holder expected from the probe right after it. An empty holder
    // means the unit is there but nobody has it open.
    struct Step {
        const char* what;
        std::function<void()> change;
        std::optional<std::int32_t> holder;
    };
    // The steps build on each other and must stay in this order: each starts from the tree the one
    // before it left. The empty changes repeat a probe on an untouched tree, once with a holder
    // and once without, where a reused result has to give the same answer.
    const Step steps[] = {
        {"first look", [] {}, 2345},
        {"nothing changed", [] {}, 2345},
        {"the holder closed it",
         [&] {
             // Process 2345 stays in the listing with descriptor 0, so the probe has to notice a
             // closed file, not a vanished process.
             std::filesystem::remove(fds(2345) / "5");
             edited(fds(2345));
         },
         std::nullopt},
        {"nothing changed again", [] {}, std::nullopt},
        {"a running shell opened it",
         [&] {
             std::filesystem::create_symlink(node, fds(400) / "7");
             edited(fds(400));
         },
         400},
        {"the shell swapped it for another file",
         [&] {
             // Descriptors 0 and 7 are both there before and after, so counting them shows no
             // change; the folder's time has to give the swap away. The next swap does the same
             // the other way round, on descriptor 0.
             std::filesystem::remove(fds(400) / "7");
             std::filesystem::create_symlink("/dev/null", fds(400) / "7");
             edited(fds(400));
         },
         std::nullopt},
        {"the shell swapped another file for it",
         [&] {
             std::filesystem::remove(fds(400) / "0");
             std::filesystem::create_symlink(node, fds(400) / "0");
             edited(fds(400));
         },
         400},
        {"the shell ended", [&] { std::filesystem::remove_all(fds(400).parent_path()); },
         std::nullopt},
        {"a new process holds it",
         [&] {
             // No time is pushed forward here: a process that was not there at the last probe has
             // to be looked at for its own sake.
             tree.addProcess(3000, "jmtpfs", {"jmtpfs", "/mnt"}, {{"3", node.string()}});
         },
         3000},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(UsbOwner::probe(tree.roots(), recorded.log()).ownerPID, step.holder);
    }
}

// A swap that leaves the fd folder as it was (same count, same time) is not seen at once, but
// every process is looked at again within ten seconds of the probes' clock.
TEST_F(UsbOwnerFixture, ASwapThatLeavesTheFolderAsItWasShowsWithinTenSeconds) {
    const auto fds = tree.root() / "proc" / "400" / "fd";
    // probeAt takes the time as an argument, so ten seconds can pass for the probe without the
    // test sleeping.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(UsbHolders::probeAt(tree.roots(), recorded.log(), start).ownerPID, 2345);
    // Removing and creating a link changes the folder's time, so the time is saved here and put
    // back after the swap. Descriptor 0 replaces descriptor 0, which keeps the count the same as
    // well.
    const auto time = std::filesystem::last_write_time(fds);
    std::filesystem::remove(fds / "0");
    std::filesystem::create_symlink("/dev/bus/usb/001/005", fds / "0");
    std::filesystem::last_write_time(fds, time);
    // At 1000 ms the earlier finding is still expected; at 10000 ms, the limit itself, the new
    // look is already due. By then both processes have the node open, as 2345 never closed it, and
    // 400 is the one expected.
    const struct {
        std::chrono::milliseconds after;
        std::int32_t holder;
    } looks[] = {{std::chrono::milliseconds(1000), 2345}, {std::chrono::milliseconds(10000), 400}};
    for (const auto& look : looks) {
        SCOPED_TRACE(look.after.count());
        EXPECT_EQ(UsbHolders::probeAt(tree.roots(), recorded.log(), start + look.after).ownerPID,
                  look.holder);
    }
}

// What a process was seen holding is kept for every USB node, so a unit that comes back under
// another node is matched against the same look.
TEST_F(UsbOwnerFixture, AUnitUnderANewNodeIsMatchedAgainstWhatWasSeen) {
    // Holds device 006, which no unit in the tree uses yet, so the first probe must still name
    // 2345.
    tree.addProcess(600, "jmtpfs", {"jmtpfs", "/mnt"}, {{"3", "/dev/bus/usb/001/006"}});
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(UsbHolders::probeAt(tree.roots(), recorded.log(), start).ownerPID, 2345);
    // The same unit comes back as device 6 while /proc stays untouched. Both probes use the same
    // start time, so the ten-second second look is not due and the answer 600 has to come from
    // what was already seen. 2345 still has the old node open and must no longer match.
    std::filesystem::remove_all(tree.root() / "sys" / "bus" / "usb" / "devices" / "1-2");
    tree.addUsb({"1-2", "091e", "4cb2", "eTrex 32x", "3339102542", 1, 6, ""});
    EXPECT_EQ(UsbHolders::probeAt(tree.roots(), recorded.log(), start).ownerPID, 600);
}

TEST_F(UsbOwnerFixture, NoHolderAndNoGarmin) {
    // First half: the unit is still plugged in, so it has to be reported as present with both
    // owner fields empty.
    std::filesystem::remove_all(tree.root() / "proc" / "2345");
    auto probe = UsbOwner::probe(tree.roots(), recorded.log());
    EXPECT_TRUE(probe.present);
    EXPECT_FALSE(probe.ownerPID);
    EXPECT_FALSE(probe.ownerName);

    // Second half: both Garmins go and the card reader stays, so a bus with some other device on
    // it has to give a probe equal to the default one.
    for (const char* port : {"1-2", "2-1"})
        std::filesystem::remove(tree.root() / "sys" / "bus" / "usb" / "devices" / port);
    probe = UsbOwner::probe(tree.roots(), recorded.log());
    EXPECT_EQ(probe, UsbProbe{});
}

TEST_F(UsbOwnerFixture, UnreadableBusIsReportedOnItsTopicAndSeesNoGarmin) {
    auto roots = tree.roots();
    // Just the sysfs root is wrong; /proc still shows 2345 with the node open, and yet no holder
    // may appear in the result.
    roots.sysfs = tree.root() / "no-sys";
    const auto probe = UsbOwner::probe(roots, recorded.log());
    EXPECT_EQ(probe, UsbProbe{});
    ASSERT_EQ(recorded.topics.size(), 1u);
    EXPECT_EQ(recorded.topics[0].first, "usb-probe");
    EXPECT_EQ(
        recorded.topics[0].second,
        "USB: " + (roots.sysfs / "bus" / "usb" / "devices").string() +
            " could not be read (No such file or directory); no GPS is seen until it answers");
}

TEST(UsbOwnerRivals, NamesTheProgramsThatMayHoldAUnit) {
    FixtureTree tree;
    tree.addProcess(10, "bash", {"/bin/bash", "-c", "cp garmin.gpx /tmp"});
    tree.addProcess(11, "gvfsd-mtp", {"/usr/libexec/gvfsd-mtp", "--spawner", ":1.3"});
    tree.addProcess(12, "jmtpfs", {"jmtpfs", "/mnt"});
    tree.addProcess(13, "jmtpfs", {"jmtpfs", "/mnt2"});
    tree.addProcess(14, "BaseCamp.exe", {"C:\\Program Files\\Garmin\\BaseCamp.exe"});
    tree.addProcess(15, "garmin-sync", {"/usr/bin/garmin-sync"});
    tree.addProcess(16, "kioslave5",
                    {"/usr/lib/kf5/kioslave5", "/usr/lib/qt5/plugins/kf5/kio/kio_mtp.so", "mtp",
                     "local:/run/user/1000/kio"});
    tree.addProcess(17, "GarminExpress.",
                    {"C:\\Program Files\\Garmin\\Express\\GarminExpress.exe"});
    tree.addProcess(18, "simple-mtpfs", {"simple-mtpfs", "--device", "1"});
    tree.addProcess(19, "kiod5", {"/usr/lib/kf5/kiod5"});
    tree.addProcess(static_cast<int>(::getpid()), "garmin-tests", {"garmin-tests"});
    // Names come back sorted with capitals first, and once each although jmtpfs runs twice. The
    // shell is left out, as a Garmin word in its arguments is not enough. The kioslave5 process is
    // listed as kio_mtp after the plugin it was given, and "GarminExpress." gets its full name
    // from the end of its Windows path. Our own process is left out despite its matching name.
    const std::vector<std::string> expected = {
        "BaseCamp.exe", "GarminExpress.exe", "garmin-sync", "gvfsd-mtp",
        "jmtpfs",       "kio_mtp",           "kiod5",       "simple-mtpfs"};
    EXPECT_EQ(UsbOwner::rivalsRunning(tree.roots()), expected);
}

// Real child processes: the signal has to reach them through the pidfd taken at the call.
class UsbOwnerQuit : public ::testing::Test {
  protected:
    // The argument pointers lead into the caller's strings, which live until posix_spawn returns,
    // and the list has to end in a null. posix_spawn does not search PATH, so the first argument
    // must be a full path. The child is noted for TearDown.
    pid_t spawn(const std::vector<std::string>& arguments) {
        std::vector<char*> argv;
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        children.push_back(pid);
        return pid;
    }
    // Waits for the child and returns its raw status for the WIF macros. The id is struck from the
    // list because the system may give it to another process once it is reaped, and TearDown must
    // not kill that one.
    int reap(pid_t pid) {
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        children.erase(std::remove(children.begin(), children.end(), pid), children.end());
        return status;
    }
    // Ends whatever a test left running. SIGKILL is used because the shell in one test traps
    // SIGTERM and would go on looping; the wait then clears the dead child away.
    void TearDown() override {
        for (pid_t pid : children) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // Stores the delay and the task under the same index and runs nothing, so a test decides when
    // the second step happens. The returned function points at this fixture.
    DelayedRun capture() {
        return [this](std::chrono::milliseconds delay, std::function<void()> task) {
            delays.push_back(delay);
            tasks.push_back(std::move(task));
        };
    }
    // Looks up to 500 times, 10 ms apart, so it gives up after about five seconds. A file that
    // does not exist yet reads as empty and counts as no lines, and a half-written line does not
    // count until its newline is there.
    static bool waitForLines(const std::filesystem::path& file, std::size_t lines) {
        for (int i = 0; i < 500; ++i) {
            std::ifstream in(file);
            std::string text((std::istreambuf_iterator<char>(in)), {});
            if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::vector<pid_t> children;
    std::vector<std::chrono::milliseconds> delays;
    std::vector<std::function<void()>> tasks;
    RecordedLog recorded;
};

TEST_F(UsbOwnerQuit, TerminatesTheProcessAndTheSecondStepFindsItGone) {
    const pid_t child = spawn({"/bin/sleep", "30"});
    UsbOwner::quit(child, recorded.log(), capture());
    // Reaped before the second step runs: until then the dead child keeps its id as a zombie and
    // would not be gone yet.
    const int status = reap(child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(delays[0], std::chrono::milliseconds(2500));
    // Here a vanished process is the hoped-for outcome, so the second step must log nothing,
    // unlike a first step that finds nobody.
    tasks[0]();
    EXPECT_TRUE(recorded.errors.empty());
}

TEST_F(UsbOwnerQuit, SecondStepSignalsAProcessThatIgnoredTheFirst) {
    FixtureTree scratch;
    const auto caught = scratch.root() / "caught";
    const auto ready = scratch.root() / "ready";
    // The trap adds a line for each SIGTERM and lets the shell live on. The short sleeps matter,
    // as a shell runs its trap only after the current command ends.
    const pid_t child =
        spawn({"/bin/sh", "-c",
               "trap 'echo term >> \"" + caught.string() + "\"' TERM; echo up > \"" +
                   ready.string() + "\"; while :; do sleep 0.02; done"});
    // The ready file is written after the trap is set. A signal sent earlier would simply kill the
    // shell.
    ASSERT_TRUE(waitForLines(ready, 1));
    UsbOwner::quit(child, recorded.log(), capture());
    // The first signal has to be caught before the second is sent, because two pending SIGTERMs
    // merge into one and the file would then stay at one line.
    ASSERT_TRUE(waitForLines(caught, 1));
    ASSERT_EQ(tasks.size(), 1u);
    tasks[0]();
    EXPECT_TRUE(waitForLines(caught, 2));
    EXPECT_TRUE(recorded.errors.empty());
}

TEST_F(UsbOwnerQuit, NeverSignalsInitOurselvesOrEveryone) {
    // To kill(), 0 stands for the caller's process group and -1 for every process it may signal.
    // These ids are dropped silently, with no second step and no error line.
    for (std::int32_t pid : {-1, 0, 1, static_cast<std::int32_t>(::getpid())})
        UsbOwner::quit(pid, recorded.log(), capture());
    EXPECT_TRUE(tasks.empty());
    EXPECT_TRUE(recorded.errors.empty());
}

TEST_F(UsbOwnerQuit, AGoneProcessIsLoggedAndGetsNoSecondStep) {
    const pid_t child = spawn({"/bin/true"});
    // Reaping frees the id; an unreaped child would still count as a process and the call would
    // not fail with "No such process".
    reap(child);
    UsbOwner::quit(child, recorded.log(), capture());
    EXPECT_TRUE(tasks.empty());
    EXPECT_EQ(recorded.errors,
              std::vector<std::string>{"could not ask pid " + std::to_string(child) +
                                       " to quit: No such process"});
}

}  // namespace
}  // namespace pathwright::kit
