// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/stored_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "testkit/temp_folder.h"

namespace pathwright::base {
namespace {

using testkit::namesIn;
using testkit::readFile;
using testkit::TempFolder;
using testkit::writeFile;

// Real calls, but the n-th one made (counted from 1) fails with `number`; the names of the calls
// are kept so a test can say which step was cut.
class CutCalls : public SystemCalls {
  public:
    // Zero cuts nothing, because the count is at least 1 by the time it is compared.
    int cutAt = 0;
    int number = EIO;
    std::vector<std::string> seen;

    int open(const char* path, int flags, mode_t mode) override {
        // A cut call never reaches the system, so a cut open makes no file and a cut rename moves
        // nothing.
        return cut("open") ? -1 : SystemCalls::open(path, flags, mode);
    }
    ssize_t read(int fd, void* buffer, std::size_t count) override {
        return cut("read") ? -1 : SystemCalls::read(fd, buffer, count);
    }
    ssize_t write(int fd, const void* bytes, std::size_t count) override {
        return cut("write") ? -1 : SystemCalls::write(fd, bytes, count);
    }
    int fsync(int fd) override { return cut("fsync") ? -1 : SystemCalls::fsync(fd); }
    int fchmod(int fd, mode_t mode) override {
        return cut("fchmod") ? -1 : SystemCalls::fchmod(fd, mode);
    }
    int close(int fd) override {
        // The descriptor is gone even when close reports a failure, as on Linux.
        const bool failing = cut("close");
        SystemCalls::close(fd);
        // The real close may have changed errno, so the chosen number is set again after it.
        if (failing) errno = number;
        return failing ? -1 : 0;
    }
    int renameNoReplace(const char* from, const char* to) override {
        return cut("renameNoReplace") ? -1 : SystemCalls::renameNoReplace(from, to);
    }
    int rename(const char* from, const char* to) override {
        return cut("rename") ? -1 : SystemCalls::rename(from, to);
    }

  private:
    // The call is recorded before the decision, so seen includes the cut one and its size is the
    // number of the current call, counted from 1. Calls that this class does not override go
    // through unrecorded.
    bool cut(const char* call) {
        seen.push_back(call);
        if (static_cast<int>(seen.size()) != cutAt) return false;
        errno = number;
        return true;
    }
};

// Cuts the first call, then the second and so on, each time from a fresh start, until a run makes
// fewer calls than cutAt and so goes through whole. No step has to be listed by hand for it to be
// covered.
TEST(StoredFile, aCutAtEveryCallLeavesTheOldFileOrTheNewOneAndNoTemporary) {
    for (const bool noReplace : {false, true}) {
        TempFolder folder("pw-stored");
        const auto target = folder / "history.json";
        StoreOptions options;
        options.mode = 0640;
        options.noReplace = noReplace;
        // The new bytes twice the size of the old, so a file cut short shows.
        const std::string bytes(200000, 'n');
        int failures = 0;
        for (int cutAt = 1;; ++cutAt) {
            SCOPED_TRACE(testing::Message() << "noReplace " << noReplace << ", cut at " << cutAt);
            // Each round starts from the same state, because a round that succeeded has left the
            // new file in place. With noReplace the target has to be missing, or the store would
            // be refused for that reason instead of the cut.
            std::filesystem::remove(target);
            if (!noReplace) writeFile(target, "old");
            CutCalls calls;
            calls.cutAt = cutAt;
            // Puts the cutting calls in use for the rest of this round; being declared after them,
            // it ends before they do.
            UseSystemCalls use(calls);
            const auto result = storeFile(target, bytes, options);
            // The run ended before reaching the call to cut, so every step has had its turn and
            // this store must have succeeded.
            if (static_cast<int>(calls.seen.size()) < cutAt) {
                ASSERT_TRUE(result.hasValue());
                break;
            }
            if (result.hasValue()) {
                // Only the folder's flush was cut, after the file was in place.
                EXPECT_EQ(readFile(target), bytes);
                struct stat facts {};
                ASSERT_EQ(::stat(target.c_str(), &facts), 0);
                // The mask drops the file type bits that st_mode also carries.
                EXPECT_EQ(facts.st_mode & 0777, 0640u);
            } else {
                ++failures;
                EXPECT_EQ(readFile(target), noReplace ? "<absent>" : "old");
                EXPECT_EQ(result.error().number, EIO);
                EXPECT_FALSE(exists(result.error().temporary));
            }
            // Only the target may be in the folder, and after a failure with noReplace not even
            // that; a forgotten temporary would raise the count.
            EXPECT_EQ(namesIn(folder.path()).size(), result.hasValue() || !noReplace ? 1u : 0u)
                << testing::PrintToString(namesIn(folder.path()));
        }
        // open, write, fchmod, fsync, close and the rename can each fail.
        EXPECT_EQ(failures, 6);
    }
}

TEST(StoredFile, eachFailingStepIsNamed) {
    struct Case {
        const char* call;
        int at;  // which of the calls of that name
        StoreStep step;
    };
    const Case cases[] = {
        {"open", 1, StoreStep::create}, {"write", 1, StoreStep::write},
        {"fchmod", 1, StoreStep::mode}, {"fsync", 1, StoreStep::sync},
        {"close", 1, StoreStep::close}, {"rename", 1, StoreStep::rename},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        TempFolder folder("pw-stored");
        StoreOptions options;
        options.mode = 0600;
        // A dry run finds which call to cut.
        CutCalls dry;
        {
            UseSystemCalls use(dry);
            ASSERT_TRUE(storeFile(folder / "a", "x", options).hasValue());
        }
        int index = 0;
        // Stops at the call that is the at-th of its name; index counts all calls and seen only
        // those that match.
        for (int seen = 0; index < static_cast<int>(dry.seen.size()); ++index) {
            if (dry.seen[index] == c.call && ++seen == c.at) break;
        }
        // If the name never came up, index has run to the end and there is nothing to cut.
        ASSERT_LT(index, static_cast<int>(dry.seen.size()));
        CutCalls calls;
        // The index counts from 0 and cutAt from 1: open is the first call, at index 0, and is cut
        // with 1.
        calls.cutAt = index + 1;
        calls.number = ENOSPC;
        UseSystemCalls use(calls);
        const auto result = storeFile(folder / "b", "x", options);
        ASSERT_FALSE(result.hasValue());
        EXPECT_EQ(result.error().step, c.step);
        EXPECT_EQ(result.error().systemText(), "No space left on device");
        // Only the file of the dry run is left: neither the target b nor its temporary remains.
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"a"});
    }
}

TEST(StoredFile, noReplaceRefusesAFileAlreadyThereEvenWithoutTheExclusiveRename) {
    // With 0 nothing is cut and the real exclusive rename has to refuse; the two error numbers
    // stand for a system or file system that lacks it.
    for (const int unsupported : {0, EINVAL, ENOSYS}) {
        SCOPED_TRACE(unsupported);
        TempFolder folder("pw-stored");
        writeFile(folder / "map.img", "theirs");
        CutCalls calls;
        calls.number = unsupported;
        // Cut renameNoReplace (the fourth call: open, write, fsync, close) where unsupported.
        calls.cutAt = unsupported ? 5 : 0;
        UseSystemCalls use(calls);
        StoreOptions options;
        options.noReplace = true;
        const auto result = storeFile(folder / "map.img", "ours", options);
        ASSERT_FALSE(result.hasValue());
        EXPECT_EQ(result.error().step, StoreStep::rename);
        // The caller learns that the name is taken, not that the exclusive rename was unsupported,
        // so both ways look the same from outside.
        EXPECT_EQ(result.error().number, EEXIST);
        EXPECT_EQ(readFile(folder / "map.img"), "theirs");
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"map.img"});
        // Where the name is free, the plain rename after the look puts the file in place.
        ASSERT_TRUE(storeFile(folder / "new.img", "ours", options).hasValue());
        EXPECT_EQ(readFile(folder / "new.img"), "ours");
    }
}

TEST(StoredFile, temporaryNamesAreHiddenUniqueAndFitTheFileSystem) {
    TempFolder folder("pw-stored");
    // The same name gives a different temporary each time, so two writers of one file do not share
    // one.
    EXPECT_NE(temporaryNameFor("a.json"), temporaryNameFor("a.json"));
    EXPECT_TRUE(temporaryNameFor("a.json").starts_with(".a.json."));
    EXPECT_TRUE(temporaryNameFor("a.json").ends_with(".part"));
    // A 255-byte name of two-byte letters: the temporary name is cut, on a letter's boundary.
    std::string longName;
    while (longName.size() + 2 <= 254) longName += "\xC3\xA9";
    // The 127 letters make 254 bytes and this one makes 255, the longest name Linux allows, which
    // leaves no room for the added dot and ending unless the name is shortened.
    longName += "x";
    const std::string temporary = temporaryNameFor(longName);
    EXPECT_LE(temporary.size(), 255u);
    // C3 is the first byte of each two-byte letter, so a dot right after it would mean that a
    // letter was cut in half.
    EXPECT_EQ(temporary.find("\xC3."), std::string::npos);
    ASSERT_TRUE(storeFile(folder / longName, "bytes").hasValue());
    EXPECT_EQ(readFile(folder / longName), "bytes");
}

TEST(StoredFile, aTemporaryNameSomeoneHoldsIsNeverWrittenInto) {
    TempFolder folder("pw-stored");
    writeFile(folder / ".pathwright-1.part", "theirs");
    StoreOptions options;
    // A fixed name makes the clash certain, where the generated names would avoid it.
    options.temporaryName = ".pathwright-1.part";
    const auto result = storeFile(folder / "a", "ours", options);
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error().step, StoreStep::create);
    // The temporary is created only if its name is free. The failed store must not remove the
    // other file while cleaning up either, as the next check shows.
    EXPECT_EQ(result.error().number, EEXIST);
    EXPECT_EQ(readFile(folder / ".pathwright-1.part"), "theirs");
    EXPECT_EQ(readFile(folder / "a"), "<absent>");
}

TEST(StoredFile, streamedMadeFoldersAndAbandoned) {
    TempFolder folder("pw-stored");
    StoreOptions options;
    options.makeFolders = true;
    {
        // Neither x nor y exists yet, so create has to make both before it can open the temporary
        // beside the target.
        auto file = StoredFile::create(folder / "x/y/track.gpx", options);
        ASSERT_TRUE(file.hasValue());
        ASSERT_TRUE(file->write("<gpx>").hasValue());
        ASSERT_TRUE(file->write("</gpx>").hasValue());
        ASSERT_TRUE(file->commit().hasValue());
    }
    EXPECT_EQ(readFile(folder / "x/y/track.gpx"), "<gpx></gpx>");
    {
        auto file = StoredFile::create(folder / "x/y/track.gpx");
        ASSERT_TRUE(file.hasValue());
        ASSERT_TRUE(file->write("half").hasValue());
        // Dropped without commit: an error path of the caller.
    }
    // Letting go of the uncommitted file removed its temporary, and the target still holds what
    // the earlier commit put there.
    EXPECT_EQ(namesIn(folder / "x/y"), std::vector<std::string>{"track.gpx"});
    EXPECT_EQ(readFile(folder / "x/y/track.gpx"), "<gpx></gpx>");
}

TEST(StoredFile, setAsideNeverReplacesAnEarlierCopy) {
    TempFolder folder("pw-stored");
    writeFile(folder / "s.json", "first");
    // The file is moved, not copied, so the name is free again for the second one below.
    EXPECT_EQ(setAside(folder / "s.json"), folder / "s.json.unreadable");
    writeFile(folder / "s.json", "second");
    EXPECT_EQ(setAside(folder / "s.json"), folder / "s.json.unreadable 2");
    EXPECT_EQ(readFile(folder / "s.json.unreadable"), "first");
    EXPECT_EQ(readFile(folder / "s.json.unreadable 2"), "second");
    // The second call moved the file away, so nothing is left to set aside, and that is answered
    // with an empty result rather than an error.
    EXPECT_EQ(setAside(folder / "s.json"), std::nullopt);
}

TEST(StoredFile, putInPlaceOfAFileItsWriterMade) {
    TempFolder folder("pw-stored");
    writeFile(folder / ".made", "new");
    writeFile(folder / "map.img", "old");
    StoreOptions options;
    options.mode = 0644;
    // The made file is moved over the target, so its own name is gone afterwards and only map.img
    // is left.
    ASSERT_TRUE(putInPlace(folder / ".made", folder / "map.img", options).hasValue());
    EXPECT_EQ(readFile(folder / "map.img"), "new");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"map.img"});
    // A source that does not exist fails before the target is touched.
    const auto missing = putInPlace(folder / ".gone", folder / "map.img");
    ASSERT_FALSE(missing.hasValue());
    EXPECT_EQ(missing.error().number, ENOENT);
    EXPECT_EQ(readFile(folder / "map.img"), "new");
}

TEST(StoredFile, aCopyKeepsTheSourcesModeAndACutCopyLeavesNothing) {
    TempFolder folder("pw-stored");
    // Large enough to need more than one read and write, so that the copy can be cut halfway.
    const std::string bytes(150000, 'c');
    writeFile(folder / "history.json", bytes);
    ::chmod((folder / "history.json").c_str(), 0604);
    ASSERT_TRUE(storeCopy(folder / "history.json", folder / "copy").hasValue());
    EXPECT_EQ(readFile(folder / "copy"), bytes);
    struct stat facts {};
    ASSERT_EQ(::stat((folder / "copy").c_str(), &facts), 0);
    // 0604 is a mode that no common umask gives a new file, so it can only have come from the
    // source.
    EXPECT_EQ(facts.st_mode & 0777, 0604u);

    // The second write of the copy fails: nothing but the source and the first copy stays.
    CutCalls calls;
    // Five calls go through and the sixth fails, when the temporary already holds the first part
    // of the bytes.
    calls.cutAt = 6;  // open the source, open the temporary, read, write, read, write
    {
        UseSystemCalls use(calls);
        const auto cut = storeCopy(folder / "history.json", folder / "again");
        ASSERT_FALSE(cut.hasValue());
        EXPECT_EQ(cut.error().step, StoreStep::write);
    }
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"copy", "history.json"}));
    const auto missing = storeCopy(folder / "gone", folder / "again");
    ASSERT_FALSE(missing.hasValue());
    // A source that cannot be opened is reported as the read step, which tells it apart from
    // trouble with the new file.
    EXPECT_EQ(missing.error().step, StoreStep::read);
    EXPECT_EQ(missing.error().number, ENOENT);
}

// A writer handed its own calls (the drive code, with the unit's) makes no call through those in
// use, hears of a temporary it could not remove, and can leave the folder's flush to itself.
TEST(StoredFile, aWriterHandedItsCallsMakesOnlyThose) {
    // Adds a removal that always fails, so the temporary of a failed store has to stay behind. It
    // records itself directly, without cut, and so fails whatever cutAt is.
    struct Refusing : CutCalls {
        int unlink(const char*) override {
            seen.push_back("unlink");
            errno = EROFS;
            return -1;
        }
    };
    TempFolder folder("pw-stored");
    CutCalls inUse;
    // These calls are in use only as a lure: a step that went round the ones handed over in the
    // options would show up in their list.
    UseSystemCalls use(inUse);
    StoreOptions options;
    // The file gets its mode when it is created and options.mode stays unset, so no fchmod appears
    // in the list of calls below.
    options.createMode = 0600;
    options.folderSync = false;

    Refusing cut;
    cut.cutAt = 3;  // open, write, then fsync fails
    options.calls = &cut;
    const auto failed = storeFile(folder / "cut", "x", options);
    ASSERT_FALSE(failed.hasValue());
    EXPECT_EQ(failed.error().step, StoreStep::sync);
    // The error carries two numbers: the one of the step that failed and, in leftover, the one of
    // the removal that failed after it.
    EXPECT_EQ(failed.error().leftover, EROFS);
    EXPECT_TRUE(exists(failed.error().temporary));

    CutCalls handed;
    options.calls = &handed;
    ASSERT_TRUE(storeFile(folder / "whole", "x", options).hasValue());
    // There is no second fsync after the rename, because folderSync is off. The first one comes
    // before the rename, so the name never points to bytes that were not flushed.
    EXPECT_EQ(handed.seen, (std::vector<std::string>{"open", "write", "fsync", "close", "rename"}));
    struct stat facts {};
    ASSERT_EQ(::stat((folder / "whole").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    EXPECT_TRUE(inUse.seen.empty());
}

}  // namespace
}  // namespace pathwright::base
