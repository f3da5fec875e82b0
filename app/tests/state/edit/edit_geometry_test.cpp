// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/edit/edit_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "joins/edit_map_link.h"
#include "map/offline_camera.h"
#include "map/projection.h"

namespace pathwright::app {
namespace {

using kit::TrackEdit::Point;
namespace geo = edit_geometry;

// A plain projection: one degree is a thousand view points, north up; nothing is off the view.
std::optional<QPointF> plain(const Coordinate& c) { return QPointF(c.lon * 1000, -c.lat * 1000); }

std::vector<Point> along(int n, double latStep, double lonStep, double lat0 = 0) {
    std::vector<Point> points;
    for (int i = 0; i < n; ++i)
        points.push_back({lat0 + latStep * i, lonStep * i, 0.1 * i, std::nullopt});
    return points;
}

TEST(EditGeometry, NearestPointTakesTheLowestOfEquals) {
    const auto points = along(8, 0, 0.001);
    struct Case {
        const char* what;
        Coordinate to;
        std::int64_t nearest;
    } cases[] = {
        {"on point 5", {0, 0.005}, 5},
        {"half-way between 3 and 4", {0, 0.0035}, 3},
        {"past the end", {0, 0.5}, 7},
        {"north of point 2", {0.01, 0.002}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(geo::nearestPoint(points, c.to), c.nearest);
    }
    EXPECT_FALSE(geo::nearestPoint({}, {0, 0}).has_value());
}

TEST(EditGeometry, SplitStartsAtHalfTheLengthOrTheMiddle) {
    kit::TrackEdit::Track track;
    const double kms[] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10};
    for (double km : kms) track.points.push_back({0, 0, km, std::nullopt});
    track.km = 10;
    EXPECT_EQ(geo::splitStart(track), 4);
    // Points that never reach half the length: the middle index.
    track.km = 100;
    EXPECT_EQ(geo::splitStart(track), 5);
}

TEST(EditGeometry, HoverReachesEightPointsAndNoFurther) {
    const auto points = along(3, 0, 0.01);  // 10 view points apart on the equator
    const std::vector<std::int64_t> shown = {0, 1, 2};
    struct Case {
        const char* what;
        QPointF at;
        std::optional<std::int64_t> hover;
    } cases[] = {
        {"8 points from point 1", {10, -8}, 1},
        {"8.1 points from point 1", {10, -8.1}, std::nullopt},
        {"between 1 and 2, nearer 2", {15.5, 0}, 2},
        {"equally far from 1 and 2", {15, 0}, 1},
    };
    const geo::ScreenIndex index(points, shown, plain);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(geo::hoveredPoint(points, shown, c.at, plain), c.hover);
        EXPECT_EQ(index.hovered(c.at), c.hover);
    }
    // Only drawn points are hovered.
    const std::vector<std::int64_t> ends = {0, 2};
    EXPECT_FALSE(geo::hoveredPoint(points, ends, {10, 0}, plain).has_value());
}

TEST(EditGeometry, AddPositionLiesOnTheNearestStretch) {
    const auto points = along(7, 0, 0.1);  // 100 view points apart along the equator
    struct Case {
        const char* what;
        QPointF at;
        std::optional<std::int64_t> after;
        double lon;
    } cases[] = {
        {"above the line between 5 and 6", {530, -6}, 5, 0.53},
        {"8.1 points off the line", {530, -8.1}, std::nullopt, 0},
        {"beyond the last point", {640, 0}, std::nullopt, 0},
        {"on point 3, the lower stretch wins", {300, -2}, 2, 0.3},
    };
    const geo::ScreenIndex index(points, {}, plain);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto add = geo::addPosition(points, c.at, plain);
        EXPECT_EQ(index.addPosition(points, c.at), add);
        ASSERT_EQ(add.has_value(), c.after.has_value());
        if (!add) continue;
        EXPECT_EQ(add->after, *c.after);
        EXPECT_NEAR(add->at.lon, c.lon, 1e-9);
        EXPECT_NEAR(add->at.lat, 0, 1e-9);
    }
    EXPECT_FALSE(geo::addPosition(along(1, 0, 0), {0, 0}, plain).has_value());
}

TEST(EditGeometry, ScreenIndexAnswersAsTheScanEverywhere) {
    // A wiggling walk with a point repeated, a long jump over many cells and a stretch that
    // leaves the view, looked up on a fine lattice of pointer places over all of it.
    std::vector<Point> points;
    for (int i = 0; i < 400; ++i)
        points.push_back({0.004 * std::sin(i / 7.0), 0.0012 * i, 0.1 * i, std::nullopt});
    points.insert(points.begin() + 50, points[50]);
    points.push_back({0.02, 0.1, 50, std::nullopt});
    points.push_back({-0.3, 0.6, 60, std::nullopt});
    const auto clipped = [](const Coordinate& c) -> std::optional<QPointF> {
        const QPointF p(c.lon * 1000, -c.lat * 1000);
        if (p.x() > 500 || std::abs(p.y()) > 30) return std::nullopt;
        return p;
    };
    std::vector<std::int64_t> shown;
    for (std::int64_t i = 0; i < std::int64_t(points.size()); i += 3) shown.push_back(i);
    shown.push_back(-1);
    shown.push_back(std::int64_t(points.size()) + 5);
    const geo::ScreenIndex index(points, shown, clipped);
    int hovers = 0, adds = 0;
    for (double x = -12; x < 520; x += 1.37)
        for (double y = -30; y < 30; y += 1.13) {
            const QPointF at(x, y);
            const auto hover = geo::hoveredPoint(points, shown, at, clipped);
            const auto add = geo::addPosition(points, at, clipped);
            ASSERT_EQ(index.hovered(at), hover) << x << ", " << y;
            ASSERT_EQ(index.addPosition(points, at), add) << x << ", " << y;
            hovers += hover.has_value();
            adds += add.has_value();
        }
    // Both answers were met often, so the lattice tried them both ways.
    EXPECT_GT(hovers, 1000);
    EXPECT_GT(adds, 1000);
    EXPECT_FALSE(geo::ScreenIndex({}, {}, clipped).hovered({0, 0}).has_value());
}

// The plain projection with its way back, a view point wider.
const geo::Screen plainBack(plain, [](QPointF at, double reach) -> std::optional<geo::GroundBox> {
    const double r = (reach + 1) / 1000;
    return geo::GroundBox{-at.y() / 1000 - r, at.x() / 1000 - r, -at.y() / 1000 + r,
                          at.x() / 1000 + r};
});

TEST(EditGeometry, TrackTableAnswersAsTheScanAtEveryView) {
    // A wiggling walk with a point repeated, a straight stretch whose shared ends tie, a long
    // jump, a point that is not a number and a climb past the plane's latitude limit.
    std::vector<Point> points;
    for (int i = 0; i < 300; ++i)
        points.push_back({0.004 * std::sin(i / 7.0), 0.0012 * i, 0.1 * i, std::nullopt});
    points.insert(points.begin() + 50, points[50]);
    for (int i = 0; i < 40; ++i) points.push_back({0.01, 0.36 + 0.0005 * i, 0, std::nullopt});
    points.push_back({0.02, 0.5, 0, std::nullopt});
    points.push_back({std::numeric_limits<double>::quiet_NaN(), 0.3, 0, std::nullopt});
    points.push_back({-0.3, 0.6, 0, std::nullopt});
    for (const double lat : {84.9995, 84.9999, 84.9998})
        points.push_back({lat, 0.2, 0, std::nullopt});
    // Runs wholly past the limit, their first point not among every third drawn: only a box
    // reaching every latitude beyond the limit finds the others there.
    while (points.size() % 48 != 16) points.push_back(points.back());
    for (int i = 0; i < 40; ++i) points.push_back({86 + 0.05 * i, 0.2, 0, std::nullopt});
    const geo::TrackTable table(points);

    std::vector<std::int64_t> every, third, outOfOrder;
    for (std::int64_t i = 0; i < std::int64_t(points.size()); ++i) every.push_back(i);
    for (std::int64_t i = 0; i < std::int64_t(points.size()); i += 3) third.push_back(i);
    outOfOrder = {std::int64_t(points.size()) + 5, 51, 50, -1, 12, 9, 200};

    // The maps' cameras, from the whole walk down to a street at the largest scale, one off
    // the walk's west half and one at the latitude limit.
    const auto camera = [](double lon, double lat, double scale) {
        auto c = std::make_shared<map::OfflineCamera>();
        c->setView(map::projection::project({lat, lon}), scale);
        return c;
    };
    const std::shared_ptr<map::OfflineCamera> cameras[] = {
        camera(0.25, 0, 2500), camera(0.06, 0.002, 60000), camera(0.36, 0.01, 60000),
        camera(0.0, 0, 9000), camera(0.2, 85, 40000)};
    struct View {
        std::string what;
        geo::Screen screen;
    };
    std::vector<View> views{{"plain", plainBack}};
    for (std::size_t k = 0; k < std::size(cameras); ++k)
        views.push_back({"camera " + std::to_string(k), edit_map::screenOf(*cameras[k])});

    int hovers = 0, adds = 0;
    for (const View& view : views) {
        SCOPED_TRACE(view.what);
        // Pointer places: on each point, at the reach and just past it, between neighbours, and
        // a lattice over the view.
        std::vector<QPointF> places;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const auto at = view.screen(points[i].coordinate());
            if (!at || !std::isfinite(at->x()) || !std::isfinite(at->y())) continue;
            for (const QPointF by : {QPointF(0, 0), QPointF(8, 0), QPointF(0, -8.1),
                                     QPointF(5.6, 5.6), QPointF(-3, 2)})
                places.push_back(*at + by);
            if (i + 1 < points.size())
                if (const auto next = view.screen(points[i + 1].coordinate()))
                    places.push_back((*at + *next) / 2 + QPointF(0, 7.9));
        }
        for (double x = -10; x < 1310; x += 37.3)
            for (double y = -10; y < 830; y += 29.1) places.push_back({x, y});
        for (const QPointF at : places) {
            const auto add = geo::addPosition(points, at, view.screen);
            ASSERT_EQ(table.addPosition(points, at, view.screen), add) << at.x() << ", " << at.y();
            adds += add.has_value();
            for (const auto* shown : {&every, &third, &outOfOrder}) {
                const auto hover = geo::hoveredPoint(points, *shown, at, view.screen);
                ASSERT_EQ(table.hovered(points, *shown, at, view.screen), hover)
                    << at.x() << ", " << at.y();
                hovers += hover.has_value();
            }
        }
    }
    EXPECT_GT(hovers, 2000);
    EXPECT_GT(adds, 2000);

    // Ties: the repeated point is hovered as the first of the two, a shared end adds on the
    // stretch before it.
    const QPointF repeated = *plain(points[50].coordinate());
    EXPECT_EQ(table.hovered(points, every, repeated, plainBack), 50);
    const QPointF shared = *plain(points[310].coordinate()) + QPointF(0, -3);
    ASSERT_TRUE(table.addPosition(points, shared, plainBack).has_value());
    EXPECT_EQ(table.addPosition(points, shared, plainBack)->after, 309);
    // Other points than the table's, and no points, answer as the scan does.
    const auto few = along(5, 0, 0.01);
    EXPECT_EQ(table.hovered(few, every, {20, 0}, plainBack), 2);
    EXPECT_EQ(table.addPosition(few, {25, 3}, plainBack)->after, 2);
    // The table thins as the free function does, at every scale, with a change and a choice.
    const std::vector<std::int64_t> changed = {7, 340};
    for (const double perDegree : {10.0, 700.0, 12001.0, 1e6})
        EXPECT_EQ(table.shownPoints(points, changed, PointEditing::Range{20, 30}, perDegree),
                  geo::shownPoints(points, changed, PointEditing::Range{20, 30}, perDegree))
            << perDegree;
    EXPECT_EQ(table.shownPoints(few, {}, std::nullopt, 100),
              geo::shownPoints(few, {}, std::nullopt, 100));
    EXPECT_FALSE(geo::TrackTable({}).hovered({}, {}, {0, 0}, plainBack).has_value());
    EXPECT_FALSE(geo::TrackTable({}).addPosition({}, {0, 0}, plainBack).has_value());
}

TEST(EditGeometry, ShownPointsThinToTwelveViewPoints) {
    // 2,000 points 0.0001° apart: at 12,001 points per degree each is 1.2 points from the next,
    // so one in ten is drawn.
    const auto points = along(2000, 0, 0.0001);
    const auto whole = geo::shownPoints(points, {}, std::nullopt, 12001);
    EXPECT_EQ(whole.every, 10);
    EXPECT_EQ(whole.indices.front(), 0);
    EXPECT_EQ(whole.indices.back(), 1999);
    const auto close = geo::shownPoints(points, {}, std::nullopt, 130000);
    EXPECT_EQ(close.every, 1);
    EXPECT_EQ(close.indices.size(), 2000u);

    // A changed point and the chosen ends show in a dense stretch.
    const std::vector<std::int64_t> changed = {1003};
    const auto marked = geo::shownPoints(points, changed, PointEditing::Range{505, 507}, 12001);
    for (std::int64_t i : {std::int64_t(1003), std::int64_t(505), std::int64_t(507)})
        EXPECT_NE(std::find(marked.indices.begin(), marked.indices.end(), i), marked.indices.end())
            << i;
    EXPECT_EQ(std::find(marked.indices.begin(), marked.indices.end(), 506), marked.indices.end());

    EXPECT_EQ(geo::shownPoints({}, {}, std::nullopt, 1000), (ShownPoints{{}, 1}));
}

TEST(EditGeometry, NearThePoleLatitudeCountsAtMostTwentyFold) {
    // Points 0.001° of latitude apart at 89.99°: the cosine is far below 0.05, so each step
    // counts as 0.02°, 14 points at 700 points per degree: every point shows.
    const auto points = along(10, 0.001, 0, 89.99);
    EXPECT_EQ(geo::shownPoints(points, {}, std::nullopt, 700).indices.size(), 10u);
    // At 500 points per degree a step is 10 points: every other point shows.
    EXPECT_EQ(geo::shownPoints(points, {}, std::nullopt, 500).every, 2);
}

}  // namespace
}  // namespace pathwright::app
