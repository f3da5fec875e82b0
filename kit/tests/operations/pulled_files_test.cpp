// SPDX-License-Identifier: GPL-3.0-or-later
#include "operations/pulled_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/text.h"

namespace pathwright::kit {
namespace {

TEST(PullNames, NamesThatWouldLeaveTheFolderAreRefused) {
    using namespace std::string_literals;
    // The s suffix keeps the full length of "nul\0.gpx"; as a plain literal it would end at the
    // zero byte and be tested as "nul".
    for (const std::string& name :
         {""s, "."s, ".."s, "../up.gpx"s, "a/b.gpx"s, "/etc/passwd"s, "nul\0.gpx"s}) {
        PullNames names;
        EXPECT_EQ(names.next(name, "Internal Storage"), std::nullopt) << shownName(name);
    }
    PullNames names;
    // Leading dots alone are no reason to refuse: only the whole names "." and ".." are.
    EXPECT_EQ(names.next("..gpx", "Internal Storage"), "..gpx");
    EXPECT_EQ(names.next(".hidden.gpx", "Internal Storage"), ".hidden.gpx");
}

TEST(PullNames, ControlCharactersAreShownEscaped) {
    using namespace std::string_literals;
    EXPECT_EQ(shownName("a\0b\nc\x01"s), "a\\0b\\nc\\x01");
    EXPECT_EQ(shownName("Tour d\xC3\xA9t\xC3\xA9.gpx"), "Tour d\xC3\xA9t\xC3\xA9.gpx");
}

TEST(PullNames, ALaterFileOfTheSameNameKeepsItsStorageInBrackets) {
    struct Case {
        std::string unitName;
        std::string storage;
        std::string expected;
    };
    // The rows build on each other, so their order matters. CURRENT.GPX collides with Current.gpx
    // because case is ignored; its bracketed form collides with the second row's result as well,
    // so it gets a 2. The slash in "A/B" becomes a dash, since it cannot stand in a file name.
    const std::vector<Case> cases{
        {"Current.gpx", "Internal Storage", "Current.gpx"},
        {"Current.gpx", "SD Card", "Current [SD Card].gpx"},
        {"CURRENT.GPX", "SD Card", "CURRENT [SD Card 2].GPX"},
        {"current.gpx", "Memory Card", "current [Memory Card].gpx"},
        {"Walk.gpx", "A/B", "Walk.gpx"},
        {"Walk.gpx", "A/B", "Walk [A-B].gpx"},
        // A watch's courses come as GPX.
        {"Ride.fit", "Internal Storage", "Ride.gpx"},
        {"Ride.gpx", "Internal Storage", "Ride [Internal Storage].gpx"},
        {"NOTE", "Internal Storage", "NOTE.gpx"},
    };
    PullNames names;
    for (const auto& c : cases)
        EXPECT_EQ(names.next(c.unitName, c.storage), c.expected)
            << c.unitName << " on " << c.storage;
    // Copied from the unit as they are, a file keeps its own extension.
    EXPECT_EQ(names.next("Ride.fit", "Internal Storage", false), "Ride.fit");
    // The earlier Ride.fit row was given out as Ride.gpx, so the name Ride.fit was first taken by
    // the call just above, and this one collides with it.
    EXPECT_EQ(names.next("Ride.fit", "SD Card", false), "Ride [SD Card].fit");
}

TEST(PullNames, NamesFromLongNamesAndStoragesFitAFileNameAndStayApart) {
    // "é" is two bytes, so a cut in the wrong place splits a character.
    std::string longStorage;
    while (longStorage.size() < 300) longStorage += "\xC3\xA9";
    // Together with "x." this makes exactly 255 bytes, so the name fits as it is, but adding a
    // storage in brackets forces a cut.
    const std::string longExtension = "x." + std::string(253, 'e');
    struct Case {
        std::string unitName;
        std::string storage;
    };
    // Each name comes three times, so the last one has to fit a number as well as its storage.
    const std::vector<Case> cases{
        {longExtension, "Internal Storage"}, {longExtension, "SD Card"}, {longExtension, "SD Card"},
        {"Walk.gpx", longStorage},           {"Walk.gpx", longStorage},  {"Walk.gpx", longStorage},
    };
    PullNames names;
    std::vector<std::string> given;
    for (const auto& c : cases) {
        const auto name = names.next(c.unitName, c.storage, false);
        ASSERT_TRUE(name) << c.unitName;
        EXPECT_LE(name->size(), 255u);
        // A split character would be invalid UTF-8 and would be changed by the repair, so an
        // unchanged name was cut between characters.
        EXPECT_EQ(repairedUtf8(*name), *name) << "a character was cut";
        for (const auto& earlier : given) EXPECT_NE(*name, earlier);
        given.push_back(*name);
    }
}

}  // namespace
}  // namespace pathwright::kit
