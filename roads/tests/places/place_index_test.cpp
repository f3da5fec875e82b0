// SPDX-License-Identifier: GPL-3.0-or-later
// The place index on places put in by hand: folding, ranking, duplicates and the nearest town.
#include "places/place_index.h"

#include <gtest/gtest.h>

#include <map>

#include "draw/shapes.h"
#include "places/fold.h"

namespace pathwright::roads {
namespace {

// Exercises name folding, the place index and the shape cache on small values built in memory,
// with no map file opened. An index is made with its list of tile numbers, given places through
// add, and asked through search, which matches the folded query against folded names. Choosing
// tiles to read is separate from adding places: nextTile hands out tile numbers and counts them,
// and tests that leave it out can still search what they added.
constexpr uint32_t townKind = 0x0800;
constexpr uint32_t fuelKind = 0x2F01;
constexpr uint32_t campKind = 0x2B03;
// One kilometre of latitude on the search's sphere.
constexpr double kmLat = 1 / 111.19492664455873;

// Keeps the answer's order, so comparing the result checks ranking as well as content.
std::vector<std::string> names(const SearchAnswer& answer) {
    std::vector<std::string> out;
    for (const Place& place : answer.places) out.push_back(place.name);
    return out;
}

TEST(PlaceFold, TakesAccentsAndCaseOff) {
    EXPECT_EQ(fold("Saint-Étienne"), "saint etienne");
    EXPECT_EQ(fold("Straße"), "strasse");
    EXPECT_EQ(fold("ŁÓDŹ"), "lodz");
    // The stroke comes off ø, but Æ is lowercased and stays one letter rather than becoming "ae".
    EXPECT_EQ(fold("Ærø"), "æro");
    EXPECT_EQ(fold("İzmir"), "i\u0307zmir");
}

TEST(PlaceIndex, RanksStartsThenWordsThenInsides) {
    PlaceIndex index({0});
    // Takes the single tile, which is why tilesRead is 1 below. Without a position no key function
    // is needed, so null will do.
    index.nextTile(std::nullopt, nullptr);
    index.add({{"Newport", 45.0, 7.0, fuelKind},
               {"Saint-Port", 45.1, 7.0, fuelKind},
               {"Port Elizabeth", 46.0, 7.0, fuelKind},
               {"Straße", 45.0, 7.0, fuelKind},
               {"Étienne", 45.0, 7.0, fuelKind}});
    // Distance runs against the expected order: Newport is at the position, Saint-Port about 11 km
    // off and Port Elizabeth about 111 km. How the name matches must therefore outweigh nearness.
    EXPECT_EQ(names(index.search(" port ", LatLon{45.0, 7.0}, 50)),
              (std::vector<std::string>{"Port Elizabeth", "Saint-Port", "Newport"}));
    EXPECT_EQ(names(index.search("strasse", std::nullopt, 50)),
              (std::vector<std::string>{"Straße"}));
    EXPECT_EQ(names(index.search("ÉTIENNE", std::nullopt, 50)),
              names(index.search("etienne", std::nullopt, 50)));
    // A limit of zero returns no places, yet the answer still reports the tile taken above.
    const SearchAnswer none = index.search("port", std::nullopt, 0);
    EXPECT_TRUE(none.places.empty());
    EXPECT_EQ(none.tilesRead, 1u);
    EXPECT_TRUE(index.search("   ", std::nullopt, 50).places.empty());
    for (const Place& place : index.search("port", std::nullopt, 50).places) EXPECT_FALSE(place.km);
}

TEST(PlaceFold, PunctuationIsTheSpaceBetweenWords) {
    struct Case {
        const char* text;
        const char* folded;
    };
    // Runs of separators shrink to one space and vanish at the ends, so "---" folds to nothing,
    // while "+" is kept as part of a word.
    const Case cases[] = {
        {"MONTE-CARLO", "monte carlo"},
        {"ST-JEAN", "st jean"},
        {"St. Jean", "st jean"},
        {"L'Aquila", "l aquila"},
        {"L\u2019Aquila", "l aquila"},
        {"  -Bad--Ischl- ", "bad ischl"},
        {"Rock & Roll", "rock roll"},
        {"monte \t carlo", "monte carlo"},
        {"(Ancienne) Gare", "ancienne gare"},
        {"---", ""},
        {"A+B", "a+b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fold(c.text), c.folded);
    }
}

TEST(PlaceIndex, FindsNamesWrittenWithPunctuationByTheirWords) {
    PlaceIndex index({0});
    index.add({{"MONTE-CARLO", 43.74, 7.42, townKind},
               {"ST-JEAN", 45.0, 7.0, townKind},
               {"L'ESCARENE", 43.83, 7.35, townKind}});
    const struct {
        const char* query;
        const char* found;
    } cases[] = {{"monte carlo", "MONTE-CARLO"}, {"st jean", "ST-JEAN"},
                 {"St.Jean", "ST-JEAN"},         {"carlo", "MONTE-CARLO"},
                 {"escarene", "L'ESCARENE"},     {"l escarene", "L'ESCARENE"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(names(index.search(c.query, std::nullopt, 50)),
                  std::vector<std::string>{c.found});
    }
}

TEST(PlaceIndex, DropsNearDuplicatesAndNamesTheNearestTown) {
    struct Case {
        const char* name;
        uint32_t kind;
        double apartKm;
        size_t results;
    };
    // The distance for merging equal names depends on the kind: fuel merges at 80 m but not at 200
    // m, towns still at 900 m but not at 1.5 km.
    const Case cases[] = {
        {"fuel 80 m", fuelKind, 0.08, 1},
        {"fuel 200 m", fuelKind, 0.2, 2},
        {"towns 900 m", townKind, 0.9, 1},
        {"towns 1.5 km", townKind, 1.5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceIndex index({0});
        index.add({{"Twin", 45.0, 7.0, c.kind}, {"Twin", 45.0 + c.apartKm * kmLat, 7.0, c.kind}});
        EXPECT_EQ(index.search("twin", LatLon{45.0, 7.0}, 50).places.size(), c.results);
    }
    PlaceIndex index({0});
    index.add({{"Far Town", 45.0 + 40 * kmLat, 7.0, townKind},
               {"Camp Ville", 45.0 + 2 * kmLat, 7.0, townKind},
               {"Camp", 45.0, 7.0, campKind},
               {"Lonely", 46.0, 7.0, campKind}});
    const SearchAnswer answer = index.search("camp", std::nullopt, 50);
    // Stops the test here on a wrong count, before the indexing below could run past the end.
    ASSERT_EQ(answer.places.size(), 2u);
    EXPECT_EQ(answer.places[0].name, "Camp");
    EXPECT_EQ(answer.places[0].nearTown, "Camp Ville");
    EXPECT_EQ(answer.places[1].nearTown, std::nullopt);  // a town itself gets none
    // Far Town is the nearest town at about 71 km (111.2 less 40), too far to be named.
    EXPECT_EQ(index.search("lonely", std::nullopt, 50).places[0].nearTown, std::nullopt);
}

TEST(PlaceIndex, ReadsTheTileOfTheSmallestKeyFirst) {
    PlaceIndex index({0, 1, 2});
    // Tile 1 holds the position with its centre 30 km away; tile 2 is 0.1 km away (key 120).
    const std::map<size_t, double> keys = {{0, 5000}, {1, 30}, {2, 120}};
    auto keyOf = [&](size_t tile) { return keys.at(tile); };
    EXPECT_EQ(index.nextTile(LatLon{45, 7}, keyOf), 1u);
    EXPECT_EQ(index.nextTile(LatLon{45, 7}, keyOf), 2u);
    EXPECT_EQ(index.nextTile(std::nullopt, keyOf), 0u);
    // Once the tiles run out the answer is empty, and this fourth call adds nothing to the count
    // of three.
    EXPECT_EQ(index.nextTile(std::nullopt, keyOf), std::nullopt);
    EXPECT_EQ(index.read(), 3u);
}

TEST(ShapeCache, EvictsTheLeastRecentlyUsedAndKeepsTheNewest) {
    auto shapesOf = [](size_t points) {
        auto shapes = std::make_shared<Shapes>();
        shapes->points.resize(points);
        return std::shared_ptr<const Shapes>(shapes);
    };
    ShapeCache cache(64 + 24 * 10 + 64 + 24 * 10);  // room for two entries of ten points
    cache.insert({0, 0}, shapesOf(10));
    cache.insert({0, 1}, shapesOf(10));
    // Looking an entry up renews it, leaving {0, 1} as the oldest when the third insert needs
    // room.
    ASSERT_TRUE(cache.find({0, 0}));  // now the most recent
    cache.insert({0, 2}, shapesOf(10));
    EXPECT_TRUE(cache.find({0, 0}));
    EXPECT_FALSE(cache.find({0, 1}));
    // Each entry costs 64 + 24 * 10 = 304 bytes, so two fill the limit of 608 exactly and a full
    // cache evicts nothing.
    EXPECT_EQ(cache.bytes(), 2 * (64 + 24 * 10u));
    // Replacing an entry counts its cost once.
    cache.insert({0, 2}, shapesOf(10));
    EXPECT_EQ(cache.bytes(), 2 * (64 + 24 * 10u));
    // An entry bigger than the whole limit stays, alone.
    cache.insert({1, 0}, shapesOf(1000));
    // The new entry costs 64 + 24 * 1000 = 24064 bytes against a limit of 608: the others go, but
    // the newest is kept.
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.find({1, 0}));
}

}  // namespace
}  // namespace pathwright::roads
