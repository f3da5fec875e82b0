// SPDX-License-Identifier: GPL-3.0-or-later
#include "mtp/mtp_session.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "device/device_records.h"
#include "mtp_unit.h"

namespace pathwright::kit {
namespace {

using testing::MtpUnit;

// Keeps the order of the listing, so comparing the result checks sorting as well as content.
std::vector<std::string> names(const std::vector<DeviceFile>& files) {
    std::vector<std::string> result;
    for (auto const& file : files) result.push_back(file.name);
    return result;
}

class MtpSessionTest : public MtpUnit {};

TEST_F(MtpSessionTest, FindsTheFoldersOfTheThreeKindsOfUnit) {
    // What storages() must report for one storage. A path of nullopt means that the session found
    // no such folder there, as with maps on the watch.
    struct Storage {
        std::string name;
        std::optional<std::string> gpxPath;
        std::optional<std::string> mapPath;
        bool primary;
        std::optional<DeviceLayout> layout;
    };
    struct Case {
        std::string fixture;
        DeviceLayout layout;
        std::vector<Storage> storages;
        std::vector<std::string> gpx;
        std::vector<std::string> archive;
        std::vector<std::string> maps;
    };
    // The expected names are in listing order: "Route 9" comes before "Route 10" because numbers
    // compare by value, and the card's file follows those of the internal storage. Current.gpx
    // sits in the subfolder Garmin/GPX/Current and still counts as a route, while archived files
    // appear only in their own list. An empty list here means a listing that succeeds and holds
    // nothing.
    const Case cases[] = {
        {"handheld",
         DeviceLayout::handheld,
         {{"Internal Storage", "Garmin/GPX", "Garmin", true, DeviceLayout::handheld},
          // The card's own top-level GPX folder does not count on a handheld.
          {"SD Card", "Garmin/GPX", "Garmin", false, DeviceLayout::handheld}},
         {"Current.gpx", "Route 9.gpx", "Route 10.gpx", "Card Route.gpx"},
         {"2024-05-01.gpx"},
         {"gmapbmap.img", "gmapsupp.img", "gmapsupp2.img"}},
        {"automotive",
         DeviceLayout::automotive,
         {{"Internal Storage", "GPX", "Map", true, DeviceLayout::automotive}},
         {"Trip.gpx", "trip2.GPX"},
         {},
         {"gmapsupp.img"}},
        {"watch",
         DeviceLayout::watch,
         {{"Primary", "Garmin/NewFiles", std::nullopt, true, DeviceLayout::watch}},
         {"Ride.FIT", "Waiting.fit"},
         {"2024-06-01-07-00-00.fit"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        FakeMtp unit;
        // load() returns the text of its error, so a false result is the success.
        ASSERT_FALSE(unit.load(testing::fixture(c.fixture).string()));
        {
            // Declared in an inner block so that the session and its device are gone before the
            // count of open devices is taken after it.
            testing::OpenedUnit held(unit, log());
            ASSERT_TRUE(held.device);
            auto& opened = held.session;
            ASSERT_TRUE(opened) << opened.error().errorDescription();
            auto& session = **opened;
            EXPECT_EQ(session.layout(), c.layout);
            auto const storages = session.storages();
            ASSERT_EQ(storages.size(), c.storages.size());
            for (std::size_t i = 0; i < storages.size(); ++i) {
                EXPECT_EQ(storages[i].name, c.storages[i].name);
                EXPECT_EQ(storages[i].gpxPath, c.storages[i].gpxPath);
                EXPECT_EQ(storages[i].mapPath, c.storages[i].mapPath);
                EXPECT_EQ(storages[i].primary, c.storages[i].primary);
                EXPECT_EQ(storages[i].layout, c.storages[i].layout);
            }
            auto gpx = session.gpxFiles();
            ASSERT_TRUE(gpx);
            EXPECT_EQ(names(*gpx), c.gpx);
            auto archive = session.archiveFiles();
            ASSERT_TRUE(archive);
            EXPECT_EQ(names(*archive), c.archive);
            auto maps = session.mapFiles();
            ASSERT_TRUE(maps);
            EXPECT_EQ(names(*maps), c.maps);
            // A unit over MTP is not mounted as a drive, so there is no volume to report.
            EXPECT_TRUE(session.volumes().empty());
        }
        EXPECT_EQ(unit.openDevices(), 0);
    }
}

TEST_F(MtpSessionTest, FilesKeepTheirStorageAndFolder) {
    loadFixture("handheld");
    // The this-> is needed: within its own initializer, the plain name session would already mean
    // the new variable and not the fixture's method.
    auto session = this->session();
    ASSERT_TRUE(session);
    auto const card = session->storages()[1];
    auto files = session->gpxFiles();
    ASSERT_TRUE(files);
    // The last entry is the card's file, because storages are listed in order and the card comes
    // second with a single route.
    auto const& onCard = files->back();
    // Looked up in the fake itself, so that the ids are checked against the unit and not against
    // the session's own idea of it.
    auto const folder = fake.find(card.id, "Garmin/GPX");
    ASSERT_TRUE(folder);
    EXPECT_EQ(onCard.storageID, card.id);
    EXPECT_EQ(onCard.parentID, folder->id);
    EXPECT_EQ(session->path(onCard), "Garmin/GPX/Card Route.gpx on the SD Card");
}

// Each case arranges a unit that cannot be used, then compares both the sentence meant for the
// user and the log lines meant for diagnosis.
TEST_F(MtpSessionTest, OpeningFailsWithTheSentenceAndTheLog) {
    struct Case {
        std::string what;
        std::function<void(FakeMtp&)> arrange;
        std::string sentence;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {"no storage reported",
         [](FakeMtp& unit) {
             // The storage exists, so the failure comes from the scripted call alone. The log then
             // has libmtp's error first and the session's conclusion second; a unit with no
             // storage gives just the conclusion.
             unit.addStorage("Internal", 1000, 1000);
             unit.fail(testing::failing(FakeCall::getStorage, {"PTP: I/O error"}));
         },
         "The GPS did not report any storage.",
         {"LIBMTP_Get_Storage returned 1: PTP: I/O error", "GPS: libmtp reports no storage on it"}},
        {"no storage at all",
         [](FakeMtp&) {},
         "The GPS did not report any storage.",
         {"GPS: libmtp reports no storage on it"}},
        {"no GPX folder anywhere",
         [](FakeMtp& unit) {
             // The log must help to explain an unknown layout, so it lists what is at the top of
             // each storage, with a slash after folders. The second storage has an empty name and
             // is therefore called "storage 2".
             auto const one = unit.addStorage("Internal", 1000, 1000);
             unit.addFolder(one, 0, "Music");
             unit.addFile(one, 0, "notes.txt", "x");
             unit.addStorage("", 1000, 1000);
         },
         "The GPS has no GPX folder.",
         {"GPS: no GPX folder: storage \"Internal\": routes in no GPX folder, maps in no Map "
          "folder; at the top: Music/, notes.txt",
          "GPS: no GPX folder: storage \"storage 2\": routes in no GPX folder, maps in no Map "
          "folder; at the top: nothing"}},
        {"the top cannot be listed",
         [](FakeMtp& unit) {
             // The top of the storage is folder "/" in the log, and 65537 is the id the fake gives
             // to its first storage. The two texts on the error stack are joined with a space, in
             // the order they were pushed.
             unit.addStorage("Internal", 1000, 1000);
             unit.fail(testing::failing(FakeCall::getFilesAndFolders,
                                        {"PTP: Device Busy", "USB: timeout"}));
         },
         "The GPS did not list its files. Unplug it, plug it back in, and try again. PTP: "
         "Device Busy USB: timeout",
         {"listing folder / on storage 65537 failed: PTP: Device Busy USB: timeout"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMtp unit;
        c.arrange(unit);
        // The device is opened by hand here, without OpenedUnit, so that open() can be called
        // directly with its log. After the failed open the test still has the device and releases
        // it itself.
        LIBMTP_raw_device_t raw{};
        raw.device_entry.vendor_id = unit.vendorID;
        raw.device_entry.product_id = unit.productID;
        auto* device = unit.openRawDeviceUncached(&raw);
        // The log is shared by the cases; without this, the exact comparison below would also see
        // the lines of the case before.
        errors.clear();
        auto opened = MTPSession::open(unit, device, unit.vendorID, unit.productID, log());
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().errorDescription(), c.sentence);
        EXPECT_EQ(errors, c.logged);
        unit.releaseDevice(device);
    }
}

// A missing name and one of blanks only are both replaced by the storage's place, counted from 1.
// The first storage has no GPX folder, so the second becomes the primary one although it comes
// later.
TEST_F(MtpSessionTest, BlankStoragesAreNamedByPlaceAndTheFirstWithGPXIsPrimary) {
    fake.addStorage(std::nullopt, 1000, 900);
    auto const second = fake.addStorage(" \t", 2000, 1500);
    fake.addFolder(second, 0, "GPX");
    auto session = this->session();
    ASSERT_TRUE(session);
    auto const storages = session->storages();
    ASSERT_EQ(storages.size(), 2u);
    EXPECT_EQ(storages[0].name, "storage 1");
    EXPECT_EQ(storages[1].name, "storage 2");
    EXPECT_FALSE(storages[0].primary);
    EXPECT_TRUE(storages[1].primary);
    EXPECT_EQ(storages[1].freeBytes, 1500u);
    EXPECT_EQ(storages[1].totalBytes, 2000u);
    // No storage given means the primary one, which here is the second.
    auto folder = session->gpxFolder(std::nullopt, false);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->storageID, second);
    EXPECT_EQ(folder->path, "GPX");
}

// The first storage has Garmin/GPX and so reads as a handheld's. Under that layout a GPX folder at
// the top of the card is not the place for routes, so the card ends up with neither a layout nor a
// GPX path.
TEST_F(MtpSessionTest, AStorageWithoutALayoutLeavesTheSessionAutomotive) {
    auto const one = fake.addStorage("Internal", 1000, 1000);
    auto const garmin = fake.addFolder(one, 0, "Garmin");
    fake.addFolder(one, garmin, "GPX");
    auto const card = fake.addStorage("Card", 1000, 1000);
    fake.addFolder(card, 0, "GPX");
    auto session = this->session();
    ASSERT_TRUE(session);
    // The primary storage is a handheld's, so the card is read as a handheld's card too.
    auto const storages = session->storages();
    EXPECT_EQ(storages[0].layout, DeviceLayout::handheld);
    EXPECT_EQ(storages[1].layout, std::nullopt);
    EXPECT_EQ(storages[1].gpxPath, std::nullopt);
}

// Files are added while the session is open, to show that a listing asks the unit and does not
// repeat what was found at opening.
TEST_F(MtpSessionTest, ListingsReadTheUnitEachTime) {
    auto const one = fake.addStorage("Internal", 1000, 1000);
    auto const gpx = fake.addFolder(one, 0, "GPX");
    auto const empty = fake.addFolder(one, 0, "Empty");
    fake.addFile(one, 0, "file 10.txt", "0123456789");
    fake.addFile(one, 0, "File 2.txt", "01");
    auto session = this->session();
    ASSERT_TRUE(session);

    auto top = session->list(std::nullopt, one);
    ASSERT_TRUE(top);
    std::vector<std::string> order;
    for (auto const& entry : *top) order.push_back(entry.name + (entry.isFolder ? "/" : ""));
    // Folders and files are sorted together, without regard to case and with numbers by value: 2
    // comes before 10, and "file 10.txt" before "GPX/".
    EXPECT_EQ(order, (std::vector<std::string>{"Empty/", "File 2.txt", "file 10.txt", "GPX/"}));
    // Index 2 is "file 10.txt", whose content is ten characters long.
    EXPECT_EQ((*top)[2].size, 10u);

    // An error left on the stack by an earlier call does not make an empty folder a failure.
    fake.pushError("PTP: stale error of an earlier call");
    auto nothing = session->list(empty, one);
    ASSERT_TRUE(nothing) << nothing.error().errorDescription();
    EXPECT_TRUE(nothing->empty());

    // Added after the session was opened, into a folder that was empty then.
    fake.addFile(one, gpx, "New.gpx", "x");
    auto files = session->gpxFiles(DeviceFolder{one, gpx, "GPX"});
    ASSERT_TRUE(files);
    EXPECT_EQ(names(*files), std::vector<std::string>{"New.gpx"});
}

// Texts on libmtp's error stack must reach both the user's sentence and the log, joined by a space
// when there are several.
TEST_F(MtpSessionTest, ListingErrorsCarryLibmtpsText) {
    struct Case {
        std::vector<std::string> stack;
        std::string text;
    };
    const Case cases[] = {
        {{"PTP: Invalid ObjectHandle"}, "PTP: Invalid ObjectHandle"},
        {{"first", "second"}, "first second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FakeMtp unit;
        auto const one = unit.addStorage("Internal", 1000, 1000);
        auto const gpx = unit.addFolder(one, 0, "GPX");
        testing::OpenedUnit held(unit, log());
        auto& opened = held.session;
        ASSERT_TRUE(opened);
        // The fault is tied to the GPX folder's id and set after opening, so it meets the listing
        // under test and no other. It is used up by one call, which is what lets the second
        // listing below succeed.
        unit.fail(testing::failing(FakeCall::getFilesAndFolders, c.stack, gpx));
        errors.clear();
        auto files = (*opened)->gpxFiles();
        ASSERT_FALSE(files);
        EXPECT_EQ(
            files.error().errorDescription(),
            "The GPS did not list its files. Unplug it, plug it back in, and try again. " + c.text);
        EXPECT_EQ(errors, std::vector<std::string>{"listing folder " + std::to_string(gpx) +
                                                   " on storage " + std::to_string(one) +
                                                   " failed: " + c.text});
        // The stack was emptied, so the next listing succeeds.
        EXPECT_TRUE((*opened)->gpxFiles());
    }
}

// libmtp gives the same empty answer for an empty folder and for a failed listing, so the session
// has to tell them apart by the error stack: nothing on it means empty, anything on it means
// failure.
TEST_F(MtpSessionTest, NothingListedIsEmptyUnlessLibmtpSaysWhy) {
    auto const one = fake.addStorage("Internal", 1000, 1000);
    fake.addFolder(one, 0, "GPX");
    auto session = this->session();
    ASSERT_TRUE(session);
    fake.fail(testing::failing(FakeCall::getFilesAndFolders));
    auto listed = session->list(std::nullopt, one);
    ASSERT_TRUE(listed) << "nothing on the stack means an empty folder";
    EXPECT_TRUE(listed->empty());

    // Errors on the stack without any text still fail the listing.
    fake.fail(testing::failing(FakeCall::getFilesAndFolders, {"", ""}));
    listed = session->list(std::nullopt, one);
    ASSERT_FALSE(listed);
    // With two blank entries there is no text to quote, so a fixed phrase stands in its place.
    EXPECT_EQ(listed.error().errorDescription(),
              "The GPS did not list its files. Unplug it, plug it back in, and try again. "
              "(libmtp gave no reason)");
}

// Two situations: an id that the session does not know is refused with its own sentence, and a
// storage pulled after opening shows up as a failed listing.
TEST_F(MtpSessionTest, AStorageThatIsGoneIsRefused) {
    loadFixture("handheld");
    auto session = this->session();
    ASSERT_TRUE(session);
    std::string const gone = "That storage is not on the GPS any more. Choose where to send again.";
    // The id belongs to no storage of the fixture. Being allowed to make the folder does not help,
    // because the storage itself is missing.
    auto gpx = session->gpxFolder(0x00990001, true);
    ASSERT_FALSE(gpx);
    EXPECT_EQ(gpx.error().errorDescription(), gone);
    auto map = session->existingMapFolder(0x00990001);
    ASSERT_FALSE(map);
    EXPECT_EQ(map.error().errorDescription(), gone);
    auto room = session->checkRoom(10, "a.gpx", 0x00990001);
    ASSERT_FALSE(room);
    EXPECT_EQ(room.error().errorDescription(), gone);

    // The card is pulled while the session is open: its listings fail, the rest still works.
    auto const card = session->storages()[1].id;
    // The session still has the card among its storages. A listing over all of them therefore
    // fails as a whole and does not quietly leave out the card's files.
    fake.removeStorage(card);
    auto files = session->gpxFiles();
    ASSERT_FALSE(files);
    EXPECT_TRUE(files.error().errorDescription().starts_with("The GPS did not list its files."));
    // Restricted to the internal folder, the listing never asks for the card and succeeds.
    auto internal = session->gpxFiles(*session->gpxFolder(std::nullopt, false));
    EXPECT_TRUE(internal);
}

// An empty or half-prepared card takes the layout of the primary storage: GPX at the top for an
// automotive unit, Garmin/GPX for a handheld and Garmin/NewFiles for a watch.
TEST_F(MtpSessionTest, MakesTheMissingGPXFolderWhereTheLayoutPutsIt) {
    // The two functions fill the primary storage and the card before opening. The notes are
    // expected outermost folder first, one for each folder really made.
    struct Case {
        std::string what;
        std::function<void(FakeMtp&, std::uint32_t)> primary;
        std::function<void(FakeMtp&, std::uint32_t)> card;
        std::string path;
        std::vector<std::string> made;
    };
    auto automotive = [](FakeMtp& unit, std::uint32_t storage) {
        unit.addFolder(storage, 0, "GPX");
    };
    auto handheld = [](FakeMtp& unit, std::uint32_t storage) {
        // The inner call makes Garmin and returns its id, which the outer call uses as the parent.
        unit.addFolder(storage, unit.addFolder(storage, 0, "Garmin"), "GPX");
    };
    auto watch = [](FakeMtp& unit, std::uint32_t storage) {
        unit.addFolder(storage, unit.addFolder(storage, 0, "Garmin"), "NewFiles");
    };
    auto bare = [](FakeMtp&, std::uint32_t) {};
    // In the third case the card already has GARMIN in capitals. It is used as it is, so the path
    // keeps its spelling and just GPX is made inside it.
    const Case cases[] = {
        {"automotive", automotive, bare, "GPX", {"made the folder GPX on the SD Card"}},
        {"handheld",
         handheld,
         bare,
         "Garmin/GPX",
         {"made the folder Garmin on the SD Card", "made the folder Garmin/GPX on the SD Card"}},
        {"handheld card with its own GARMIN",
         handheld,
         [](FakeMtp& unit, std::uint32_t storage) { unit.addFolder(storage, 0, "GARMIN"); },
         "GARMIN/GPX",
         {"made the folder GARMIN/GPX on the SD Card"}},
        {"watch",
         watch,
         bare,
         "Garmin/NewFiles",
         {"made the folder Garmin on the SD Card",
          "made the folder Garmin/NewFiles on the SD Card"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMtp unit;
        auto const internal = unit.addStorage("Internal Storage", 1000, 1000);
        c.primary(unit, internal);
        auto const card = unit.addStorage("SD Card", 1000, 1000);
        c.card(unit, card);
        testing::OpenedUnit held(unit, log());
        auto& opened = held.session;
        ASSERT_TRUE(opened);
        auto& session = **opened;

        // Without leave to make the folder, its absence is an error and the unit is left as it
        // was; the call with true below still finds nothing there.
        auto absent = session.gpxFolder(card, false);
        ASSERT_FALSE(absent);
        EXPECT_EQ(absent.error().errorDescription(), "There is no GPX folder on the SD Card.");

        // Cleared so that the exact comparison with the notes sees this call alone.
        notes.clear();
        auto made = session.gpxFolder(card, true);
        ASSERT_TRUE(made) << made.error().errorDescription();
        EXPECT_EQ(made->path, c.path);
        EXPECT_EQ(made->storageID, card);
        auto const onUnit = unit.find(card, c.path);
        ASSERT_TRUE(onUnit);
        EXPECT_TRUE(onUnit->folder);
        EXPECT_EQ(made->id, onUnit->id);
        EXPECT_EQ(notes, c.made);
        // The session records the new folder and layout in its own storages, so no reopening is
        // needed before the card can be used.
        EXPECT_EQ(session.storages()[1].gpxPath, c.path);
        EXPECT_EQ(session.storages()[1].layout, session.layout());

        // Asked again, the folder is the one made: nothing is made twice.
        auto again = session.gpxFolder(card, true);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->id, made->id);
        // One entry at the top shows that neither request added a second GPX or Garmin folder
        // beside the first.
        EXPECT_EQ(unit.children(card, 0).size(), 1u);
    }
}

TEST_F(MtpSessionTest, MapFolders) {
    auto const internal = fake.addStorage("Internal Storage", 1000, 1000);
    fake.addFolder(internal, fake.addFolder(internal, 0, "Garmin"), "GPX");
    auto const card = fake.addStorage("SD Card", 1000, 1000);
    auto session = this->session();
    ASSERT_TRUE(session);

    // The result has two levels: the call succeeds, and the optional inside it is empty. A missing
    // map folder is an answer here, while mapFolder() with false turns the same state into an
    // error.
    auto existing = session->existingMapFolder(card);
    ASSERT_TRUE(existing);
    EXPECT_FALSE(*existing);
    auto absent = session->mapFolder(card, false);
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().errorDescription(), "There is no Map folder on the SD Card.");

    // On a handheld the Garmin folder itself takes the maps.
    auto made = session->mapFolder(card, true);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->path, "Garmin");
    EXPECT_EQ(made->id, fake.find(card, "Garmin")->id);
    // The primary storage has had its Garmin folder from the start, so nothing need be made for
    // it.
    auto primary = session->mapFolder(std::nullopt, false);
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary->path, "Garmin");
    EXPECT_EQ(primary->storageID, internal);
}

TEST_F(MtpSessionTest, AWatchTakesNoMapsAndAnAutomotiveUnitGetsMap) {
    {
        FakeMtp unit;
        auto const one = unit.addStorage("Primary", 1000, 1000);
        unit.addFolder(one, unit.addFolder(one, 0, "Garmin"), "NewFiles");
        testing::OpenedUnit held(unit, log());
        auto& session = held.session;
        ASSERT_TRUE(session);
        // Asking to make the folder gets the refusal that is specific to watches. Asking without
        // that permission gets the ordinary sentence about a missing folder, with no storage named
        // because there is just one.
        auto refused = (*session)->mapFolder(std::nullopt, true);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().errorDescription(),
                  "This watch takes no maps from Pathwright. Courses go to it; maps do not.");
        auto absent = (*session)->mapFolder(std::nullopt, false);
        ASSERT_FALSE(absent);
        EXPECT_EQ(absent.error().errorDescription(), "There is no Map folder.");
        // The refusal comes before any call to the unit, so no folder is made and then abandoned.
        EXPECT_EQ(unit.count(FakeCall::createFolder), 0);
    }
    auto const one = fake.addStorage("Internal", 1000, 1000);
    fake.addFolder(one, 0, "GPX");
    auto session = this->session();
    ASSERT_TRUE(session);
    // The automotive layout puts maps in Map at the top, beside GPX.
    auto made = session->mapFolder(std::nullopt, true);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->path, "Map");
    EXPECT_TRUE(fake.find(one, "Map"));
    EXPECT_EQ(notes, std::vector<std::string>{"made the folder Map"});
}

// The user's sentence names the folder and gives libmtp's reason; the log adds the storage and the
// call that failed.
TEST_F(MtpSessionTest, AFolderThatCannotBeMade) {
    auto const one = fake.addStorage("Internal", 1000, 1000);
    fake.addFolder(one, 0, "GPX");
    auto const card = fake.addStorage("SD Card", 1000, 1000);
    auto const garmin = fake.addFolder(card, 0, "Garmin");
    (void)garmin;
    // Left on the stack before opening. The expected texts hold only "Access Denied", so an old
    // error must not be mixed into the report of a later failure.
    fake.pushError("PTP: stale");
    auto session = this->session();
    ASSERT_TRUE(session);
    fake.fail(testing::failing(FakeCall::createFolder, {"PTP: Access Denied"}));
    errors.clear();
    auto made = session->gpxFolder(card, true);
    ASSERT_FALSE(made);
    // The session is automotive, so the card's GPX folder goes at the top.
    EXPECT_EQ(made.error().errorDescription(),
              "Could not make the folder GPX on the GPS. PTP: Access Denied");
    EXPECT_EQ(errors, std::vector<std::string>{"could not make the folder GPX on the SD Card: "
                                               "LIBMTP_Create_Folder failed: PTP: Access Denied"});
}

TEST_F(MtpSessionTest, FoldersAndPathsOfFiles) {
    loadFixture("handheld");
    auto session = this->session();
    ASSERT_TRUE(session);
    auto const internal = session->storages()[0].id;
    auto const card = session->storages()[1].id;
    // Dereferences the lookup without checking it, so each path passed in must exist in the
    // fixture.
    auto idOf = [&](std::uint32_t storage, const std::string& path) {
        return fake.find(storage, path)->id;
    };
    struct Case {
        DeviceFile file;
        std::string folder;
        std::string path;
    };
    // The file ids and sizes are made up, as only the storage and the parent folder decide the
    // result. GPX, its Current subfolder and the map folder come out with their paths. Archive
    // exists on the unit but comes out as "folder" and its number, and on an unknown storage the
    // storage's name is left out too.
    const Case cases[] = {
        {{1, "Route 9.gpx", 1, internal, idOf(internal, "Garmin/GPX")},
         "Garmin/GPX",
         "Garmin/GPX/Route 9.gpx on the Internal Storage"},
        {{1, "Current.gpx", 1, internal, idOf(internal, "Garmin/GPX/Current")},
         "Garmin/GPX/Current",
         "Garmin/GPX/Current/Current.gpx on the Internal Storage"},
        {{1, "gmapsupp2.img", 1, card, idOf(card, "Garmin")},
         "Garmin",
         "Garmin/gmapsupp2.img on the SD Card"},
        {{1, "old.gpx", 1, internal, idOf(internal, "Garmin/GPX/Archive")},
         "folder " + std::to_string(idOf(internal, "Garmin/GPX/Archive")),
         "folder " + std::to_string(idOf(internal, "Garmin/GPX/Archive")) +
             "/old.gpx on the Internal Storage"},
        {{1, "x.gpx", 1, 0x00990001, 7}, "folder 7", "folder 7/x.gpx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // folder() gives an answer even for a parent it cannot name, and it takes the storage and
        // folder ids from the file unchanged.
        auto const folder = session->folder(c.file);
        EXPECT_EQ(folder.path, c.folder);
        EXPECT_EQ(folder.storageID, c.file.storageID);
        EXPECT_EQ(folder.id, c.file.parentID);
        EXPECT_EQ(session->path(c.file), c.path);
    }
}

TEST_F(MtpSessionTest, ModelNameOrGarminGPS) {
    auto const one = fake.addStorage("Internal", 1000, 1000);
    fake.addFolder(one, 0, "GPX");
    auto session = this->session();
    ASSERT_TRUE(session);
    struct Case {
        std::optional<std::string> given;
        std::string shown;
    };
    // White space is trimmed at both ends, line breaks included. A name with nothing left, or no
    // name at all, gives "Garmin GPS".
    const Case cases[] = {{" Montana 700 \r\n", "Montana 700"},
                          {"\tMontana 700", "Montana 700"},
                          {"   ", "Garmin GPS"},
                          {std::nullopt, "Garmin GPS"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.value_or("(none)"));
        // Changed while the session is open, so each call to model() must ask the unit again.
        fake.model = c.given;
        EXPECT_EQ(session->model(), c.shown);
    }
}

TEST_F(MtpSessionTest, FaultsScriptedInTheFixtureTakeEffect) {
    testing::ScratchFolder folder;
    // These directories become the fake's storage "Internal" with a GPX folder in it, which is
    // enough for the session to open.
    std::filesystem::create_directories(folder.path() / "Internal/GPX");
    // "skip" lets that many matching calls through before the fault: with 1, the first listing
    // passes and the second fails.
    folder.write("unit.json",
                 R"({"model": null, "faults": [{"call": "getFilesAndFolders", "skip": 1,
                     "errors": ["PTP: scripted"]}]})");
    ASSERT_FALSE(fake.load(folder.path().string()));
    // The top is listed at opening; the GPX folder's listing is the one that fails.
    auto session = this->session();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->model(), "Garmin GPS");
    auto files = session->gpxFiles();
    ASSERT_FALSE(files);
    EXPECT_TRUE(files.error().errorDescription().ends_with("PTP: scripted"));

    FakeMtp broken;
    // Replaces the script written above. A misspelt call name must stop the load, or a test
    // relying on that fault would run without it.
    folder.write("unit.json", R"({"faults": [{"call": "noSuchCall"}]})");
    EXPECT_EQ(broken.load(folder.path().string()), "no fake call noSuchCall");
}

}  // namespace
}  // namespace pathwright::kit
