// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/garmin/drawn_tiles.h"

#include <gtest/gtest.h>

#include <set>

#include "../state/app_harness.h"
#include "state/drawn_map.h"

namespace pathwright::app::test {
namespace {

using map::DrawnTiles;

// Opens a map through the state alone, with no map object behind it. Category 1 starts shown and
// category 9 hidden, which the tests below expect to find in the tiles' hidden set.
void open(AppModel& model, std::string planMapId, std::string name) {
    model.drawnMap().edit([&](PlacesState& s) {
        s.placeCategories = {{1, "Towns", true}, {9, "Camps", false}};
        s.garminMap = DrawnGarminMap{nullptr, std::move(planMapId), std::move(name)};
    });
}

TEST(DrawnTiles, OneSetPerOpenMapMadeOnOpeningAndDroppedOnClosing) {
    AppHarness world;
    AppModel& model = world.model(false);
    DrawnTiles& drawn = DrawnTiles::of(model);
    EXPECT_EQ(&DrawnTiles::of(model), &drawn) << "one per model";
    EXPECT_FALSE(drawn.tiles()) << "no map open";

    open(model, "a", "Alps");
    const auto first = drawn.tiles();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->mapName(), "Alps");
    EXPECT_EQ(first->planMapId(), "a");
    // Category 9 is the one switched off in open(), so it alone is hidden.
    EXPECT_EQ(first->hidden(), std::set<std::uint8_t>{9}) << "the map's own choice at first";

    model.drawnMap().setPlaceQuery(
        "lake");  // another change of the places keeps the tiles and their cache
    EXPECT_EQ(drawn.tiles(), first);

    // Opening another map without closing the first must replace the tiles, not rename them.
    open(model, "b", "Dunes");
    ASSERT_TRUE(drawn.tiles());
    EXPECT_NE(drawn.tiles(), first);
    EXPECT_EQ(drawn.tiles()->mapName(), "Dunes");

    model.drawnMap().edit([](PlacesState& s) { s.garminMap.reset(); });
    EXPECT_FALSE(drawn.tiles());
}

TEST(DrawnTiles, TheHiddenKindsFollowTheStateOnEveryChange) {
    AppHarness world;
    AppModel& model = world.model(false);
    open(model, "a", "Alps");
    // Taken once before the changes: the expectations below read this same object, so the state
    // has to reach tiles already handed out.
    const auto tiles = DrawnTiles::of(model).tiles();
    ASSERT_TRUE(tiles);
    // Changed through the state alone, without asking for the tiles again.
    model.drawnMap().setCategory(1, false);
    // Category 9 was hidden from the start and 1 joins it; a change to one category leaves the
    // others as they were.
    EXPECT_EQ(tiles->hidden(), (std::set<std::uint8_t>{1, 9}));
    model.drawnMap().showAllCategories(true);
    EXPECT_TRUE(tiles->hidden().empty());
}

}  // namespace
}  // namespace pathwright::app::test
