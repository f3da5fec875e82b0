// SPDX-License-Identifier: GPL-3.0-or-later
// What every GPSSession promises its callers, on one unit reached over MTP (the fake libmtp on a
// fixture) and the same unit mounted as drives (the fixture's storage folders copied into
// volumes), for each way Garmin lays out its folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../drive/faulty_drive.h"
#include "../drive/log_lines.h"
#include "../drive/unit_folders.h"
#include "../mtp/mtp_unit.h"
#include "device/device_identity.h"
#include "drive/drive_session.h"
#include "mtp/mtp_session.h"
#include "testkit/temp_folder.h"

namespace pathwright::kit {
namespace {

namespace fs = std::filesystem;
using testkit::readFile;
using testkit::writeFile;

// Runs one set of tests through the GPSSession interface for six pairings of transport and folder
// layout, so callers can rely on the same answers from either kind of session. SetUp builds the
// one session a case needs, and gps() hides which it is. The tests take DeviceFile records from
// listings, pass them back to verify, download, rename or delete, and compare the outcome with
// what the Layout expects. Free space needs help from the test: a drive case must call unitFrees
// before a send or delete whose free bytes are checked afterwards.
enum class Transport { mtp, drive };

// What a session must report for one fixture. The GPX path, map path and layout are compared with
// the first storage, while the three file lists cover the storages together.
struct Layout {
    const char* fixture;                      ///< under kit/tests/mtp/fixtures
    std::vector<std::string> storageFolders;  ///< the fixture's storages, unit first
    DeviceLayout layout;
    std::string gpxPath;
    std::optional<std::string> mapPath;
    std::vector<std::string> gpxFiles;  ///< of every storage, each storage's sorted by name
    std::vector<std::string> archive;
    std::vector<std::string> maps;
    std::string fileSuffix;
};

struct SessionCase {
    Transport transport;
    Layout layout;
};

// Also serves as the GoogleTest parameter name, which may hold only letters, digits and
// underscores, so a fixture folder must be named accordingly. The watch on drives becomes
// "Drive_watch".
std::string caseName(const SessionCase& c) {
    return std::string(c.transport == Transport::mtp ? "Mtp_" : "Drive_") + c.layout.fixture;
}

// GoogleTest prints the parameter with this in its messages; without it a SessionCase would show
// as raw bytes.
std::ostream& operator<<(std::ostream& out, const SessionCase& c) { return out << caseName(c); }

std::vector<std::string> names(const std::vector<DeviceFile>& files) {
    std::vector<std::string> out;
    for (const DeviceFile& file : files) out.push_back(file.name);
    return out;
}

class GPSSessionContract : public ::testing::TestWithParam<SessionCase> {
  protected:
    void SetUp() override {
        const SessionCase& c = GetParam();
        const fs::path fixture = testing::fixture(c.layout.fixture);
        if (c.transport == Transport::mtp) {
            auto problem = fake_.load(fixture.string());
            // A fatal failure in SetUp keeps GoogleTest from running the test body, so gps() is
            // not reached without a session.
            ASSERT_FALSE(problem) << *problem;
            mtp_ = std::make_unique<testing::OpenedUnit>(fake_, lines_.log);
            ASSERT_TRUE(mtp_->session) << mtp_->session.error().errorDescription();
            // Leaving here keeps drive_ null, which is how unitFrees knows there is no drive to
            // adjust.
            return;
        }
        std::vector<DriveVolume> volumes;
        for (const std::string& storage : c.layout.storageFolders) {
            const fs::path volume = temp_ / "volumes" / storage;
            fs::create_directories(volume);
            // The tests write, rename and delete, so they work on a copy and the fixture stays as
            // it is. The volume folder already exists, so the contents of the storage folder land
            // directly in it.
            fs::copy(fixture / storage, volume, fs::copy_options::recursive);
            volumes.push_back(testing::volumeAt(volume, "key-" + storage));
        }
        // Free bytes first, capacity second. Fixed figures make the free space the same on
        // whatever machine runs the test.
        drives_.space = std::make_pair(std::uint64_t{1'000'000}, std::uint64_t{4'000'000});
        // The first volume is the unit itself and the others come along as further storages; with
        // a single storage folder that second list is empty.
        auto opened = DriveSession::open(
            volumes.front(), std::vector<DriveVolume>(volumes.begin() + 1, volumes.end()),
            lines_.log, drives_);
        ASSERT_TRUE(opened) << opened.error().errorDescription();
        drive_ = std::move(*opened);
    }

    GPSSession& gps() {
        // The first dereference opens the result held by the OpenedUnit, the second the pointer
        // inside it.
        if (mtp_) return **mtp_->session;
        return *drive_;
    }

    /// What the unit reports as free after a write or delete of this many bytes: a drive's file
    /// system is asked again, an MTP session counts for itself.
    void unitFrees(std::int64_t bytes) {
        if (!drive_) return;
        // The sum is done in signed numbers so that a write can pass a negative amount: after
        // unitFrees(-13) the 1000000 free bytes become 999987.
        drives_.space->first =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(drives_.space->first) + bytes);
    }

    /// The file's bytes as the unit has them, read back through the session.
    std::string readBack(const DeviceFile& file) {
        // Each call downloads to the same path, so this also relies on a download replacing the
        // copy left by the one before. A failure comes back as bracketed text, which puts the
        // reason into the failed comparison.
        const fs::path copy = temp_ / "read back";
        auto read = gps().download(file, copy);
        if (!read) return "(not read: " + read.error().errorDescription() + ")";
        return readFile(copy);
    }

    // Builds the ending that paths and log lines carry, for a storage given by its index in
    // storages(). With one storage it is empty.
    std::string suffixOf(std::size_t storage) {
        const auto storages = gps().storages();
        return storages.size() > 1 ? " on the " + storages[storage].name : "";
    }

    // Members are destroyed from last to first, so the sessions go before the fakes and the log
    // they were given, and the folder that holds the volumes goes last.
    testkit::TempFolder temp_{"pw-contract"};
    testing::LogLines lines_;
    FakeMtp fake_;
    std::unique_ptr<testing::OpenedUnit> mtp_;
    testing::FaultyDrive drives_;
    std::unique_ptr<DriveSession> drive_;
};

TEST_P(GPSSessionContract, ReadsTheStoragesFoldersAndFiles) {
    const Layout& c = GetParam().layout;
    const auto storages = gps().storages();
    ASSERT_EQ(storages.size(), c.storageFolders.size());
    EXPECT_EQ(std::count_if(storages.begin(), storages.end(),
                            [](const DeviceStorage& s) { return s.primary; }),
              1);
    // The count above would also accept the card as the primary storage; this fixes it to the
    // first.
    EXPECT_TRUE(storages[0].primary);
    EXPECT_EQ(storages[0].gpxPath, c.gpxPath);
    EXPECT_EQ(storages[0].mapPath, c.mapPath);
    EXPECT_EQ(storages[0].layout, c.layout);
    EXPECT_EQ(gps().layout(), c.layout);

    // With no storage named, the folder must be the one on the first storage, as the storage ID
    // below confirms.
    auto gpx = gps().gpxFolder(std::nullopt, false);
    ASSERT_TRUE(gpx);
    EXPECT_EQ(gpx->path, c.gpxPath);
    EXPECT_EQ(gpx->storageID, storages[0].id);
    auto existingMap = gps().existingMapFolder(std::nullopt);
    // A missing map folder is no error here: the call succeeds and the optional inside it is
    // empty. mapFolder answers the same situation with an error, so callers that only want to look
    // use this one.
    ASSERT_TRUE(existingMap);
    EXPECT_EQ(existingMap->has_value(), c.mapPath.has_value());
    if (c.mapPath) {
        EXPECT_EQ(gps().mapFolder(std::nullopt, false)->path, *c.mapPath);
    } else {
        // The flag decides which refusal is given: with true the unit is said to take no maps at
        // all, with false only that the folder is missing.
        EXPECT_EQ(gps().mapFolder(std::nullopt, true).error().errorDescription(),
                  "This watch takes no maps from Pathwright. Courses go to it; maps do not.");
        EXPECT_EQ(gps().mapFolder(std::nullopt, false).error().errorDescription(),
                  "There is no Map folder.");
    }

    auto files = gps().gpxFiles();
    ASSERT_TRUE(files);
    // The vectors are compared in order, so this checks the sorting within each storage as well as
    // the names.
    EXPECT_EQ(names(*files), c.gpxFiles);
    auto archive = gps().archiveFiles();
    ASSERT_TRUE(archive);
    EXPECT_EQ(names(*archive), c.archive);
    auto maps = gps().mapFiles();
    ASSERT_TRUE(maps);
    EXPECT_EQ(names(*maps), c.maps);

    auto inFolder = gps().gpxFiles(*gpx);
    ASSERT_TRUE(inFolder);
    // Without this an empty folder would let the loop below pass with nothing checked.
    ASSERT_FALSE(inFolder->empty());
    for (const DeviceFile& file : *inFolder) {
        SCOPED_TRACE(file.name);
        // Lower-cased first because the fixtures hold names such as "Ride.FIT" and "trip2.GPX",
        // which must count too.
        EXPECT_TRUE(DeviceRules::lowerCased(file.name).ends_with(c.fileSuffix));
        EXPECT_EQ(gps().folder(file).path, c.gpxPath);
        EXPECT_EQ(gps().path(file), c.gpxPath + "/" + file.name + suffixOf(0));
        auto again = gps().verify(file);
        ASSERT_TRUE(again);
        // A file nobody touched verifies to an equal record, so a caller may go on with either
        // one.
        EXPECT_EQ(*again, file);
        EXPECT_EQ(readBack(file).size(), file.size);
    }

    // The top of the storage, files and folders together in natural name order.
    auto top = gps().list(std::nullopt, storages[0].id);
    ASSERT_TRUE(top);
    std::vector<std::string> topNames;
    for (const DeviceListing& entry : *top) topNames.push_back(entry.name);
    std::vector<std::string> expected;
    for (const auto& entry :
         fs::directory_iterator(testing::fixture(c.fixture) / c.storageFolders.front()))
        expected.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so both lists are sorted the same way. What is
    // compared is therefore which names are there, not the order list gave them.
    std::sort(expected.begin(), expected.end());
    std::sort(topNames.begin(), topNames.end());
    EXPECT_EQ(topNames, expected);

    const DeviceIdentity identity = gps().identity(temp_.path());
    EXPECT_EQ(identity.layout, c.layout);
    ASSERT_EQ(identity.storages.size(), storages.size());
    EXPECT_NE(identity.storages[0].folders.find("routes in " + c.gpxPath), std::string::npos);
}

TEST_P(GPSSessionContract, SendsReplacesDownloadsAndDeletes) {
    const Layout& c = GetParam().layout;
    writeFile(temp_ / ("new" + c.fileSuffix), "first version");
    writeFile(temp_ / ("newer" + c.fileSuffix), "second, longer version");
    const std::string name = "Sent" + c.fileSuffix;
    auto folder = gps().gpxFolder(std::nullopt, true);
    ASSERT_TRUE(folder);
    const std::uint64_t freeBefore = gps().storages()[0].freeBytes;

    std::vector<double> progress;
    // "first version" is 13 bytes. The drive's figure changes before the send so that it is
    // already right when the session asks for it again.
    unitFrees(-13);
    auto id = gps().send(temp_ / ("new" + c.fileSuffix), name, *folder,
                         [&](double f) { progress.push_back(f); });
    ASSERT_TRUE(id) << id.error().errorDescription();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    // Progress may repeat a value but may not go back, and it has to end at exactly 1.0.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(gps().storages()[0].freeBytes, freeBefore - 13);
    EXPECT_TRUE(lines_.noted("wrote " + c.gpxPath + "/" + name + suffixOf(0) + " (" +
                             DeviceIdentity::bytes(13) + ") to the GPS in "));

    auto listed = gps().gpxFiles(*folder);
    ASSERT_TRUE(listed);
    auto sent = std::find_if(listed->begin(), listed->end(),
                             [&](const DeviceFile& f) { return f.name == name; });
    ASSERT_NE(sent, listed->end());
    // The ID returned by send is the one the listing shows, so a caller can find its own file
    // without going by name.
    EXPECT_EQ(sent->id, *id);
    EXPECT_EQ(sent->size, 13u);

    // Replacing, as the safe operations do it: verify, copy, delete, send under the same name.
    auto current = gps().verify(*sent);
    ASSERT_TRUE(current);
    // The new text has 22 bytes, and the 13 of the file about to go are counted as room.
    ASSERT_TRUE(gps().checkRoom(22, name, std::nullopt, {*current}));
    const fs::path backup = temp_ / ("backup" + c.fileSuffix);
    std::vector<double> downloaded;
    ASSERT_TRUE(gps().download(*current, backup, [&](double f) { downloaded.push_back(f); }));
    EXPECT_EQ(readFile(backup), "first version");
    ASSERT_FALSE(downloaded.empty());
    EXPECT_EQ(downloaded.back(), 1.0);
    unitFrees(13);
    // By now the copy has been read back and compared, so the old contents exist on the computer
    // before the unit loses them.
    ASSERT_TRUE(gps().deleteFile(*current, backup));
    EXPECT_EQ(gps().storages()[0].freeBytes, freeBefore);
    EXPECT_TRUE(lines_.noted("deleted " + c.gpxPath + "/" + name + suffixOf(0) + " (" +
                             DeviceIdentity::bytes(13) + ") from the GPS"));
    unitFrees(-22);
    auto replaced = gps().send(temp_ / ("newer" + c.fileSuffix), name, *folder);
    ASSERT_TRUE(replaced);
    // A file sent under the same name is a new file with a new ID.
    EXPECT_NE(*replaced, *id);

    // The record read before the replacement is no longer the file on the unit.
    EXPECT_EQ(gps().verify(*current).error().kind(), DeviceError::Kind::changed);

    auto after = gps().gpxFiles(*folder);
    ASSERT_TRUE(after);
    auto fresh = std::find_if(after->begin(), after->end(),
                              [&](const DeviceFile& f) { return f.name == name; });
    ASSERT_NE(fresh, after->end());
    EXPECT_EQ(readBack(*fresh), "second, longer version");
    // The copy's path is optional; here the file is deleted without one.
    ASSERT_TRUE(gps().deleteFile(*fresh));
    auto gone = gps().gpxFiles(*folder);
    ASSERT_TRUE(gone);
    EXPECT_TRUE(std::none_of(gone->begin(), gone->end(),
                             [&](const DeviceFile& f) { return f.name == name; }));
}

TEST_P(GPSSessionContract, ChecksRoomStrictlyCountingWhatIsReplaced) {
    const auto storages = gps().storages();
    const std::uint64_t free = storages[0].freeBytes;
    // A file exactly as large as the free space is refused: the size must be less than what is
    // free.
    auto full = gps().checkRoom(free, "Big.gpx", std::nullopt);
    ASSERT_FALSE(full);
    // The message names the storage only if there is more than one to confuse it with.
    const std::optional<std::string_view> storageName =
        storages.size() > 1 ? std::optional<std::string_view>(storages[0].name) : std::nullopt;
    EXPECT_EQ(full.error(), DeviceError::notEnoughRoom("Big.gpx", free, free, storageName));
    EXPECT_TRUE(lines_.logged("not writing Big.gpx" + suffixOf(0) + ": "));
    // Replacing a one-byte file makes the room free + 1, so the size refused above now fits.
    EXPECT_TRUE(gps().checkRoom(free, "Big.gpx", std::nullopt, {DeviceFile{7, "Old.gpx", 1}}));
    // One byte under the free space passes, here with the storage named by its ID instead of left
    // out.
    EXPECT_TRUE(gps().checkRoom(free - 1, "Big.gpx", storages[0].id));
}

TEST_P(GPSSessionContract, AnUnknownStorageIsGone) {
    const std::string gone = "That storage is not on the GPS any more. Choose where to send again.";
    constexpr std::uint32_t unknown = 0x00990001u;
    // An ID that matches no storage has to be refused by each of these calls. Falling back to the
    // first storage would put files where the user did not choose.
    EXPECT_EQ(gps().checkRoom(1, "Big.gpx", unknown).error().errorDescription(), gone);
    EXPECT_EQ(gps().gpxFolder(unknown, true).error().errorDescription(), gone);
    EXPECT_EQ(gps().mapFolder(unknown, true).error().errorDescription(), gone);
    EXPECT_EQ(gps().existingMapFolder(unknown).error().errorDescription(), gone);
}

TEST_P(GPSSessionContract, StorageSuffixNamesTheStorageOnlyWhenThereAreSeveral) {
    const auto storages = gps().storages();
    auto files = gps().gpxFiles();
    ASSERT_TRUE(files);
    for (const DeviceFile& file : *files) {
        SCOPED_TRACE(file.name);
        // gpxFiles() without a folder joins the files of the storages, so each file's own
        // storageID decides which name its path must end with.
        const auto at = std::find_if(storages.begin(), storages.end(), [&](const DeviceStorage& s) {
            return s.id == file.storageID;
        });
        ASSERT_NE(at, storages.end());
        const std::string suffix = storages.size() > 1 ? " on the " + at->name : "";
        EXPECT_TRUE(gps().path(file).ends_with("/" + file.name + suffix)) << gps().path(file);
    }
    for (const DeviceStorage& storage : storages) {
        // Only storages without a GPX folder are of interest here, so for some layouts the loop
        // may check nothing.
        if (storage.gpxPath) continue;
        // The name is added without counting storages: in all three layouts the first storage has
        // a GPX folder, so one without it must be a further storage.
        EXPECT_EQ(gps().gpxFolder(storage.id, false).error().errorDescription(),
                  DeviceError::noGPXFolderOn(" on the " + storage.name).errorDescription());
    }
}

TEST_P(GPSSessionContract, RenamesAsRenamesOverSays) {
    const Layout& c = GetParam().layout;
    writeFile(temp_ / "a", "to rename");
    writeFile(temp_ / "b", "in the way");
    auto folder = gps().gpxFolder(std::nullopt, false);
    ASSERT_TRUE(folder);
    auto first = gps().send(temp_ / "a", "First" + c.fileSuffix, *folder);
    auto second = gps().send(temp_ / "b", "Second" + c.fileSuffix, *folder);
    ASSERT_TRUE(first && second);
    // Lists the folder afresh on each call, because a record taken before a rename no longer
    // describes the file. Empty means no such name, or a listing that failed.
    auto find = [&](const std::string& name) -> std::optional<DeviceFile> {
        auto listed = gps().gpxFiles(*folder);
        if (!listed) return std::nullopt;
        for (const DeviceFile& file : *listed)
            if (file.name == name) return file;
        return std::nullopt;
    };
    // The last argument says whether the new name may already be taken; false fits here, where it
    // is free.
    auto renamed = gps().rename(*find("First" + c.fileSuffix), "Renamed" + c.fileSuffix, false);
    ASSERT_TRUE(renamed) << renamed.error().errorDescription();
    auto now = find("Renamed" + c.fileSuffix);
    ASSERT_TRUE(now);
    EXPECT_EQ(readBack(*now), "to rename");
    // The old name must be gone, or the rename would have been a copy.
    EXPECT_FALSE(find("First" + c.fileSuffix));

    // Replacing by rename is not promised by every session. One that answers false here has to be
    // replaced through a delete and a new send, as in the test further up.
    if (!gps().renamesOver()) return;
    auto over = gps().rename(*now, "Second" + c.fileSuffix, true);
    ASSERT_TRUE(over) << over.error().errorDescription();
    // One file is left of the two: it has the second name and the first one's contents, and "in
    // the way" is gone.
    auto taken = find("Second" + c.fileSuffix);
    ASSERT_TRUE(taken);
    EXPECT_EQ(readBack(*taken), "to rename");
    EXPECT_FALSE(find("Renamed" + c.fileSuffix));
}

// "Card Route.gpx" stands last although its name sorts before "Current.gpx": the files of the unit
// come first and those of the card after them.
const Layout handheld{"handheld",
                      {"internal", "card"},
                      DeviceLayout::handheld,
                      "Garmin/GPX",
                      "Garmin",
                      {"Current.gpx", "Route 9.gpx", "Route 10.gpx", "Card Route.gpx"},
                      {"2024-05-01.gpx"},
                      {"gmapbmap.img", "gmapsupp.img", "gmapsupp2.img"},
                      ".gpx"};
// The empty archive list still expects archiveFiles to succeed; a unit with nothing archived is no
// error.
const Layout automotive{"automotive",
                        {"internal"},
                        DeviceLayout::automotive,
                        "GPX",
                        "Map",
                        {"Trip.gpx", "trip2.GPX"},
                        {},
                        {"gmapsupp.img"},
                        ".gpx"};
// The missing map path sends the folder test down its refusal branch, and mapFiles must then give
// an empty list, not an error.
const Layout watch{"watch",
                   {"Primary"},
                   DeviceLayout::watch,
                   "Garmin/NewFiles",
                   std::nullopt,
                   {"Ride.FIT", "Waiting.fit"},
                   {"2024-06-01-07-00-00.fit"},
                   {},
                   ".fit"};

// The lambda unwraps the parameter info GoogleTest passes in, since caseName takes the SessionCase
// itself.
INSTANTIATE_TEST_SUITE_P(TransportsAndLayouts, GPSSessionContract,
                         ::testing::Values(SessionCase{Transport::mtp, handheld},
                                           SessionCase{Transport::drive, handheld},
                                           SessionCase{Transport::mtp, automotive},
                                           SessionCase{Transport::drive, automotive},
                                           SessionCase{Transport::mtp, watch},
                                           SessionCase{Transport::drive, watch}),
                         [](const auto& each) { return caseName(each.param); });

}  // namespace
}  // namespace pathwright::kit
