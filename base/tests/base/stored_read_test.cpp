// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/stored_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "testkit/temp_folder.h"

namespace pathwright::base {
namespace {

namespace fs = std::filesystem;
using testkit::namesIn;
using testkit::readFile;
using testkit::TempFolder;
using testkit::writeFile;

using Found = StoredRead::Found;

// Whatever stands under a list's name, the reader answers at once: a pipe or a device never holds
// it up or floods it, and a file past the cap is refused before it is taken in.
TEST(StoredRead, AnswersAtOnceForWhateverStandsAtTheName) {
    TempFolder temp("pw-stored-read");
    const fs::path folder = temp.path();
    writeFile(folder / "list.json", "[1,2]");
    writeFile(folder / "big.json", std::string(5000, 'x'));
    writeFile(folder / "file", "a file where a folder should be");
    fs::create_directory(folder / "folder");
    // Nobody writes to this pipe, so an ordinary open for reading would wait forever.
    ASSERT_EQ(::mkfifo((folder / "pipe.json").c_str(), 0600), 0);
    // The device never runs out of bytes, so reading it to its end would not finish.
    fs::create_symlink("/dev/zero", folder / "zero.json");
    fs::create_symlink(folder / "list.json", folder / "link.json");
    struct Case {
        const char* name;
        std::uint64_t cap;
        Found found;
        std::string bytes;
        std::string problem;
    };
    // The cap is inclusive: five bytes pass a cap of 5, and 5000 fail one of 4999. A file standing
    // where a folder should be counts as missing, since no list can exist under it, while a
    // folder, pipe or device at the name itself is a failure. Links are followed, and what they
    // lead to decides.
    const Case cases[] = {
        {"list.json", noSizeCap, Found::read, "[1,2]", ""},
        {"link.json", noSizeCap, Found::read, "[1,2]", ""},
        {"list.json", 5, Found::read, "[1,2]", ""},
        {"big.json", 4999, Found::failed, "", "larger than 4999 bytes"},
        {"missing.json", noSizeCap, Found::missing, "", "No such file or directory"},
        {"file/list.json", noSizeCap, Found::missing, "", "Not a directory"},
        {"folder", noSizeCap, Found::failed, "", "Is a directory"},
        {"pipe.json", noSizeCap, Found::failed, "", "not a regular file"},
        {"zero.json", noSizeCap, Found::failed, "", "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StoredRead read = readStoredFile(folder / c.name, c.cap);
        EXPECT_EQ(read.found, c.found);
        EXPECT_EQ(read.bytes, c.bytes);
        if (c.found != Found::read) {
            EXPECT_EQ(read.problem(), c.problem);
        }
    }
    // A head stops after the bytes asked for and does not refuse a longer file: 14 of the 5000 are
    // enough.
    const StoredRead head = readStoredHead(folder / "big.json", 14);
    EXPECT_EQ(head.found, Found::read);
    EXPECT_EQ(head.bytes, std::string(14, 'x'));
    EXPECT_EQ(readStoredHead(folder / "pipe.json", 14).problem(), "not a regular file");
}

TEST(StoredRead, KeepsUnreadableBytesAsideNeverOverAnEarlierCopy) {
    TempFolder temp("pw-keep-aside");
    const fs::path list = temp.path() / "places.json";
    writeFile(list, "not json");
    // The copy is made from the bytes handed in, not by reading the list again; the second call
    // below passes bytes that the file never held.
    const KeptAside first = keepAside(list, "not json");
    ASSERT_TRUE(first.copy) << first.error;
    EXPECT_EQ(*first.copy, temp.path() / "places.json.unreadable");
    // An earlier copy with equal content is found and returned, so opening the same broken list
    // again and again does not pile up copies.
    EXPECT_EQ(keepAside(list, "not json").copy, first.copy) << "the same bytes are kept once";
    const KeptAside second = keepAside(list, "{broken");
    ASSERT_TRUE(second.copy) << second.error;
    EXPECT_EQ(*second.copy, temp.path() / "places.json.unreadable 2");
    EXPECT_EQ(readFile(*first.copy), "not json");
    EXPECT_EQ(readFile(*second.copy), "{broken");
    EXPECT_EQ(readFile(list), "not json") << "the list itself stays";
}

// Two processes each add one to a count 200 times under the lock: none of the 400 is lost.
TEST(StoredRead, AListLockHoldsBetweenProcesses) {
    TempFolder temp("pw-list-lock");
    // The folder deep does not exist yet. The lock file lies in it, so taking the lock has to make
    // the folder first.
    const fs::path list = temp.path() / "deep" / "count";
    auto addOnes = [&] {
        for (int i = 0; i < 200; ++i) {
            // The lock covers the read, the sum and the store, and is let go at the end of each
            // pass. Without it both processes could read 7 and both store 8, losing one.
            const ListLock lock(list, true);
            if (!lock.held()) return false;
            const StoredRead read = readStoredFile(list);
            // Whoever comes first finds no file and starts from 0.
            const int count = read.found == Found::read ? std::stoi(read.bytes) : 0;
            if (!storeFile(list, std::to_string(count + 1))) return false;
        }
        return true;
    };
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        // _exit ends the child without running destructors, so it neither removes the shared
        // folder under the other process nor goes on with the remaining tests.
        if (child == 0) ::_exit(addOnes() ? 0 : 1);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child killed by a signal has no exit code, so a normal exit is checked before the
        // code.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(readFile(list), "400");
    // The lock file stays after the last release, and no temporary of the 400 stores is left.
    EXPECT_EQ(namesIn(temp.path() / "deep"), (std::vector<std::string>{".count.lock", "count"}));
}

}  // namespace
}  // namespace pathwright::base
