// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/device_records.h"

#include <gtest/gtest.h>

#include <QString>
#include <limits>
#include <unordered_set>

#include "device/device_folders.h"
#include "device/device_identity.h"

namespace pathwright::kit {
namespace {

// Pins the small value types that describe a device: the text form of a layout, the rules on file
// names, equality and hash of a file record, and the names and log lines of an identity. A layout
// is read from its exact text only, so "Handheld" and "watch " with a space give nothing. The name
// rules ignore case instead. The identity tests fill in some optional fields and leave others out,
// because the log lines are built from whatever is set.
TEST(DeviceLayout, MadeFromItsExactTextOnly) {
    struct Case {
        std::string_view text;
        std::optional<DeviceLayout> layout;
    };
    const Case cases[] = {
        {"automotive", DeviceLayout::automotive},
        {"handheld", DeviceLayout::handheld},
        {"watch", DeviceLayout::watch},
        {"Handheld", std::nullopt},
        {"watch ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(layoutFromText(c.text), c.layout);
        // A text that was accepted must also come back unchanged, so that a layout written out can
        // be read in again.
        if (c.layout) {
            EXPECT_EQ(layoutText(*c.layout), c.text);
        }
    }
}

// Protected and reserved are two different answers: current.gpx is both, while temp.gpx is only
// reserved, so code that asks for one must not assume the other. The whole name counts, which
// leaves current.gpx.bak free. Among the .img files, gmapprom, gmap3d and gmapbmap are Garmin's
// own, but gmapsupp and its numbered forms are not.
TEST(DeviceRules, ProtectedReservedAndGarminsOwnMaps) {
    struct Case {
        std::string name;
        bool isProtected;
        bool reserved;
        bool garminsMap;
    };
    const Case cases[] = {
        {"current.gpx", true, true, false},       {"CURRENT.GPX", true, true, false},
        {"Current.gpx", true, true, false},       {"Temp.GPX", false, true, false},
        {"current.gpx.bak", false, false, false}, {"my current.gpx", false, false, false},
        {"gmapprom.img", false, false, true},     {"GMAP3D.IMG", false, false, true},
        {"gmapbmap.img", false, false, true},     {"GMAPBMAP.IMG", false, false, true},
        {"gmapsupp.img", false, false, false},    {"gmapsupp1.img", false, false, false},
        {"GMAPSUPP2.IMG", false, false, false},   {"gmap.txt", false, false, false},
        {"gmapbmap.dat", false, false, false},    {"mymap.img", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceFile file{7, c.name, 10};
        EXPECT_EQ(file.isProtected(), c.isProtected);
        EXPECT_EQ(DeviceRules::isReservedName(c.name), c.reserved);
        EXPECT_EQ(file.isGarminsMap(), c.garminsMap);
        // DeviceFile and DeviceFolders both offer this answer, and the two must not drift apart.
        EXPECT_EQ(DeviceFolders::isGarminsOwnMap(c.name), c.garminsMap);
    }
}

// Case is ignored beyond ASCII too, so Ä and ä are the same letter here.
TEST(DeviceRules, NamesCompareByTheirLowerCasedForms) {
    EXPECT_TRUE(DeviceRules::sameName("ÄPFEL.GPX", "äpfel.gpx"));
    EXPECT_TRUE(DeviceRules::sameName("Ride.GPX", "ride.gpx"));
    EXPECT_FALSE(DeviceRules::sameName("Ride.gpx", "Ride2.gpx"));
    // Bytes that are not UTF-8 keep two different names apart instead of both becoming U+FFFD.
    EXPECT_FALSE(DeviceRules::sameName("A\xff.gpx", "a\xfe.gpx"));
    // The stray byte passes through as it is, while the ASCII letters on both sides of it are
    // still lowered.
    EXPECT_EQ(DeviceRules::lowerCased("A\xff.GPX"), "a\xff.gpx");
}

// ASCII names are lowered without Qt: each of the 128 characters as Qt lowers it, and a name
// past ASCII still through Qt.
TEST(DeviceRules, AsciiNamesLowerAsQtLowersThem) {
    std::string all;
    // The loop starts at 0, so the string holds a NUL as its first character. This is why its size
    // is handed to Qt below: read as a C string, it would end at once.
    for (int c = 0; c < 0x80; ++c) all += static_cast<char>(c);
    EXPECT_EQ(
        DeviceRules::lowerCased(all),
        QString::fromUtf8(all.data(), static_cast<qsizetype>(all.size())).toLower().toStdString());
    EXPECT_EQ(DeviceRules::lowerCased("ÄPFEL Ride.GPX"), "äpfel ride.gpx");
}

// Four records go in and three stay: the second copy of a is dropped, which needs equal records to
// have equal hashes. All of them share the id 1, so a change of name or of parentID alone must
// make a different record.
TEST(DeviceFile, HashFollowsEquality) {
    const DeviceFile a{1, "a.gpx", 5, 0x10001, 3};
    DeviceFile renamed = a;
    renamed.name = "b.gpx";
    DeviceFile moved = a;
    moved.parentID = 4;
    std::unordered_set<DeviceFile> files{a, renamed, moved, a};
    EXPECT_EQ(files.size(), 3u);
    EXPECT_NE(a, moved);
}

// A unit described only by what MTP reports. The garmin info, the serial and the friendly name
// stay unset, so the log lines below say "none" for the last two and take the model from mtpModel.
DeviceIdentity mtpUnit() {
    DeviceIdentity identity;
    identity.vendorID = 0x091E;
    identity.productID = 0x4cb2;
    identity.mtpModel = "DriveSmart 66";
    identity.manufacturer = "Garmin";
    identity.deviceVersion = "7.30";
    identity.garminSource = "Garmin/GarminDevice.xml over MTP";
    return identity;
}

// The model in the garmin info wins over the MTP model and gets "Garmin " in front unless it
// starts with that already. This check minds case, hence "Garmin garmin x". The MTP model is used
// as it is. An info that holds just a part number names no model, so the search goes on to the MTP
// model and ends at "Garmin GPS".
TEST(DeviceIdentity, DisplayNames) {
    struct Case {
        std::optional<GarminDeviceInfo> garmin;
        std::optional<std::string> mtpModel;
        std::string name;
    };
    const Case cases[] = {
        {GarminDeviceInfo{"DriveSmart 66"}, "MTP model", "Garmin DriveSmart 66"},
        {GarminDeviceInfo{"Garmin Montana 710"}, std::nullopt, "Garmin Montana 710"},
        {GarminDeviceInfo{"garmin x"}, std::nullopt, "Garmin garmin x"},
        {GarminDeviceInfo{std::nullopt, "006-B1234-00"}, "fenix 7", "fenix 7"},
        {std::nullopt, "fenix 7", "fenix 7"},
        {std::nullopt, std::nullopt, "Garmin GPS"},
        {GarminDeviceInfo{std::nullopt, "006-B1234-00"}, std::nullopt, "Garmin GPS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceIdentity identity;
        identity.garmin = c.garmin;
        identity.mtpModel = c.mtpModel;
        EXPECT_EQ(identity.displayName(), c.name);
    }
}

// A software version of "730" is shown with a point before its last two digits and the raw text
// behind it, 7.30 (730), while "7.30" and "12" are written unchanged. A field missing from the
// garmin info becomes a question mark. Without any garmin info that whole part is left out, and
// only the model and its source remain.
TEST(DeviceIdentity, ModelLines) {
    struct Case {
        std::optional<GarminDeviceInfo> garmin;
        std::string line;
    };
    const Case cases[] = {
        {GarminDeviceInfo{"DriveSmart 66", "006-B3402-00", "730", "3389012345"},
         "GPS model: Garmin DriveSmart 66; part number 006-B3402-00, software 7.30 (730), unit ID "
         "3389012345 (from src)"},
        {GarminDeviceInfo{"Montana 710", std::nullopt, "7.30", std::nullopt},
         "GPS model: Garmin Montana 710; part number ?, software 7.30, unit ID ? (from src)"},
        {GarminDeviceInfo{"Edge", "p", "12", "1"},
         "GPS model: Garmin Edge; part number p, software 12, unit ID 1 (from src)"},
        {GarminDeviceInfo{std::nullopt, std::nullopt, std::nullopt, "42"},
         "GPS model: M; part number ?, software ?, unit ID 42 (from src)"},
        {std::nullopt, "GPS model: M (from src)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        DeviceIdentity identity;
        identity.mtpModel = "M";
        identity.garmin = c.garmin;
        identity.garminSource = "src";
        // Just the model line is compared here; the lines after it are checked in the next two
        // tests.
        EXPECT_EQ(identity.logLines().front(), c.line);
    }
}

// The order is fixed: model, connection, layout, one line for each storage, then the notes word
// for word. USB ids are written as four lower-case hex digits with the leading zero kept, so
// 0x091E reads 091e.
TEST(DeviceIdentity, AllLogLinesOfAnMTPUnit) {
    DeviceIdentity identity = mtpUnit();
    identity.layout = DeviceLayout::automotive;
    // The free bytes come before the total: 1'500'000'000 and 8'000'000'000 read "1.5 GB free of 8
    // GB". The text at the end is added after a semicolon as it stands.
    identity.storages = {{"Internal Storage", 1'500'000'000, 8'000'000'000,
                          "routes in GPX, maps in Map; at the top: GPX, Map"},
                         {"Memory Card", 0, 32'000'000'000, "routes in GPX"}};
    identity.notes = {"GPS note: one", "GPS note: two"};
    const std::vector<std::string> expected{
        "GPS model: DriveSmart 66 (from Garmin/GarminDevice.xml over MTP)",
        "GPS over MTP: USB 091e:4cb2, manufacturer \"Garmin\", model \"DriveSmart 66\", serial "
        "none, device version \"7.30\", friendly name none",
        "GPS layout: GPX and Map at the top (car GPS)",
        "GPS storage \"Internal Storage\": 1.5 GB free of 8 GB; routes in GPX, maps in Map; at the "
        "top: GPX, Map",
        "GPS storage \"Memory Card\": Zero KB free of 32 GB; routes in GPX",
        "GPS note: one",
        "GPS note: two",
    };
    EXPECT_EQ(identity.logLines(), expected);
}

// When drive is set, its text replaces the whole MTP line, although the USB ids and the model are
// still filled in. A missing layout and an empty list of storages each get a line that says so,
// which keeps the number of lines at five in all three rows.
TEST(DeviceIdentity, DriveUnitsAndUnitsWithoutStorages) {
    struct Case {
        std::optional<std::string> drive;
        std::optional<DeviceLayout> layout;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"GPS as a USB drive: /media/me/GARMIN",
         DeviceLayout::watch,
         {"GPS as a USB drive: /media/me/GARMIN",
          "GPS layout: Garmin/NewFiles, Courses and Activity (a watch)"}},
        {std::nullopt,
         DeviceLayout::handheld,
         {"GPS over MTP: USB 091e:4cb2, manufacturer \"Garmin\", model \"DriveSmart 66\", serial "
          "none, device version \"7.30\", friendly name none",
          "GPS layout: everything under Garmin (handheld GPS)"}},
        {std::nullopt,
         std::nullopt,
         {"GPS over MTP: USB 091e:4cb2, manufacturer \"Garmin\", model \"DriveSmart 66\", serial "
          "none, device version \"7.30\", friendly name none",
          "GPS layout: no GPX folder found"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        DeviceIdentity identity = mtpUnit();
        identity.drive = c.drive;
        identity.layout = c.layout;
        identity.notes = {"last"};
        const auto lines = identity.logLines();
        // This must stop the test, because the lines below index up to 4 and would read past the
        // end of a shorter list.
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[1], c.lines[0]);
        EXPECT_EQ(lines[2], c.lines[1]);
        EXPECT_EQ(lines[3], "GPS storage: none reported");
        EXPECT_EQ(lines[4], "last");
    }
}

// This cap belongs to DeviceIdentity::bytes and not to the byte text itself: the largest unsigned
// count is 18.45 EB through formatByteCount, but 9.22 EB here, the same as the largest signed one.
// Smaller counts such as 512 are not changed.
TEST(DeviceIdentity, BytesAboveTheLargestSignedCountAreWrittenAsIt) {
    const auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(DeviceIdentity::bytes(largest), "9.22 EB");
    EXPECT_EQ(DeviceIdentity::bytes(std::numeric_limits<std::uint64_t>::max()), "9.22 EB");
    EXPECT_EQ(DeviceIdentity::bytes(512), "512 bytes");
}

}  // namespace
}  // namespace pathwright::kit
