// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cmath>

#include "map/offline_camera.h"
#include "map/projection.h"

namespace pathwright::map {
namespace {

// Checks the map projection and the offline camera that works in it. The projection turns
// latitudes into mercator y in degrees, and zoom levels into scales in points per degree. The
// camera keeps a centre in projected degrees and a scale, and converts to and from the window with
// screen and projectedAt. Its tests start from a default camera and look at centre and scale after
// an operation, at points that must stay under the cursor or follow it, and at when changed is
// emitted.
TEST(Projection, ClampsLatitudesAndCountsNotANumberAsTheSouthEdge) {
    EXPECT_NEAR(projection::mercatorY(85), 179.41, 0.01);
    EXPECT_DOUBLE_EQ(projection::mercatorY(89), projection::mercatorY(85));
    EXPECT_DOUBLE_EQ(projection::mercatorY(NAN), projection::mercatorY(-85));
    EXPECT_NEAR(projection::latitude(projection::mercatorY(47.5)), 47.5, 1e-12);
    // At zoom 14 the world is 256 * 2^14 = 4194304 points wide, and over 360 degrees that makes
    // 11650.8 points a degree.
    EXPECT_NEAR(projection::scaleOfZoom(14), 11650.8, 0.1);
    EXPECT_NEAR(projection::zoomOfScale(projection::scaleOfZoom(7.25)), 7.25, 1e-12);
    const QPointF p(12.5, -33.25);
    const QPointF back = projection::fromMapPoints(projection::toMapPoints(p));
    EXPECT_NEAR(back.x(), p.x(), 1e-9);
    EXPECT_NEAR(back.y(), p.y(), 1e-9);
}

Preview previewOf(std::vector<Coordinate> line) {
    Preview preview;
    preview.line = std::move(line);
    return preview;
}

TEST(OfflineCamera, OperationsEndWhereTheRulesSay) {
    struct Case {
        const char* name;
        std::function<void(OfflineCamera&)> act;
        double scale;
        // Left empty where a case settles the scale alone, as when zooming around a cursor also
        // moves the centre.
        std::optional<QPointF> center;
    };
    // The cases that change nothing expect the state of a new camera: scale 2, centred on
    // longitude 20 and latitude -2.
    const Case cases[] = {
        {"a fit to one coordinate centres on it at the top scale",
         [](OfflineCamera& c) {
             // A coordinate has its latitude first, a projected point its longitude, so {47, 8} is
             // centred at x = 8. One point has no extent to fit, hence the top scale.
             c.fit(previewOf({{47, 8}}));
         },
         60000, QPointF(8, projection::mercatorY(47))},
        {"zooming out stops at a width of 400 degrees",
         [](OfflineCamera& c) {
             // The starting scale of 2 already shows 1300 / 2 = 650 degrees, so the limit lifts
             // the scale to 1300 / 400 = 3.25 instead of letting it fall.
             for (int i = 0; i < 10; ++i) c.zoom(0.5, {900, 300});
         },
         1300.0 / 400, std::nullopt},
        {"show at zoom 14 zooms in",
         [](OfflineCamera& c) {
             c.show({10, 20}, 14);
         },
         projection::scaleOfZoom(14), QPointF(20, projection::mercatorY(10))},
        {"show never zooms out",
         [](OfflineCamera& c) {
             // 20000 is already closer than the 11650.8 of zoom 14, so show moves the centre and
             // leaves the scale.
             c.setScale(20000);
             c.show({10, 20}, 14);
         },
         20000, QPointF(20, projection::mercatorY(10))},
        {"a fit with empty lists changes nothing", [](OfflineCamera& c) { c.fit(Preview{}); }, 2,
         QPointF(20, projection::mercatorY(-2))},
        {"no preview changes nothing", [](OfflineCamera& c) { c.fit(std::nullopt); }, 2,
         QPointF(20, projection::mercatorY(-2))},
        {"a zoom by a factor that is not finite changes nothing",
         [](OfflineCamera& c) {
             c.zoom(NAN, {900, 300});
             c.zoom(INFINITY, {900, 300});
         },
         2, QPointF(20, projection::mercatorY(-2))},
        {"a fit that comes out infinite changes nothing",
         [](OfflineCamera& c) {
             // The infinite longitude is the second number; neither centre nor scale may take
             // anything from such a box.
             c.fit(previewOf({{10, INFINITY}, {11, 12}}));
         },
         2, QPointF(20, projection::mercatorY(-2))},
        {"a fit frames the box in the tighter direction",
         [](OfflineCamera& c) {
             // The line spans 70 degrees of longitude and none of latitude, so its width alone
             // decides: at scale 10 it takes 700 points.
             c.fit(previewOf({{0, 0}, {0, 70}}));
         },
         10, QPointF(35, 0)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        OfflineCamera camera;
        test.act(camera);
        EXPECT_NEAR(camera.scale(), test.scale, 1e-6);
        if (test.center) {
            EXPECT_NEAR(camera.center().x(), test.center->x(), 1e-9);
            EXPECT_NEAR(camera.center().y(), test.center->y(), 1e-9);
        }
    }
}

TEST(OfflineCamera, AZoomKeepsThePointUnderTheCursorAlsoWhenClamped) {
    OfflineCamera camera;
    const QPointF cursor(1000, 300);
    // Taken once before the first zoom, so any drift over the four zooms would add up and show.
    const QPointF under = camera.projectedAt(cursor);
    // 0.01 and 1e9 ask for more than the limits allow, so the centre must follow the scale really
    // reached and not the factor.
    for (double factor : {1.2, 0.5, 0.01, 1e9}) {
        SCOPED_TRACE(factor);
        camera.zoom(factor, cursor);
        const QPointF now = camera.projectedAt(cursor);
        EXPECT_NEAR(now.x(), under.x(), 1e-6);
        EXPECT_NEAR(now.y(), under.y(), 1e-6);
    }
    EXPECT_DOUBLE_EQ(camera.scale(), OfflineCamera::maxScale);
}

TEST(OfflineCamera, PanFollowsThePointerAndScreenInvertsPoints) {
    OfflineCamera camera;
    const QPointF p(30, 10);
    const QPointF before = camera.screen(p);
    camera.pan({40, -25});
    const QPointF after = camera.screen(p);
    EXPECT_NEAR(after.x() - before.x(), 40, 1e-9);
    EXPECT_NEAR(after.y() - before.y(), -25, 1e-9);
    EXPECT_NEAR(camera.projectedAt(after).x(), p.x(), 1e-9);
    const QRectF visible = camera.visible(camera.size());
    EXPECT_NEAR(camera.screen(visible.topLeft()).x(), 0, 1e-9);
    // Projected y grows to the north and screen y downwards, so topLeft, with the smallest y, is
    // the south-west corner and lands at the bottom of the window.
    EXPECT_NEAR(camera.screen(visible.topLeft()).y(), camera.size().height(), 1e-9);
}

TEST(OfflineCamera, KilometresPerPointAtTheStart) {
    // A degree is about 111.2 km, and 2 points a degree make that 55.6 km a point.
    EXPECT_NEAR(OfflineCamera().kmPerPoint(), 55.6, 0.05);
}

TEST(OfflineCamera, OnlyCentreAndScaleAnnounceAndALayoutKeepsTheFitAreasMiddlePoint) {
    OfflineCamera camera;
    QSignalSpy changes(&camera, &OfflineCamera::changed);
    const QPointF middle = camera.projectedAt(camera.anchor());
    camera.layout({900, 600}, 300);
    EXPECT_EQ(changes.count(), 0);
    // The left edge is 300 + 70 = 370 and the right edge 370 + 460 = 830, which is 70 short of
    // 900.
    EXPECT_EQ(camera.fitArea(), QRectF(370, 250, 460, 270));
    EXPECT_EQ(camera.anchor(), camera.fitArea().center());
    const QPointF after = camera.projectedAt(camera.fitArea().center());
    EXPECT_NEAR(after.x(), middle.x(), 1e-9);
    EXPECT_NEAR(after.y(), middle.y(), 1e-9);
    camera.layout({300, 200}, 400);
    // Taking 400 from a width of 300 leaves nothing, so the area stops at 120 by 120.
    EXPECT_EQ(camera.fitArea().size(), QSizeF(120, 120));
    camera.pan({10, 0});
    // The spy has listened through both layouts, so the one signal is the pan's.
    EXPECT_EQ(changes.count(), 1);
}

}  // namespace
}  // namespace pathwright::map
