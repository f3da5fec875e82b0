// SPDX-License-Identifier: GPL-3.0-or-later
// The drawn map's tile layer over a tile source of plain pictures: smooth copies at rest made
// off the main thread, the fast filter while zooming, and neighbours that meet on one device
// pixel edge at any zoom and ratio.
#include "map/tile_layer.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "../look/look_application.h"
#include "map/map_view.h"
#include "map/offline_camera.h"
#include "map/projection.h"
#include "testkit/settle.h"

namespace pathwright::map {
namespace {

// Two tiles side by side at z 12: a 512-pixel checkerboard of black and white pixels, or red.
class TwoTiles : public MapTiles {
  public:
    explicit TwoTiles(bool checkered) {
        QImage image(512, 512, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x)
                image.setPixel(x, y,
                               !checkered    ? 0xFFFF0000
                               : (x + y) % 2 ? 0xFFFFFFFF
                                             : 0xFF000000);
        tiles_ = {{12, 2130, 1470, image}, {12, 2131, 1470, image}};
    }
    QColor land() const override { return Qt::blue; }
    QColor water() const override { return Qt::blue; }
    std::vector<MapTile> tiles(const QRectF&, int) override { return tiles_; }
    void drawPlaces(QPainter&, const std::vector<MapTile>&, double,
                    const std::function<QPointF(Coordinate)>&, double,
                    const std::vector<QRectF>&) override {}
    std::optional<DrawnPlace> place(QPointF, double) const override { return std::nullopt; }
    // The right tile's picture, taken away while it loads and given back when it arrives.
    QImage& right() { return tiles_[1].image; }
    // Where the tiles' shared edge falls in projected degrees.
    static QPointF edge() { return {360.0 / 4096 * 2131 - 180, 180 - 360.0 / 4096 * 1470.5}; }

  private:
    std::vector<MapTile> tiles_;
};

struct LayerFrames {
    OfflineCamera camera;
    TileLayer layer;
    // The ground is blue, or green where the layer says its picture hides it.
    QImage frame(MapTiles& tiles, double ratio, bool moving,
                 std::optional<QColor> under = std::nullopt) {
        QImage image(QSize(400, 300) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(layer.hidesGround(camera, ratio, under) ? Qt::green : Qt::blue);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        layer.draw(painter, tiles, camera, camera.visible(QSizeF(400, 300)), 12, moving, under);
        return image;
    }
    void view(double scale) {
        camera.layout(QSizeF(400, 300), 0);
        // The tiles' edge a little off the middle of the view, at no whole pixel.
        const QPointF a = camera.anchor();
        const QPointF e = TwoTiles::edge();
        camera.setView({e.x() - (200.37 - a.x()) / scale, e.y() + (150 - a.y()) / scale}, scale);
        layer.viewChanged(camera);
    }
};

TEST(TileLayer, TilesMeetWithoutASeam) {
    look::test::needApplication();
    TwoTiles red(false);
    struct Case {
        double ratio;
        double zoom;
        bool moving;
    } cases[] = {{1, 12.37, true}, {1, 12.37, false}, {2, 12.61, true}, {1.5, 11.83, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ratio << " " << c.zoom << " " << c.moving);
        LayerFrames d;
        d.layer.setSynchronous(true);
        d.view(projection::scaleOfZoom(c.zoom));
        const QImage image = d.frame(red, c.ratio, c.moving);
        // Every device pixel of the columns either side of the edge is the tiles' own red.
        const int edge = int(std::lround(d.camera.screen(TwoTiles::edge()).x() * c.ratio));
        for (int x = edge - 2; x <= edge + 2; ++x)
            for (int y = int(50 * c.ratio); y < int(250 * c.ratio); y += 7)
                ASSERT_EQ(image.pixel(x, y), 0xFFFF0000u) << x << ", " << y;
    }
}

TEST(TileLayer, SmoothCopiesComeOffTheMainThreadAndZoomFramesUseNone) {
    look::test::needApplication();
    TwoTiles checkered(true);
    LayerFrames d;
    d.view(projection::scaleOfZoom(11.5));  // each 512-pixel tile drawn about 181 pixels wide
    QSignalSpy ready(&d.layer, &TileLayer::ready);
    const QPoint middle = d.camera.screen(TwoTiles::edge()).toPoint() + QPoint(-40, 0);
    const auto grey = [](QRgb p) { return qRed(p) > 60 && qRed(p) < 195; };

    // At rest the first frame asks for the copies and draws with the fast filter meanwhile.
    QImage image = d.frame(checkered, 1, false);
    EXPECT_FALSE(grey(image.pixel(middle)));
    EXPECT_EQ(d.layer.copiesKept(), 0u);
    ASSERT_TRUE(testkit::settle());
    EXPECT_GE(ready.count(), 1);
    // The two tiles share one picture: one copy, or two where their sizes differ by a pixel.
    EXPECT_GE(d.layer.copiesKept(), 1u);
    EXPECT_LE(d.layer.copiesKept(), 2u);
    image = d.frame(checkered, 1, false);
    EXPECT_TRUE(grey(image.pixel(middle))) << "the smooth copy is drawn";

    // A new scale is a zoom: its frames ask for nothing until the view rests.
    d.view(projection::scaleOfZoom(11.6));
    EXPECT_TRUE(d.layer.zooming());
    image = d.frame(checkered, 1, false);
    EXPECT_FALSE(grey(image.pixel(middle)));
    ASSERT_TRUE(testkit::settle());
    EXPECT_LE(d.layer.copiesKept(), 2u) << "nothing asked while zooming";
    ready.clear();
    ASSERT_TRUE(ready.wait(2000)) << "the rest after the zoom draws again";
    EXPECT_FALSE(d.layer.zooming());
    image = d.frame(checkered, 1, false);
    ASSERT_TRUE(testkit::settle());
    image = d.frame(checkered, 1, false);
    EXPECT_TRUE(grey(image.pixel(middle)));
    EXPECT_LE(d.layer.copiesKept(), 2u) << "the copies of the old size are let go";
}

// A zoom in composes its first frame's tiles once and scales that picture until it rests; the
// tiles still meet cleanly in it, and a zoom out, which the picture would not cover, draws tiles.
TEST(TileLayer, AZoomInScalesItsFirstPicture) {
    look::test::needApplication();
    TwoTiles red(false);
    for (const double ratio : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        LayerFrames d;
        d.view(projection::scaleOfZoom(12.2));
        d.frame(red, ratio, false);
        const auto clean = [&](const QImage& image) {
            const int edge = int(std::lround(d.camera.screen(TwoTiles::edge()).x() * ratio));
            for (int x = edge - 2; x <= edge + 2; ++x)
                for (int y = int(50 * ratio); y < int(250 * ratio); y += 7)
                    ASSERT_EQ(image.pixel(x, y), 0xFFFF0000u) << x << ", " << y;
        };
        const double zooms[] = {12.3, 12.45, 12.61, 13.1};
        for (const double zoom : zooms) {
            SCOPED_TRACE(zoom);
            d.view(projection::scaleOfZoom(zoom));
            ASSERT_TRUE(d.layer.zooming());
            clean(d.frame(red, ratio, false));
        }
        EXPECT_EQ(d.layer.picturesComposed(), 1);
        EXPECT_EQ(d.layer.framesFromPicture(), 4);

        // Out past the picture's own scale: its edges would show, so the tiles are drawn.
        d.view(projection::scaleOfZoom(12.0));
        const QImage out = d.frame(red, ratio, false);
        clean(out);
        EXPECT_EQ(d.layer.framesFromPicture(), 4);
        // The tiles' top edge is drawn where the camera puts it, not where the picture had it.
        const double top = d.camera.screen({0, 180 - 360.0 / 4096 * 1470}).y() * ratio;
        if (top > 2) {
            EXPECT_EQ(out.pixel(int(50 * ratio), int(std::floor(top)) - 2), 0xFF0000FFu);
            EXPECT_EQ(out.pixel(int(50 * ratio), int(std::ceil(top)) + 2), 0xFFFF0000u);
        }
    }
}

// Magnified far (past the fixed-point range of Qt's scaling for the whole picture), the part of
// the picture in view is drawn where the camera puts it: the tiles' top edge, on a whole pixel
// row when the picture was made, stays on that row.
TEST(TileLayer, AFarMagnifiedPictureKeepsItsEdgesInPlace) {
    look::test::needApplication();
    TwoTiles red(false);
    const QPointF top(TwoTiles::edge().x(), 180 - 360.0 / 4096 * 1470);
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        LayerFrames d;
        d.camera.layout(QSizeF(400, 300), 0);
        const auto view = [&](double zoom) {
            const double scale = projection::scaleOfZoom(zoom);
            const QPointF a = d.camera.anchor();
            d.camera.setView({top.x() - (200.37 - a.x()) / scale, top.y() + (150 - a.y()) / scale},
                             scale);
            d.layer.viewChanged(d.camera);
        };
        view(12.2);
        d.frame(red, ratio, false, QColor(Qt::blue));
        for (const double zoom : {12.3, 14.0, 17.7}) {
            SCOPED_TRACE(zoom);
            view(zoom);
            const QImage image = d.frame(red, ratio, false, QColor(Qt::blue));
            const int row = int(150 * ratio);
            for (const int x : {20, 150, 380}) {
                EXPECT_EQ(image.pixel(int(x * ratio), row - 2), 0xFF0000FFu) << x;
                EXPECT_EQ(image.pixel(int(x * ratio), row + 1), 0xFFFF0000u) << x;
            }
        }
        EXPECT_EQ(d.layer.picturesComposed(), 1);
        EXPECT_EQ(d.layer.framesFromPicture(), 3);
    }
}

// Over a ground of one colour the zoom's picture is composed over it and drawn opaque: the
// frames need no ground beneath and look the same as the picture drawn over the ground.
TEST(TileLayer, AZoomsPictureOverOneColourHidesTheGround) {
    look::test::needApplication();
    TwoTiles red(false);
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        LayerFrames over, plain;
        for (LayerFrames* d : {&over, &plain}) {
            d->view(projection::scaleOfZoom(12.2));
            d->frame(red, ratio, false);
        }
        EXPECT_FALSE(over.layer.hidesGround(over.camera, ratio, QColor(Qt::blue)));
        int hidden = 0;
        for (const double zoom : {12.25, 12.3, 12.45, 12.61}) {
            SCOPED_TRACE(zoom);
            over.view(projection::scaleOfZoom(zoom));
            plain.view(projection::scaleOfZoom(zoom));
            hidden += over.layer.hidesGround(over.camera, ratio, QColor(Qt::blue));
            const QImage a = over.frame(red, ratio, false, QColor(Qt::blue));
            const QImage b = plain.frame(red, ratio, false);
            ASSERT_EQ(a, b);
        }
        EXPECT_EQ(hidden, 3) << "every frame after the first";
        EXPECT_EQ(over.layer.picturesComposed(), 1);
        // Another ground under the tiles (the outline came) needs a picture of its own.
        EXPECT_FALSE(over.layer.hidesGround(over.camera, ratio, std::nullopt));
        over.view(projection::scaleOfZoom(12.7));
        over.frame(red, ratio, false);
        EXPECT_EQ(over.layer.picturesComposed(), 2);
    }
}

// A tile of the picture's zoom that arrives during the zoom is drawn at once, not at rest.
TEST(TileLayer, ATileArrivingDuringAZoomIsDrawn) {
    look::test::needApplication();
    TwoTiles red(false);
    const QImage arriving = red.right().copy();  // a picture of its own, as a load brings
    red.right() = QImage();
    LayerFrames d;
    d.view(projection::scaleOfZoom(12.2));
    d.view(projection::scaleOfZoom(12.25));
    d.frame(red, 1, false, QColor(Qt::blue));
    const QPoint right = d.camera.screen(TwoTiles::edge()).toPoint() + QPoint(5, 0);
    d.view(projection::scaleOfZoom(12.3));
    EXPECT_EQ(d.frame(red, 1, false, QColor(Qt::blue)).pixel(right), 0xFF0000FFu);
    red.right() = arriving;
    d.view(projection::scaleOfZoom(12.35));
    const QPoint now = d.camera.screen(TwoTiles::edge()).toPoint() + QPoint(5, 0);
    EXPECT_EQ(d.frame(red, 1, false, QColor(Qt::blue)).pixel(now), 0xFFFF0000u);
    EXPECT_EQ(d.layer.picturesComposed(), 2);
}

// The tiles of a view at z 12, each a picture of its own pattern, opaque in either format.
std::vector<MapTile> gridTiles(const OfflineCamera& camera, QImage::Format format) {
    const double s = 360.0 / 4096;
    const QRectF v = camera.visible(camera.size());
    std::vector<MapTile> out;
    for (int y = int(std::floor((180 - v.bottom()) / s)); y <= int(std::floor((180 - v.top()) / s));
         ++y)
        for (int x = int(std::floor((v.left() + 180) / s));
             x <= int(std::floor((v.right() + 180) / s)); ++x) {
            QImage image(512, 512, format);
            for (int row = 0; row < 512; ++row)
                for (int column = 0; column < 512; ++column)
                    image.setPixel(
                        column, row,
                        qRgb((column + x * 40) % 256, (row + y * 40) % 256, (column ^ row) % 256));
            out.push_back({12, x, y, image});
        }
    return out;
}

class GridTiles : public MapTiles {
  public:
    std::vector<MapTile> listed;
    QColor land() const override { return Qt::blue; }
    QColor water() const override { return Qt::blue; }
    std::vector<MapTile> tiles(const QRectF&, int) override { return listed; }
    void drawPlaces(QPainter&, const std::vector<MapTile>&, double,
                    const std::function<QPointF(Coordinate)>&, double,
                    const std::vector<QRectF>&) override {}
    std::optional<DrawnPlace> place(QPointF, double) const override { return std::nullopt; }
};

// Opaque tiles of the view's zoom that fill it hide what lies beneath; anything less does not.
TEST(TileLayer, OpaqueTilesCoverTheViewOnlyWhenTheyFillIt) {
    look::test::needApplication();
    LayerFrames d;
    d.view(projection::scaleOfZoom(11.6));  // tiles about 194 points wide
    const std::vector<MapTile> all = gridTiles(d.camera, QImage::Format_RGB32);
    ASSERT_GE(all.size(), 4u);
    QImage clear(512, 512, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::red);
    const int z = 12;
    struct Case {
        const char* name;
        std::function<void(std::vector<MapTile>&)> change;
        bool covers;
    };
    const Case cases[] = {
        {"every tile opaque", [](std::vector<MapTile>&) {}, true},
        {"a coarser tile with alpha beneath",
         [&](std::vector<MapTile>& t) {
             t.insert(t.begin(), MapTile{11, 0, 0, clear});
         },
         true},
        {"one missing", [](std::vector<MapTile>& t) { t.pop_back(); }, false},
        {"one still loading", [](std::vector<MapTile>& t) { t[1].image = QImage(); }, false},
        {"one with alpha", [&](std::vector<MapTile>& t) { t[2].image = clear; }, false},
        {"a range short of the view's edge",
         [](std::vector<MapTile>& t) {
             const int west = std::min_element(t.begin(), t.end(), [](auto& a, auto& b) {
                                  return a.x < b.x;
                              })->x;
             std::erase_if(t, [&](const MapTile& tile) { return tile.x == west; });
         },
         false},
        {"nothing", [](std::vector<MapTile>& t) { t.clear(); }, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<MapTile> listed = all;
        test.change(listed);
        for (const double ratio : {1.0, 2.0})
            EXPECT_EQ(TileLayer::covers(listed, d.camera, z, ratio), test.covers) << ratio;
    }
}

// Where opaque tiles fill the view the map draws no ground beneath them: its frames are those
// of the same pictures with an alpha channel, which are drawn over the ground; and where a tile
// is missing the ground shows, not what the canvas held before.
TEST(TileLayer, AMapFilledWithOpaqueTilesLooksAsOverItsGround) {
    look::test::needApplication();
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        OfflineCamera camera;
        MapView map(camera);
        map.setOutline(nullptr);
        map.resize(400, 300);
        camera.layout(QSizeF(400, 300), 0);
        camera.setView(projection::project({45.3, 7.3}), projection::scaleOfZoom(12.2));
        GridTiles tiles;
        map.setTiles(&tiles);
        const auto frame = [&](QImage::Format format, bool leaveOne) {
            tiles.listed = gridTiles(camera, format);
            if (leaveOne) tiles.listed.erase(tiles.listed.begin());
            QImage image(QSize(400, 300) * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::magenta);  // what the canvas held before
            QPainter painter(&image);
            map.draw(painter, QSizeF(400, 300));
            return image;
        };
        const QImage opaque = frame(QImage::Format_RGB32, false);
        EXPECT_EQ(opaque, frame(QImage::Format_ARGB32_Premultiplied, false));
        const QImage gap = frame(QImage::Format_RGB32, true);
        EXPECT_EQ(gap, frame(QImage::Format_ARGB32_Premultiplied, true));
        EXPECT_EQ(gap.pixel(1, 1), QColor(Qt::blue).rgb()) << "the land where a tile is missing";
        for (const QImage* image : {&opaque, &gap})
            for (int y = 0; y < image->height(); y += 3)
                for (int x = 0; x < image->width(); x += 3)
                    ASSERT_NE(image->pixel(x, y), QColor(Qt::magenta).rgb()) << x << ", " << y;
    }
}

}  // namespace
}  // namespace pathwright::map
