// SPDX-License-Identifier: GPL-3.0-or-later
// A 100,000-point history track being edited: what the app does per pointer move (the scan of
// every point against the look-ups in the track's table and in the view's index), per tag drag
// and per point step,
// against the core's own answer for a step and gpsbabel reading the file.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QPointF>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "joins/edit_map_link.h"
#include "map/offline_camera.h"
#include "map/projection.h"
#include "state/edit/edit_geometry.h"
#include "track/point_edit.h"
#include "track/track_edit.h"

namespace {

using namespace pathwright;
using kit::Coordinate;
using kit::TrackEdit::Point;

constexpr int trackPoints = 100000;

// A wandering walk, about 3 m and a second between points.
std::string longWalk() {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>Long</name><trkseg>\n";
    for (int i = 0; i < trackPoints; ++i) {
        const double lat = -33.9 + 0.00003 * i + 0.0004 * std::sin(i / 300.0);
        const double lon = 25.6 + 0.0005 * std::cos(i / 170.0);
        const std::time_t at = 1762755000 + i;
        std::tm t{};
        gmtime_r(&at, &t);
        text += fmt::format(
            "<trkpt lat=\"{:.7f}\" lon=\"{:.7f}\"><time>{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z"
            "</time></trkpt>\n",
            lat, lon, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    }
    return text + "</trkseg></trk></gpx>\n";
}

const std::vector<std::uint8_t>& walkBytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        const std::string text = longWalk();
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }();
    return bytes;
}

const kit::PointEdit::Opened& openedEdit() {
    static kit::PointEdit::Opened opened = [] {
        auto result = kit::PointEdit::Editor::open(walkBytes());
        if (!result) std::abort();
        return std::move(*result);
    }();
    return opened;
}

// A camera as the map's: points per degree of longitude, centred on the track.
struct View {
    double perDegree;
    Coordinate centre;
    std::optional<QPointF> operator()(const Coordinate& c) const {
        const QPointF p((c.lon - centre.lon) * perDegree, -(c.lat - centre.lat) * perDegree);
        if (std::abs(p.x()) > 600 || std::abs(p.y()) > 400) return std::nullopt;
        return p;
    }
    // The ground under a square of the view, for the track table.
    app::edit_geometry::Screen screen() const {
        const View view = *this;
        return {view, [view](QPointF at, double reach) {
                    const double r = (reach + 1) / view.perDegree;
                    const double lon = view.centre.lon + at.x() / view.perDegree;
                    const double lat = view.centre.lat - at.y() / view.perDegree;
                    return std::optional<app::edit_geometry::GroundBox>(
                        {lat - r, lon - r, lat + r, lon + r});
                }};
    }
};

// The whole track in a 1,200-point view, and a street a few hundred metres wide.
const View whole{1200 / 3.2, {-33.9 + 1.5, 25.6}};
const View street{1200 / 0.004, {-33.9 + 1.5, 25.6}};

void pointerMove(benchmark::State& state, const View& view) {
    const auto& points = openedEdit().view.points;
    const app::edit_geometry::Screen screen = view;
    int step = 0;
    for (auto _ : state) {
        // What one pointer move costs the app: the drawn points, then the hover and add search.
        const auto shown = app::edit_geometry::shownPoints(points, openedEdit().view.changed,
                                                           std::nullopt, view.perDegree);
        const QPointF at(double(step++ % 400) - 200, 13.0);
        auto hover = app::edit_geometry::hoveredPoint(points, shown.indices, at, screen);
        if (!hover) benchmark::DoNotOptimize(app::edit_geometry::addPosition(points, at, screen));
        benchmark::DoNotOptimize(hover);
    }
}

void BM_PointerMoveWholeTrack(benchmark::State& state) { pointerMove(state, whole); }
void BM_PointerMoveStreet(benchmark::State& state) { pointerMove(state, street); }

// What a pointer move costs the app now: the drawn points and the track's placing are kept for
// the view, so a move is a look-up of the cell under the pointer. The scans above are the
// baseline.
void indexedMove(benchmark::State& state, const View& view) {
    const auto& points = openedEdit().view.points;
    const app::edit_geometry::Screen screen = view;
    const auto shown = app::edit_geometry::shownPoints(points, openedEdit().view.changed,
                                                       std::nullopt, view.perDegree);
    const app::edit_geometry::ScreenIndex index(points, shown.indices, screen);
    int step = 0;
    for (auto _ : state) {
        const QPointF at(double(step++ % 400) - 200, 13.0);
        auto hover = index.hovered(at);
        if (!hover) benchmark::DoNotOptimize(index.addPosition(points, at));
        benchmark::DoNotOptimize(hover);
    }
}

void BM_PointerMoveIndexedWholeTrack(benchmark::State& state) { indexedMove(state, whole); }
void BM_PointerMoveIndexedStreet(benchmark::State& state) { indexedMove(state, street); }

// A move on a new view before its placing has come (within the rest and the placing's time
// after a pan or zoom): the drawn points are kept for the scale, the track is scanned.
void scanMove(benchmark::State& state, const View& view) {
    const auto& points = openedEdit().view.points;
    const app::edit_geometry::Screen screen = view;
    const auto shown = app::edit_geometry::shownPoints(points, openedEdit().view.changed,
                                                       std::nullopt, view.perDegree);
    int step = 0;
    for (auto _ : state) {
        const QPointF at(double(step++ % 400) - 200, 13.0);
        auto hover = app::edit_geometry::hoveredPoint(points, shown.indices, at, screen);
        if (!hover) benchmark::DoNotOptimize(app::edit_geometry::addPosition(points, at, screen));
        benchmark::DoNotOptimize(hover);
    }
}

void BM_MoveBeforePlacingWholeTrack(benchmark::State& state) { scanMove(state, whole); }
void BM_MoveBeforePlacingStreet(benchmark::State& state) { scanMove(state, street); }

// A move on a new view before its placing has come, now: the table of the track's runs, made
// once per version of the points, is looked up around the pointer.
void tableMove(benchmark::State& state, const app::edit_geometry::Screen& screen, double perDegree,
               QPointF middle, bool alongTheTrack = false) {
    const auto& points = openedEdit().view.points;
    const auto shown =
        app::edit_geometry::shownPoints(points, openedEdit().view.changed, std::nullopt, perDegree);
    const app::edit_geometry::TrackTable table(points);
    int step = 0;
    for (auto _ : state) {
        // Along the track the pointer always has its runs near: the table's dearest moves.
        const double along = double(step++ % 400) - 200;
        const QPointF at = middle + (alongTheTrack ? QPointF(3.0, along) : QPointF(along, 13.0));
        auto hover = table.hovered(points, shown.indices, at, screen);
        // Along the track the add position too, as on a track thinned coarser than the reach.
        if (!hover || alongTheTrack)
            benchmark::DoNotOptimize(table.addPosition(points, at, screen));
        benchmark::DoNotOptimize(hover);
    }
}

void BM_MoveFromTableWholeTrack(benchmark::State& state) {
    tableMove(state, whole.screen(), whole.perDegree, {});
}
void BM_MoveFromTableStreet(benchmark::State& state) {
    tableMove(state, street.screen(), street.perDegree, {});
}
void BM_MoveFromTableAlongWholeTrack(benchmark::State& state) {
    tableMove(state, whole.screen(), whole.perDegree, {}, true);
}

// The same on the map's own camera (Mercator, its largest scale for the street), scanned and
// from the table.
struct Camera {
    std::unique_ptr<map::OfflineCamera> camera = std::make_unique<map::OfflineCamera>();
    explicit Camera(double scale) {
        camera->setView(map::projection::project({whole.centre.lat, whole.centre.lon}), scale);
    }
};
const Camera& wholeCamera() {
    static const Camera c(whole.perDegree);
    return c;
}
const Camera& streetCamera() {
    static const Camera c(map::OfflineCamera::maxScale);
    return c;
}

void cameraScan(benchmark::State& state, const Camera& c) {
    const auto& points = openedEdit().view.points;
    const app::edit_geometry::Screen screen = app::edit_map::screenOf(*c.camera);
    const auto shown = app::edit_geometry::shownPoints(
        points, openedEdit().view.changed, std::nullopt, app::edit_map::pointsPerDegree(*c.camera));
    int step = 0;
    for (auto _ : state) {
        const QPointF at = c.camera->anchor() + QPointF(double(step++ % 400) - 200, 13.0);
        auto hover = app::edit_geometry::hoveredPoint(points, shown.indices, at, screen);
        if (!hover) benchmark::DoNotOptimize(app::edit_geometry::addPosition(points, at, screen));
        benchmark::DoNotOptimize(hover);
    }
}

void BM_CameraMoveBeforePlacingWholeTrack(benchmark::State& state) {
    cameraScan(state, wholeCamera());
}
void BM_CameraMoveBeforePlacingStreet(benchmark::State& state) {
    cameraScan(state, streetCamera());
}
void BM_CameraMoveFromTableWholeTrack(benchmark::State& state) {
    const auto& c = wholeCamera();
    tableMove(state, app::edit_map::screenOf(*c.camera), app::edit_map::pointsPerDegree(*c.camera),
              c.camera->anchor());
}
void BM_CameraMoveFromTableStreet(benchmark::State& state) {
    const auto& c = streetCamera();
    tableMove(state, app::edit_map::screenOf(*c.camera), app::edit_map::pointsPerDegree(*c.camera),
              c.camera->anchor());
}

// The drawn points at a new scale (every frame of a zoom): worked out anew, and with the
// table's latitude weights.
void BM_ShownPoints(benchmark::State& state) {
    const auto& view = openedEdit().view;
    for (auto _ : state)
        benchmark::DoNotOptimize(app::edit_geometry::shownPoints(view.points, view.changed,
                                                                 std::nullopt, whole.perDegree));
}
void BM_ShownPointsFromTable(benchmark::State& state) {
    const auto& view = openedEdit().view;
    const app::edit_geometry::TrackTable table(view.points);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            table.shownPoints(view.points, view.changed, std::nullopt, whole.perDegree));
}

// Once per version of the points, off the main thread beside the step or the opening.
void BM_TrackTable(benchmark::State& state) {
    const auto& points = openedEdit().view.points;
    for (auto _ : state) {
        const app::edit_geometry::TrackTable table(points);
        benchmark::DoNotOptimize(table);
    }
}

// Once per view, off the main thread once the view rests: the drawn points and the placing.
void viewIndex(benchmark::State& state, const View& view) {
    const auto& points = openedEdit().view.points;
    const app::edit_geometry::Screen screen = view;
    for (auto _ : state) {
        const auto shown = app::edit_geometry::shownPoints(points, openedEdit().view.changed,
                                                           std::nullopt, view.perDegree);
        const app::edit_geometry::ScreenIndex index(points, shown.indices, screen);
        benchmark::DoNotOptimize(index);
    }
}

void BM_ViewIndexWholeTrack(benchmark::State& state) { viewIndex(state, whole); }
void BM_ViewIndexStreet(benchmark::State& state) { viewIndex(state, street); }

void BM_TagDragEvent(benchmark::State& state) {
    static auto open = kit::TrackEdit::open(walkBytes());
    if (!open) std::abort();
    const auto& points = open->track().points;
    std::int64_t i = 1000;
    for (auto _ : state) {
        // moveChange: the nearest point, then the core's words for the new mark.
        i = (i + 97) % (trackPoints - 10);
        const auto nearest = app::edit_geometry::nearestPoint(
            points, points[static_cast<std::size_t>(i)].coordinate());
        benchmark::DoNotOptimize(kit::TrackEdit::trimWords(*open, *nearest, trackPoints - 1));
    }
}

void BM_PointStepCore(benchmark::State& state) {
    const auto& editor = openedEdit().editor;
    const auto& first = openedEdit().view.points[500];
    for (auto _ : state) {
        auto moved = editor.move(500, {first.lat + 0.0001, first.lon});
        benchmark::DoNotOptimize(moved);
        auto back = editor.undo();
        benchmark::DoNotOptimize(back);
    }
}

void BM_PointStepAppSide(benchmark::State& state) {
    // After a step: the new view's drawn points at whole-track zoom and the preview's line.
    const auto& view = openedEdit().view;
    for (auto _ : state) {
        const auto shown = app::edit_geometry::shownPoints(view.points, view.changed, std::nullopt,
                                                           whole.perDegree);
        std::vector<Coordinate> line;
        line.reserve(view.points.size());
        for (const auto& p : view.points) line.push_back(p.coordinate());
        benchmark::DoNotOptimize(shown);
        benchmark::DoNotOptimize(line);
    }
}

void BM_GpsbabelReadsTheFile(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / "pathwright-edit-bench.gpx";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(walkBytes().data()),
               static_cast<std::streamsize>(walkBytes().size()));
    const std::string command = "gpsbabel -i gpx -f " + path.string() + " -o unicsv -F /dev/null";
    for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
    std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_PointerMoveWholeTrack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointerMoveStreet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointerMoveIndexedWholeTrack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointerMoveIndexedStreet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveBeforePlacingWholeTrack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveBeforePlacingStreet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveFromTableWholeTrack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveFromTableStreet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveFromTableAlongWholeTrack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraMoveBeforePlacingWholeTrack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraMoveBeforePlacingStreet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraMoveFromTableWholeTrack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraMoveFromTableStreet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShownPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShownPointsFromTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewIndexWholeTrack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewIndexStreet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TagDragEvent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointStepCore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointStepAppSide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GpsbabelReadsTheFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
