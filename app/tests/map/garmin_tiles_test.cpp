// SPDX-License-Identifier: GPL-3.0-or-later
// The Garmin tile cache over a tile source that counts, fails or carries places.
#include "map/garmin/garmin_tiles.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStaticText>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>

#include "../look/look_application.h"
#include "log/app_log.h"
#include "look/theme.h"
#include "look/type.h"
#include "map/garmin/garmin_map_style.h"
#include "testkit/settle.h"

namespace pathwright::map {
namespace {

using Key = GarminTiles::Key;
using Place = kit::GarminMapTile::Place;

// A tile source that remembers what it read; it can throw, and it hands out the places a test
// gives for a key.
struct Source {
    // Guards the list of reads and the places, since loads may call the source away from the
    // test's own thread. The two flags are atomic because they are read outside the lock.
    std::mutex lock;
    std::vector<Key> read;
    std::atomic<bool> fails{false};
    std::atomic<bool> filled{false};  // each tile holds an area over all of it
    std::map<std::tuple<int, int, int>, std::vector<Place>> places;

    GarminTiles::Source function() {
        // Holds a pointer to this source, which must therefore outlive the tiles that call it.
        return [this](int z, int x, int y) {
            std::vector<Place> found;
            {
                std::lock_guard hold(lock);
                // Noted before the source can throw, so reads that fail are counted as well.
                read.push_back({z, x, y});
                if (auto at = places.find({z, x, y}); at != places.end()) found = at->second;
            }
            if (fails) throw std::runtime_error("no tile");
            kit::GarminMapTile tile;
            tile.places = std::move(found);
            // One square over the whole tile, of a kind the style fills, so the picture is not
            // blank.
            if (filled) tile.areas.push_back({0x01, {0, 0, 256, 0, 256, 256, 0, 256}});
            return tile;
        };
    }
    int reads(Key key) {
        std::lock_guard hold(lock);
        return int(std::count(read.begin(), read.end(), key));
    }
    size_t readCount() {
        std::lock_guard hold(lock);
        return read.size();
    }
};

// A projected rectangle lying inside the tiles x0…x1, y0…y1 of zoom z.
QRectF rectOf(int z, int x0, int y0, int x1, int y1) {
    // The width of a tile in projected units: 180 at zoom 1, and half as much with each further
    // zoom.
    const double s = 360.0 / std::exp2(z);
    // Drawn in by a quarter of a tile, so that rounding at an edge cannot bring in a neighbour.
    // For column 1 at zoom 1, which spans 0 to 180, this gives 45 to 135.
    const double west = s * x0 - 180 + s / 4, east = s * (x1 + 1) - 180 - s / 4;
    const double north = 180 - s * y0 - s / 4, south = 180 - s * (y1 + 1) + s / 4;
    // The projected y grows northwards, so south is the smaller value and has to come first for
    // the height to be positive.
    return QRectF(QPointF(west, south), QPointF(east, north));
}

struct Cache {
    // First: the cache's fonts need the application.
    struct Application {
        Application() { look::test::needApplication(); }
    } application;
    // Declared before the tiles, so that it is destroyed after them: their source function points
    // here.
    Source source;
    GarminTiles tiles;
    explicit Cache(std::string name = "test map") : tiles(source.function(), std::move(name)) {}
    // Asking for a listing also starts loads for the tiles it lacks, so calling this changes the
    // cache.
    std::vector<GarminTiles::Listed> list(int z, int x0, int y0, int x1, int y1) {
        return tiles.listing(rectOf(z, x0, y0, x1, y1), z);
    }
    void loadAll(int z, int x0, int y0, int x1, int y1) {
        // A listing has at most 16 loads under way, so a larger view needs several: 120 tiles take
        // eight rounds. The loop ends at the first listing that leaves nothing loading, and 20
        // rounds keep it from running for ever.
        for (int round = 0; round < 20; ++round) {
            list(z, x0, y0, x1, y1);
            if (tiles.loadingCount() == 0) break;
            ASSERT_TRUE(testkit::settle());
        }
    }
};

TEST(GarminTiles, CoveringRange) {
    struct Case {
        QRectF rect;
        int z;
        std::optional<std::array<int, 4>> range;  // x0, x1, y0, y1
    };
    // A rectangle reaching past the world is cut to it, and one wholly outside gives nothing. At
    // zoom 1 a tile is 180 wide, so a point just above (0, 0) is in column 1, row 0. The 1e300
    // case has to be cut before it becomes an int: the last tile at zoom 17 is 131071, and x from
    // 0 starts halfway, at 65536.
    const Case cases[] = {
        {QRectF(QPointF(-180, -180), QPointF(180, 180)), 1, std::array{0, 1, 0, 1}},
        {QRectF(QPointF(-500, -500), QPointF(500, 500)), 2, std::array{0, 3, 0, 3}},
        {QRectF(QPointF(0.1, 0.1), QPointF(0.2, 0.2)), 1, std::array{1, 1, 0, 0}},
        {QRectF(QPointF(190, 0), QPointF(200, 10)), 3, std::nullopt},
        {QRectF(QPointF(0, -1e300), QPointF(1e300, 1e300)), 17,
         std::array{65536, 131071, 0, 131071}},
        {QRectF(QPointF(NAN, 0), QPointF(1, 1)), 4, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.z);
        const auto r = GarminTiles::range(test.rect, test.z);
        ASSERT_EQ(r.has_value(), test.range.has_value());
        if (!r) continue;
        EXPECT_EQ((std::array{r->x0, r->x1, r->y0, r->y1}), *test.range);
    }
}

TEST(GarminTiles, AViewOfMoreThan120TilesListsAndLoadsNothing) {
    Cache cache;
    cache.list(8, 100, 100, 100, 100);
    EXPECT_TRUE(cache.list(8, 0, 0, 10, 10).empty());  // 121 tiles
    // The single load comes from the view before; the view that is too large adds none and does
    // not replace it.
    EXPECT_EQ(cache.tiles.loadingCount(), 1u);
    ASSERT_TRUE(testkit::settle());
    // The earlier view is still the one wanted, so its tile was read.
    EXPECT_EQ(cache.source.reads({8, 100, 100}), 1);
    EXPECT_EQ(cache.source.readCount(), 1u);

    cache.loadAll(8, 0, 0, 11, 9);  // 120 tiles
    EXPECT_EQ(cache.list(8, 0, 0, 11, 9).size(), 120u);
    // The 120 tiles of this view and the one read before it, which lies outside the view.
    EXPECT_EQ(cache.source.readCount(), 121u);
}

TEST(GarminTiles, LoadsStartInWalkOrderSixteenAtOnce) {
    Cache cache;
    cache.list(10, 0, 0, 4, 3);  // 20 tiles
    EXPECT_EQ(cache.tiles.loadingCount(), 16u);
    EXPECT_TRUE(cache.tiles.isLoading({10, 0, 0}));
    // The walk goes row by row. With five columns, column 1 of row 3 is number 3 × 5 + 2 = 17, the
    // first to be left waiting.
    EXPECT_FALSE(cache.tiles.isLoading({10, 1, 3}));
    // Asking again while 16 are under way starts neither further loads nor second ones for the
    // same tiles.
    cache.list(10, 0, 0, 4, 3);
    EXPECT_EQ(cache.tiles.loadingCount(), 16u);
    ASSERT_TRUE(testkit::settle());
    EXPECT_EQ(cache.source.readCount(), 16u);
    // Each tile that arrives raises the revision by one.
    EXPECT_EQ(cache.tiles.revision(), 16);
    // The four left over start only when the view is listed again, which a redraw after an arrival
    // would do.
    cache.list(10, 0, 0, 4, 3);
    EXPECT_EQ(cache.tiles.loadingCount(), 4u);
    ASSERT_TRUE(testkit::settle());
    EXPECT_EQ(cache.list(10, 0, 0, 4, 3).size(), 20u);
    EXPECT_EQ(cache.source.readCount(), 20u);
}

TEST(GarminTiles, ATileScrolledAwayBeforeItsTurnIsNeverRead) {
    Cache cache;
    int changes = 0;
    QObject::connect(&cache.tiles, &GarminTiles::revisionChanged, [&](int) { ++changes; });
    cache.list(9, 5, 5, 5, 5);
    // Replaces the wanted view before the first load has had its turn, so that load finds its tile
    // no longer wanted.
    cache.list(9, 50, 50, 50, 50);
    ASSERT_TRUE(testkit::settle());
    EXPECT_EQ(cache.source.reads({9, 5, 5}), 0);
    EXPECT_FALSE(cache.tiles.isLoading({9, 5, 5}));
    // The dropped tile brings no change, so the one signal belongs to the tile that was read.
    EXPECT_EQ(changes, 1);
    // Dropping leaves no trace: the tile is neither cached nor marked as loading, so it can be
    // asked for anew.
    cache.list(9, 5, 5, 5, 5);
    EXPECT_TRUE(cache.tiles.isLoading({9, 5, 5}));
    ASSERT_TRUE(testkit::settle());
    EXPECT_EQ(cache.source.reads({9, 5, 5}), 1);
    // Cached: never read again.
    cache.list(9, 5, 5, 5, 5);
    ASSERT_TRUE(testkit::settle());
    EXPECT_EQ(cache.source.reads({9, 5, 5}), 1);
}

TEST(GarminTiles, CoarserCachedTilesStandIn) {
    struct Case {
        const char* name;
        std::vector<Key> cached;
        Key wanted;
        std::vector<Key> fallbacks;
    };
    // Each level up halves the column and row. From (65, 33) at zoom 7 the way goes by (32, 16),
    // (16, 8) and (8, 4) to (4, 2) at zoom 3. That is four levels and still allowed, while (2, 1)
    // at zoom 2 is a fifth and is not.
    const Case cases[] = {
        {"none at zoom 1", {{1, 0, 0}}, {1, 1, 1}, {}},
        {"zoom 2 takes zoom 1", {{1, 1, 1}}, {2, 3, 2}, {{1, 1, 1}}},
        {"the nearest level wins", {{3, 4, 2}, {5, 16, 8}}, {7, 65, 33}, {{5, 16, 8}}},
        {"four levels up at most", {{2, 2, 1}}, {7, 65, 33}, {}},
        {"four levels up", {{3, 4, 2}}, {7, 65, 33}, {{3, 4, 2}}},
        {"never below zoom 1", {{1, 0, 0}}, {5, 1, 1}, {{1, 0, 0}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Cache cache;
        for (const Key& key : test.cached) {
            cache.source.places[{key.z, key.x, key.y}] = {Place{0x100, 0, 1, "Old", 1, 1, {}}};
            // Cached at once, without a load, so the next listing already finds it.
            cache.tiles.prefill(rectOf(key.z, key.x, key.y, key.x, key.y), key.z);
        }
        const auto listed =
            cache.list(test.wanted.z, test.wanted.x, test.wanted.y, test.wanted.x, test.wanted.y);
        std::vector<Key> keys;
        for (const auto& entry : listed) {
            keys.push_back(entry.key);
            EXPECT_TRUE(entry.drawn.places.empty());
            EXPECT_FALSE(entry.drawn.image.isNull());
        }
        EXPECT_EQ(keys, test.fallbacks);
        // The listing also started a load of the wanted tile; it ends here, while the cache and
        // its source still exist.
        ASSERT_TRUE(testkit::settle());
    }
}

TEST(GarminTiles, FallbacksAreListedOnceCoarsestFirstBeneathTheCurrentTiles) {
    Cache cache;
    cache.tiles.prefill(rectOf(4, 2, 2, 2, 2), 4);
    cache.tiles.prefill(rectOf(5, 4, 4, 4, 4), 5);
    cache.tiles.prefill(rectOf(6, 10, 8, 10, 8), 6);
    // At zoom 6: (8…9, 8…9) share the zoom-5 parent, (10, 9) has the zoom-4 one.
    const auto listed = cache.list(6, 8, 8, 10, 9);
    std::vector<Key> keys;
    for (const auto& entry : listed) keys.push_back(entry.key);
    // Tile (10, 9) has (5, 4) as its parent at zoom 5, which is not cached, so it goes on to (2,
    // 2) at zoom 4. Four tiles share (4, 4), yet it is listed once. The coarsest comes first so
    // that finer pictures are painted over it.
    EXPECT_EQ(keys, (std::vector<Key>{{4, 2, 2}, {5, 4, 4}, {6, 10, 8}}));
    ASSERT_TRUE(testkit::settle());
}

TEST(GarminTiles, TheLeastRecentlyUsedTileGoesFirst) {
    Cache cache;
    cache.tiles.prefill(rectOf(10, 0, 0, 15, 9), 10);  // 160 tiles
    EXPECT_EQ(cache.tiles.cachedCount(), 160u);
    // A prefill counts as one change, however many tiles it draws.
    EXPECT_EQ(cache.tiles.revision(), 1);
    cache.list(10, 0, 1, 0, 1);  // touched: now the most recent of the 160
    // One arrival over the limit of 160 pushes out one tile. That is (0, 0), the first in the
    // walk; (0, 1) was saved by the listing above.
    cache.loadAll(10, 100, 100, 100, 100);
    EXPECT_EQ(cache.tiles.cachedCount(), 160u);
    EXPECT_FALSE(cache.tiles.isCached({10, 0, 0}));
    EXPECT_TRUE(cache.tiles.isCached({10, 0, 1}));
    EXPECT_TRUE(cache.tiles.isCached({10, 1, 0}));
    EXPECT_TRUE(cache.tiles.isCached({10, 100, 100}));

    // A prefill holds all it drew until the next arrival.
    cache.tiles.prefill(rectOf(11, 0, 0, 19, 9), 11);
    // The 160 tiles from before and the 200 just drawn, as a prefill itself throws nothing out.
    EXPECT_EQ(cache.tiles.cachedCount(), 360u);
    cache.loadAll(11, 200, 200, 200, 200);
    // The next arrival brings the count down to 160: the new tile and the last 159 of the prefill.
    // So (19, 9) at the end of the walk stays and (0, 0) at its start goes.
    EXPECT_EQ(cache.tiles.cachedCount(), 160u);
    // The order of use has one entry for each cached tile, so entries of tiles thrown out must go
    // with them.
    EXPECT_EQ(cache.tiles.order().size(), 160u);
    EXPECT_TRUE(cache.tiles.isCached({11, 200, 200}));
    EXPECT_TRUE(cache.tiles.isCached({11, 19, 9}));
    EXPECT_FALSE(cache.tiles.isCached({11, 0, 0}));
}

// Drawn tiles of a mebibyte each, view after view: past the bound in bytes the oldest go,
// never one the view shows now, even when the view alone holds more than the bound.
TEST(GarminTiles, TheDrawnPicturesKeptStayWithinTheirBytes) {
    Cache cache;
    cache.source.filled = true;
    // Four bytes for each pixel of a square picture.
    const qint64 tile = qint64(GarminMapStyle::pixels) * GarminMapStyle::pixels * 4;
    struct View {
        int x0, y0, x1, y1;
    };
    // Views of 40, 40, 40, 60 and again 40 tiles. None overlaps the one before, so each has to
    // make room for itself, and the last returns to the place of the first.
    for (const View v : {View{0, 0, 7, 4}, View{20, 0, 27, 4}, View{40, 0, 47, 4},
                         View{60, 0, 71, 4}, View{0, 0, 7, 4}}) {
        SCOPED_TRACE(v.x0);
        cache.loadAll(12, v.x0, v.y0, v.x1, v.y1);
        const qint64 shown = qint64(v.x1 - v.x0 + 1) * (v.y1 - v.y0 + 1) * tile;
        // The larger of the bound and the view itself: tiles on show are kept even where they
        // exceed the bound.
        EXPECT_LE(cache.tiles.cachedBytes(), std::max(GarminTiles::maxCachedBytes, shown));
        // Together with the loop below, this shows that no tile of the view was given up to save
        // bytes.
        EXPECT_GE(cache.tiles.cachedBytes(), shown);
        for (int y = v.y0; y <= v.y1; ++y)
            for (int x = v.x0; x <= v.x1; ++x)
                EXPECT_TRUE(cache.tiles.isCached({12, x, y})) << x << "," << y;
    }
    // Blank tiles share one picture: they cost nothing.
    Cache blank;
    blank.loadAll(12, 0, 0, 7, 4);
    EXPECT_EQ(blank.tiles.cachedBytes(), 0);
    EXPECT_EQ(blank.tiles.cachedCount(), 40u);
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(GarminTiles, TilesThatCannotBeDrawnAreKeptPlainAndLoggedAtOneAndEachHundredth) {
    Cache cache("failing map");
    cache.source.fails = true;
    const std::string line = "map: a tile of failing map could not be drawn into an image (";
    // Lines may still be waiting to be written, so the log is flushed before it is read.
    kit::AppLog::flush();
    // The log belongs to the whole process and may hold such lines already, so only the increase
    // is checked.
    const size_t before = occurrences(kit::AppLog::contents(), line);
    // Two blocks of 100 tiles, rows 0 to 9 and 10 to 19, which make 200 failures.
    for (int rows = 0; rows < 2; ++rows) cache.loadAll(12, 0, rows * 10, 9, rows * 10 + 9);
    EXPECT_EQ(cache.tiles.failedImages(), 200);
    EXPECT_EQ(cache.tiles.loadingCount(), 0u);
    kit::AppLog::flush();
    const std::string log = kit::AppLog::contents();
    // One line each for failures 1, 100 and 200.
    EXPECT_EQ(occurrences(log, line), before + 3);
    for (const char* count : {"(1 so far); its area shows plain", "(100 so far)", "(200 so far)"})
        EXPECT_NE(log.find(count), std::string::npos) << count;
    // Kept without a picture, so not asked for again.
    const size_t reads = cache.source.readCount();
    const auto listed = cache.list(12, 0, 10, 9, 19);
    // A tile that could not be drawn still has its entry, with a null picture, so whoever paints
    // the list must expect one.
    EXPECT_EQ(listed.size(), 100u);
    EXPECT_TRUE(listed.front().drawn.image.isNull());
    ASSERT_TRUE(testkit::settle());
    EXPECT_EQ(cache.source.readCount(), reads);
}

// The place layer on a drawn tile, the screen being the coordinate itself (lon, lat).
struct Layer {
    Cache cache;
    QImage canvas{400, 300, QImage::Format_ARGB32_Premultiplied};
    explicit Layer(std::vector<Place> places) {
        // Set before the prefill, which is when the source is read. The key is just where the
        // places are handed out; they are drawn by their own coordinates.
        cache.source.places[{10, 3, 3}] = std::move(places);
        cache.tiles.prefill(rectOf(10, 3, 3, 3, 3), 10);
        canvas.fill(Qt::white);
    }
    const std::vector<GarminTiles::Shown>& draw(double webZoom, double left = 0) {
        // The tile stays at zoom 10 whatever webZoom is. Tests can therefore change the zoom that
        // decides what is shown without loading other tiles.
        const auto tiles = cache.tiles.tiles(rectOf(10, 3, 3, 3, 3), 10);
        QPainter painter(&canvas);
        cache.tiles.drawPlaces(
            painter, tiles, webZoom, [](Coordinate c) { return QPointF(c.lon, c.lat); }, left);
        return cache.tiles.placesShown();
    }
};

Place placeAt(double x, double y, int category, int priority, std::optional<std::string> name) {
    Place place;
    place.category = static_cast<std::uint8_t>(category);
    place.priority = static_cast<std::uint8_t>(priority);
    place.name = std::move(name);
    // A Coordinate takes latitude first, so y comes before x. The layer's mapping turns it back
    // into the point (x, y).
    place.coordinate = {y, x};
    return place;
}

// A dot alone has a box no wider than this; a label beside it makes the box wider.
bool labelled(const GarminTiles::Shown& shown) { return shown.box.width() > 10.5; }

TEST(GarminTiles, ThePlacePassByZoomAndPriority) {
    struct Case {
        const char* name;
        std::vector<Place> places;
        double webZoom;
        double left;
        std::vector<std::pair<std::string, bool>> shown;  // name, labelled
    };
    // Places are taken by priority number and not by their order in the tile, so One is drawn
    // although Two is listed first. Six points apart, Two loses its dot as well. Twenty points to
    // the left its dot has room, but its label would run into One. At the panel's edge a place
    // exactly on the edge at 100 is dropped and one at 101 stays.
    const Case cases[] = {
        {"a town below zoom 5", {placeAt(100, 100, 0, 1, "Town")}, 4.9, 0, {}},
        {"a town at zoom 5", {placeAt(100, 100, 0, 1, "Town")}, 5, 0, {{"Town", true}}},
        {"a note at zoom 8.9", {placeAt(100, 100, 3, 1, "Note")}, 8.9, 0, {}},
        {"a note at zoom 10", {placeAt(100, 100, 3, 1, "Note")}, 10, 0, {{"Note", false}}},
        {"a note at zoom 11", {placeAt(100, 100, 3, 1, "Note")}, 11, 0, {{"Note", true}}},
        {"no name, no label", {placeAt(100, 100, 0, 1, std::nullopt)}, 12, 0, {{"", false}}},
        {"at the panel's edge",
         {placeAt(100, 100, 0, 1, "Edge"), placeAt(101, 150, 0, 1, "In")},
         12,
         100,
         {{"In", true}}},
        {"six points apart, the lower number wins",
         {placeAt(106, 100, 0, 2, "Two"), placeAt(100, 100, 0, 1, "One")},
         12,
         0,
         {{"One", true}}},
        {"twenty points left: a dot without a label",
         {placeAt(80, 100, 0, 2, "Two"), placeAt(100, 100, 0, 1, "One")},
         12,
         0,
         {{"One", true}, {"Two", false}}},
        {"hidden kinds are left out",
         {placeAt(100, 100, 4, 1, "Help"), placeAt(100, 200, 2, 1, "Fuel")},
         12,
         0,
         {{"Fuel", true}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Layer layer(test.places);
        // Set before the pass, which is when hidden kinds are left out. Only the last case has a
        // place of kind 4.
        layer.cache.tiles.setHidden({4});
        std::vector<std::pair<std::string, bool>> got;
        for (const auto& shown : layer.draw(test.webZoom, test.left))
            got.emplace_back(shown.place.name.value_or(""), labelled(shown));
        EXPECT_EQ(got, test.shown);
    }
}

TEST(GarminTiles, ThePlacePassKeeps500PlacesAnd140Labels) {
    std::vector<Place> places;
    // Four columns 90 points apart and rows 20 apart, so no dot or label gets in another's way and
    // the limits alone decide. Most rows lie below the canvas, and they count all the same.
    for (int i = 0; i < 600; ++i)
        places.push_back(
            placeAt(20 + (i % 4) * 90, 10 + (i / 4) * 20, 0, 1, "P" + std::to_string(i)));
    Layer layer(places);
    const auto& shown = layer.draw(12);
    ASSERT_EQ(shown.size(), 500u);
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), labelled), 140);
    EXPECT_TRUE(labelled(shown[139]));
    EXPECT_FALSE(labelled(shown[140]));
    // With equal priorities the tile's own order is kept, so the first 500 stay and P500 onwards
    // are left out.
    EXPECT_EQ(shown[499].place.name, "P499");
    // Fallback tiles lend no places.
    layer.cache.tiles.prefill(rectOf(9, 1, 1, 1, 1), 9);
    // Of these four tiles only (3, 3) is cached; the other three have the zoom 9 tile (1, 1) as
    // their parent.
    const auto tiles = layer.cache.tiles.tiles(rectOf(10, 2, 2, 3, 3), 10);
    QPainter painter(&layer.canvas);
    layer.cache.tiles.drawPlaces(
        painter, tiles, 12, [](Coordinate c) { return QPointF(c.lon, c.lat); }, 0);
    EXPECT_EQ(layer.cache.tiles.placesShown().size(), 500u);
    painter.end();
    ASSERT_TRUE(testkit::settle());
}

// A zoom in's frames draw the last pass's places where they are now, as a pass at that view
// would draw them while they only move apart, and a click finds them there.
TEST(GarminTiles, APassDrawnAgainWhereItsPlacesAreNow) {
    const std::vector<Place> places = {placeAt(100, 100, 0, 1, "Town"),
                                       placeAt(100, 140, 3, 2, "Note"),
                                       placeAt(170, 100, 3, 3, std::nullopt)};
    // Two caches with the same places: one repeats its earlier pass at the new view, the other
    // makes a full pass there.
    Layer again(places), fresh(places);
    // Stretches distances by half, so places that had room still have it: (100, 100) moves to
    // (110, 120) and (170, 100) to (215, 120).
    const auto zoomed = [](Coordinate c) { return QPointF(c.lon * 1.5 - 40, c.lat * 1.5 - 30); };
    ASSERT_EQ(again.draw(12).size(), 3u);
    // Wipes the first pass away, so that the comparison sees just what the repeat paints.
    again.canvas.fill(Qt::white);
    {
        QPainter painter(&again.canvas);
        ASSERT_TRUE(again.cache.tiles.drawPlacesAgain(painter, zoomed, 0));
    }
    {
        const auto tiles = fresh.cache.tiles.tiles(rectOf(10, 3, 3, 3, 3), 10);
        QPainter painter(&fresh.canvas);
        fresh.cache.tiles.drawPlaces(painter, tiles, 12, zoomed, 0);
    }
    // Equal pixel for pixel, so dots, labels and their order of painting must agree.
    EXPECT_EQ(again.canvas, fresh.canvas);
    // The coordinate with latitude 140 and longitude 100 is the note, now at (110, 180). The click
    // has to use the new position, not that of the first pass.
    const auto found = again.cache.tiles.placeAt(zoomed({140, 100}), 4);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "Note");
    // Kinds hidden since, or another pixel ratio: the places are placed anew.
    again.cache.tiles.setHidden({3});
    QPainter painter(&again.canvas);
    EXPECT_FALSE(again.cache.tiles.drawPlacesAgain(painter, zoomed, 0));
}

// A label's plate is drawn once and copied: it looks as the plate and text painted in place,
// at both pixel ratios.
TEST(GarminTiles, ALabelCopiedFromItsPictureLooksAsPaintedInPlace) {
    for (const double ratio : {1.0, 2.0}) {
        for (const bool town : {true, false}) {
            SCOPED_TRACE(testing::Message() << ratio << (town ? " town" : " fuel"));
            const std::string name = town ? "Grenoble-sur-Isère" : "Station Total";
            // First learn the label's height, then put it where its plate starts on a whole
            // device pixel, as painting in place would draw it.
            Layer probe({placeAt(100, 100, town ? 0 : 2, 1, name)});
            const QRectF box = probe.draw(12).at(0).box;
            const double height = box.height();
            // Moves the place by as much as rounding the plate's top to a device pixel moves it.
            // With a height of 15 at ratio 1 the top would be 92.5 and rounds to 93, so y becomes
            // 100.5. At ratio 2 the top of 92.5 is already whole and y stays 100.
            const double y =
                100 + (std::round((100 - height / 2) * ratio) / ratio - (100 - height / 2));
            Layer layer({placeAt(100, y, town ? 0 : 2, 1, name)});
            layer.canvas = QImage(QSize(400, 300) * ratio, QImage::Format_ARGB32_Premultiplied);
            // Lets painting go on in points while the image has ratio times as many pixels each
            // way.
            layer.canvas.setDevicePixelRatio(ratio);
            layer.canvas.fill(QColor(40, 90, 60));
            // Copied after the fill and before the layer draws, so both pictures start from the
            // same background.
            QImage painted = layer.canvas.copy();
            const QRectF plate = layer.draw(12).at(0).box.adjusted(13, 0, 0, 0);  // past the dot
            {
                QPainter painter(&painted);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(look::Theme::withAlpha(look::Theme::paper(), 0.78f));
                // The plate reaches 3 points past the text at the sides and 1 above and below.
                painter.drawRoundedRect(plate.adjusted(-3, -1, 3, 1), 3, 3);
                painter.setFont(look::faceFont(town ? look::Face::DemiBold : look::Face::Medium,
                                               town ? 11 : 10));
                painter.setPen(look::Theme::ink());
                painter.setClipRect(plate);
                QStaticText text(QString::fromStdString(name));
                text.setTextWidth(220);
                // Keeps Qt from reading a name that looks like markup as rich text.
                text.setTextFormat(Qt::PlainText);
                painter.drawStaticText(plate.topLeft(), text);
            }
            // Right of the dot, every device pixel within a few levels of the painted one.
            const QRect region =
                QRectF(plate.left() - 2, plate.top() - 3, plate.width() + 7, plate.height() + 6)
                    .toAlignedRect();
            int far = 0, changed = 0;
            // pixel() counts device pixels, so the region in points is multiplied by the ratio.
            for (int py = int(region.top() * ratio); py < int(region.bottom() * ratio); ++py)
                for (int px = int(region.left() * ratio); px < int(region.right() * ratio); ++px) {
                    const QRgb a = layer.canvas.pixel(px, py), b = painted.pixel(px, py);
                    // Counts where the reference differs from the background, since two pictures
                    // left empty would agree as well.
                    changed += b != QColor(40, 90, 60).rgb();
                    const int most =
                        std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
                    far = std::max(far, most);
                }
            EXPECT_GT(changed, 100) << "the plate is painted";
            // Blending the plate and text into a picture first and then onto the canvas rounds
            // more often than painting in place, so a few levels of difference are allowed.
            EXPECT_LE(far, 3);
        }
    }
}

TEST(GarminTiles, ThePlaceUnderAPoint) {
    Layer layer({placeAt(100, 100, 3, 1, "First"), placeAt(120, 100, 3, 2, "Second")});
    // Hits come from the places of the last pass, so before the first there is nothing to find.
    EXPECT_EQ(layer.cache.tiles.placeAt({100, 100}, 9), std::nullopt);  // before any pass
    // At zoom 10 this category has no labels yet, so the clicks below meet dots alone.
    ASSERT_EQ(layer.draw(10).size(), 2u);
    struct Case {
        QPointF at;
        double reach;
        std::optional<std::string> name;
    };
    // With a reach of 9 the limit lies between 9.5 and 9.6 points from the dot's centre. At 110
    // both dots are 10 away and the first one drawn wins the tie; at 111 the second is nearer, 9
    // against 11.
    const Case cases[] = {
        {{100, 100}, 9, "First"},  {{100, 109.5}, 9, "First"}, {{100, 109.6}, 9, std::nullopt},
        {{110, 100}, 30, "First"}, {{111, 100}, 30, "Second"}, {{300, 100}, 9, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.at.x() << ", " << test.at.y());
        const auto found = layer.cache.tiles.placeAt(test.at, test.reach);
        ASSERT_EQ(found.has_value(), test.name.has_value());
        if (found) {
            EXPECT_EQ(found->name, test.name);
        }
    }
    const auto drawn = layer.cache.tiles.place({120, 100}, 9);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->name, "Second");
    // Latitude comes first, so the dot at the point (120, 100) has the coordinate {100, 120}.
    EXPECT_EQ(drawn->at, (Coordinate{100, 120}));
}

}  // namespace
}  // namespace pathwright::map
