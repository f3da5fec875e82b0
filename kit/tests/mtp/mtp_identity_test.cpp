// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "mtp/mtp_session.h"
#include "mtp_unit.h"

namespace pathwright::kit {
namespace {

using testing::failing;
using testing::MtpUnit;
using testing::ScratchFolder;

/// A GarminDevice.xml with this model, or with none of the facts read from it.
std::string deviceXML(const std::string& model) {
    // With no Model element there is neither a description nor a software version to read, though
    // the file is well-formed XML.
    if (model.empty()) return "<?xml version=\"1.0\"?><Device><Extensions/></Device>";
    // The model goes in as it stands, without escaping, so it must hold no character that has a
    // meaning in XML.
    return "<?xml version=\"1.0\"?><Device><Model><Description>" + model +
           "</Description><SoftwareVersion>510</SoftwareVersion></Model><Id>99</Id></Device>";
}

class MtpIdentityTest : public MtpUnit {
  protected:
    ScratchFolder scratch;
};

TEST_F(MtpIdentityTest, ACarUnitTellsWhoItIs) {
    loadFixture("automotive");
    // Set before the session is opened, so that the unit is found with this number and the
    // identity can report it.
    fake.productID = 0x4cb2;
    auto session = this->session();
    ASSERT_TRUE(session);
    auto const identity = session->identity(scratch.path());
    EXPECT_EQ(identity.vendorID, 0x091e);
    EXPECT_EQ(identity.productID, 0x4cb2);
    ASSERT_TRUE(identity.garmin);
    EXPECT_EQ(identity.garmin->description, "DriveSmart 66");
    EXPECT_EQ(identity.garmin->softwareVersion, "730");
    EXPECT_EQ(identity.garmin->unitID, "3321234567");
    EXPECT_EQ(identity.garminSource, "Garmin/GarminDevice.xml");
    EXPECT_EQ(identity.mtpModel, "DriveSmart 66");
    EXPECT_EQ(identity.manufacturer, "Garmin");
    // A string the unit does not give is kept as missing rather than as empty text; the log line
    // further down then says "serial none".
    EXPECT_EQ(identity.serial, std::nullopt);
    EXPECT_EQ(identity.friendlyName, std::nullopt);
    EXPECT_EQ(identity.deviceVersion, "1.0");
    EXPECT_EQ(identity.layout, DeviceLayout::automotive);
    EXPECT_EQ(identity.drive, std::nullopt);
    ASSERT_EQ(identity.storages.size(), 1u);
    EXPECT_EQ(identity.storages[0].name, "Internal Storage");
    // One text with two parts: first the folders that routes and maps go to, then what lies at the
    // top of the storage.
    EXPECT_EQ(identity.storages[0].folders,
              "routes in GPX, maps in Map; at the top: GPX/, Garmin/, Map/");
    EXPECT_EQ(session->model(), "DriveSmart 66");

    auto const lines = identity.logLines();
    // Asserted and not merely expected, because the lines below read the first two entries.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("GPS model: Garmin DriveSmart 66; part number")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("GPS over MTP: USB 091e:4cb2")) << lines[1];
    EXPECT_NE(lines[1].find("serial none"), std::string::npos) << lines[1];
}

TEST_F(MtpIdentityTest, TheFirstGarminDeviceXMLWithAModelCounts) {
    // For `top` and `inGarmin`, no value means that the file is not on the unit at all, while
    // deviceXML("") puts one there that has no model in it. The two lead to different texts in
    // `source`.
    struct Case {
        std::string what;
        std::optional<std::string> top;
        std::optional<std::string> inGarmin;
        std::function<void(FakeMtp&)> more;
        std::optional<std::string> model;
        std::string source;
    };
    // The file at the top comes before the one in GARMIN, but only if it holds a model: an empty
    // one gives way to Montana 700, while eTrex 32x wins over it. Where no file yields a model,
    // the source still names the file that was found and says why it was of no use.
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt, [](FakeMtp&) {}, std::nullopt,
         "no GarminDevice.xml found"},
        {"both, the top one without a model", deviceXML(""), deviceXML("Montana 700"),
         [](FakeMtp&) {}, "Montana 700", "GARMIN/GarminDevice.xml"},
        {"the top one", deviceXML("eTrex 32x"), deviceXML("Montana 700"), [](FakeMtp&) {},
         "eTrex 32x", "GarminDevice.xml"},
        {"only the top one, unreadable", deviceXML("eTrex 32x"), std::nullopt,
         [](FakeMtp& unit) { unit.fail(failing(FakeCall::getFile, {"PTP: General Error"})); },
         std::nullopt, "GarminDevice.xml, which could not be read: PTP: General Error"},
        {"in Garmin, without a model", std::nullopt, deviceXML(""), [](FakeMtp&) {}, std::nullopt,
         "GARMIN/GarminDevice.xml, which has no model in it"},
        {"in Garmin, not XML at all", std::nullopt, std::string("\x01\x02 not xml"),
         [](FakeMtp&) {}, std::nullopt, "GARMIN/GarminDevice.xml, which has no model in it"},
        {"in Garmin, too large", std::nullopt, std::string(1024 * 1024 + 1, ' '), [](FakeMtp&) {},
         std::nullopt, "GARMIN/GarminDevice.xml, which could not be read: it is larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so that neither the files nor the failure set by `more` reach
        // the next one. It is declared before `held`, which uses it and must be destroyed first.
        FakeMtp unit;
        auto const storage = unit.addStorage("Internal", 100'000'000, 50'000'000);
        auto const garmin = unit.addFolder(storage, 0, "GARMIN");
        unit.addFolder(storage, garmin, "GPX");
        // Spelled unlike the name looked for, which shows that the search ignores case. The source
        // reports the usual spelling of the file, but the folder as the unit spells it, GARMIN.
        if (c.top) unit.addFile(storage, 0, "garmindevice.XML", *c.top);
        if (c.inGarmin) unit.addFile(storage, garmin, "GarminDevice.xml", *c.inGarmin);
        c.more(unit);
        testing::OpenedUnit held(unit, log());
        auto& opened = held.session;
        ASSERT_TRUE(opened);
        // Taken after the session is open, so that the comparison covers just the reads made by
        // identity().
        int const readsBefore = unit.count(FakeCall::getFile);
        auto const identity = (*opened)->identity(scratch.path());
        EXPECT_EQ(identity.garminSource, c.source);
        // Folds two outcomes into one: no facts at all, and facts without a description.
        EXPECT_EQ(identity.garmin ? identity.garmin->description : std::nullopt, c.model);
        EXPECT_EQ(identity.layout, DeviceLayout::handheld);
        // The file is 1,048,577 bytes, one more than 1 MiB. The size is known from the listing, so
        // it is refused before any transfer starts.
        if (c.what.ends_with("too large")) {
            EXPECT_EQ(unit.count(FakeCall::getFile), readsBefore) << "not even fetched";
        }
    }
}

TEST_F(MtpIdentityTest, ListsEveryStorageAndTheMissingStrings) {
    loadFixture("handheld");
    fake.model = std::nullopt;
    // A string made of line ends alone counts as missing, just like one the unit does not give.
    fake.manufacturer = "\r\n";
    auto session = this->session();
    ASSERT_TRUE(session);
    auto const identity = session->identity(scratch.path());
    EXPECT_EQ(identity.mtpModel, std::nullopt);
    EXPECT_EQ(identity.manufacturer, std::nullopt);
    EXPECT_EQ(identity.serial, "3390123456");
    // The session's model comes from what the unit says over MTP and falls back to a general name
    // without it. It does not take the name from GarminDevice.xml, which displayName() below does
    // use.
    EXPECT_EQ(session->model(), "Garmin GPS");
    ASSERT_EQ(identity.storages.size(), 2u);
    EXPECT_EQ(identity.storages[1].name, "SD Card");
    EXPECT_EQ(identity.storages[1].folders,
              "routes in Garmin/GPX, maps in Garmin; at the top: GPX/, Garmin/");
    EXPECT_EQ(identity.garminSource, "Garmin/GarminDevice.xml");
    EXPECT_EQ(identity.displayName(), "Garmin GPSMAP 66i");
    // A failed listing of the Garmin folder counts as an empty one, and is no failure.
    fake.fail(failing(FakeCall::getFilesAndFolders, {"PTP: busy"}));
    // The first call on this session found the file, so this answer also shows that the folder is
    // listed again and not remembered.
    EXPECT_EQ(session->identity(scratch.path()).garminSource, "no GarminDevice.xml found");
}

}  // namespace
}  // namespace pathwright::kit
