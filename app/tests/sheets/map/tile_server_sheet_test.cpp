// SPDX-License-Identifier: GPL-3.0-or-later
// The tile server sheet: what it refuses, what it stores, and the cache it empties.
#include "sheets/map/tile_server_sheet.h"

#include <gtest/gtest.h>

#include <QDir>

#include "../../look/look_application.h"
#include "map/web/tile_network.h"
#include "sheets/plan/sheet_controls.h"
#include "support/settings.h"
#include "testkit/temp_folder.h"

namespace pathwright::map::web {
namespace {

// Drives the tile server sheet through its fields and checks what reaches the settings, then
// checks how TileServers::read treats the cache size. A call to save() either refuses, leaving a
// problem text and the stored servers as they were, or writes the fields for TileServers::read to
// give back. Each test keeps its settings in a temporary folder.
TEST(TileServerSheet, RefusesPlainHttpElsewhereAndStoresTheRest) {
    look::test::needApplication();
    testkit::TempFolder folder;
    kit::Settings settings(folder / "settings.json");
    // Stored before the sheet is built, because the sheet fills its fields from the settings when
    // it is made.
    settings.set<std::string>(TileKeys::mapTileServer, "https://old.example.org/{z}/{x}/{y}.png");
    TileNetwork network((folder / "Tiles").c_str(), qint64(16) << 20);
    TileServerSheet sheet(settings, network);
    EXPECT_EQ(sheet.mapField()->text(), "https://old.example.org/{z}/{x}/{y}.png");

    sheet.mapField()->setText("http://tiles.example.org/{z}/{x}/{y}.png");
    EXPECT_FALSE(sheet.save());
    EXPECT_EQ(sheet.problem(),
              "The map tiles: Tiles are fetched only over https: plain http is "
              "for a server on this computer alone.");
    EXPECT_EQ(TileServers::read(settings).map, "https://old.example.org/{z}/{x}/{y}.png");

    // Plain http is accepted for the loopback address, and the spaces around the address must be
    // gone once it is stored.
    sheet.mapField()->setText("  http://127.0.0.1:8080/{z}/{x}/{y}.png ");
    sheet.labelsField()->setText("https://labels.example.org/{z}/{x}/{y}{r}.png");
    sheet.attributionField()->setText("© the map's makers");
    EXPECT_TRUE(sheet.save());
    EXPECT_EQ(sheet.problem(), "");
    const TileServers stored = TileServers::read(settings);
    EXPECT_EQ(stored.map, "http://127.0.0.1:8080/{z}/{x}/{y}.png");
    EXPECT_EQ(stored.satellite, "");
    // A field left empty leaves no key behind, rather than an empty string under it.
    EXPECT_FALSE(settings.contains(TileKeys::satelliteTileServer));
    EXPECT_EQ(stored.satelliteLabels, "https://labels.example.org/{z}/{x}/{y}{r}.png");
    EXPECT_EQ(stored.attribution, "© the map's makers");
    EXPECT_EQ(stored.cacheMegabytes, 256);
}

TEST(TileServers, ACacheSizeOutsideItsRangeTakesTheDefault) {
    testkit::TempFolder folder;
    kit::Settings settings(folder / "settings.json");
    struct Case {
        nlohmann::json stored;
        int megabytes;
    };
    // 16 and 4096 are both inside the range. A value outside it is not moved to the nearest end:
    // 15 and 5000 each give the default 256, and so does a text value.
    const Case cases[] = {{16, 16}, {4096, 4096}, {15, 256}, {5000, 256}, {"big", 256}, {512, 512}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        // The raw setter lets the table store a value of the wrong type, as "big" needs.
        settings.setRaw(TileKeys::tileCacheMegabytes, c.stored);
        EXPECT_EQ(TileServers::read(settings).cacheMegabytes, c.megabytes);
    }
    // A missing key must behave like an unusable one.
    settings.remove(TileKeys::tileCacheMegabytes);
    EXPECT_EQ(TileServers::read(settings).cacheMegabytes, 256);
    EXPECT_TRUE(TileServers::read(settings).map.isEmpty());
}

}  // namespace
}  // namespace pathwright::map::web
