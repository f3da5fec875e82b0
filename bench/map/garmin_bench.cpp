// SPDX-License-Identifier: GPL-3.0-or-later
// The Garmin map as the drawn map's ground, on the map of bench/roads/draw_bench.cpp (0.6° with
// a road every 0.01° and 100,000 named places), offscreen at 1300 × 820: one tile read against
// its drawing at zooms 8, 12 and 15; a cold z 12 view until its last tile arrives against the
// core's reads of the same tiles; pan (240 frames of 10 points), wheel zoom (40 steps) and a
// pinch from 1 to 4 with places on, at ratios 1 and 2, against blitting the same cached tiles;
// the place pass alone. Counters: median, p95 and max ms a frame, wall time and the process's
// CPU time (the machine may be busy: CPU time shows the frame's own work).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "look/motion.h"
#include "map/garmin/garmin_map_style.h"
#include "map/garmin/garmin_tiles.h"
#include "map/map_view.h"
#include "map/offline_camera.h"
#include "maps/garmin_map.h"
#include "testkit/bench_grid_osm.h"
#include "testkit/mkgmap_map.h"

namespace {

using namespace pathwright::map;
namespace kit = pathwright::kit;

const QSize viewSize(1300, 820);
const Coordinate middle{45.3, 7.3};

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_map_garmin";
    static char* argv[] = {name, nullptr};
    // Never destroyed: torn down among the exit handlers, the pointer device of the sent mouse
    // events outlives what it needs.
    static QApplication* made = new QApplication(argc, argv);
    pathwright::look::Motion::setEnabled(false);
    return *made;
}

// The same text as bench_roads' drawing map, so mkgmap's output is shared by its hash.
constexpr auto benchOsm = pathwright::testkit::benchGridOsm;

std::shared_ptr<const kit::GarminMap> benchMap() {
    static const std::shared_ptr<const kit::GarminMap> map = [] {
        std::shared_ptr<const kit::GarminMap> opened;
        if (auto folder = pathwright::testkit::mkgmapMap(benchOsm(), {"--code-page=1252"}))
            if (auto result = kit::GarminMap::open((*folder / "63240001.img").string()))
                opened = std::move(*result);
        return opened;
    }();
    return map;
}

// The CPU time of every thread of the process so far, in ms.
double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) {
        return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void report(benchmark::State& state, std::vector<double> frames, std::vector<double> cpu) {
    if (frames.empty()) return;
    const auto at = [](std::vector<double>& v, std::size_t percent) {
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, v.size() * percent / 100)];
    };
    state.counters["median_ms"] = at(frames, 50);
    state.counters["p95_ms"] = at(frames, 95);
    state.counters["max_ms"] = frames.back();
    state.counters["cpu_median_ms"] = at(cpu, 50);
    state.counters["cpu_p95_ms"] = at(cpu, 95);
}

GarminTiles::Key keyAt(Coordinate c, int z) {
    const QPointF p = projection::project(c);
    const double s = 360.0 / std::exp2(z);
    return {z, int(std::floor((p.x() + 180) / s)), int(std::floor((180 - p.y()) / s))};
}

int zoomOf(const OfflineCamera& camera) {
    return std::clamp(int(std::lround(projection::zoomOfScale(camera.scale()))), 1, 17);
}

void BM_TileRead(benchmark::State& state) {
    const auto map = benchMap();
    if (!map) return state.SkipWithError("mkgmap is not installed");
    const auto key = keyAt(middle, int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(map->tile(key.z, key.x, key.y));
}

void BM_TileRender(benchmark::State& state) {
    const auto map = benchMap();
    if (!map) return state.SkipWithError("mkgmap is not installed");
    const auto key = keyAt(middle, int(state.range(0)));
    const kit::GarminMapTile tile = map->tile(key.z, key.x, key.y);
    state.counters["lines"] = double(tile.lines.size());
    for (auto _ : state) benchmark::DoNotOptimize(GarminMapStyle::render(tile, key.z));
}

struct View {
    OfflineCamera camera;
    MapView map{camera};
    std::unique_ptr<GarminTiles> tiles;
    explicit View(int z) : tiles(std::make_unique<GarminTiles>(benchMap(), "bench")) {
        map.resize(viewSize);
        camera.layout(viewSize, 0);
        camera.setView(projection::project(middle), projection::scaleOfZoom(z));
        map.setTiles(tiles.get());
    }
};

// From a fresh cache until every tile of the view has arrived, frames drawn as tiles come in.
void BM_ColdView(benchmark::State& state) {
    application();
    if (!benchMap()) return state.SkipWithError("mkgmap is not installed");
    QImage image(viewSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        View view(int(state.range(0)));
        // As the widget's update(): arrivals mark the frame stale, one frame a turn of the loop.
        bool stale = true;
        QObject::connect(view.tiles.get(), &GarminTiles::revisionChanged, [&] { stale = true; });
        while (stale || view.tiles->loadingCount() > 0) {
            if (stale) {
                stale = false;
                QPainter painter(&image);
                view.map.draw(painter, viewSize);  // starts the next loads, if any
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        state.counters["tiles"] = double(view.tiles->cachedCount());
    }
}

// The baseline: the core's reads of the same view's tiles, one after another.
void BM_ColdViewReads(benchmark::State& state) {
    if (!benchMap()) return state.SkipWithError("mkgmap is not installed");
    OfflineCamera camera;
    camera.layout(viewSize, 0);
    camera.setView(projection::project(middle), projection::scaleOfZoom(double(state.range(0))));
    const auto range = GarminTiles::range(camera.visible(viewSize), int(state.range(0)));
    for (auto _ : state)
        for (int y = range->y0; y <= range->y1; ++y)
            for (int x = range->x0; x <= range->x1; ++x)
                benchmark::DoNotOptimize(benchMap()->tile(state.range(0), x, y));
    state.counters["tiles"] = double(range->count());
}

enum class Move { pan, wheel, pinch };

int frameCount(Move move) { return move == Move::pan ? 240 : move == Move::wheel ? 40 : 60; }

void mouse(MapView& map, QEvent::Type type, QPointF at) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, map.mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&map, &event);
}

// A pan is a drag of the pointer, so the map draws as it does while it moves.
struct Drag {
    MapView& map;
    QPointF at{1000, 410};
    Drag(MapView& m) : map(m) { mouse(map, QEvent::MouseButtonPress, at); }
    ~Drag() { mouse(map, QEvent::MouseButtonRelease, at); }
    void step() {
        at -= QPointF(10, 0);
        mouse(map, QEvent::MouseMove, at);
    }
};

void step(OfflineCamera& camera, Move move, Drag* drag) {
    const QPointF at(650, 410);
    if (move == Move::pan)
        drag->step();
    else if (move == Move::wheel)
        camera.zoom(1.1, at);
    else
        camera.zoom(std::pow(4.0, 1.0 / 60), at);
}

// Every tile the move will show, drawn before the timed frames: frames measure drawing only.
void warm(View& view, Move move) {
    const QPointF start = view.camera.center();
    const double scale = view.camera.scale();
    {
        Drag drag(view.map);
        for (int i = 0; i <= frameCount(move); ++i) {
            view.tiles->prefill(view.camera.visible(viewSize), zoomOf(view.camera));
            step(view.camera, move, &drag);
        }
    }
    view.camera.setView(start, scale);
}

void frames(benchmark::State& state, Move move, bool blitOnly) {
    application();
    if (!benchMap()) return state.SkipWithError("mkgmap is not installed");
    const double ratio = double(state.range(0));
    View view(12);
    warm(view, move);
    const QPointF start = view.camera.center();
    const double scale = view.camera.scale();
    QImage image(viewSize * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    std::vector<double> times, cpu;
    // Tiles that arrive during the frames: the warm-up's may have left the cache.
    int arrivals = 0;
    QObject::connect(view.tiles.get(), &GarminTiles::revisionChanged, [&] { ++arrivals; });
    for (auto _ : state) {
        view.camera.setView(start, scale);
        times.clear();
        cpu.clear();
        Drag drag(view.map);
        for (int i = 0; i < frameCount(move); ++i) {
            step(view.camera, move, &drag);
            QElapsedTimer clock;
            clock.start();
            const double cpuStart = cpuMs();
            QPainter painter(&image);
            if (blitOnly) {
                const auto listed =
                    view.tiles->tiles(view.camera.visible(viewSize), zoomOf(view.camera));
                for (const MapTile& tile : listed) {
                    const double t = 360.0 / std::exp2(tile.z);
                    const QPointF nw = view.camera.screen({t * tile.x - 180, 180 - t * tile.y});
                    const QPointF se =
                        view.camera.screen({t * (tile.x + 1) - 180, 180 - t * (tile.y + 1)});
                    painter.drawImage(QRectF(nw, se), tile.image);
                }
            } else {
                view.map.draw(painter, viewSize);
            }
            painter.end();
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
            cpu.push_back(cpuMs() - cpuStart);
            // PW_BENCH_FRAMES=folder keeps the middle frame of each case, to look at.
            if (i == frameCount(move) / 2 && qEnvironmentVariableIsSet("PW_BENCH_FRAMES")) {
                const char* names[] = {"pan", "wheel", "pinch"};
                image.save(QString::fromStdString(fmt::format(
                    "{}/{}_{}_{}.png", qEnvironmentVariable("PW_BENCH_FRAMES").toStdString(),
                    names[int(move)], blitOnly ? "blit" : "frames", ratio)));
            }
            QCoreApplication::processEvents();
        }
    }
    // PW_BENCH_TIMES prints each frame's wall and CPU ms, to see which frames are slow.
    if (qEnvironmentVariableIsSet("PW_BENCH_TIMES"))
        for (std::size_t i = 0; i < times.size(); ++i)
            fmt::print(stderr, "frame {} {:.2f} {:.2f}\n", i, times[i], cpu[i]);
    state.counters["loads_started"] = double(view.tiles->loadingCount());
    state.counters["arrivals"] = arrivals;
    state.counters["moved_pt"] = (view.camera.center().x() - start.x()) * view.camera.scale();
    report(state, times, cpu);
}

void BM_PanFrames(benchmark::State& state) { frames(state, Move::pan, false); }
void BM_PanBlit(benchmark::State& state) { frames(state, Move::pan, true); }
void BM_WheelFrames(benchmark::State& state) { frames(state, Move::wheel, false); }
void BM_WheelBlit(benchmark::State& state) { frames(state, Move::wheel, true); }
void BM_PinchFrames(benchmark::State& state) { frames(state, Move::pinch, false); }
void BM_PinchBlit(benchmark::State& state) { frames(state, Move::pinch, true); }

// The place layer alone over a cached view.
void BM_PlacePass(benchmark::State& state) {
    application();
    if (!benchMap()) return state.SkipWithError("mkgmap is not installed");
    const int z = int(state.range(0));
    View view(z);
    const QRectF visible = view.camera.visible(viewSize);
    view.tiles->prefill(visible, z);
    const auto listed = view.tiles->tiles(visible, z);
    QImage image(viewSize, QImage::Format_ARGB32_Premultiplied);
    const auto screen = [&](Coordinate c) { return view.camera.place(c); };
    for (auto _ : state) {
        QPainter painter(&image);
        view.tiles->drawPlaces(painter, listed, projection::zoomOfScale(view.camera.scale()),
                               screen, 14);
    }
    state.counters["shown"] = double(view.tiles->placesShown().size());
}

}  // namespace

BENCHMARK(BM_TileRead)->Arg(8)->Arg(12)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TileRender)->Arg(8)->Arg(12)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdView)->Arg(12)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColdViewReads)->Arg(12)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanFrames)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanBlit)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WheelFrames)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WheelBlit)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PinchFrames)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PinchBlit)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlacePass)->Arg(12)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
