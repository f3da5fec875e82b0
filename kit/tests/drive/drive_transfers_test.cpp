// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "drive/drive_session.h"
#include "faulty_drive.h"
#include "log_lines.h"
#include "testkit/temp_folder.h"
#include "unit_folders.h"

namespace pathwright::kit {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using testkit::readFile;
using testkit::TempFolder;
using testkit::writeFile;

/// A handheld on a test folder, opened through a faulty system so any call can be made to fail.
class DriveTransfers : public ::testing::Test {
  protected:
    // The free space is set before opening so that no test depends on the disk it runs on. The
    // source file is 20 bytes long, a number that log lines below repeat.
    void SetUp() override {
        layHandheld(temp / "GARMIN");
        writeFile(temp / "route.gpx", "<gpx>new route</gpx>");
        system.space = std::make_pair(std::uint64_t{1'000'000}, std::uint64_t{2'000'000});
        open({});
    }

    // Replaces any earlier session, so a test can reopen the unit with cards. The gpx folder is
    // fetched again from the new session, since send accepts only folders known to the session it
    // is called on.
    void open(const std::vector<DriveVolume>& cards) {
        auto opened = DriveSession::open(volumeAt(temp / "GARMIN", "u"), cards, lines.log, system);
        ASSERT_TRUE(opened) << opened.error().errorDescription();
        session = std::move(*opened);
        gpx = *session->gpxFolder(std::nullopt, false);
    }

    // Looks through the routes first and then the maps, each listed afresh, and returns the first
    // match. A missing name is recorded as a test failure and gives an empty record, so the
    // calling test goes on running.
    DeviceFile file(const std::string& name) {
        auto routes = session->gpxFiles();
        auto maps = session->mapFiles();
        for (const auto* list : {&routes, &maps})
            for (const DeviceFile& found : **list)
                if (found.name == name) return found;
        ADD_FAILURE() << name << " not listed";
        return {};
    }

    fs::path onUnit(const std::string& relative) const { return temp / "GARMIN" / relative; }

    TempFolder temp;
    FaultyDrive system;
    LogLines lines;
    // Declared after the folder, the system and the log lines, and so destroyed before them; the
    // session uses the system and the log for as long as it lives.
    std::unique_ptr<DriveSession> session;
    DeviceFolder gpx;
};

TEST_F(DriveTransfers, LeftoversOfAnUnfinishedWriteGoBeforeTheNextSend) {
    writeFile(onUnit("Garmin/GPX/.pathwright-0A1B2C3D.part"), "half");
    writeFile(onUnit("Garmin/GPX/.pathwright-DEADBEEF.part"), "half");
    // Carries the same digits as the first leftover, but in capitals. Leftovers are matched with
    // regard to case, so this file counts as someone else's and must survive the clean-up.
    writeFile(onUnit("Garmin/GPX/.PATHWRIGHT-0A1B2C3D.part"), "not ours");
    // A leftover that cannot be deleted is logged and passed over; the send after it still has to
    // succeed.
    system.fail({"unlink", "DEADBEEF", EACCES});

    ASSERT_TRUE(session->send(temp / "route.gpx", "New.gpx", gpx));

    EXPECT_FALSE(fs::exists(onUnit("Garmin/GPX/.pathwright-0A1B2C3D.part")));
    EXPECT_TRUE(fs::exists(onUnit("Garmin/GPX/.PATHWRIGHT-0A1B2C3D.part")));
    EXPECT_TRUE(lines.noted(
        "deleted Garmin/GPX/.pathwright-0A1B2C3D.part, left by a write that did not finish"));
    EXPECT_TRUE(
        lines.logged("could not delete the leftover .pathwright-DEADBEEF.part: Could not "
                     "delete: Permission denied."));
    EXPECT_EQ(readFile(onUnit("Garmin/GPX/New.gpx")), "<gpx>new route</gpx>");
}

TEST_F(DriveTransfers, AFileAlreadyUnderTheNameIsNeverOverwritten) {
    auto sent = session->send(temp / "route.gpx", "Route 9.gpx", gpx);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().errorDescription(),
              "Could not write Route 9.gpx to the GPS. Route 9.gpx is already there.");
    EXPECT_TRUE(
        lines.logged("writing Garmin/GPX/Route 9.gpx (20 bytes) failed: Route 9.gpx is "
                     "already there.; nothing was left under its name"));
    // The old content is compared, not just the presence of the file, since an overwrite would
    // also leave a file under this name.
    EXPECT_EQ(readFile(onUnit("Garmin/GPX/Route 9.gpx")), "<gpx>9</gpx>");
}

TEST_F(DriveTransfers, AFailedWriteLeavesNothingAndRereadsTheSpace) {
    // The match on .pathwright- shows that the bytes are flushed under a temporary name. The
    // failure therefore comes before New.gpx exists, and the session has to remove the temporary
    // file itself.
    system.fail({"fsync", ".pathwright-", EIO});
    // SetUp opened the session with 1,000,000 bytes free. Seeing 999,000 afterwards is possible
    // only if the space was read again after opening.
    system.space = std::make_pair(std::uint64_t{999'000}, std::uint64_t{2'000'000});
    auto sent = session->send(temp / "route.gpx", "New.gpx", gpx);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().errorDescription(),
              "Could not write New.gpx to the GPS. Could not flush: Input/output error.");
    EXPECT_EQ(session->storages()[0].freeBytes, 999'000u);
    EXPECT_FALSE(fs::exists(onUnit("Garmin/GPX/New.gpx")));
    for (const auto& entry : fs::directory_iterator(onUnit("Garmin/GPX")))
        EXPECT_FALSE(DriveFiles::isTemporary(entry.path().filename().string()));
}

TEST_F(DriveTransfers, SendRefusals) {
    struct Refusal {
        const char* name;
        std::string fileName;
        DeviceFolder into;
        fs::path source;
        std::string sentence;
    };
    // A record for the folder consists of storage id, folder id and path, and the first two cases
    // spoil one id each. Current.GPX shows that reserved names are matched without regard to case.
    const std::vector<Refusal> cases = {
        {"a folder this session has not seen",
         "New.gpx",
         {gpx.storageID, 4242, "Garmin/Elsewhere"},
         temp / "route.gpx",
         "The folder Garmin/Elsewhere is not on the GPS any more."},
        {"a storage that is gone",
         "New.gpx",
         {0x00090001u, gpx.id, gpx.path},
         temp / "route.gpx",
         "That storage is not on the GPS any more. Choose where to send again."},
        {"a reserved name", "Current.GPX", gpx, temp / "route.gpx",
         "Current.GPX belongs to the GPS and cannot be changed from here."},
        {"one of Garmin's maps", "gmapbmap.img", gpx, temp / "route.gpx",
         "gmapbmap.img belongs to the GPS and cannot be changed from here."},
        {"a name with a folder in it", "../../escape.gpx", gpx, temp / "route.gpx",
         "../../escape.gpx is not a name the app can write on the GPS."},
        {"a source that is not there", "New.gpx", gpx, temp / "missing.gpx",
         "Could not read the size of missing.gpx: No such file or directory."},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts the calls made on the drive's own path, so that the comparison after the send
        // proves the refusal came before the drive was touched. Looking at the source file does
        // not count, as it lies outside that path.
        const std::size_t callsBefore = system.callsOn((temp / "GARMIN").string()).size();
        auto sent = session->send(c.source, c.fileName, c.into);
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error().errorDescription(), c.sentence);
        EXPECT_EQ(system.callsOn((temp / "GARMIN").string()).size(), callsBefore);
    }
    EXPECT_FALSE(fs::exists(temp / "escape.gpx"));
}

TEST_F(DriveTransfers, AFileThatCannotBeExaminedAfterWritingHasIdZero) {
    // The fault has to land on the look taken after the write, not on an earlier one. By then the
    // file is complete, so the send still reports success, and id 0 tells the caller that the id
    // is unknown.
    system.fail({"lstat", "/New.gpx", EIO, 1});
    auto sent = session->send(temp / "route.gpx", "New.gpx", gpx);
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, 0u);
    EXPECT_TRUE(
        lines.logged("could not look at Garmin/GPX/New.gpx just after writing it: "
                     "Input/output error; its id is not known"));
    EXPECT_EQ(readFile(onUnit("Garmin/GPX/New.gpx")), "<gpx>new route</gpx>");
}

TEST_F(DriveTransfers, DeleteAndDownloadOfFilesNotAsRead) {
    // A genuine record serves as the base, and each case below bends its storage, parent or name,
    // so the refusal can be traced to that change.
    const DeviceFile route = file("Route 9.gpx");
    struct Case {
        const char* name;
        DeviceFile file;
    };
    // A name no listing gives must not reach a file outside its folder.
    const std::vector<Case> cases = {
        {"unknown parent", DeviceFile{route.id, route.name, route.size, route.storageID, 4242}},
        {"unknown storage",
         DeviceFile{route.id, route.name, route.size, 0x00090001u, route.parentID}},
        {"name leading out of the folder",
         DeviceFile{route.id, "../GarminDevice.xml", 9, route.storageID, route.parentID}},
        {"name of the folder itself",
         DeviceFile{route.id, "..", 0, route.storageID, route.parentID}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(session->deleteFile(c.file).error().kind(), DeviceError::Kind::changed);
        EXPECT_EQ(session->download(c.file, temp / "copy").error().kind(),
                  DeviceError::Kind::changed);
    }
    // From Garmin/GPX, the name ../GarminDevice.xml leads to this existing file. Its survival
    // shows that the name was refused, not merely that nothing was found there.
    EXPECT_TRUE(fs::exists(onUnit("Garmin/GarminDevice.xml")));
    EXPECT_TRUE(fs::exists(onUnit("Garmin/GPX/Route 9.gpx")));
    EXPECT_FALSE(fs::exists(temp / "copy"));
}

TEST_F(DriveTransfers, DeleteRefusesTheUnitsOwnFiles) {
    const DeviceFile current = file("Current.gpx");
    EXPECT_EQ(session->deleteFile(current).error().errorDescription(),
              "Current.gpx belongs to the GPS and cannot be changed from here.");
    EXPECT_EQ(session->deleteFile(file("gmapbmap.img")).error().errorDescription(),
              "gmapbmap.img belongs to the GPS and cannot be changed from here.");
    EXPECT_TRUE(fs::exists(onUnit("Garmin/GPX/Current/Current.gpx")));
    EXPECT_TRUE(fs::exists(onUnit("Garmin/gmapbmap.img")));
    // This map lies in the same folder as gmapbmap.img and can be deleted, so the refusal goes by
    // the file's name and not by its folder.
    EXPECT_TRUE(session->deleteFile(file("gmapsupp.img")));
}

TEST_F(DriveTransfers, AFailedDeleteNamesTheBackup) {
    const DeviceFile route = file("Route 9.gpx");
    // The fault must last for both deletes below. The first is given the path of a backup and the
    // second is not, and only the first sentence may mention a copy.
    system.fail({"unlink", "Route 9.gpx", EROFS, 0, -1});
    EXPECT_EQ(
        session->deleteFile(route, temp / "Backups/20240501-120000/Route 9.gpx")
            .error()
            .errorDescription(),
        "Could not delete Route 9.gpx on the GPS. Could not delete: Read-only file system. A copy "
        "is in Backups: " +
            (temp / "Backups/20240501-120000/Route 9.gpx").string());
    EXPECT_EQ(session->deleteFile(route).error().errorDescription(),
              "Could not delete Route 9.gpx on the GPS. Could not delete: Read-only file system.");
    EXPECT_TRUE(
        lines.logged("deleting Garmin/GPX/Route 9.gpx on the GPS failed: Could not delete: "
                     "Read-only file system."));
}

TEST_F(DriveTransfers, AFailedDownloadIsAReadSentence) {
    system.fail({"read", "Route 9.gpx", EIO});
    auto copied = session->download(file("Route 9.gpx"), temp / "copy.gpx");
    ASSERT_FALSE(copied);
    EXPECT_EQ(
        copied.error().errorDescription(),
        "Could not read a file from the GPS. Could not read Route 9.gpx: Input/output error.");
    EXPECT_TRUE(lines.logged("reading Garmin/GPX/Route 9.gpx from the GPS failed: "));
}

TEST_F(DriveTransfers, RoomOnACardNamesTheCard) {
    fs::create_directories(temp / "CARD/Garmin/GPX");
    open({volumeAt(temp / "CARD", "c", std::nullopt)});
    // Lowered after opening, so the figures in the refusal must come from a new reading and not
    // from the 1,000,000 bytes seen at the start.
    system.space = std::make_pair(std::uint64_t{1000}, std::uint64_t{2000});
    // Needing 1000 bytes with exactly 1000 free is refused. Both figures are rounded for display,
    // which is why the sentence shows 1 KB on either side.
    auto full = session->checkRoom(1000, "Big.gpx", 0x00020001u, {});
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().errorDescription(),
              "The Memory Card does not have enough free space for Big.gpx (1 KB, 1 KB available). "
              "Nothing was changed.");
    EXPECT_TRUE(
        lines.logged("not writing Big.gpx on the Memory Card: 1 KB and there is 1 KB free"));

    // The sizes of the files in the list count as room to be gained: 1000 free plus 500 makes
    // 1500, enough for the 1000 bytes that were refused above.
    auto withFreed =
        session->checkRoom(1000, "Big.gpx", 0x00020001u, {DeviceFile{1, "Old.gpx", 500}});
    ASSERT_TRUE(withFreed);

    writeFile(temp / "big.gpx", std::string(1000, 'b'));
    auto card = session->gpxFolder(0x00020001u, false);
    ASSERT_TRUE(card);
    // Send checks the space for itself, whether or not checkRoom was called, and its shorter
    // sentence names the card but not the file.
    EXPECT_EQ(session->send(temp / "big.gpx", "Big.gpx", *card).error().errorDescription(),
              "The Memory Card does not have enough free space.");
}

// Folder ids ignore case, so GPX and gpx on a drive that tells them apart end up with one id.
// Sending by that id could reach the wrong folder, so the session refuses instead of choosing.
TEST(DriveAmbiguousFolders, AFolderIdShownByTwoFoldersIsNotSentInto) {
    TempFolder temp;
    writeFile(temp / "GARMIN/GPX/Upper.gpx", "<gpx/>");
    writeFile(temp / "GARMIN/gpx/Lower.gpx", "<gpx/>");
    writeFile(temp / "route.gpx", "<gpx/>");
    LogLines lines;
    auto opened = DriveSession::open(volumeAt(temp / "GARMIN", "u"), {}, lines.log);
    ASSERT_TRUE(opened);
    auto& session = **opened;
    auto folder = session.gpxFolder(std::nullopt, false);
    ASSERT_TRUE(folder);

    auto sent = session.send(temp / "route.gpx", "New.gpx", *folder);
    ASSERT_FALSE(sent);
    // Which of the two folders gpxFolder returns is left open, so the expected sentence uses the
    // returned path, and both folders are checked for the file below.
    EXPECT_EQ(
        sent.error().errorDescription(),
        "The folder " + folder->path +
            " cannot be told apart from another folder on the GPS, so nothing was sent into it.");
    EXPECT_TRUE(lines.logged("get the same id"));
    EXPECT_FALSE(fs::exists(temp / "GARMIN/GPX/New.gpx"));
    EXPECT_FALSE(fs::exists(temp / "GARMIN/gpx/New.gpx"));
}

}  // namespace
}  // namespace pathwright::kit
