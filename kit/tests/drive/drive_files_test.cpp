// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive/drive_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "faulty_drive.h"
#include "log_lines.h"
#include "testkit/temp_folder.h"

namespace pathwright::kit {
namespace {

namespace fs = std::filesystem;
using testing::FaultyDrive;
using testing::LogLines;
using testkit::readFile;
using testkit::TempFolder;
using testkit::writeFile;

// Runs DriveFiles on real temporary folders, with FaultyDrive in between where a test has to fail
// a chosen system call, act just before one, shorten transfers or look at the calls made. The
// write tests follow a file from the source into a temporary part beside the destination, through
// flush, close and rename, to the flush of the folder. Their common demand is that the
// destination's name shows a whole file or none, whatever step fails. The rest covers reading to a
// file or into memory, removing, making folders, listing, and the name checks that decide what may
// be written or deleted.
bool hasPart(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (DriveFiles::isTemporary(entry.path().filename().string())) return true;
    return false;
}

struct WriteFault {
    const char* name;
    // A fault gives the call, a piece of the path it applies to, the errno and, optionally, how
    // many matching calls pass first. {"fsync", "", EIO, 1} lets the part's flush through and
    // fails the next one, which is the folder's.
    std::vector<FaultyDrive::Fault> faults;
    bool destinationAppears;  ///< another writer puts "old" under the name just before the rename
    const char* message;      ///< "" when the write succeeds; "{part}" is the temporary name
    const char* left;         ///< "new", "old" or "<absent>": what the destination holds afterwards
};

// Whatever step fails, the folder holds the old file or the new one under the name, and no part.
TEST(DriveFilesWrite, EveryFailingStepLeavesTheOldFileOrTheNewOneAndNoPart) {
    // EINVAL, ENOTSUP and ENOSYS from the exclusive rename mean that the file system has no such
    // call, so the write goes on with a plain rename; EIO is a real failure and ends it. Since a
    // plain rename would replace a file silently, the name must be looked at again first, which
    // the case with the name taken shows. The folder's flush comes after the rename, when the new
    // file is already in place, so its failure does not fail the write.
    const std::vector<WriteFault> cases = {
        {"create the part",
         {{"open", ".pathwright-", EACCES}},
         false,
         "Could not create {part}: Permission denied.",
         "<absent>"},
        {"write",
         {{"write", ".pathwright-", ENOSPC}},
         false,
         "Could not write: No space left on device.",
         "<absent>"},
        {"second chunk's write",
         {{"write", ".pathwright-", EIO, 1}},
         false,
         "Could not write: Input/output error.",
         "<absent>"},
        {"read the source",
         {{"read", "source.gpx", EIO}},
         false,
         "Could not read source.gpx: Input/output error.",
         "<absent>"},
        {"sync",
         {{"fsync", ".pathwright-", EIO}},
         false,
         "Could not flush: Input/output error.",
         "<absent>"},
        {"close",
         {{"close", ".pathwright-", EIO}},
         false,
         "Could not close: Input/output error.",
         "<absent>"},
        {"exclusive rename finds the name taken", {}, true, "Route.gpx is already there.", "old"},
        {"exclusive rename fails otherwise",
         {{"renameNoReplace", "", EIO}},
         false,
         "Could not rename: Input/output error.",
         "<absent>"},
        {"no exclusive rename (EINVAL)", {{"renameNoReplace", "", EINVAL}}, false, "", "new"},
        {"no exclusive rename (ENOTSUP)", {{"renameNoReplace", "", ENOTSUP}}, false, "", "new"},
        {"no exclusive rename (ENOSYS)", {{"renameNoReplace", "", ENOSYS}}, false, "", "new"},
        {"no exclusive rename and the name taken",
         {{"renameNoReplace", "", ENOSYS}},
         true,
         "Route.gpx is already there.",
         "old"},
        {"the plain rename fails",
         {{"renameNoReplace", "", EINVAL}, {"rename", "", EXDEV}},
         false,
         "Could not rename: Invalid cross-device link.",
         "<absent>"},
        {"flushing the folder", {{"fsync", "", EIO, 1}}, false, "", "new"},
    };
    // One and a half chunks, so there is a second write to fail and the last chunk is a short one.
    const std::string data(3 * DriveFiles::chunkBytes / 2, 'n');
    for (const WriteFault& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        // The source stays outside this folder, so hasPart sees just what the write itself has
        // left behind.
        const fs::path folder = temp / "GPX";
        const fs::path destination = folder / "Route.gpx";
        writeFile(temp / "source.gpx", data);
        fs::create_directories(folder);
        FaultyDrive system;
        for (const auto& fault : c.faults) system.fail(fault);
        // The hook runs after the first look found the name free, which is the moment when a
        // rename that replaces would destroy the other writer's file.
        if (c.destinationAppears)
            system.before("renameNoReplace", "", [&] { writeFile(destination, "old"); });
        LogLines lines;

        auto result = DriveFiles(system).write(temp / "source.gpx", destination, {}, lines.log);

        std::string expected = c.message;
        EXPECT_EQ(result.hasValue(), expected.empty());
        if (!result.hasValue()) {
            // The temporary name differs from run to run, so the real one is put in for the six
            // characters of "{part}". It is known even when the open of the part was the call that
            // failed.
            auto at = expected.find("{part}");
            if (at != std::string::npos)
                expected.replace(at, 6, fs::path(system.lastExclusive()).filename().string());
            EXPECT_EQ(result.error().errorDescription(), expected);
        }
        const std::string left = readFile(destination);
        // Shortens the long contents to "new" so that a failed comparison stays readable; a
        // missing file already reads as "<absent>".
        const std::string leftName = left == data ? "new" : left;
        EXPECT_EQ(leftName, c.left);
        EXPECT_FALSE(hasPart(folder));
        EXPECT_TRUE(lines.errors.empty());
    }
}

TEST(DriveFilesWrite, FollowsTheDisciplineCallByCall) {
    TempFolder temp;
    writeFile(temp / "source.gpx", "<gpx/>");
    fs::create_directories(temp / "GPX");
    FaultyDrive system;
    LogLines lines;

    ASSERT_TRUE(
        DriveFiles(system).write(temp / "source.gpx", temp / "GPX/Route.gpx", {}, lines.log));

    const std::string part = system.lastExclusive();
    const std::string partName = fs::path(part).filename().string();
    ASSERT_EQ(partName.size(), std::string(".pathwright-12345678.part").size());
    EXPECT_TRUE(DriveFiles::isTemporary(partName));
    // The prefix ".pathwright-" is 12 characters long, so the eight hexadecimal digits start at
    // index 12.
    EXPECT_EQ(partName.substr(12, 8).find_first_not_of("0123456789ABCDEF"), std::string::npos);
    // The part lies in the destination's own folder because a rename cannot cross file systems.
    EXPECT_EQ(fs::path(part).parent_path(), temp / "GPX");

    // The calls that touch the unit's folder, in order, from the first look to the folder flush.
    std::vector<std::string> seen;
    for (const auto& call : system.calls()) {
        if (call.path.find((temp / "GPX").string()) == std::string::npos) continue;
        std::string what = call.name;
        // Paths are replaced by fixed words, since the part's name changes with each run and could
        // not stand in the expected list.
        if (call.path == part)
            what += " part";
        else if (call.path == (temp / "GPX/Route.gpx").string())
            what += " destination";
        else if (call.path == (temp / "GPX/._Route.gpx").string())
            what += " appledouble";
        else if (call.path == (temp / "GPX").string())
            what += " folder";
        // Consecutive writes to the part count as one entry, so the list does not depend on how
        // the data is divided. back() is evaluated only for such a write, and by then the open of
        // the part is in the list.
        if (what != "write part" || seen.back() != "write part") seen.push_back(what);
        if (call.name == "open" && call.path == part) {
            // O_EXCL makes the open fail if the name exists, so a part cannot overwrite another
            // file or go through a link.
            EXPECT_EQ(call.flags, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC);
            EXPECT_EQ(call.mode, 0644u);
        }
    }
    // The order carries the guarantee. The part is flushed and closed before the rename, so the
    // final name does not appear on data still waiting to be written, and the folder is flushed
    // last to make the rename itself last.
    const std::vector<std::string> expected = {
        "lstat destination",    "open part",         "write part",  "fsync part",   "close part",
        "renameNoReplace part", "lstat appledouble", "open folder", "fsync folder", "close folder"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(readFile(temp / "GPX/Route.gpx"), "<gpx/>");
}

TEST(DriveFilesWrite, AnExistingDestinationIsRefusedBeforeAnythingIsCreated) {
    TempFolder temp;
    writeFile(temp / "source.gpx", "new");
    writeFile(temp / "GPX/Route.gpx", "old");
    FaultyDrive system;
    LogLines lines;

    auto result =
        DriveFiles(system).write(temp / "source.gpx", temp / "GPX/Route.gpx", {}, lines.log);

    ASSERT_FALSE(result);
    // The kind is checked besides the text, so that callers can tell a taken name from a failed
    // write without reading the message.
    EXPECT_EQ(result.error().kind(), DriveFileError::Kind::exists);
    EXPECT_EQ(result.error().errorDescription(), "Route.gpx is already there.");
    EXPECT_EQ(system.lastExclusive(), "");
    EXPECT_EQ(readFile(temp / "GPX/Route.gpx"), "old");
}

TEST(DriveFilesWrite, ShortAndInterruptedWritesCarryOn) {
    TempFolder temp;
    std::string data;
    // Letters repeat every 26 bytes, and 1000 is no multiple of 26, so a piece of 1000 bytes
    // written twice or skipped would shift the pattern and show in the comparison. The 4097 extra
    // bytes bring in a second chunk.
    for (std::size_t i = 0; i < DriveFiles::chunkBytes + 4097; ++i)
        data += static_cast<char>('a' + i % 26);
    writeFile(temp / "source.gpx", data);
    FaultyDrive system;
    // A write may take fewer bytes than offered or be interrupted before taking any. The writer
    // has to continue after the last byte accepted, not start the chunk over.
    system.writeLimit = 1000;
    system.interruptWrites = true;
    LogLines lines;

    ASSERT_TRUE(DriveFiles(system).write(temp / "source.gpx", temp / "Route.gpx", {}, lines.log));
    EXPECT_EQ(readFile(temp / "Route.gpx"), data);
}

TEST(DriveFilesWrite, ReportsProgressOncePerChunk) {
    TempFolder temp;
    writeFile(temp / "big.img", std::string(5 * DriveFiles::chunkBytes / 2, 'x'));
    writeFile(temp / "empty.gpx", "");
    LogLines lines;
    std::vector<double> big, empty;

    ASSERT_TRUE(DriveFiles().write(
        temp / "big.img", temp / "out.img", [&](double f) { big.push_back(f); }, lines.log));
    ASSERT_TRUE(DriveFiles().write(
        temp / "empty.gpx", temp / "out.gpx", [&](double f) { empty.push_back(f); }, lines.log));

    // Two and a half chunks make three reports: 1 / 2.5 = 0.4, 2 / 2.5 = 0.8, and the half chunk
    // completes 1.0.
    EXPECT_EQ(big, (std::vector<double>{0.4, 0.8, 1.0}));
    // An empty file has no chunk and so no report; a caller must not wait for 1.0 to know the
    // write is over.
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(readFile(temp / "out.gpx"), "");
}

TEST(DriveFilesWrite, ASizeThatCannotBeReadEndsShortAndLeavesNothing) {
    TempFolder temp;
    writeFile(temp / "source.gpx", "12345");
    FaultyDrive system;
    // The size then counts as 0, but the copy still runs and finds 5 bytes. The comparison of the
    // two at the end turns this into an error instead of a file of doubtful length.
    system.fail({"fstat", "source.gpx", EIO});
    LogLines lines;
    std::vector<double> progress;

    auto result = DriveFiles(system).write(
        temp / "source.gpx", temp / "GPX-Route.gpx", [&](double f) { progress.push_back(f); },
        lines.log);

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().errorDescription(), "Only 5 of 0 bytes were copied.");
    // The single chunk reports 1.0 although the write fails afterwards, so the result and not the
    // progress tells success.
    EXPECT_EQ(progress, std::vector<double>{1.0});
    EXPECT_TRUE(lines.logged("could not read the size of source.gpx: "));
    EXPECT_EQ(readFile(temp / "GPX-Route.gpx"), "<absent>");
    EXPECT_FALSE(hasPart(temp.path()));
}

TEST(DriveFilesWrite, APartThatCannotBeRemovedIsNoted) {
    TempFolder temp;
    writeFile(temp / "source.gpx", "data");
    FaultyDrive system;
    system.fail({"fsync", ".pathwright-", EIO});
    // Both the flush and the removal of the part fail here. The caller gets the first failure,
    // which is the cause, and the second goes to the log as a note.
    system.fail({"unlink", ".pathwright-", EROFS});
    LogLines lines;

    auto result = DriveFiles(system).write(temp / "source.gpx", temp / "Route.gpx", {}, lines.log);

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().errorDescription(), "Could not flush: Input/output error.");
    const std::string partName = fs::path(system.lastExclusive()).filename().string();
    EXPECT_TRUE(lines.noted("could not remove the part-written " + partName +
                            ": Read-only file system; the next write into that folder removes it"));
    // The part stays under a name isTemporary recognises, which is what lets a later write find
    // it.
    EXPECT_TRUE(hasPart(temp.path()));
    EXPECT_EQ(readFile(temp / "Route.gpx"), "<absent>");
}

TEST(DriveFilesWrite, ASourceThatCannotBeOpenedCreatesNothing) {
    TempFolder temp;
    LogLines lines;
    auto result = DriveFiles().write(temp / "missing.gpx", temp / "Route.gpx", {}, lines.log);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().errorDescription(),
              "Could not open missing.gpx: No such file or directory.");
    // The source is opened before the part is created, so a missing source leaves no trace in the
    // folder.
    EXPECT_TRUE(testkit::namesIn(temp.path()).empty());
}

// bytes is what lies beside the destination as "._Route.gpx" before the write, and removed says
// whether it should be gone afterwards.
struct AppleDoubleCase {
    const char* name;
    std::string bytes;
    bool removed;
};

TEST(DriveFilesAppleDouble, OnlyTheDesktopsOwnSmallFileGoes) {
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would already end.
    const std::string magic("\x00\x05\x16\x07", 4);
    // The size limit is inclusive: 4 + 65532 = 65536 bytes still go, one byte more stays. A file
    // of three bytes cannot hold the four that identify it and is left alone too.
    const std::vector<AppleDoubleCase> cases = {
        {"AppleDouble of 65536 bytes", magic + std::string(65532, '\0'), true},
        {"AppleDouble of 65537 bytes", magic + std::string(65533, '\0'), false},
        {"other first bytes", std::string("\x00\x05\x16\x08", 4) + "rest", false},
        {"shorter than the magic", magic.substr(0, 3), false},
    };
    for (const AppleDoubleCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        writeFile(temp / "source.gpx", "data");
        writeFile(temp / "GPX/._Route.gpx", c.bytes);
        LogLines lines;
        ASSERT_TRUE(DriveFiles().write(temp / "source.gpx", temp / "GPX/Route.gpx", {}, lines.log));
        // The write itself succeeds in each case; a companion file that is kept does not count as
        // a failure.
        EXPECT_EQ(fs::exists(temp / "GPX/._Route.gpx"), !c.removed);
    }
}

TEST(DriveFilesAppleDouble, AFolderUnderTheNameIsLeftAlone) {
    TempFolder temp;
    // Puts a folder where the companion of "Map" would be. Making Map must neither fail because of
    // it nor remove it.
    fs::create_directories(temp / "._Map");
    LogLines lines;
    ASSERT_TRUE(DriveFiles().makeFolder(temp / "Map", lines.log));
    EXPECT_TRUE(fs::is_directory(temp / "._Map"));
    EXPECT_TRUE(fs::is_directory(temp / "Map"));
}

TEST(DriveFilesRead, CopiesToTheComputerReplacingWhatIsThere) {
    TempFolder temp;
    // One byte over a chunk, so the copy takes two rounds and the second carries a single byte.
    writeFile(temp / "unit/Track.gpx", std::string(DriveFiles::chunkBytes + 1, 't'));
    writeFile(temp / "copy.gpx", "older and longer than nothing");
    LogLines lines;
    std::vector<double> progress;

    ASSERT_TRUE(DriveFiles().read(
        temp / "unit/Track.gpx", temp / "copy.gpx", [&](double f) { progress.push_back(f); },
        lines.log));

    // Comparing the whole contents shows that nothing of the older copy is left.
    EXPECT_EQ(readFile(temp / "copy.gpx"), std::string(DriveFiles::chunkBytes + 1, 't'));
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress.back(), 1.0);
}

TEST(DriveFilesRead, FailuresSayWhatFailed) {
    TempFolder temp;
    writeFile(temp / "Track.gpx", "track");
    LogLines lines;

    auto noFolder = DriveFiles().read(temp / "Track.gpx", temp / "none/copy.gpx", {}, lines.log);
    ASSERT_FALSE(noFolder);
    // The copy on the computer is named by its full path, while messages about the source use just
    // the file name.
    EXPECT_EQ(
        noFolder.error().errorDescription(),
        "Could not create " + (temp / "none/copy.gpx").string() + ": No such file or directory.");

    // The link leads to a readable file, yet it is refused: a link is not followed, and the
    // system's answer to such an open is the text about too many levels.
    fs::create_symlink(temp / "Track.gpx", temp / "Link.gpx");
    auto link = DriveFiles().read(temp / "Link.gpx", temp / "copy.gpx", {}, lines.log);
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error().errorDescription(),
              "Could not open Link.gpx: Too many levels of symbolic links.");

    FaultyDrive system;
    // The source opens normally and fails while being read, so this error comes after the copy has
    // been started.
    system.fail({"read", "Track.gpx", EIO});
    auto broken = DriveFiles(system).read(temp / "Track.gpx", temp / "copy.gpx", {}, lines.log);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().errorDescription(), "Could not read Track.gpx: Input/output error.");
}

// Read in place: the whole file, or one byte past the limit so that growth shows; the refusals
// of the copy.
TEST(DriveFilesReadBytes, GivesTheFileOrOneBytePastTheLimit) {
    TempFolder temp;
    // Longer than a chunk, so reading the whole file cannot be done with one chunk's worth of
    // buffer.
    const std::string track(DriveFiles::chunkBytes + 5, 't');
    writeFile(temp / "Track.gpx", track);
    writeFile(temp / "Empty.gpx", "");
    LogLines lines;
    struct Case {
        const char* name;
        std::uint64_t limit;
        std::size_t expected;
    };
    // A limit of size - 1 still gives the full size, because one byte more than the limit is
    // allowed, and 10 gives 11. A caller can thus tell "too large" from "exactly at the limit".
    // UINT64_MAX is in the list because adding one to it would wrap to 0.
    const Case cases[] = {
        {"Track.gpx", UINT64_MAX, track.size()},
        {"Track.gpx", track.size(), track.size()},
        {"Track.gpx", track.size() - 1, track.size()},
        {"Track.gpx", 10, 11},
        {"Empty.gpx", 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.limit));
        auto read = DriveFiles().readBytes(temp / c.name, c.limit, lines.log);
        ASSERT_TRUE(read) << read.error().errorDescription();
        EXPECT_EQ(std::string(read->begin(), read->end()), track.substr(0, c.expected));
    }

    fs::create_symlink(temp / "Track.gpx", temp / "Link.gpx");
    auto link = DriveFiles().readBytes(temp / "Link.gpx", 100, lines.log);
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error().errorDescription(),
              "Could not open Link.gpx: Too many levels of symbolic links.");

    // Opening a pipe for reading normally waits until someone writes to it. Nobody does here, so
    // the refusal has to come without such a wait or the test would hang.
    ASSERT_EQ(::mkfifo((temp / "Pipe.gpx").c_str(), 0600), 0);
    auto pipe = DriveFiles().readBytes(temp / "Pipe.gpx", 100, lines.log);
    ASSERT_FALSE(pipe);

    // A file that grows once measured is read on to one byte past the limit, or is a short copy.
    for (const std::uint64_t limit : {std::uint64_t{100}, UINT64_MAX}) {
        SCOPED_TRACE("grown, limit " + std::to_string(limit));
        writeFile(temp / "Grows.gpx", "0123456789");
        FaultyDrive growing;
        // The file grows between the measuring and the first read, so the size on record is 10
        // while the contents are those of track.
        growing.before("read", "Grows.gpx", [&] { writeFile(temp / "Grows.gpx", track); });
        auto grown = DriveFiles(growing).readBytes(temp / "Grows.gpx", limit, lines.log);
        // With limit 100 the caller receives 101 bytes and sees for itself that the file is too
        // large. Without a limit the length alone would not give the growth away, so the mismatch
        // with the 10 measured bytes is returned as an error.
        if (limit == 100) {
            ASSERT_TRUE(grown) << grown.error().errorDescription();
            EXPECT_EQ(std::string(grown->begin(), grown->end()), track.substr(0, 101));
        } else {
            ASSERT_FALSE(grown);
            EXPECT_EQ(grown.error().errorDescription(),
                      "Only " + std::to_string(track.size()) + " of 10 bytes were copied.");
        }
    }

    // A file system that answers in parts still gives the whole file.
    FaultyDrive inParts;
    // Each read gives at most 7 bytes, so a short answer must not be taken for the end of the
    // file. Grows.gpx has kept its grown contents from the loop above, so measured size and bytes
    // agree this time.
    inParts.readLimit = 7;
    auto parts = DriveFiles(inParts).readBytes(temp / "Grows.gpx", UINT64_MAX, lines.log);
    ASSERT_TRUE(parts) << parts.error().errorDescription();
    EXPECT_EQ(std::string(parts->begin(), parts->end()), track);

    FaultyDrive system;
    system.fail({"read", "Track.gpx", EIO});
    auto broken = DriveFiles(system).readBytes(temp / "Track.gpx", 100, lines.log);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().errorDescription(), "Could not read Track.gpx: Input/output error.");
}

TEST(DriveFilesRemove, DeletesOnlyRegularFiles) {
    TempFolder temp;
    writeFile(temp / "Route.gpx", "r");
    fs::create_directories(temp / "Folder");
    fs::create_symlink(temp / "Route.gpx", temp / "Link.gpx");
    LogLines lines;
    DriveFiles files;

    EXPECT_EQ(files.remove(temp / "Folder", lines.log).error().errorDescription(),
              "Folder is not a file.");
    // The link is judged as a link and not by the file it leads to. Following it would have
    // allowed the delete.
    EXPECT_EQ(files.remove(temp / "Link.gpx", lines.log).error().errorDescription(),
              "Link.gpx is not a file.");
    EXPECT_EQ(files.remove(temp / "None.gpx", lines.log).error().errorDescription(),
              "Not there: No such file or directory.");
    EXPECT_TRUE(files.remove(temp / "Route.gpx", lines.log));
    EXPECT_FALSE(fs::exists(temp / "Route.gpx"));
    // is_symlink looks at the link itself. Its target has just been deleted, so exists would
    // follow the link and answer false.
    EXPECT_TRUE(fs::is_symlink(temp / "Link.gpx"));

    FaultyDrive system;
    writeFile(temp / "Kept.gpx", "k");
    // When the system refuses the delete, the error is returned and the file keeps its contents.
    system.fail({"unlink", "Kept.gpx", EROFS});
    EXPECT_EQ(DriveFiles(system).remove(temp / "Kept.gpx", lines.log).error().errorDescription(),
              "Could not delete: Read-only file system.");
    EXPECT_EQ(readFile(temp / "Kept.gpx"), "k");
}

TEST(DriveFilesMakeFolder, MakesOneFolderOnly) {
    TempFolder temp;
    LogLines lines;
    // Neither folder exists. The missing parent is reported and not created on the way, so a
    // mistaken path cannot grow a tree of folders on the unit.
    auto nested = DriveFiles().makeFolder(temp / "Garmin/GPX", lines.log);
    ASSERT_FALSE(nested);
    EXPECT_EQ(nested.error().errorDescription(),
              "Could not make the folder: No such file or directory.");
    EXPECT_FALSE(fs::exists(temp / "Garmin"));
}

TEST(DriveFilesFlush, AFolderThatCannotBeFlushedIsNotedAndTheFileStays) {
    TempFolder temp;
    writeFile(temp / "Route.gpx", "r");
    FaultyDrive system;
    // The empty path matches any open. Removing a file does not need to open it, so what fails is
    // the opening of its folder for the flush.
    system.fail({"open", "", EACCES, 0, -1});
    LogLines lines;

    // The file has already been deleted when the flush is tried, so the call reports success and
    // the trouble goes to the log.
    ASSERT_TRUE(DriveFiles(system).remove(temp / "Route.gpx", lines.log));
    const std::string folderName = temp.path().filename().string();
    EXPECT_TRUE(lines.noted("could not open the folder " + folderName +
                            " to flush it to the GPS: Permission denied"));
}

TEST(DriveFilesNames, ListsHiddenAndAppleDoubleNamesButNotTheDots) {
    TempFolder temp;
    writeFile(temp / ".hidden", "");
    writeFile(temp / "._Route.gpx", "");
    writeFile(temp / "Route.gpx", "");
    writeFile(temp / std::string("bad\xff.gpx"), "");
    auto names = DriveFiles().names(temp.path());
    ASSERT_TRUE(names);
    // The system lists a folder in no fixed order, so the names are sorted by their bytes: "._"
    // comes before ".h" because "_" is 5F and "h" is 68.
    std::sort(names->begin(), names->end());
    // A name that is no UTF-8 keeps its bytes, so the file can still be opened by it.
    EXPECT_EQ(*names,
              (std::vector<std::string>{"._Route.gpx", ".hidden", "Route.gpx", "bad\xff.gpx"}));

    auto missing = DriveFiles().names(temp / "None");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().errorDescription(),
              "Could not list None: No such file or directory.");

    FaultyDrive system;
    // The first entry is read and the second fails. A list that broke off must be an error, since
    // a caller would take a short list for the whole folder and believe the other files absent.
    system.fail({"readdir", "", EIO, 1});
    EXPECT_FALSE(DriveFiles(system).names(temp.path()));
}

// folder is the path from the top of the storage; an empty one means the top itself.
struct NameCheck {
    const char* name;
    const char* folder;
    const char* refusal;  ///< "" when the name may be written
};

TEST(DriveFilesChecks, WritableRefusesReservedMapsAndPlacesOutsideTheFolders) {
    // Protected names are compared without case, so "CuRRent.GPX" is refused like "current.gpx".
    // An empty name, a slash in the name, or "." and ".." as name or as a part of the folder could
    // lead elsewhere and count as not writable. Reserved places are found at any depth of the
    // path, and their message shows the whole path where a reserved name shows just the name.
    // Extra slashes, as in "GPX//", do no harm.
    const std::vector<NameCheck> cases = {
        {"Route.gpx", "Garmin/GPX", ""},
        {"gmapsupp.img", "Garmin", ""},
        {"gmapsupp2.IMG", "Map", ""},
        {"temp.gpx", "GPX", "temp.gpx belongs to the GPS and cannot be changed from here."},
        {"CuRRent.GPX", "Garmin/GPX/Current",
         "CuRRent.GPX belongs to the GPS and cannot be changed from here."},
        {"GMAPBMAP.IMG", "Garmin",
         "GMAPBMAP.IMG belongs to the GPS and cannot be changed from here."},
        {"", "GPX", " is not a name the app can write on the GPS."},
        {"a/b.gpx", "GPX", "a/b.gpx is not a name the app can write on the GPS."},
        {"..", "GPX", ".. is not a name the app can write on the GPS."},
        {".", "", ". is not a name the app can write on the GPS."},
        {"Route.gpx", "GPX/../..", "Route.gpx is not a name the app can write on the GPS."},
        {"Route.gpx", "./GPX", "Route.gpx is not a name the app can write on the GPS."},
        {"Route.gpx", ".TRASHES",
         ".TRASHES/Route.gpx belongs to the GPS and cannot be changed from here."},
        {"Route.gpx", "Garmin/.Spotlight-V100/x",
         "Garmin/.Spotlight-V100/x/Route.gpx belongs to the GPS and cannot be changed from here."},
        {"._Route.gpx", "GPX",
         "GPX/._Route.gpx belongs to the GPS and cannot be changed from here."},
        {".fseventsd", "", ".fseventsd belongs to the GPS and cannot be changed from here."},
        {"Route.gpx", "GPX//", ""},
    };
    for (const NameCheck& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " | " + c.name);
        auto result = DriveFiles::checkWritable(c.name, c.folder);
        if (std::string(c.refusal).empty()) {
            EXPECT_TRUE(result);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().errorDescription(), c.refusal);
        }
    }
    // The length of 10 keeps the zero byte inside the name: 5 letters, the zero and 4 for ".gpx".
    // System calls stop at that byte and would write to "Route" instead.
    EXPECT_FALSE(DriveFiles::checkWritable(std::string("Route\0.gpx", 10), "GPX"));
}

TEST(DriveFilesChecks, DeletableRefusesOnlyProtectedNamesAndGarminsMaps) {
    // Deleting is allowed where writing is not: checkWritable refuses temp.gpx, but it may be
    // removed.
    EXPECT_TRUE(DriveFiles::checkDeletable("temp.gpx", "Garmin/GPX"));
    EXPECT_TRUE(DriveFiles::checkDeletable("gmapsupp.img", "Garmin"));
    EXPECT_EQ(DriveFiles::checkDeletable("current.gpx", "Garmin/GPX/Current").error().kind(),
              DeviceError::Kind::protectedName);
    EXPECT_EQ(DriveFiles::checkDeletable("gmap3d.img", "Garmin").error().kind(),
              DeviceError::Kind::protectedName);
    // The rule about the folder holds for deleting as well, so a path with ".." is refused even
    // for an ordinary name.
    EXPECT_FALSE(DriveFiles::checkDeletable("Route.gpx", "../GPX"));
}

TEST(DriveFilesChecks, TemporaryNamesCompareWithCase) {
    EXPECT_TRUE(DriveFiles::isTemporary(".pathwright-0A1B2C3D.part"));
    // Names made by temporaryName must pass isTemporary; if the two drifted apart, parts left
    // behind would no longer be recognised.
    EXPECT_TRUE(DriveFiles::isTemporary(DriveFiles::temporaryName()));
    // Recognised files may be removed, so the match is strict: prefix and ending keep their case,
    // and the prefix must stand at the very start. A user's file with a merely similar name is not
    // taken for a part.
    EXPECT_FALSE(DriveFiles::isTemporary(".PATHWRIGHT-0A1B2C3D.part"));
    EXPECT_FALSE(DriveFiles::isTemporary(".pathwright-0A1B2C3D.PART"));
    EXPECT_FALSE(DriveFiles::isTemporary("x.pathwright-0A1B2C3D.part"));
}

}  // namespace
}  // namespace pathwright::kit
