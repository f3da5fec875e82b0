// SPDX-License-Identifier: GPL-3.0-or-later
// The Garmin map's look on synthetic tiles and on a map mkgmap built.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <cmath>
#include <set>

#include "../look/look_application.h"
#include "garmin_fixture.h"
#include "look/symbols.h"
#include "look/theme.h"
#include "map/garmin/garmin_map_style.h"
#include "map/projection.h"
#include "testkit/mkgmap_map.h"

namespace pathwright::map {
namespace {

using Shape = kit::GarminMapTile::Shape;
using Tile = kit::GarminMapTile;

// A tile with areas alone, so that no line or place can colour a probed pixel.
Tile areas(std::vector<Shape> shapes) {
    Tile tile;
    tile.areas = std::move(shapes);
    return tile;
}

Tile lines(std::vector<Shape> shapes) {
    Tile tile;
    tile.lines = std::move(shapes);
    return tile;
}

// The corners as a flat list of x, y pairs going round, without repeating the first at the end.
// They are in tile units, 256 across, while the picture is 512 pixels wide: unit 50 falls on pixel
// 100.
Shape square(std::uint32_t kind, float x0, float y0, float x1, float y1) {
    return {kind, {x0, y0, x1, y0, x1, y1, x0, y1}};
}

// The colour of a pixel with its alpha taken out again.
QColor at(const QImage& image, int x, int y) { return image.pixelColor(x, y).toRgb(); }

// The small default tolerance takes up the rounding that comes with premultiplied colours. Alpha
// is not compared, so callers check it themselves.
bool sameColour(QColor a, QColor b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// True when each pixel is fully transparent. An image without pixels also counts as blank, so the
// caller must rule out a null image first.
bool blank(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
}

TEST(GarminMapStyle, LineLooksByZoom) {
    struct Case {
        std::uint32_t kind;
        int z;
        std::optional<double> width;  // nothing: not drawn
        bool casing;
        double alpha;
    };
    // Several kinds come in pairs on either side of the zoom where they appear: 0x03 is drawn at 6
    // but not at 5, 0x06 at 8 but not at 7, 0x20 at 11 but not at 10. For 0x01 the thin,
    // translucent line of zoom 5 becomes a wide one with a casing by zoom 10.
    const Case cases[] = {
        {0x03, 6, 1.32, true, 1},           {0x03, 5, std::nullopt, false, 0},
        {0x01, 5, 0.5, false, 0.8},         {0x01, 10, 2.72, true, 1},
        {0x06, 8, 1.105, true, 1},          {0x06, 7, std::nullopt, false, 0},
        {0x20, 10, std::nullopt, false, 0}, {0x20, 11, 0.5, false, 0.5},
        {0x25, 17, 0.5, false, 0.5},        {0x50, 8, 0.68, false, 0.8},
        {0x50, 7, std::nullopt, false, 0},  {0x1E, 5, 0.6, false, 0.7},
        {0x19, 12, std::nullopt, false, 0}, {0x28, 6, std::nullopt, false, 0},
        {0x29, 16, std::nullopt, false, 0}, {0x0A, 6, 0.88, true, 1},
        {0x15, 3, std::nullopt, false, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << test.kind << std::dec << " z " << test.z);
        const auto stroke = GarminMapStyle::stroke(test.kind, test.z);
        // Has to stop the test on a mismatch, because the width is read from both optionals
        // further down.
        ASSERT_EQ(stroke.has_value(), test.width.has_value());
        if (!stroke) continue;
        EXPECT_NEAR(stroke->width, *test.width, 1e-9);
        EXPECT_EQ(stroke->casing.has_value(), test.casing);
        // QColor keeps its channels as integers, so an alpha such as 0.7 comes back slightly off;
        // the width is a plain double and is held to 1e-9.
        EXPECT_NEAR(stroke->colour.alphaF(), test.alpha, 0.01);
    }
    // This stroke has an alpha of 0.8; rgb() leaves that out and compares the colour alone.
    EXPECT_EQ(GarminMapStyle::stroke(0x50, 8)->colour.rgb(), QColor(156, 142, 124).rgb());
    EXPECT_EQ(*GarminMapStyle::stroke(0x03, 6)->casing, QColor(147, 112, 42));
}

TEST(GarminMapStyle, CategoriesHaveDotsAndSymbols) {
    look::test::needApplication();
    // The colour shared by the categories that have none of their own.
    const QColor greyBrown = QColor::fromRgbF(0.45f, 0.42f, 0.38f);
    EXPECT_EQ(GarminMapStyle::colour(0), look::Theme::ink());
    EXPECT_EQ(GarminMapStyle::glyph(0), std::nullopt);
    // 8 is the first number past those with a symbol, and 200 stands for numbers far outside the
    // list: they must give the common colour and no symbol.
    for (std::uint8_t other : {8, 9, 10, 200}) {
        EXPECT_EQ(GarminMapStyle::colour(other), greyBrown);
        EXPECT_EQ(GarminMapStyle::glyph(other), std::nullopt);
    }
    for (std::uint8_t category = 1; category <= 7; ++category) {
        SCOPED_TRACE(int(category));
        const auto glyph = GarminMapStyle::glyph(category);
        ASSERT_TRUE(glyph);
        // A glyph is just a name, so it is also checked that the symbol set knows it.
        EXPECT_TRUE(look::hasSymbol(*glyph)) << glyph->toStdString();
        EXPECT_NE(GarminMapStyle::colour(category), greyBrown);
    }
}

// Each case draws a small tile and looks at a few pixels.
TEST(GarminMapStyle, RenderedTiles) {
    const QColor water = GarminMapStyle::water();
    // Written out as numbers, unlike the water above, so a change of these colours in the style
    // shows up here.
    const QColor built(226, 214, 194);
    const QColor motorway(217, 100, 58), motorwayCasing(138, 58, 28);
    // Positions count pixels of the 512 wide picture, twice the tile units of the shapes.
    struct Probe {
        int x, y;
        std::optional<QColor> colour;  // nothing: transparent
    };
    struct Case {
        const char* name;
        Tile tile;
        int z;
        std::vector<Probe> probes;
    };
    // Probes are doubled units: an area from 50 to 150 covers pixels 100 to 300, so (200, 200) is
    // in it and (20, 20) is not. In the casing case the motorway is 2.72 units wide at zoom 10, or
    // 5.44 pixels, so its body covers about 253.3 to 258.7. The casing adds 0.6 units, 1.2 pixels,
    // on each side, which puts row 252 in the casing.
    const Case cases[] = {
        {"nothing to draw", {}, 12, {{0, 0, {}}, {256, 256, {}}, {511, 511, {}}}},
        {"kinds without a fill",
         areas({square(0x4B, 0, 0, 256, 256), square(0x00, 0, 0, 256, 256),
                square(0x0F, 0, 0, 256, 256)}),
         12,
         {{256, 256, {}}}},
        {"water listed before land still lies over it",
         areas({square(0x3C, 50, 50, 150, 150), square(0x01, 0, 0, 256, 256)}),
         12,
         {{200, 200, water}, {20, 20, built}}},
        {"one rank keeps the tile's order",
         areas({square(0x01, 0, 0, 256, 256), square(0x50, 50, 50, 150, 150)}),
         12,
         {{200, 200, QColor(195, 216, 169)}, {20, 20, built}}},
        {"an odd last number is ignored",
         areas({{0x01, {0, 0, 100, 0, 100, 100, 0, 100, 250}}}),
         12,
         {{100, 100, built}, {300, 100, {}}, {100, 300, {}}}},
        // A square wound twice round its middle: even-odd leaves the middle open.
        {"even-odd",
         areas({{0x01, {0,   0,  200, 0,   200, 200, 0,  200, 0,   0,
                        150, 50, 150, 150, 50,  150, 50, 50,  150, 50}}}),
         12,
         {{40, 40, built}, {200, 200, {}}}},
        // The core's tiles are not clipped: a background area thousands of units across.
        {"a huge area covers the tile",
         areas({square(0x01, -19800, -19800, 19800, 19800)}),
         16,
         {{0, 0, built}, {511, 511, built}, {256, 256, built}}},
        {"a huge road crosses the tile",
         lines({{0x01, {-14000, 128, 14000, 128}}}),
         16,
         {{256, 256, motorway}, {2, 256, motorway}, {509, 256, motorway}, {256, 200, {}}}},
        {"casing lies under every body",
         lines({{0x01, {0, 128, 256, 128}}, {0x06, {128, 0, 128, 256}}}),
         10,
         // The residential road's body runs through the motorway's casing band.
         {{256, 256, motorway}, {256, 252, QColor(Qt::white)}, {300, 252, motorwayCasing}}},
        {"lines never drawn",
         lines({{0x19, {0, 128, 256, 128}}, {0x28, {0, 100, 256, 100}}, {0x29, {0, 50, 256, 50}}}),
         15,
         {{256, 256, {}}, {256, 200, {}}, {256, 100, {}}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QImage image = GarminMapStyle::render(test.tile, test.z);
        ASSERT_FALSE(image.isNull());
        ASSERT_EQ(image.size(), QSize(512, 512));
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        // A tile with nothing in it is checked over all its pixels, not just at the probes.
        if (test.tile.areas.empty() && test.tile.lines.empty()) {
            EXPECT_TRUE(blank(image));
        }
        for (const Probe& probe : test.probes) {
            SCOPED_TRACE(testing::Message() << probe.x << ", " << probe.y);
            const QColor got = at(image, probe.x, probe.y);
            if (!probe.colour) {
                EXPECT_EQ(got.alpha(), 0) << got.name().toStdString();
            } else {
                // Not a full 255, because a pixel at a shape's edge is covered in part, as row 252
                // is by the motorway's casing. The colour is still compared, with the alpha taken
                // out.
                EXPECT_GE(got.alpha(), 200);
                EXPECT_TRUE(sameColour(got, *probe.colour)) << got.name().toStdString();
            }
        }
    }
}

// The distance between the starts of two dashes along a horizontal line's middle row.
int dashPeriod(const QImage& image, int row) {
    std::vector<int> starts;
    bool on = false;
    // Keeps 40 pixels clear of both ends of the line.
    for (int x = 40; x < 472; ++x) {
        const bool now = qAlpha(image.pixel(x, row)) > 128;
        // A dash starts where an opaque pixel follows one that is not.
        if (now && !on) starts.push_back(x);
        on = now;
    }
    // The scan may begin in the middle of a dash, which makes the first start a false one. The
    // period is therefore taken between the second and the third, and fewer than three starts give
    // 0, which matches no expected period.
    if (starts.size() < 3) return 0;
    return starts[2] - starts[1];
}

TEST(GarminMapStyle, DashesScaleWithWidthsOfAtLeastOne) {
    struct Case {
        std::uint32_t kind;
        int z;
        double width;
        double period;  // pixels: the pattern's sum × max(width, 1) × 2
    };
    // 0x14 is 2.09 wide, and a pattern sum of 6 gives 6 × 2.09 × 2 = 25.08 pixels. 0x1E is 0.6
    // wide and counts as 1, so 6 × 1 × 2 = 12; 0x1A likewise gives 5 × 1 × 2 = 10.
    const Case cases[] = {{0x1E, 5, 0.6, 12}, {0x14, 14, 2.09, 25.08}, {0x1A, 9, 0.765, 10}};
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << test.kind);
        ASSERT_NEAR(GarminMapStyle::stroke(test.kind, test.z)->width, test.width, 1e-9);
        // At 100.25 units the line's middle falls on pixel 200.5, the centre of row 200. Even the
        // thinnest of these lines then covers that row fully, and its dashes stand out clearly
        // against the gaps.
        const QImage image =
            GarminMapStyle::render(lines({{test.kind, {0, 100.25f, 256, 100.25f}}}), test.z);
        // Starts are whole pixels, so a period of 25.08 is measured as 25 or 26.
        EXPECT_NEAR(dashPeriod(image, 200), test.period, 1.01);
    }
}

int countNear(const QImage& image, QColor colour, int tolerance = 2) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Pixels that are not fully opaque are passed over, so the soft outer edges of a shape
            // do not count.
            if (c.alpha() == 255 && sameColour(c, colour, tolerance)) ++count;
        }
    return count;
}

TEST(GarminMapStyle, DrawsAnMkgmapMap) {
    PW_MKGMAP_MAP_OR_SKIP(folder, test::lakeAndMotorwayOsm(), test::garminMapOptions());
    auto opened = kit::GarminMap::open((folder / "63240001.img").string());
    ASSERT_TRUE(opened);
    // A reference into what was opened, so that has to stay alive as long as the map is used.
    const kit::GarminMap& map = **opened;
    // At zoom 10 this is column 531, from about 6.68 to 7.03 east, so it holds most of the lake
    // and a long piece of the motorway.
    const auto key = test::garminTileAt(45.02, 7.0, 10);
    const Tile tile = map.tile(10, key.x, key.y);
    ASSERT_FALSE(tile.lines.empty());
    const QImage image = GarminMapStyle::render(tile, 10);
    ASSERT_FALSE(image.isNull());
    image.save(QDir::temp().filePath("garmin_style_z10.png"));
    EXPECT_GT(countNear(image, QColor(0xD9, 0x64, 0x3A)), 100);
    // The casing is 0.6 units each side: its pixels are mostly blended with the body's edge.
    EXPECT_GT(countNear(image, QColor(0x8A, 0x3A, 0x1C), 30), 50);
    // The lake is an area and not a thin line, so far more of its pixels are asked for.
    EXPECT_GT(countNear(image, QColor(0x9F, 0xC3, 0xDA)), 1000);
    // Towns come in from zoom 11, fuel stations nearer.
    struct Named {
        double lat, lon;
        const char* name;
        int category;
        int z;
    };
    for (const Named& named :
         {Named{44.98, 7.0, "Lakeside", 0, 13}, Named{44.99, 7.01, "Lake Fuel", 2, 16}}) {
        SCOPED_TRACE(named.name);
        const auto at = test::garminTileAt(named.lat, named.lon, named.z);
        const Tile near = map.tile(named.z, at.x, at.y);
        const auto found = std::find_if(near.places.begin(), near.places.end(),
                                        [&](const auto& p) { return p.name == named.name; });
        // Gathered for the message alone, to show which places the tile did hold; a place without
        // a name appears as a dash.
        std::string names;
        for (const auto& place : near.places) names += place.name.value_or("-") + "; ";
        // Stops here if the place is absent, since the next line reads through the iterator.
        ASSERT_NE(found, near.places.end()) << names;
        EXPECT_EQ(found->category, named.category);
    }
}

}  // namespace
}  // namespace pathwright::map
