// SPDX-License-Identifier: GPL-3.0-or-later
#include "storages/storage_check.h"

#include <gtest/gtest.h>

namespace {

using pathwright::core::storages::check;
using pathwright::core::storages::SeenStorages;

// Feeds check a table of earlier connections, a unit and the storages now present, and compares
// the new table, the missing names and the message to show. The number beside a storage counts the
// connections in a row that it has been absent. Being present sets it to 0, and the third absence
// removes the entry while still reporting it. The wording is compared in full, so a change to the
// message must be made in these constants too.
const std::string oneMissing =
    "The GPS's SD card is not showing over USB this time, so the routes and maps on it are not "
    "listed "
    "here, although the GPS may still use them. Switch the GPS off and on, then plug it in again. "
    "If you "
    "took it out, ignore this.";
// With two names the sentence turns plural throughout: "cards are", "on them", "took them out".
const std::string twoMissing =
    "The GPS's A card and B card are not showing over USB this time, so the routes and maps on "
    "them are "
    "not listed here, although the GPS may still use them. Switch the GPS off and on, then plug it "
    "in "
    "again. If you took them out, ignore this.";

TEST(StorageCheck, Connections) {
    struct Case {
        const char* what;
        SeenStorages seen;
        std::vector<std::string> present;
        SeenStorages wantSeen;
        std::vector<std::string> wantMissing;
        std::optional<std::string> wantMessage;
    };
    const SeenStorages other{{"other", {{"X", 2}}}};
    // In the two-missing case A card goes from 1 to 2 and B card from 0 to 1, and both are
    // reported again although A card was already missed before. In the exact-name case "SD Card"
    // enters as a new storage at 0 while "SD card" counts as absent. An empty wantMessage means
    // that no message at all is expected, not an empty one.
    const std::vector<Case> cases{
        {"first connection",
         {},
         {"Internal", "SD card"},
         {{"u", {{"Internal", 0}, {"SD card", 0}}}},
         {},
         {}},
        {"missing once",
         {{"u", {{"Internal", 0}, {"SD card", 0}}}},
         {"Internal"},
         {{"u", {{"Internal", 0}, {"SD card", 1}}}},
         {"SD card"},
         oneMissing},
        {"two missing, name order",
         {{"u", {{"B card", 0}, {"A card", 1}, {"Internal", 0}}}},
         {"Internal"},
         {{"u", {{"A card", 2}, {"B card", 1}, {"Internal", 0}}}},
         {"A card", "B card"},
         twoMissing},
        {"third time in a row: named, then forgotten",
         {{"u", {{"Internal", 0}, {"SD card", 2}}}},
         {"Internal"},
         {{"u", {{"Internal", 0}}}},
         {"SD card"},
         oneMissing},
        {"back again",
         {{"u", {{"Internal", 0}, {"SD card", 1}}}},
         {"Internal", "SD card"},
         {{"u", {{"Internal", 0}, {"SD card", 0}}}},
         {},
         {}},
        {"names compared exactly",
         {{"u", {{"Internal", 0}, {"SD card", 0}}}},
         {"Internal", "SD Card"},
         {{"u", {{"Internal", 0}, {"SD Card", 0}, {"SD card", 1}}}},
         {"SD card"},
         oneMissing},
        {"other units pass through",
         other,
         {"Internal"},
         {{"other", {{"X", 2}}}, {"u", {{"Internal", 0}}}},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer = check(c.seen, "u", c.present);
        EXPECT_EQ(answer.seen, c.wantSeen);
        EXPECT_EQ(answer.missing, c.wantMissing);
        EXPECT_EQ(answer.message, c.wantMessage);
    }
}

}  // namespace
