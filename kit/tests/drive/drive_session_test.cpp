// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive/drive_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "faulty_drive.h"
#include "log_lines.h"
#include "testkit/temp_folder.h"
#include "unit_folders.h"

namespace pathwright::kit {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using testkit::readFile;
using testkit::setModified;
using testkit::TempFolder;
using testkit::writeFile;

// Runs a drive session against folders laid out in a temporary directory and checks its ids,
// opening, listings, made folders, queries and sends. Tests lay the folders out first, because
// opening is when the GPX folder is looked for, then compare what the session reports with what is
// on disk. openOn records a failed open as a test failure and returns null, so a caller can stop
// with ASSERT_TRUE. An open session goes on logging to the LogLines and calling the DriveSystem,
// so both must outlive it, and a fault set on a FaultyDrive after opening still takes effect.
std::unique_ptr<DriveSession> openOn(const DriveVolume& unit, const std::vector<DriveVolume>& cards,
                                     LogLines& lines, DriveSystem& system = DriveSystem::real()) {
    auto opened = DriveSession::open(unit, cards, lines.log, system);
    if (!opened) ADD_FAILURE() << opened.error().errorDescription();
    return opened ? std::move(*opened) : nullptr;
}

// Takes a fresh listing each time, so it sees changes made since the session opened. A failed
// listing and a missing name both come back as nullopt; a test about the listing error itself has
// to call gpxFiles directly.
std::optional<DeviceFile> fileNamed(GPSSession& session, const std::string& name) {
    auto files = session.gpxFiles();
    if (!files) return std::nullopt;
    for (const DeviceFile& file : *files)
        if (file.name == name) return file;
    return std::nullopt;
}

TEST(DriveSessionIDs, HashIsFnv1aOverThePartsJoinedWithNul) {
    EXPECT_EQ(DriveSession::stableID({"abc"}), 0x1A47E90Bu);
    EXPECT_EQ(DriveSession::stableID({"a", "b"}), 0x10F3ABD2u);
    // The separator is hashed like any other byte, so the parts a and b give the same value as one
    // part holding a, NUL, b. The explicit length 3 is needed: a string built from the bare
    // literal would end at the NUL and hold only a.
    EXPECT_EQ(DriveSession::stableID({std::string("a\0b", 3)}), 0x10F3ABD2u);
    EXPECT_EQ(DriveSession::stableID({""}), 0x811C9DC5u);
}

TEST(DriveSessionIDs, StoragesFollowMtpsPatternUnitFirst) {
    TempFolder temp;
    layHandheld(temp / "GARMIN");
    LogLines lines;
    auto session = openOn(volumeAt(temp / "GARMIN", "u"),
                          {volumeAt(temp / "CARD1", "c1", std::nullopt),
                           volumeAt(temp / "CARD2", "c2", std::nullopt)},
                          lines);
    ASSERT_TRUE(session);
    const auto storages = session->storages();
    ASSERT_EQ(storages.size(), 3u);
    // The upper 16 bits of an id count the volumes from 1 and the lower 16 bits stay 1, so the
    // unit is 0x00010001 and the second card 0x00030001. The first card has no number in its name;
    // numbering starts with the second.
    const std::vector<std::pair<std::uint32_t, std::string>> expected = {
        {0x00010001u, "Internal Storage"},
        {0x00020001u, "Memory Card"},
        {0x00030001u, "Memory Card 2"}};
    // Indexing storages here relies on the size assertion above, which ends the test when the
    // count is not 3.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(storages[i].id, expected[i].first);
        EXPECT_EQ(storages[i].name, expected[i].second);
        EXPECT_EQ(storages[i].primary, i == 0);
    }
    EXPECT_EQ(session->volumes(),
              (std::vector<fs::path>{temp / "GARMIN", temp / "CARD1", temp / "CARD2"}));
}

// A folder id comes from the volume's key and the path without regard to case, not from where the
// volume is mounted. A and B share a key, so Garmin/GPX and GARMIN/gpx get one id, while each path
// is still reported in the spelling found on its drive.
TEST(DriveSessionIDs, FolderIdsIgnoreCaseAndCarryOverBetweenSessions) {
    TempFolder temp;
    layHandheld(temp / "A");
    writeFile(temp / "B/GARMIN/gpx/Route.gpx", "<gpx/>");
    LogLines lines;
    auto first = openOn(volumeAt(temp / "A", "same-key"), {}, lines);
    auto second = openOn(volumeAt(temp / "B", "same-key"), {}, lines);
    // Opens the same folder a second time, so that whole file records, ids included, can be
    // compared between two sessions.
    auto third = openOn(volumeAt(temp / "A", "same-key"), {}, lines);
    ASSERT_TRUE(first && second && third);
    auto a = first->gpxFolder(std::nullopt, false);
    auto b = second->gpxFolder(std::nullopt, false);
    EXPECT_EQ(a->id, b->id);
    EXPECT_EQ(a->path, "Garmin/GPX");
    EXPECT_EQ(b->path, "GARMIN/gpx");
    EXPECT_EQ(*first->gpxFiles(), *third->gpxFiles());

    // The folder is the same and only the key differs, so a different id can only come from the
    // key. This keeps equal paths on two units apart.
    auto other = openOn(volumeAt(temp / "A", "other-key"), {}, lines);
    EXPECT_NE(other->gpxFolder(std::nullopt, false)->id, a->id);
}

// A file's id hashes its path lowered as DeviceRules::lowerCased lowers it, whatever the name
// holds.
TEST(DriveSessionIDs, AFileIdHashesItsLoweredPathSizeAndTime) {
    // The Ü in the third name is valid UTF-8, while the bytes E9 and C4 in the last two do not
    // start valid sequences there. Lowering must therefore cope with names that are not UTF-8, and
    // the session must list them byte for byte for fileNamed to find them.
    const std::vector<std::string> names = {"Route 9.gpx", "ROUTE-10.GPX", "Z\xC3\x9CRICH.gpx",
                                            "caf\xE9 Ride.gpx", "\xC4pfel_07.Gpx"};
    TempFolder temp;
    layHandheld(temp / "GARMIN");
    for (const std::string& name : names) {
        writeFile(temp / "GARMIN/Garmin/GPX" / name, "<gpx/>");
        setModified(temp / "GARMIN/Garmin/GPX" / name, 1'700'000'000);
    }
    LogLines lines;
    auto session = openOn(volumeAt(temp / "GARMIN", "u"), {}, lines);
    ASSERT_TRUE(session);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto file = fileNamed(*session, name);
        ASSERT_TRUE(file);
        // The parts are hashed in a fixed order: volume key, lowered path from the volume's root,
        // size and modification time in seconds, the numbers as decimal text. The size is 6
        // because <gpx/> is six bytes. Changing the order or the text form would change every file
        // id.
        EXPECT_EQ(file->id,
                  DriveSession::stableID(
                      {"u", DeviceRules::lowerCased("Garmin/GPX/" + name), "6", "1700000000"}));
    }
}

TEST(DriveSessionIDs, AFileGetsANewIdWhenItsSizeOrTimeChanges) {
    struct Change {
        const char* name;
        std::string bytes;
        long modified;
    };
    // Each case moves one input of the id. The first keeps the length at 12 bytes and shifts the
    // time by 100 seconds; the second grows the file to 13 bytes and keeps the time.
    const std::vector<Change> changes = {
        {"same size, new time", "<gpx>9</gpx>", 1'700'000'100},
        {"new size, same time", "<gpx>99</gpx>", 1'700'000'000},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        TempFolder temp;
        layHandheld(temp / "GARMIN");
        const fs::path route = temp / "GARMIN/Garmin/GPX/Route 9.gpx";
        // Pins the time before the session reads the file; otherwise it would be the moment the
        // folder was laid out, and the second case could not return to it.
        setModified(route, 1'700'000'000);
        LogLines lines;
        auto session = openOn(volumeAt(temp / "GARMIN", "u"), {}, lines);
        auto before = fileNamed(*session, "Route 9.gpx");
        ASSERT_TRUE(before);
        ASSERT_TRUE(session->verify(*before));

        writeFile(route, change.bytes);
        // Writing the file stamps it with the current time, so the wanted time has to be set after
        // the write. Without this step the case with a new size would change the time as well.
        setModified(route, change.modified);

        auto verified = session->verify(*before);
        ASSERT_FALSE(verified);
        EXPECT_EQ(verified.error().kind(), DeviceError::Kind::changed);
        // The log gives the storage id in decimal: 65537 is 0x00010001, the unit itself.
        EXPECT_TRUE(lines.logged(
            "Route 9.gpx (id " + std::to_string(before->id) +
            ", storage 65537) is not on the GPS as it was read; it has changed since"));
        EXPECT_NE(fileNamed(*session, "Route 9.gpx")->id, before->id);
    }
}

// Opening fails only after both volumes were looked at, and each leaves its own error line saying
// what was found. The unit's Garmin folder counts as a place for maps but not for routes, so it
// does not save the opening; the empty card reports nothing at its top.
TEST(DriveSessionOpening, NoGPXFolderOnAnyVolumeFailsWithALinePerVolume) {
    TempFolder temp;
    writeFile(temp / "GARMIN/Garmin/Courses/x.fit", "");
    fs::create_directories(temp / "CARD");
    LogLines lines;
    auto opened = DriveSession::open(volumeAt(temp / "GARMIN", "u"),
                                     {volumeAt(temp / "CARD", "c", std::nullopt)}, lines.log);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind(), DeviceError::Kind::noGPXFolder);
    ASSERT_EQ(lines.errors.size(), 2u);
    EXPECT_EQ(lines.errors[0],
              "GPS: no GPX folder: " + (temp / "GARMIN").string() +
                  ": routes in no GPX folder, maps in Garmin; at the top: Garmin/");
    EXPECT_EQ(lines.errors[1],
              "GPS: no GPX folder: " + (temp / "CARD").string() +
                  ": routes in no GPX folder, maps in no Map folder; at the top: nothing");
}

// The card holds both GPX and Garmin/GPX, so its own contents do not settle which one to read. The
// unit's handheld layout decides for Garmin/GPX, and files in the card's top GPX folder stay
// unlisted.
TEST(DriveSessionOpening, ACardIsReadInTheUnitsLayout) {
    TempFolder temp;
    layHandheld(temp / "GARMIN");
    writeFile(temp / "CARD/GPX/Loose.gpx", "<gpx/>");
    writeFile(temp / "CARD/Garmin/GPX/OnCard.gpx", "<gpx/>");
    LogLines lines;
    auto session =
        openOn(volumeAt(temp / "GARMIN", "u"), {volumeAt(temp / "CARD", "c", std::nullopt)}, lines);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->storages()[1].gpxPath, "Garmin/GPX");
    EXPECT_EQ(session->storages()[1].layout, DeviceLayout::handheld);
    EXPECT_TRUE(fileNamed(*session, "OnCard.gpx"));
    EXPECT_FALSE(fileNamed(*session, "Loose.gpx"));
    EXPECT_EQ(session->path(*fileNamed(*session, "OnCard.gpx")),
              "Garmin/GPX/OnCard.gpx on the Memory Card");
}

// The primary storage is the one with a GPX folder, not simply the first volume. Here the card's
// Garmin/NewFiles makes it primary and sets the session's layout to watch, so a request without a
// storage id goes to the card, though the unit keeps the first place in the list.
TEST(DriveSessionOpening, TheSecondVolumeIsPrimaryWhenOnlyItHasAGPXFolder) {
    TempFolder temp;
    writeFile(temp / "GARMIN/Garmin/GarminDevice.xml", "<Device/>");
    writeFile(temp / "CARD/Garmin/NewFiles/Ride.fit", "fit");
    LogLines lines;
    auto session =
        openOn(volumeAt(temp / "GARMIN", "u"), {volumeAt(temp / "CARD", "c", std::nullopt)}, lines);
    ASSERT_TRUE(session);
    EXPECT_FALSE(session->storages()[0].primary);
    EXPECT_TRUE(session->storages()[1].primary);
    EXPECT_EQ(session->layout(), DeviceLayout::watch);
    EXPECT_EQ(session->gpxFolder(std::nullopt, false)->storageID, 0x00020001u);
}

TEST(DriveSessionListing, SkipsAppleDoubleFilesAndLinksAndKeepsHiddenNames) {
    TempFolder temp;
    layHandheld(temp / "GARMIN");
    // The link has a .gpx name, so leaving it out must rest on its being a link, not on its
    // extension.
    fs::create_symlink("/etc/hostname", temp / "GARMIN/Garmin/GPX/Link.gpx");
    LogLines lines;
    auto session = openOn(volumeAt(temp / "GARMIN", "u"), {}, lines);
    ASSERT_TRUE(session);
    auto folder = session->gpxFolder(std::nullopt, false);
    auto listing = session->list(folder->id, folder->storageID);
    ASSERT_TRUE(listing);
    std::vector<std::string> names;
    for (const DeviceListing& entry : *listing)
        names.push_back(entry.name + (entry.isFolder ? "/" : ""));
    // Names sort with their digits read as numbers, which puts Route 9 before Route 10; plain text
    // order would swap them. Folders are mixed in with the files by name, and a leading dot alone
    // does not hide an entry.
    EXPECT_EQ(names, (std::vector<std::string>{".Hidden.gpx", "Archive/", "Current/", "notes.txt",
                                               "Route 9.gpx", "Route 10.gpx"}));
    // Skipped ._ files are not lost silently: they are counted per folder and mentioned in the
    // notes of the identity.
    EXPECT_EQ(
        session->identity(temp.path()).notes,
        std::vector<std::string>{"GPS drive GARMIN: 1 ._ files (Finder's) in Garmin/GPX, left "
                                 "alone; the GPS ignores them"});
}

TEST(DriveSessionListing, UnknownFoldersAndStorages) {
    TempFolder temp;
    layHandheld(temp / "GARMIN");
    LogLines lines;
    auto session = openOn(volumeAt(temp / "GARMIN", "u"), {}, lines);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->list(12345u, 0x00010001u).error().errorDescription(),
              "That folder is not on the GPS any more.");
    // Without a folder id the top of the storage is listed, and for a storage the session does not
    // have that is an empty list, not an error. An unknown folder id, as above, is an error.
    EXPECT_TRUE(session->list(std::nullopt, 0x00050001u)->empty());
    EXPECT_EQ(session->gpxFolder(0x00050001u, false).error().errorDescription(),
              "That storage is not on the GPS any more. Choose where to send again.");
    // These two only build text for messages, so they must answer for any record: an unknown
    // parent is shown by its number, and parent 0 leaves just the file name.
    EXPECT_EQ(session->folder(DeviceFile{1, "x.gpx", 1, 0x00010001u, 4242}).path, "folder 4242");
    EXPECT_EQ(session->path(DeviceFile{1, "x.gpx", 1, 0x00010001u, 0}), "x.gpx");
}

TEST(DriveSessionListing, AListingThatFailsIsTheUsersSentence) {
    TempFolder temp;
    layHandheld(temp / "GARMIN");
    FaultyDrive system;
    LogLines lines;
    auto session = openOn(volumeAt(temp / "GARMIN", "u"), {}, lines, system);
    ASSERT_TRUE(session);
    // Set once the session is open, so that the fault meets the listing below and not the reading
    // of folders during opening.
    system.fail({"opendir", "Garmin/GPX", EIO});
    auto files = session->gpxFiles();
    ASSERT_FALSE(files);
    EXPECT_EQ(
        files.error().errorDescription(),
        "The GPS did not list its files. Unplug it, plug it back in, and try again. Could not "
        "list GPX: Input/output error.");
    EXPECT_TRUE(lines.logged("listing Garmin/GPX of " + (temp / "GARMIN").string() + " failed: "));
}

// Entries are looked at in the open folder: one that cannot be is left out, with its line, and
// the others of its folder are still listed.
TEST(DriveSessionListing, AnEntryThatCannotBeLookedAtIsLeftOut) {
    TempFolder temp;
    layHandheld(temp / "GARMIN");
    FaultyDrive system;
    LogLines lines;
    auto session = openOn(volumeAt(temp / "GARMIN", "u"), {}, lines, system);
    ASSERT_TRUE(session);
    system.fail({"lstat", "Garmin/GPX/Route 9.gpx", EIO});
    auto files = session->gpxFiles();
    ASSERT_TRUE(files);
    std::vector<std::string> names;
    for (const DeviceFile& file : *files) names.push_back(file.name);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Route 9.gpx"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Route 10.gpx"), 1);
    EXPECT_TRUE(lines.logged("could not look at Garmin/GPX/Route 9.gpx on " +
                             (temp / "GARMIN").string() +
                             ": Input/output error; left out of the list"));
    // The ._ file is dropped by its name alone, before any system call is spent on it.
    EXPECT_EQ(system.callsOn("Garmin/GPX/._Route 9.gpx"), std::vector<std::string>{});
}

// The unit's Garmin/NewFiles makes this a watch layout, and the empty card takes its folder path
// from that. Asking with false must fail and make nothing; asking with true makes each missing
// level in turn, Garmin and then Garmin/NewFiles, with a note for each.
TEST(DriveSessionFolders, MakesMissingFoldersWhereTheLayoutPutsThem) {
    TempFolder temp;
    writeFile(temp / "GARMIN/Garmin/NewFiles/Ride.fit", "fit");
    fs::create_directories(temp / "CARD");
    LogLines lines;
    auto session =
        openOn(volumeAt(temp / "GARMIN", "u"), {volumeAt(temp / "CARD", "c", std::nullopt)}, lines);
    ASSERT_TRUE(session);

    EXPECT_EQ(session->gpxFolder(0x00020001u, false).error().errorDescription(),
              "There is no GPX folder on the Memory Card.");
    auto made = session->gpxFolder(0x00020001u, true);
    ASSERT_TRUE(made) << made.error().errorDescription();
    EXPECT_EQ(made->path, "Garmin/NewFiles");
    EXPECT_TRUE(fs::is_directory(temp / "CARD/Garmin/NewFiles"));
    EXPECT_TRUE(lines.noted("made the folder Garmin on the Memory Card"));
    EXPECT_TRUE(lines.noted("made the folder Garmin/NewFiles on the Memory Card"));
    EXPECT_EQ(session->storages()[1].gpxPath, "Garmin/NewFiles");
    EXPECT_EQ(session->storages()[1].layout, DeviceLayout::watch);
    // Asking again finds the folder just made and returns the same id, so callers may ask with
    // true repeatedly.
    EXPECT_EQ(session->gpxFolder(0x00020001u, true)->id, made->id);

    writeFile(temp / "course.fit", "fit");
    // A folder made during the session must be known to it at once: send refuses folder ids the
    // session has not seen.
    EXPECT_TRUE(session->send(temp / "course.fit", "Course.fit", *made));
    EXPECT_EQ(readFile(temp / "CARD/Garmin/NewFiles/Course.fit"), "fit");
}

TEST(DriveSessionFolders, AHandheldsMapFolderIsItsGarminFolder) {
    TempFolder temp;
    writeFile(temp / "GARMIN/GARMIN/GPX/Route.gpx", "<gpx/>");
    fs::create_directories(temp / "CARD");
    LogLines lines;
    auto session =
        openOn(volumeAt(temp / "GARMIN", "u"), {volumeAt(temp / "CARD", "c", std::nullopt)}, lines);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->mapFolder(std::nullopt, false)->path, "GARMIN");
    // Having no map folder is a normal answer here: the call succeeds and holds an empty optional.
    // Only a failed call would make the outer result false.
    auto none = session->existingMapFolder(0x00020001u);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
    auto made = session->mapFolder(0x00020001u, true);
    ASSERT_TRUE(made);
    // The unit spells its folder GARMIN, but the one made on the card gets the layout's own
    // spelling, Garmin.
    EXPECT_EQ(made->path, "Garmin");
    EXPECT_EQ(session->storages()[1].mapPath, "Garmin");
}

TEST(DriveSessionFolders, AFolderThatCannotBeMadeIsTheUsersSentence) {
    TempFolder temp;
    writeFile(temp / "GARMIN/GPX/Route.gpx", "<gpx/>");
    FaultyDrive system;
    // Can be set before opening because opening makes no folder; the first mkdir comes with
    // mapFolder. With GPX at the top of the drive, maps belong in Map, not in Garmin.
    system.fail({"mkdir", "Map", EROFS});
    LogLines lines;
    auto session = openOn(volumeAt(temp / "GARMIN", "u"), {}, lines, system);
    ASSERT_TRUE(session);
    auto made = session->mapFolder(std::nullopt, true);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().errorDescription(),
              "Could not make the folder Map on the GPS. Could not make the folder: Read-only file "
              "system.");
    EXPECT_TRUE(lines.logged(
        "could not make the folder Map: Could not make the folder: Read-only file system."));
}

TEST(DriveSessionQueries, ModelFromTheDeviceFile) {
    // The maker's name is put in front unless the description already starts with it. That
    // comparison heeds case, so garmin x still gets the prefix, and a missing description falls
    // back to a general name.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {"eTrex 32x", "Garmin eTrex 32x"},
        {"Garmin eTrex 32x", "Garmin eTrex 32x"},
        {"garmin x", "Garmin garmin x"},
        {std::nullopt, "Garmin GPS"},
    };
    for (const auto& [description, model] : cases) {
        TempFolder temp;
        writeFile(temp / "GARMIN/GPX/Route.gpx", "<gpx/>");
        LogLines lines;
        auto session = openOn(volumeAt(temp / "GARMIN", "u", description), {}, lines);
        ASSERT_TRUE(session);
        EXPECT_EQ(session->model(), model);
    }
}

TEST(DriveSessionQueries, FreeSpaceThatCannotBeReadIsNone) {
    TempFolder temp;
    writeFile(temp / "GARMIN/GPX/Route.gpx", "<gpx/>");
    FaultyDrive system;
    // The empty path matches the call on any path, and the fault is there before opening, so the
    // session has to open without a reading. Free and total space then both count as 0, which errs
    // towards refusing a send.
    system.fail({"statvfs", "", EIO, 0, -1});
    LogLines lines;
    auto session = openOn(volumeAt(temp / "GARMIN", "u"), {}, lines, system);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->storages()[0].freeBytes, 0u);
    EXPECT_EQ(session->storages()[0].totalBytes, 0u);
    EXPECT_TRUE(lines.logged("could not read the free space of " + (temp / "GARMIN").string() +
                             ": statvfs: Input/output error; taking it as none"));
}

TEST(DriveSessionQueries, RealFreeSpaceComesFromTheVolume) {
    TempFolder temp;
    writeFile(temp / "GARMIN/GPX/Route.gpx", "<gpx/>");
    LogLines lines;
    auto session = openOn(volumeAt(temp / "GARMIN", "u"), {}, lines);
    ASSERT_TRUE(session);
    const auto storage = session->storages()[0];
    EXPECT_GT(storage.totalBytes, 0u);
    EXPECT_LE(storage.freeBytes, storage.totalBytes);
}

// A send the drive's own free space cannot take is refused before a byte is written, and no
// temporary file is left beside the files after a send and a delete.
TEST(DriveSessionSending, LeavesNothingHalfWritten) {
    TempFolder temp;
    LogLines lines;
    FaultyDrive system;
    layHandheld(temp / "GARMIN");
    // With 100 bytes free, the 100-byte file below is refused and the 6-byte one is accepted: a
    // file as large as the whole free space does not count as fitting.
    system.space = std::make_pair(std::uint64_t{100}, std::uint64_t{4'000'000});
    auto session = openOn(volumeAt(temp / "GARMIN", "unit-key"), {}, lines, system);
    ASSERT_TRUE(session);
    auto folder = session->gpxFolder(std::nullopt, false);
    ASSERT_TRUE(folder);
    writeFile(temp / "big.gpx", std::string(100, 'x'));
    auto refused = session->send(temp / "big.gpx", "Big.gpx", *folder);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().errorDescription(), "The GPS does not have enough free space.");
    EXPECT_FALSE(fs::exists(temp / "GARMIN" / folder->path / "Big.gpx"));

    writeFile(temp / "small.gpx", "<gpx/>");
    auto sent = session->send(temp / "small.gpx", "Small.gpx", *folder);
    ASSERT_TRUE(sent) << sent.error().errorDescription();
    auto file = fileNamed(*session, "Small.gpx");
    ASSERT_TRUE(file);
    ASSERT_TRUE(session->deleteFile(*file));
    for (const auto& entry : fs::directory_iterator(temp / "GARMIN" / folder->path))
        EXPECT_FALSE(DriveFiles::isTemporary(entry.path().filename().string()));
}

}  // namespace
}  // namespace pathwright::kit
