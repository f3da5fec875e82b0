// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/garmin_device_info.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace pathwright::kit {
namespace {

// Checks how the XML a Garmin unit keeps about itself becomes a GarminDeviceInfo: which elements
// count, how their text is trimmed, and what survives when the document breaks off. parse returns
// the info and reports trouble through a DeviceLog, while read hands back info and problem side by
// side, so the table test can compare both. The two are independent: a case may expect info alone,
// info with a problem, a problem alone, or neither when well-formed XML holds nothing wanted.
// Fixtures are read whole as raw bytes, and one that cannot be opened comes back as an empty
// string.
std::string fixture(const std::string& name) {
    std::ifstream file(std::string(PW_SOURCE_DIR) + "/kit/tests/device/fixtures/" + name,
                       std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Little-endian UTF-16 with a byte order mark, from ASCII.
std::string utf16le(std::string_view ascii) {
    // The mark FF FE announces little-endian, so each ASCII character is its own byte followed by
    // a zero high byte: '<' becomes 3C 00. A multi-byte UTF-8 character would come out as several
    // wrong ones, hence ASCII input.
    std::string bytes = "\xff\xfe";
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// Lines logged through a DeviceLog, kept for the test to look at.
struct LoggedLines {
    std::vector<std::string> notes;
    std::vector<std::string> errors;
    // Both callbacks hold this pointer, so the LoggedLines must outlive the log and stay where it
    // is while the log is in use.
    DeviceLog log() {
        return DeviceLog([this](const std::string& line) { notes.push_back(line); },
                         [this](const std::string& line) { errors.push_back(line); });
    }
};

TEST(GarminDeviceInfo, ReadsARealShapedFileWithANamespace) {
    LoggedLines lines;
    const auto info =
        GarminDeviceInfo::parse(fixture("garmin_device_drivesmart_namespaced.xml"), lines.log());
    ASSERT_TRUE(info);
    // The fields go in the order description, part number, software version, unit ID. The version
    // is kept as the raw digits 730; softwareText puts the point in when asked.
    EXPECT_EQ(*info, (GarminDeviceInfo{"DriveSmart 66", "006-B3402-00", "730", "3389012345"}));
    EXPECT_EQ(info->softwareText(), "7.30");
    EXPECT_TRUE(lines.errors.empty());
    EXPECT_TRUE(lines.notes.empty());
}

TEST(GarminDeviceInfo, KeepsWhatCameBeforeABreakAndLogsTheLine) {
    LoggedLines lines;
    const auto info =
        GarminDeviceInfo::parse(fixture("garmin_device_broken_at_line_8.xml"), lines.log());
    ASSERT_TRUE(info);
    // The unit ID is expected to be missing while the three model fields, complete before the
    // break, are kept.
    EXPECT_EQ(*info, (GarminDeviceInfo{"Montana 710", "006-B2444-00", "560", std::nullopt}));
    // Comparing the whole list also fails the test if the same break is logged twice.
    EXPECT_EQ(lines.errors, (std::vector<std::string>{
                                "GarminDevice.xml: could not be read past line 8: mismatched "
                                "tag; using what came before that"}));
}

TEST(GarminDeviceInfo, RefusesADTDSoNoEntityIsExpandedOrFetched) {
    const auto reading = GarminDeviceInfo::read(fixture("garmin_device_entity_bomb.xml"));
    EXPECT_FALSE(reading.info);
    // The declaration comes before the root element, so nothing has been gathered and the message
    // ends in "no model taken from it" instead of "using what came before that".
    EXPECT_EQ(reading.problem,
              "GarminDevice.xml: could not be read past line 2: it declares a "
              "DTD, which is not read; no model taken from it");
}

TEST(GarminDeviceInfo, FilesOverOneMebibyteAreNotRead) {
    const std::string head = "<Device><Id>7</Id>";
    const std::string tail = "</Device>";
    // Fills the middle with blanks so the document has exactly the size asked for. Head and tail
    // take 18 + 9 = 27 bytes, so the limit of 1048576 leaves 1048549 blanks; a size below 27 would
    // wrap the unsigned subtraction.
    auto padded = [&](std::size_t size) {
        return head + std::string(size - head.size() - tail.size(), ' ') + tail;
    };
    // The limit is inclusive: a file of exactly maxBytes is still read.
    const auto atLimit = GarminDeviceInfo::read(padded(GarminDeviceInfo::maxBytes));
    ASSERT_TRUE(atLimit.info);
    EXPECT_EQ(atLimit.info->unitID, "7");
    EXPECT_FALSE(atLimit.problem);

    // One blank more and the whole file is refused, although the ID stands in its first bytes.
    const auto over = GarminDeviceInfo::read(padded(GarminDeviceInfo::maxBytes + 1));
    EXPECT_FALSE(over.info);
    EXPECT_EQ(over.problem,
              "GarminDevice.xml: could not be read: it holds 1048577 bytes, more "
              "than 1048576; no model taken from it");
}

TEST(GarminDeviceInfo, ElementRules) {
    struct Case {
        std::string what;
        std::string xml;
        std::optional<GarminDeviceInfo> info;
        std::optional<std::string> problem;
    };
    // Fields left out of a GarminDeviceInfo initializer stay empty. In the blank description case
    // the first text trims to nothing and leaves the place free, "Edge 1040" takes it, and "Later"
    // finds it taken. In the cut-off case the Id element is never closed, so its "1" is not used,
    // while the version inside the closed Model is.
    const std::vector<Case> cases{
        {"empty data", "", std::nullopt,
         "GarminDevice.xml: could not be read past line 1: no element found; no model taken "
         "from it"},
        {"only the unit ID", "<Device><Id> 42 </Id></Device>",
         GarminDeviceInfo{std::nullopt, std::nullopt, std::nullopt, "42"}, std::nullopt},
        {"a blank first description does not count",
         "<Device><Model><Description> \n </Description><Description>Edge 1040</Description>"
         "<Description>Later</Description></Model></Device>",
         GarminDeviceInfo{"Edge 1040"}, std::nullopt},
        {"prefixed names",
         "<g:Device xmlns:g='urn:x'><g:Model><g:Description>eTrex 32x"
         "</g:Description></g:Model><g:Id>9</g:Id></g:Device>",
         GarminDeviceInfo{"eTrex 32x", std::nullopt, std::nullopt, "9"}, std::nullopt},
        {"a Description elsewhere is ignored",
         "<Device><Other><Description>No</Description></Other><Model><Extra><Description>No"
         "</Description></Extra></Model></Device>",
         std::nullopt, std::nullopt},
        {"the root must be Device", "<Devices><Device><Id>1</Id></Device></Devices>", std::nullopt,
         std::nullopt},
        {"paths compare with case", "<device><Id>1</Id></device>", std::nullopt, std::nullopt},
        {"inner blanks stay, outer white space goes",
         "<Device><Model><Description>\t\u00a0fenix  7 Pro\r\n</Description></Model></Device>",
         GarminDeviceInfo{"fenix  7 Pro"}, std::nullopt},
        {"only the text after the last child counts",
         "<Device><Model><Description>before<b>inner</b> after </Description></Model></Device>",
         GarminDeviceInfo{"after"}, std::nullopt},
        {"CDATA is not read",
         "<Device><Id><![CDATA[123]]></Id><Model><PartNumber>p</PartNumber></Model></Device>",
         GarminDeviceInfo{std::nullopt, "p"}, std::nullopt},
        {"entities and character references",
         "<Device><Model><Description>A &amp; B &#x263A;</Description></Model></Device>",
         GarminDeviceInfo{"A & B \u263A"}, std::nullopt},
        {"an undefined entity stops the read",
         "<Device>\n<Id>5</Id>\n<Model><Description>&nope;</Description></Model></Device>",
         GarminDeviceInfo{std::nullopt, std::nullopt, std::nullopt, "5"},
         "GarminDevice.xml: could not be read past line 3: undefined entity; using what came "
         "before that"},
        {"cut off after the Model block",
         "<Device><Model><SoftwareVersion>1250</SoftwareVersion></Model>\n<Id>1",
         GarminDeviceInfo{std::nullopt, std::nullopt, "1250"},
         "GarminDevice.xml: could not be read past line 2: no element found; using what came "
         "before that"},
        {"UTF-16 with a byte order mark", utf16le("<Device><Id>8</Id></Device>"),
         GarminDeviceInfo{std::nullopt, std::nullopt, std::nullopt, "8"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto reading = GarminDeviceInfo::read(c.xml);
        // Both sides are optionals, so a reading that returned an info with no field set would
        // fail where none is expected.
        EXPECT_EQ(reading.info, c.info);
        EXPECT_EQ(reading.problem, c.problem);
    }
}

TEST(GarminDeviceInfo, SoftwareText) {
    struct Case {
        std::optional<std::string> version;
        std::optional<std::string> shown;
    };
    // The last two digits go behind the point and leading zeros are dropped: 1250 gives 12.50,
    // 0530 gives 5.30, 005 gives 0.05. Text shorter than three digits or holding anything but
    // digits is shown as it stands. The pair ending in 807 and 808 straddles the largest signed
    // 64-bit number, past which the text is also left alone.
    const Case cases[] = {
        {"530", "5.30"},
        {"1250", "12.50"},
        {"0530", "5.30"},
        {"100", "1.00"},
        {"005", "0.05"},
        {"5.30", "5.30"},
        {"12", "12"},
        {"-530", "-530"},
        {"9223372036854775807", "92233720368547758.07"},
        {"9223372036854775808", "9223372036854775808"},
        {"1234567890123456789012345", "1234567890123456789012345"},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.value_or("(none)"));
        GarminDeviceInfo info;
        info.softwareVersion = c.version;
        EXPECT_EQ(info.softwareText(), c.shown);
    }
}

}  // namespace
}  // namespace pathwright::kit
