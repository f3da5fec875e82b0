#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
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

// One layout: the function that builds the folders, then the answers expected from a session on
// them. An empty mapPath means that the unit has no map folder, which changes the errors expected
// as well as the path.
struct LayoutCase {
    const char* name;
    void (*lay)(const fs::path&);
    DeviceLayout layout;
    std::string gpxPath;
    std::optional<std::string> mapPath;
    std::vector<std::string> gpxFiles;
    std::vector<std::string> archive;
    std::vector<std::string> maps;
    // Extension of the files the tests send, so that a sent file is one the layout's route listing
    // shows: .fit for the watch, .gpx for the others.
    std::string suffix;
};

// GoogleTest finds this through the type's namespace and prints the case by name instead of
// dumping its bytes.
std::ostream& operator<<(std::ostream& out, const LayoutCase& c) { return out << c.name; }

// Keeps the listing's order, so comparing the result with a case checks the sorting too: Route
// 9.gpx must come before Route 10.gpx, which plain text order would reverse.
std::vector<std::string> names(const std::vector<DeviceFile>& files) {
    std::vector<std::string> out;
    for (const DeviceFile& file : files) out.push_back(file.name);
    return out;
}

/// The session's contract, on a unit laid out as each kind of Garmin lays out its folders.
class DriveSessionContract : public ::testing::TestWithParam<LayoutCase> {
  protected:
    void SetUp() override {
        GetParam().lay(temp / "GARMIN");
        // Free bytes first, then total. Set before the session opens, so that the storages it
        // reports from the start carry these figures.
        system.space = std::make_pair(std::uint64_t{1'000'000}, std::uint64_t{4'000'000});
        auto opened =
            DriveSession::open(volumeAt(temp / "GARMIN", "unit-key"), {}, lines.log, system);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // session without checking it for null.
        ASSERT_TRUE(opened) << opened.error().errorDescription();
        session = std::move(*opened);
    }

    GPSSession& gps() { return *session; }

    TempFolder temp;
    FaultyDrive system;
    LogLines lines;
    // Declared last and therefore destroyed first, while the log, the drive system and the folder
    // it was opened with still exist.
    std::unique_ptr<DriveSession> session;
};

TEST_P(DriveSessionContract, ReadsTheStorageFoldersAndFiles) {
    const LayoutCase& c = GetParam();
    const auto storages = gps().storages();
    ASSERT_EQ(storages.size(), 1u);
    EXPECT_EQ(storages[0].id, 0x00010001u);
    EXPECT_EQ(storages[0].name, "Internal Storage");
    EXPECT_TRUE(storages[0].primary);
    EXPECT_EQ(storages[0].freeBytes, 1'000'000u);
    EXPECT_EQ(storages[0].totalBytes, 4'000'000u);
    EXPECT_EQ(storages[0].gpxPath, c.gpxPath);
    EXPECT_EQ(storages[0].mapPath, c.mapPath);
    EXPECT_EQ(storages[0].layout, c.layout);
    EXPECT_EQ(gps().layout(), c.layout);
    EXPECT_EQ(gps().model(), "Garmin eTrex 32x");
    EXPECT_EQ(gps().volumes(), std::vector<fs::path>{temp / "GARMIN"});

    auto gpx = gps().gpxFolder(std::nullopt, false);
    ASSERT_TRUE(gpx);
    EXPECT_EQ(gpx->path, c.gpxPath);
    EXPECT_EQ(gpx->storageID, 0x00010001u);
    // Two levels of answer: the result says whether the look-up worked, and the optional inside
    // says whether there is a folder. The watch succeeds with an empty optional.
    auto existingMap = gps().existingMapFolder(std::nullopt);
    ASSERT_TRUE(existingMap);
    EXPECT_EQ(existingMap->has_value(), c.mapPath.has_value());
    if (c.mapPath) {
        EXPECT_EQ(gps().mapFolder(std::nullopt, false)->path, *c.mapPath);
    } else {
        // The second argument decides which error a unit without a map folder gives: with true the
        // refusal to take maps, with false the plain absence.
        EXPECT_EQ(gps().mapFolder(std::nullopt, true).error().errorDescription(),
                  "This watch takes no maps from Pathwright. Courses go to it; maps do not.");
        EXPECT_EQ(gps().mapFolder(std::nullopt, false).error().errorDescription(),
                  "There is no Map folder.");
    }

    auto files = gps().gpxFiles();
    ASSERT_TRUE(files);
    EXPECT_EQ(names(*files), c.gpxFiles);
    auto archive = gps().archiveFiles();
    ASSERT_TRUE(archive);
    EXPECT_EQ(names(*archive), c.archive);
    auto maps = gps().mapFiles();
    ASSERT_TRUE(maps);
    EXPECT_EQ(names(*maps), c.maps);

    auto inFolder = gps().gpxFiles(*gpx);
    ASSERT_TRUE(inFolder);
    for (const DeviceFile& file : *inFolder) {
        EXPECT_EQ(gps().folder(file).path, c.gpxPath);
        EXPECT_EQ(gps().path(file), c.gpxPath + "/" + file.name);
        // An untouched file must verify to a record equal to the listed one; the next test relies
        // on this before it copies and deletes.
        auto again = gps().verify(file);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, file);
    }

    auto top = gps().list(std::nullopt, 0x00010001u);
    ASSERT_TRUE(top);
    for (const DeviceListing& entry : *top) EXPECT_TRUE(entry.isFolder) << entry.name;
    EXPECT_FALSE(top->empty());

    const DeviceIdentity identity = gps().identity(temp.path());
    EXPECT_EQ(identity.layout, c.layout);
    ASSERT_EQ(identity.storages.size(), 1u);
    EXPECT_TRUE(identity.storages[0].folders.find("routes in " + c.gpxPath) != std::string::npos);
}

TEST_P(DriveSessionContract, SendsReplacesDownloadsAndDeletes) {
    const LayoutCase& c = GetParam();
    writeFile(temp / ("new" + c.suffix), "first version");
    writeFile(temp / ("newer" + c.suffix), "second, longer version");
    const std::string name = "Sent" + c.suffix;
    auto folder = gps().gpxFolder(std::nullopt, true);
    ASSERT_TRUE(folder);

    std::vector<double> progress;
    // Differs from the 1'000'000 set in SetUp, so finding 900'000 afterwards shows that the send
    // refreshed the storage's free space.
    system.space = std::make_pair(std::uint64_t{900'000}, std::uint64_t{4'000'000});
    auto id = gps().send(temp / ("new" + c.suffix), name, *folder,
                         [&](double f) { progress.push_back(f); });
    ASSERT_TRUE(id) << id.error().errorDescription();
    // A send this small reports progress exactly once, at the end.
    EXPECT_EQ(progress, std::vector<double>{1.0});
    EXPECT_EQ(gps().storages()[0].freeBytes, 900'000u);
    EXPECT_TRUE(lines.noted("wrote " + c.gpxPath + "/" + name + " (13 bytes) to the GPS in "));

    auto listed = gps().gpxFiles(*folder);
    ASSERT_TRUE(listed);
    auto sent = std::find_if(listed->begin(), listed->end(),
                             [&](const DeviceFile& f) { return f.name == name; });
    ASSERT_NE(sent, listed->end());
    // The id returned by the send must be the one a later listing gives the file, so callers can
    // match the two.
    EXPECT_EQ(sent->id, *id);
    EXPECT_EQ(sent->size, 13u);

    // Replacing: the safe operations verify, copy, delete, then send under the same name.
    auto current = gps().verify(*sent);
    ASSERT_TRUE(current);
    // 22 is the length of the second version's text; the 13-byte file it replaces is passed along
    // to be counted as room gained.
    ASSERT_TRUE(gps().checkRoom(22, name, std::nullopt, {*current}));
    ASSERT_TRUE(gps().download(*current, temp / ("backup" + c.suffix)));
    EXPECT_EQ(readFile(temp / ("backup" + c.suffix)), "first version");
    system.space = std::make_pair(std::uint64_t{950'000}, std::uint64_t{4'000'000});
    ASSERT_TRUE(gps().deleteFile(*current, temp / ("backup" + c.suffix)));
    EXPECT_EQ(gps().storages()[0].freeBytes, 950'000u);
    EXPECT_TRUE(lines.noted("deleted " + c.gpxPath + "/" + name + " (13 bytes) from the GPS"));
    auto replaced = gps().send(temp / ("newer" + c.suffix), name, *folder);
    ASSERT_TRUE(replaced);
    // Same name, new id: a record held from before the replacement must not pass for the new file.
    EXPECT_NE(*replaced, *id);
    EXPECT_EQ(readFile(temp / "GARMIN" / c.gpxPath / name), "second, longer version");

    // The record read before the replacement is no longer the file on the unit.
    EXPECT_EQ(gps().verify(*current).error().kind(), DeviceError::Kind::changed);

    auto after = gps().gpxFiles(*folder);
    ASSERT_TRUE(after);
    // Deletes by a record from a fresh listing, because the earlier one no longer verifies. This
    // call also leaves out the backup path, which the delete above passed.
    for (const DeviceFile& file : *after) {
        if (file.name != name) continue;
        ASSERT_TRUE(gps().deleteFile(file));
    }
    EXPECT_FALSE(fs::exists(temp / "GARMIN" / c.gpxPath / name));
    // Neither the sends nor the deletes may leave a temporary file behind in the folder.
    for (const auto& entry : fs::directory_iterator(temp / "GARMIN" / c.gpxPath))
        EXPECT_FALSE(DriveFiles::isTemporary(entry.path().filename().string()));
}

TEST_P(DriveSessionContract, ChecksRoomStrictlyCountingWhatIsReplaced) {
    system.space = std::make_pair(std::uint64_t{100}, std::uint64_t{4'000'000});
    // Needing exactly what is free is refused: 100 is not less than 100. Below, 99 fits, and so
    // does 100 once a replaced file of 1 byte raises the room to 101.
    auto full = gps().checkRoom(100, "Big.gpx", std::nullopt);
    ASSERT_FALSE(full);
    EXPECT_EQ(
        full.error().errorDescription(),
        "The GPS does not have enough free space for Big.gpx (100 bytes, 100 bytes available). "
        "Nothing was changed.");
    EXPECT_TRUE(lines.logged("not writing Big.gpx: 100 bytes and there is 100 bytes free"));
    EXPECT_TRUE(gps().checkRoom(100, "Big.gpx", std::nullopt, {DeviceFile{7, "Old.gpx", 1}}));
    EXPECT_TRUE(gps().checkRoom(99, "Big.gpx", 0x00010001u));
    // The session was opened without cards, so this second storage id matches nothing and the
    // request fails even for 1 byte.
    EXPECT_EQ(gps().checkRoom(1, "Big.gpx", 0x00020001u).error().errorDescription(),
              "That storage is not on the GPS any more. Choose where to send again.");

    writeFile(temp / "big.gpx", std::string(100, 'x'));
    auto folder = gps().gpxFolder(std::nullopt, false);
    // No room check comes before this send: it must refuse by itself, with its own shorter
    // sentence, and leave no file under the final name.
    auto refused = gps().send(temp / "big.gpx", "Big.gpx", *folder);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().errorDescription(), "The GPS does not have enough free space.");
    EXPECT_FALSE(fs::exists(temp / "GARMIN" / folder->path / "Big.gpx"));
}

// The last argument names each run after its case, so those names must be unique and hold only
// characters GoogleTest allows in test names. Trip.GPX and Loop.FIT make sure that upper-case
// extensions are listed too.
INSTANTIATE_TEST_SUITE_P(Layouts, DriveSessionContract,
                         ::testing::Values(LayoutCase{"handheld",
                                                      layHandheld,
                                                      DeviceLayout::handheld,
                                                      "Garmin/GPX",
                                                      "Garmin",
                                                      {"Current.gpx", "Route 9.gpx",
                                                       "Route 10.gpx"},
                                                      {"1.gpx"},
                                                      {"gmapbmap.img", "gmapsupp.img"},
                                                      ".gpx"},
                                           LayoutCase{"automotive",
                                                      layAutomotive,
                                                      DeviceLayout::automotive,
                                                      "GPX",
                                                      "Map",
                                                      {"Trip.GPX"},
                                                      {},
                                                      {"gmapsupp.img"},
                                                      ".gpx"},
                                           LayoutCase{"watch",
                                                      layWatch,
                                                      DeviceLayout::watch,
                                                      "Garmin/NewFiles",
                                                      std::nullopt,
                                                      {"Loop.FIT", "Ride.fit"},
                                                      {"2024-05-01.fit"},
                                                      {},
                                                      ".fit"}),
                         [](const auto& layoutCase) { return std::string(layoutCase.param.name); });

}  // namespace
}  // namespace pathwright::kit
