// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/app_swap.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/trash.h"
#include "testkit/temp_folder.h"

namespace pathwright::kit {
namespace {
namespace fs = std::filesystem;

// The real calls, with a chosen call failing with a chosen errno, or the process ending at the
// k-th call as a kill would end it.
class FaultySwap : public SwapCalls {
  public:
    // One failure to inject: call must equal the name an override hands to step(), and number
    // becomes errno. A name that no override uses never fires.
    struct Fault {
        std::string call;
        int number = 0;
        int nth = 1;  // which call of that name fails, from 1
    };
    std::vector<Fault> faults;
    // Counted over calls of every name together, from 1, unlike Fault::nth. The default -1 is
    // never reached, so the process is not ended.
    long endAt = -1;
    // A kill loses nothing the page cache holds, so the kill runs skip the wait for the disk.
    bool syncs = true;
    long count = 0;

    // Each override asks step() first, so a call chosen to fail returns -1 without touching the
    // disk, and the real call is made only otherwise.
    int lstat(const char* p, struct stat* s) override {
        return step("lstat") ? -1 : SwapCalls::lstat(p, s);
    }
    int open(const char* p, int f, mode_t m) override {
        return step("open") ? -1 : SwapCalls::open(p, f, m);
    }
    ssize_t read(int fd, void* b, std::size_t n) override {
        return step("read") ? -1 : SwapCalls::read(fd, b, n);
    }
    ssize_t write(int fd, const void* b, std::size_t n) override {
        return step("write") ? -1 : SwapCalls::write(fd, b, n);
    }
    int fsync(int fd) override {
        // Counted even when syncs is false, so call k is the same call in the counting run, which
        // does sync, and in the kill runs, which do not.
        if (step("fsync")) return -1;
        return syncs ? SwapCalls::fsync(fd) : 0;
    }
    int close(int fd) override { return step("close") ? -1 : SwapCalls::close(fd); }
    int mkdir(const char* p, mode_t m) override {
        return step("mkdir") ? -1 : SwapCalls::mkdir(p, m);
    }
    int fchmod(int fd, mode_t m) override { return step("fchmod") ? -1 : SwapCalls::fchmod(fd, m); }
    ssize_t readlink(const char* p, char* b, std::size_t n) override {
        return step("readlink") ? -1 : SwapCalls::readlink(p, b, n);
    }
    int symlink(const char* t, const char* p) override {
        return step("symlink") ? -1 : SwapCalls::symlink(t, p);
    }
    int exchange(const char* a, const char* b) override {
        return step("exchange") ? -1 : SwapCalls::exchange(a, b);
    }
    int renameNoReplace(const char* f, const char* t) override {
        return step("renameNoReplace") ? -1 : SwapCalls::renameNoReplace(f, t);
    }

  private:
    std::map<std::string, int> made_;

    // True for a call that is to fail, with errno set.
    bool step(const std::string& name) {
        // This runs before the real call, so ending at k leaves calls 1 to k-1 done and k not
        // begun. _exit runs no destructors, so no cleanup code gets a chance, as with a kill.
        // Status 0 tells this end from the 3 or 4 the child gives when install returns.
        if (++count == endAt) ::_exit(0);
        // Failing calls count too, so faults 2 and 3 of one name hit two calls in a row.
        const int nth = ++made_[name];
        for (const auto& fault : faults) {
            if (fault.call != name || fault.nth != nth) continue;
            errno = fault.number;
            return true;
        }
        return false;
    }
};

// Everything a tree holds, so two trees compare as wholes: names, kinds, modes, bytes, links.
std::map<std::string, std::string> tree(const fs::path& root) {
    // Keys are paths below the root with a leading slash, such as /bin/pathwright; the mode number
    // carries both the kind and the permission bits. Times and owners are left out, so trees that
    // differ only there compare equal.
    std::map<std::string, std::string> out;
    std::error_code error;
    // symlink_status does not follow a link at the root. A root that is not there gives an empty
    // map, without the "." entry that an existing folder gets.
    if (!fs::exists(fs::symlink_status(root))) return out;
    for (fs::recursive_directory_iterator it(root, error), end; it != end; it.increment(error)) {
        const auto relative = it->path().string().substr(root.string().size());
        struct stat facts {};
        ::lstat(it->path().c_str(), &facts);
        std::string what = std::to_string(facts.st_mode);
        if (S_ISLNK(facts.st_mode))
            what += " -> " + fs::read_symlink(it->path()).string();
        else if (S_ISREG(facts.st_mode))
            what += " " + testkit::readFile(it->path());
        out[relative] = what;
    }
    // The root's own mode is reduced to whether it has any permission at all, so roots of mode
    // 0755 and 0700 compare equal.
    out["."] = std::to_string(fs::status(root).permissions() == fs::perms::none ? 0 : 1);
    return out;
}

// The version goes into file contents, a library name and a link target, so trees of two versions
// cannot compare equal. The folder must not hold the library link already, since create_symlink
// throws on a name that exists; callers start from an absent folder.
void makeSwapApp(const fs::path& app, const std::string& version) {
    testkit::writeFile(app / "Info.json", "{\"version\": \"" + version + "\"}");
    testkit::writeFile(app / "bin" / "pathwright", "#!/bin/sh\necho " + version + "\n");
    fs::permissions(app / "bin" / "pathwright", fs::perms::owner_all | fs::perms::group_read |
                                                    fs::perms::group_exec | fs::perms::others_read |
                                                    fs::perms::others_exec);
    testkit::writeFile(app / "lib" / ("libpathwright.so." + version), "library " + version);
    fs::create_symlink("libpathwright.so." + version, app / "lib" / "libpathwright.so");
}

std::vector<std::string> stagedIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& name : testkit::namesIn(folder))
        if (name.rfind(std::string(AppSwap::stagedPrefix), 0) == 0) names.push_back(name);
    return names;
}

// Each test starts with version 2.0 as a download and version 1.0 in place, with both trees
// recorded before anything is installed. install() runs the swap between them, log_ collects the
// lines into notes_ and errors_, and discard_ takes the old copy in place of the Trash. Tests then
// compare the trees on disk with the recorded ones.
class AppSwapTest : public ::testing::Test {
  protected:
    AppSwapTest() {
        makeSwapApp(fresh_, "2.0");
        makeSwapApp(old_, "1.0");
        newTree_ = tree(fresh_);
        oldTree_ = tree(old_);
    }

    base::Result<void, SwapFailure> install(bool oneStep, SwapCalls& calls) {
        return AppSwap::install(fresh_, old_, log_, "update", oneStep, {}, discard_, calls);
    }

    testkit::TempFolder scratch_{"pw-swap"};
    fs::path fresh_ = scratch_ / "download" / "Pathwright.app";
    fs::path place_ = scratch_ / "opt";
    fs::path old_ = place_ / "Pathwright.app";
    std::map<std::string, std::string> newTree_, oldTree_;
    std::vector<std::string> notes_, errors_;
    DeviceLog log_{[this](const std::string& l) { notes_.push_back(l); },
                   [this](const std::string& l) { errors_.push_back(l); }};
    std::vector<std::map<std::string, std::string>> discarded_;
    // When set, discard_ returns this text as its failure and leaves the folder where it is, so
    // install must deal with it.
    std::optional<std::string> discardRefuses_;
    AppSwap::Discard discard_ = [this](const fs::path& p) -> base::Result<void, std::string> {
        if (discardRefuses_) return *discardRefuses_;
        discarded_.push_back(tree(p));
        fs::remove_all(p);
        return {};
    };
};

TEST_F(AppSwapTest, ExchangesInOneStepKeepingModesAndLinksAndDiscardsTheOldCopy) {
    FaultySwap calls;
    ASSERT_TRUE(install(true, calls));
    EXPECT_EQ(tree(old_), newTree_);
    // The download itself stays whole: what goes into place is a copy of it, and the caller's
    // folder is not moved.
    EXPECT_EQ(tree(fresh_), newTree_);
    ASSERT_EQ(discarded_.size(), 1u);
    EXPECT_EQ(discarded_[0], oldTree_);
    EXPECT_EQ(testkit::namesIn(place_), std::vector<std::string>{"Pathwright.app"});
    EXPECT_EQ(notes_.back(), "update: the new version is at " + old_.string());
}

// The old copy goes to the Trash under the program's name and its version, where a person can
// find it and put it back; a name taken beside it or in the Trash is made unique.
TEST_F(AppSwapTest, TheOldCopyGoesToTheTrashUnderItsNameAndVersion) {
    const auto trash = base::homeTrash();
    ASSERT_TRUE(trash);
    struct Case {
        std::string name;
        std::string version;  // of the copy replaced; empty: its Info.json names none
        bool takenBeside;     // a folder of that name is beside it already
        std::string trashed;  // its name in the Trash
        std::string restoresTo;
    };
    // The cases run in order and share one Trash. The second finds Pathwright 1.0.app there from
    // the first and gets 1.0.2 in its file name, but its restore path stays 1.0, as that name was
    // free beside the program. A name taken beside it changes both, and spaces and parentheses are
    // percent-encoded in the record.
    const std::vector<Case> cases{
        {"a first update", "1.0", false, "Pathwright 1.0.app", "Pathwright%201.0.app"},
        {"the same version again", "1.0", false, "Pathwright 1.0.2.app", "Pathwright%201.0.app"},
        {"a name taken beside it", "1.5", true, "Pathwright 1.5 (2).app",
         "Pathwright%201.5%20%282%29.app"},
        {"no version", "", false, "Pathwright (old version).app",
         "Pathwright%20%28old%20version%29.app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(old_);
        makeSwapApp(old_, c.version);
        if (c.version.empty()) testkit::writeFile(old_ / "Info.json", "{}");
        if (c.takenBeside)
            testkit::writeFile(place_ / ("Pathwright " + c.version + ".app") / "x", "");
        FaultySwap calls;
        // With no Discard given, the old copy goes to the home Trash.
        ASSERT_TRUE(AppSwap::install(fresh_, old_, log_, "update", true, {}, {}, calls));
        EXPECT_EQ(tree(old_), newTree_);
        const fs::path there = *trash / "files" / c.trashed;
        EXPECT_TRUE(fs::exists(there / "bin" / "pathwright"));
        const std::string info = testkit::readFile(*trash / "info" / (c.trashed + ".trashinfo"));
        EXPECT_NE(
            info.find("Path=" + base::trashInfoPath(place_.string()) + "/" + c.restoresTo + "\n"),
            std::string::npos)
            << info;
        if (c.takenBeside) fs::remove_all(place_ / ("Pathwright " + c.version + ".app"));
        EXPECT_EQ(testkit::namesIn(place_), std::vector<std::string>{"Pathwright.app"});
    }
}

TEST_F(AppSwapTest, WithNothingAtThePathTheCopyIsMovedThereAndNothingDiscarded) {
    fs::remove_all(old_);
    FaultySwap calls;
    // One step is asked for, but an exchange needs something at both paths; with nothing there,
    // the copy is simply moved in.
    ASSERT_TRUE(install(true, calls));
    EXPECT_EQ(tree(old_), newTree_);
    EXPECT_TRUE(discarded_.empty());
    EXPECT_EQ(notes_.back(), "update: put the copy at " + old_.string());
}

TEST_F(AppSwapTest, FailuresLeaveAWholeProgramAtThePath) {
    struct Case {
        std::string name;
        bool oneStep;
        std::vector<FaultySwap::Fault> faults;
        std::string text;     // the failure's description
        std::string lastLog;  // the last line logged, errors and notes together
        bool oldStaysAside = false;
    };
    const std::string at = old_.string();
    // With oneStep false the moves are counted as renameNoReplace calls: 1 sets the old copy
    // aside, 2 brings the new one in, 3 puts the old one back. Failing only 2 lets 3 restore the
    // old version; failing 2 and 3 leaves it aside, and the failure then carries its path in
    // stranded. The write fault hits the second write, when the copy has been begun.
    const std::vector<Case> cases{
        {"a refused exchange changes nothing",
         true,
         {{"exchange", EINVAL}},
         "its folder cannot swap two copies in one step (Invalid argument)",
         "update: could not swap the new version in at " + at +
             " in one step (Invalid argument); nothing was changed"},
        {"a copy that cannot be written changes nothing",
         true,
         {{"write", EIO, 2}},
         "",
         "; nothing was changed"},
        {"the new copy not moved in puts the old one back",
         false,
         {{"renameNoReplace", EACCES, 2}},
         "Permission denied",
         "update: the old version is back at " + at},
        {"the old one not moved back is stranded",
         false,
         {{"renameNoReplace", EACCES, 2}, {"renameNoReplace", EIO, 3}},
         "neither version could be put in place; the old one is at ",
         "; it is at ",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaultySwap calls;
        calls.faults = c.faults;
        notes_.clear();
        errors_.clear();
        const auto done = install(c.oneStep, calls);
        ASSERT_FALSE(done);
        EXPECT_NE(done.error().description().find(c.text), std::string::npos)
            << done.error().description();
        // The line that the old version is back is logged as a note, the others as errors, so the
        // start of the expected text picks the list.
        const std::string last =
            c.lastLog.rfind("update: the old", 0) == 0 ? notes_.back() : errors_.back();
        EXPECT_NE(last.find(c.lastLog), std::string::npos) << last;
        EXPECT_TRUE(stagedIn(place_).empty());
        EXPECT_TRUE(discarded_.empty());
        if (c.oldStaysAside) {
            ASSERT_TRUE(done.error().stranded);
            EXPECT_EQ(tree(*done.error().stranded), oldTree_);
            EXPECT_FALSE(fs::exists(old_));
            fs::rename(*done.error().stranded, old_);
        }
        EXPECT_EQ(tree(old_), oldTree_);
    }
}

// A refusing Trash does not fail the update, since the new version is already in place: the old
// copy is deleted instead and the refusal logged as an error.
TEST_F(AppSwapTest, AReplacedCopyTheTrashRefusesIsRemoved) {
    discardRefuses_ = "the Trash is full";
    FaultySwap calls;
    ASSERT_TRUE(install(true, calls));
    EXPECT_EQ(tree(old_), newTree_);
    EXPECT_EQ(errors_.back(),
              "update: could not put the old version in the Trash: the Trash is full; removing it");
    EXPECT_EQ(testkit::namesIn(place_), std::vector<std::string>{"Pathwright.app"});
}

TEST_F(AppSwapTest, LeftoversNobodyHoldsGoFirstAndAHeldCopyStays) {
    const fs::path leftover = place_ / (std::string(AppSwap::stagedPrefix) + "A.app");
    const fs::path held = place_ / (std::string(AppSwap::stagedPrefix) + "B.app");
    makeSwapApp(leftover, "0.9");
    fs::create_directories(held);
    // flock belongs to the open descriptor, not to the process, so install opening the same folder
    // for itself finds it locked even though both run in this process.
    const int fd = ::open(held.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    FaultySwap calls;
    ASSERT_TRUE(install(true, calls));
    EXPECT_EQ(stagedIn(place_), std::vector<std::string>{held.filename().string()});
    ::close(fd);
}

// A kill at any call of a full install leaves the path with one whole copy, old or new, and the
// next install succeeds and clears what the killed one left.
TEST_F(AppSwapTest, AKillAtEveryCallLeavesAWholeCopyAndTheNextInstallSucceeds) {
    // An undisturbed install in a folder of its own gives the number of calls. It must do the same
    // work as the kill runs, so the old app is copied with its links kept as links.
    FaultySwap counting;
    {
        testkit::TempFolder dry{"pw-swap-count"};
        fs::copy(old_, dry / "Pathwright.app",
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        ASSERT_TRUE(AppSwap::install(fresh_, dry / "Pathwright.app", log_, "update", true, {},
                                     discard_, counting));
    }
    ASSERT_GT(counting.count, 20);
    for (long k = 1; k <= counting.count; ++k) {
        SCOPED_TRACE("killed at call " + std::to_string(k));
        fs::remove_all(old_);
        makeSwapApp(old_, "1.0");
        // The install runs in a child so that ending it leaves the test alive. What the child
        // records in memory is lost with it, so it logs nowhere, discards with its own function,
        // and is judged by its exit status and the disk.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FaultySwap calls;
            calls.endAt = k;
            calls.syncs = false;
            const auto done = AppSwap::install(
                fresh_, old_, DeviceLog::silent(), "update", true, {},
                [](const fs::path& p) -> base::Result<void, std::string> {
                    fs::remove_all(p);
                    return {};
                },
                calls);
            ::_exit(done ? 3 : 4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // 0 comes only from step() at call k; 3 or 4 would mean that install returned before it
        // got that far.
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const auto after = tree(old_);
        EXPECT_TRUE(after == oldTree_ || after == newTree_);
        FaultySwap calls;
        calls.syncs = false;
        ASSERT_TRUE(install(true, calls));
        EXPECT_EQ(tree(old_), newTree_);
        EXPECT_EQ(testkit::namesIn(place_), std::vector<std::string>{"Pathwright.app"});
    }
}

TEST(AppSwapProbe, TwoFoldersOfOneFileSystemExchangeAndLeaveNothing) {
    testkit::TempFolder folder{"pw-swap-probe"};
    EXPECT_EQ(AppSwap::exchangeRefused(folder.path()), std::nullopt);
    FaultySwap refusing;
    refusing.faults = {{"exchange", EINVAL}};
    EXPECT_EQ(AppSwap::exchangeRefused(folder.path(), refusing), "Invalid argument");
    EXPECT_TRUE(testkit::namesIn(folder.path()).empty());
}

// Whether a process whose command line holds the text is running.
bool processWith(const std::string& text) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        // The extra parentheses around the first iterator keep this from being read as a function
        // declaration.
        const std::string line((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

// Polls for about 10 seconds at most, 500 rounds of 20 ms, and returns as soon as the condition
// holds.
bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        ::usleep(20000);
    }
    return false;
}

TEST(AppSwapReopen, TheNewCopyStartsOnlyOnceThisProcessHasEnded) {
    // A name a shell would act on, to show the path reaches the script only as an argument.
    testkit::TempFolder folder{"pw-reopen"};
    const fs::path app = folder / "it's $(touch hacked) Pathwright.app";
    const fs::path started = folder / "started";
    testkit::writeFile(app / "bin" / "pathwright", "#!/bin/sh\ntouch '" + started.string() + "'\n");
    fs::permissions(app / "bin" / "pathwright", fs::perms::owner_all);
    // The child waits on this pipe: its read returns once every write end is closed, so the child
    // closes its own copy of hold[1] first and the parent's close then ends it.
    int hold[2];
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(hold[1]);
        // Called in the child, so the process whose end is awaited is the child and not the test.
        const bool arranged = AppSwap::reopen(app).hasValue();
        char byte = 0;
        // Lives until the test lets it go.
        (void)::read(hold[0], &byte, 1);
        ::_exit(arranged ? 0 : 1);
    }
    ::close(hold[0]);
    // The path in some command line shows that the waiting script is running; only then does the
    // absence of the started file mean that it waits, not that it has yet to begin.
    ASSERT_TRUE(waitFor([&] { return processWith(app.string()); }));
    EXPECT_FALSE(fs::exists(started));
    ::close(hold[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(waitFor([&] { return fs::exists(started); }));
    // Were the path read by a shell as code, touch would make the file in the script's working
    // folder, which could be either of these.
    EXPECT_FALSE(fs::exists(folder / "hacked"));
    EXPECT_FALSE(fs::exists("hacked"));
}

}  // namespace
}  // namespace pathwright::kit
