// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/last_gps.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "log_fixture.h"
#include "support/settings.h"

namespace pathwright::kit {
namespace {

using nlohmann::json;

// Checks how the last GPS seen is saved in the settings, loaded again and written as text. The
// path runs from a DeviceIdentity through LastGPS::save to JSON under the key lastGPSSeen, and
// back through load. The text shows a local date and time, so the fixture fixes the time zone and
// Qt's default locale for the whole process and puts both back afterwards.
class LastGPSTest : public testing::LogTest {
  protected:
    LastGPSTest() {
        // Copied into a string before TZ is changed, as the pointer from getenv may not survive
        // setenv. No value means that TZ was not set, which the destructor restores by unsetting
        // it.
        earlierZone_ =
            std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    ~LastGPSTest() override {
        if (earlierZone_)
            ::setenv("TZ", earlierZone_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        QLocale::setDefault(QLocale::system());
    }

  private:
    std::optional<std::string> earlierZone_;
};

TEST_F(LastGPSTest, ASavedUnitLoadsBackWithItsGarminFacts) {
    DeviceIdentity unit;
    // The plain MTP name differs from the Garmin description below, so the loaded model shows
    // which was used: the description, with "Garmin " before it.
    unit.mtpModel = "zumo XT";
    GarminDeviceInfo info;
    info.description = "zūmo XT";
    info.partNumber = "006-B3174-00";
    // The version is held without its point; the last two digits are the decimals, so "730" loads
    // as "7.30".
    info.softwareVersion = "730";
    info.unitID = "3371234567";
    unit.garmin = info;
    auto before = std::chrono::system_clock::now();
    LastGPS::save(unit);
    auto loaded = LastGPS::load();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->model, "Garmin zūmo XT");
    EXPECT_EQ(loaded->partNumber, "006-B3174-00");
    EXPECT_EQ(loaded->software, "7.30");
    EXPECT_EQ(loaded->unitID, "3371234567");
    EXPECT_LT(std::chrono::abs(loaded->seen - before), std::chrono::seconds(5));
}

TEST_F(LastGPSTest, AUnitWithoutGarminFactsKeepsModelAndSeenOnly) {
    DeviceIdentity unit;
    unit.mtpModel = "Edge 530";
    LastGPS::save(unit);
    // Reads the raw JSON and not a LastGPS, to show that missing facts are absent keys and not
    // nulls. The JSON library sorts the keys, which fixes their order in the comparison.
    auto stored = Settings::shared().value<json>("lastGPSSeen");
    ASSERT_TRUE(stored.has_value());
    std::vector<std::string> keys;
    for (const auto& [key, value] : stored->items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"model", "seen"}));
    LastGPS gps = LastGPS::load().value();
    // save() stamped the present time, so a fixed one is put in its place to make the text
    // predictable.
    gps.seen = SystemTime(std::chrono::seconds(1741944413));  // 2025-03-14T09:26:53Z
    EXPECT_EQ(gps.text(), "Edge 530 · seen 14 Mar 2025 09:26");
}

TEST_F(LastGPSTest, TheTextNamesWhatIsThere) {
    LastGPS gps{"Garmin eTrex 32x", "006-B3309-00", "2.90", "3987654321",
                SystemTime(std::chrono::seconds(1709290800))};
    EXPECT_EQ(gps.text(),
              "Garmin eTrex 32x · part 006-B3309-00 · software 2.90 · unit ID 3987654321 · seen 1 "
              "Mar 2024 11:00");
}

TEST_F(LastGPSTest, TheStoredFormCountsSecondsFrom2001) {
    // 978307200 is the start of 2001 in UTC as a Unix time, so 90 seconds later is stored as 90.0.
    LastGPS gps{"Garmin", std::nullopt, std::nullopt, std::nullopt,
                SystemTime(std::chrono::seconds(978307200 + 90))};
    EXPECT_EQ(gps.toJson(), (json{{"model", "Garmin"}, {"seen", 90.0}}));
    // The way back must restore the missing facts as missing, too.
    EXPECT_EQ(LastGPS::fromJson(gps.toJson()), gps);
}

TEST_F(LastGPSTest, StoredValuesThatDoNotReadCountAsNone) {
    // A missing model, a missing time or one of the wrong type makes the whole value unusable.
    // 1e300 is a proper number, but far outside what the clock can hold, so it must be refused
    // before it is converted.
    const json cases[] = {
        json{{"model", "Garmin"}},
        json{{"seen", 5.0}},
        json{{"model", 5}, {"seen", 5.0}},
        json{{"model", "Garmin"}, {"seen", "yesterday"}},
        json{{"model", "Garmin"}, {"seen", 1e300}},
        json("Garmin"),
    };
    for (const auto& stored : cases) {
        Settings::shared().set("lastGPSSeen", stored);
        EXPECT_EQ(LastGPS::load(), std::nullopt) << stored;
    }
    // Zero is a valid time, the start of 2001, and not a sign of no value. A whole number serves
    // as well as a decimal one, and an unknown key does no harm.
    Settings::shared().set("lastGPSSeen", json{{"model", "Garmin"}, {"seen", 0}, {"extra", true}});
    EXPECT_TRUE(LastGPS::load().has_value());
}

}  // namespace
}  // namespace pathwright::kit
