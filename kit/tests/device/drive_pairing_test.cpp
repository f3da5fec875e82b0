// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/drive_pairing.h"

#include <gtest/gtest.h>

namespace pathwright::kit {
namespace {

// A unit's own volume: its GarminDevice.xml names a model and a unit ID.
DriveVolume unitVolume(std::string name, std::optional<std::uint64_t> usb, std::string unitID,
                       std::string description = "eTrex 32x") {
    // The unit ID is part of the url and the key, so volumes of one name stay apart as long as
    // their IDs differ. With the same name and ID both come out equal, and only usbDevice tells
    // the two volumes apart.
    return {.url = "/media/me/" + name + "-" + unitID,
            .name = name,
            .key = name + unitID,
            .usbDevice = usb,
            .hasDeviceXML = true,
            .info = GarminDeviceInfo{description, std::nullopt, std::nullopt, unitID}};
}

// A volume without GarminDevice.xml, such as a memory card.
DriveVolume card(std::string name, std::optional<std::uint64_t> usb) {
    // hasDeviceXML and info are left at their defaults, and their absence is what marks a card.
    return {.url = "/media/me/" + name, .name = name, .key = name, .usbDevice = usb};
}

std::vector<std::string> urls(const std::vector<DriveVolume>& volumes) {
    std::vector<std::string> paths;
    for (const auto& volume : volumes) paths.push_back(volume.url.string());
    return paths;
}

// Volumes with a model belong to one unit when both their unit ID and their USB device agree. A
// card joins a unit only if it is on a USB device that exactly one unit uses; with none or two it
// is left alone, since nothing says whose card it is. A volume without a unit ID is never merged
// with another.
TEST(DrivePairing, VolumeSets) {
    struct Case {
        std::string what;
        std::vector<DriveVolume> volumes;
        std::vector<std::string> chosen;  // unit volume, then cards
        std::vector<std::string> others;  // unit volumes of the others
        // Only the number of volumes that joined no unit is compared here; the reasons given for
        // them are checked in the tests below.
        std::size_t leftAlone;
    };
    // Units on a USB device go ahead of those without one, and otherwise the given order holds. In
    // the row with A, B, SD-B and C, unit A has no USB device, so the order becomes B, C, A. B is
    // chosen, SD-B joins it because both are on device 7, and the others are C and then A.
    const std::vector<Case> cases{
        {"no volumes", {}, {}, {}, 0},
        {"a unit with a card on one USB device",
         {unitVolume("GARMIN", 5, "100"), card("SD", 5)},
         {"/media/me/GARMIN-100", "/media/me/SD"},
         {},
         0},
        {"the GARMIN volume of one unit ID takes the unit's place",
         {unitVolume("CARD", 5, "100"), unitVolume("GARMIN", 5, "100")},
         {"/media/me/GARMIN-100", "/media/me/CARD-100"},
         {},
         0},
        {"the other way round the first stays the unit",
         {unitVolume("GARMIN", 5, "100"), unitVolume("CARD", 5, "100")},
         {"/media/me/GARMIN-100", "/media/me/CARD-100"},
         {},
         0},
        {"both named GARMIN (in any case): the first stays the unit",
         {unitVolume("Garmin", 5, "100"), unitVolume("GARMIN", 5, "100")},
         {"/media/me/Garmin-100", "/media/me/GARMIN-100"},
         {},
         0},
        {"the same unit ID on different USB devices makes two units",
         {unitVolume("GARMIN", std::nullopt, "100"), unitVolume("GARMIN", 6, "100")},
         {"/media/me/GARMIN-100"},
         {"/media/me/GARMIN-100"},
         0},
        {"volumes without a unit ID are units of their own",
         {unitVolume("GARMIN", 5, ""), unitVolume("GARMIN", 5, "")},
         {"/media/me/GARMIN-"},
         {"/media/me/GARMIN-"},
         0},
        {"two units: the first on USB is chosen",
         {unitVolume("A", std::nullopt, "1"), unitVolume("B", 7, "2"), card("SD-B", 7),
          unitVolume("C", 8, "3")},
         {"/media/me/B-2", "/media/me/SD-B"},
         {"/media/me/C-3", "/media/me/A-1"},
         0},
        {"a card alone", {card("GARMIN", std::nullopt)}, {}, {}, 1},
        {"a card beside a unit but on no USB device",
         {unitVolume("GARMIN", 5, "100"), card("SD", std::nullopt)},
         {"/media/me/GARMIN-100"},
         {},
         1},
        {"a card on a USB device with two units",
         {unitVolume("A", 5, "1"), unitVolume("B", 5, "2"), card("SD", 5)},
         {"/media/me/A-1"},
         {"/media/me/B-2"},
         1},
        {"cards are matched to unit volumes only",
         {unitVolume("GARMIN", 5, "1"), card("SD", 6)},
         {"/media/me/GARMIN-1"},
         {},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, because the rows are const and the loop below clears the unit IDs that were
        // given as empty text.
        auto volumes = c.volumes;
        // A volume without a unit ID in its file.
        for (auto& volume : volumes)
            if (volume.info && volume.info->unitID == "") volume.info->unitID.reset();
        const auto result = DrivePairing::pair(volumes);
        // volumes() puts the unit's own volume first and its cards after it, so this also checks
        // which of two volumes became the unit. Without a chosen unit the expected list is empty.
        EXPECT_EQ(result.chosen ? urls(result.chosen->volumes()) : std::vector<std::string>{},
                  c.chosen);
        std::vector<std::string> others;
        for (const auto& other : result.others) others.push_back(other.unit.url.string());
        EXPECT_EQ(others, c.others);
        EXPECT_EQ(result.leftAlone.size(), c.leftAlone);
        // Pairing the same volumes again must give an equal result, so the choice cannot depend on
        // anything kept from the first call.
        EXPECT_EQ(DrivePairing::pair(volumes), result);
    }
}

// The file is there but gave no info. Being on device 5 beside a single unit would make a volume
// without the file that unit's card. With the file it may be a unit in its own right, so it is
// left alone and the line gives the reason.
TEST(DrivePairing, AFileThatNamesNothingNeverMakesACard) {
    DriveVolume empty = card("SD", 5);
    empty.hasDeviceXML = true;
    const auto result = DrivePairing::pair({unitVolume("GARMIN", 5, "100"), empty});
    ASSERT_TRUE(result.chosen);
    EXPECT_TRUE(result.chosen->cards.empty());
    EXPECT_EQ(result.leftAlone,
              (std::vector<std::string>{"/media/me/SD (a GarminDevice.xml with no model in it, on "
                                        "Garmin USB): its GarminDevice.xml names no model"}));
}

// The lines follow a fixed order: the chosen unit, its cards, the other units, and last the
// volumes left alone with the reason. Details in brackets appear only when they are known, so the
// first unit shows its format, product id and product name and the second just "on Garmin USB".
TEST(DrivePairing, Lines) {
    DriveVolume unit = unitVolume("GARMIN", 5, "3389012345", "DriveSmart 66");
    unit.format = "FAT32";
    unit.usbProductID = 0x4cb2;
    unit.usbProductName = "DriveSmart";
    DriveVolume sd = card("SD", 5);
    sd.readOnly = true;
    // This card shares device 9 with the second unit, so it is not among the volumes left alone.
    // It gets no line either, because only the cards of the chosen unit are listed.
    DriveVolume otherCard = card("SD2", 9);
    const auto result = DrivePairing::pair(
        {unit, sd, unitVolume("GARMIN", 9, "7"), otherCard, card("GARMINSTICK", std::nullopt)});
    const std::vector<std::string> expected{
        "Garmin mounted as a USB drive: /media/me/GARMIN-3389012345 (DriveSmart 66, unit ID "
        "3389012345, FAT32, on Garmin USB 091e:4cb2 \"DriveSmart\")",
        "its memory card: /media/me/SD (on Garmin USB, read-only)",
        "another Garmin mounted as a USB drive, left alone: /media/me/GARMIN-7 (eTrex 32x, unit ID "
        "7, on Garmin USB)",
        "left alone: /media/me/GARMINSTICK (not on a Garmin USB device): no GarminDevice.xml, and "
        "not on the USB device of a Garmin that has one",
    };
    EXPECT_EQ(result.lines(), expected);
}

// Being on Garmin USB is enough, whatever the volume is called. Elsewhere the name has to begin
// with GARMIN in any case, so "GARMIN SD" passes, while "MyGARMIN" has the word in the wrong place
// and "GARMI" is one letter short.
TEST(DrivePairing, IsCandidate) {
    struct Case {
        std::string name;
        bool onGarminUSB;
        bool candidate;
    };
    const Case cases[] = {
        {"garmin", false, true}, {"GARMIN SD", false, true}, {"Garmin", false, true},
        {"GARMI", false, false}, {"MyGARMIN", false, false}, {"NO NAME", true, true},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DrivePairing::isCandidate(c.name, c.onGarminUSB), c.candidate);
    }
}

}  // namespace
}  // namespace pathwright::kit
