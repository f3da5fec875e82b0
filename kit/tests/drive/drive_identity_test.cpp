// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "drive/drive_session.h"
#include "log_lines.h"
#include "testkit/temp_folder.h"
#include "unit_folders.h"

namespace pathwright::kit {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using testkit::TempFolder;
using testkit::writeFile;

// Opens a session and returns its identity, read with the given scratch folder. ASSERT macros
// cannot be used in a function that returns a value, so a failed open is recorded with ADD_FAILURE
// and an empty identity goes back; the caller's own expectations still run on it.
DeviceIdentity identityOf(const DriveVolume& unit, const std::vector<DriveVolume>& cards,
                          const fs::path& scratch) {
    // Declared before the session so that it is destroyed after it; the session is opened with
    // this log.
    LogLines lines;
    auto opened = DriveSession::open(unit, cards, lines.log);
    if (!opened) {
        ADD_FAILURE() << opened.error().errorDescription();
        return {};
    }
    return (*opened)->identity(scratch);
}

TEST(DriveIdentity, AUnitOnGarminUSBWithACard) {
    TempFolder temp;
    layHandheld(temp / "GARMIN");
    DriveVolume unit = volumeAt(temp / "GARMIN", "u");
    // The product number and name set here must come back in the identity and, as lower-case hex
    // and quoted text, in its drive sentence. The test sets no vendor itself, yet expects 0x091E.
    unit.usbDevice = 42;
    unit.usbProductID = 0x2B21;
    unit.usbProductName = "eTrex";
    unit.format = "vfat";
    fs::create_directories(temp / "CARD");

    const DeviceIdentity identity =
        identityOf(unit, {volumeAt(temp / "CARD", "c", std::nullopt)}, temp.path());

    EXPECT_EQ(identity.vendorID, 0x091E);
    EXPECT_EQ(identity.productID, 0x2B21);
    EXPECT_EQ(identity.drive, "GPS as a USB drive: " + (temp / "GARMIN").string() + " and " +
                                  (temp / "CARD").string() + ", on USB 091e:2b21 \"eTrex\"");
    EXPECT_EQ(identity.garminSource, "Garmin/GarminDevice.xml on GARMIN");
    EXPECT_EQ(identity.garmin, unit.info);
    EXPECT_EQ(identity.layout, DeviceLayout::handheld);
    // One expectation covers five optional fields: it fails as soon as any of them is filled for a
    // drive.
    EXPECT_FALSE(identity.mtpModel || identity.manufacturer || identity.serial ||
                 identity.deviceVersion || identity.friendlyName);
    ASSERT_EQ(identity.storages.size(), 2u);
    EXPECT_EQ(identity.storages[0].name, "Internal Storage");
    EXPECT_EQ(identity.storages[0].folders,
              (temp / "GARMIN").string() +
                  ", vfat; routes in Garmin/GPX, maps in Garmin; at the top: Garmin/");
    // The card is an empty folder whose volume is given no format here, so each part of its
    // sentence takes the wording for something absent.
    EXPECT_EQ(identity.storages[1].folders, (temp / "CARD").string() +
                                                ", format unknown; routes in no GPX folder, maps "
                                                "in no Map folder; at the top: nothing");
}

TEST(DriveIdentity, AUnitOnACardReaderWithoutADeviceFile) {
    TempFolder temp;
    // The GPX folder sits at the top of the volume and no device file is written, so the identity
    // has neither a source nor Garmin details to give.
    writeFile(temp / "GARMIN/GPX/Route.gpx", "<gpx/>");
    const DeviceIdentity identity =
        identityOf(volumeAt(temp / "GARMIN", "u", std::nullopt), {}, temp.path());
    EXPECT_EQ(identity.vendorID, 0);
    EXPECT_EQ(identity.productID, 0);
    EXPECT_EQ(identity.drive, "GPS as a USB drive: " + (temp / "GARMIN").string() +
                                  ", not on a Garmin USB device (a card reader or a disk image)");
    EXPECT_EQ(identity.garminSource, "no GarminDevice.xml found");
    EXPECT_FALSE(identity.garmin);
}

TEST(DriveIdentity, NotesExplainWhatTheDesktopLeftOnTheDrive) {
    // The folders, file count and flag describe what is put on the drive; the last field is the
    // full list of notes expected, so an extra note fails the case too.
    struct Case {
        const char* name;
        std::vector<std::string> topFolders;
        int appleDoubleInGPX;
        bool readOnly;
        std::vector<std::string> notes;
    };
    // The two system folders are given as .fseventsd, .Trashes but expected as .Trashes,
    // .fseventsd: the note does not follow the order given. A lone .System folder yields no note.
    const std::vector<Case> cases = {
        {"nothing to say", {}, 0, false, {}},
        {"two system folders",
         {".fseventsd", ".Trashes"},
         0,
         false,
         {"GPS drive GARMIN: macOS has made .Trashes, .fseventsd at the top, as it does on any "
          "drive; the GPS ignores them and this app never writes there"}},
        {"one system folder",
         {".Trashes"},
         0,
         false,
         {"GPS drive GARMIN: macOS has made .Trashes at the top, as it does on any drive; the GPS "
          "ignores it and this app never writes there"}},
        {"only .System", {".System"}, 0, false, {}},
        {"three ._ files beside the routes",
         {},
         3,
         false,
         {"GPS drive GARMIN: 3 ._ files (Finder's) in Garmin/GPX, left alone; the GPS ignores "
          "them"}},
        {"read-only",
         {},
         0,
         true,
         {"GPS drive GARMIN is mounted read-only: nothing can be sent to it"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        writeFile(temp / "GARMIN/Garmin/GPX/Route.gpx", "<gpx/>");
        writeFile(temp / "GARMIN/Garmin/gmapsupp.img", "map");
        for (const std::string& folder : c.topFolders)
            fs::create_directories(temp / "GARMIN" / folder);
        // A count of 3 writes ._0.gpx, ._1.gpx and ._2.gpx beside the real route; a count of 0
        // writes none.
        for (int i = 0; i < c.appleDoubleInGPX; ++i)
            writeFile(temp / "GARMIN/Garmin/GPX" / ("._" + std::to_string(i) + ".gpx"), "");
        DriveVolume unit = volumeAt(temp / "GARMIN", "u");
        // Only the volume's flag changes; the temporary folder itself stays writable, so the files
        // above can be laid in the read-only case as well.
        unit.readOnly = c.readOnly;

        LogLines lines;
        auto opened = DriveSession::open(unit, {}, lines.log);
        // A failure here ends the whole test, not just this case, so the cases after it would not
        // run.
        ASSERT_TRUE(opened);
        // The count is that of the last listing of the folder in this session.
        ASSERT_TRUE((*opened)->gpxFiles());
        EXPECT_EQ((*opened)->identity(temp.path()).notes, c.notes);
    }
}

}  // namespace
}  // namespace pathwright::kit
