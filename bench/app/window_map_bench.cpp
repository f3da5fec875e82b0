// SPDX-License-Identifier: GPL-3.0-or-later
// The drawn Garmin map in the window bench's process, on the Andorra extract built by mkgmap:
// - a zoom session (wheel steps in and out at places across the map, each frame painted and
//   the tiles let in): the process's resident memory before and after it (goal: at most
//   150 MiB after), the tiles' pictures kept and the mean frame, against the same frames
//   painted without zooming;
// - a turn of the wheel, ten steps 25, 33 or 40 ms apart with the glide on: how long after the last
// step
//   the map rests (goal: within 100 ms), against one step alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWheelEvent>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>

#include "look/motion.h"
#include "map/garmin/garmin_tiles.h"
#include "map/map_motion.h"
#include "map/map_view.h"
#include "map/offline_camera.h"
#include "map/projection.h"
#include "maps/garmin_map.h"
#include "testkit/mkgmap_map.h"

namespace {

using namespace pathwright;

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::shared_ptr<const kit::GarminMap> andorra() {
    static const std::shared_ptr<const kit::GarminMap> map =
        []() -> std::shared_ptr<const kit::GarminMap> {
        const auto osm = testkit::osmExtract("andorra.osm.pbf");
        if (!osm) return nullptr;
        const auto folder = testkit::mkgmapMapOfFile(*osm, {"--gmapsupp"});
        if (!folder) return nullptr;
        auto opened = kit::GarminMap::open((*folder / "gmapsupp.img").string());
        if (!opened) return nullptr;
        return std::shared_ptr<const kit::GarminMap>(std::move(*opened));
    }();
    return map;
}

// The map over Andorra in a window of the rider's size, its tiles drawing it as they come.
struct ShownMap {
    map::OfflineCamera camera;
    map::MapView map{camera};
    std::unique_ptr<map::GarminTiles> tiles;
    explicit ShownMap(std::shared_ptr<const kit::GarminMap> garmin)
        : tiles(std::make_unique<map::GarminTiles>(std::move(garmin), "bench")) {
        map.resize(1300, 820);
        map.setPanelWidth(404);
        map.setTiles(tiles.get());
        QObject::connect(tiles.get(), &map::GarminTiles::revisionChanged, &map,
                         [this] { map.update(); });
        map.show();
        camera.setView(map::projection::project({42.54, 1.58}), map::projection::scaleOfZoom(11));
    }
    ~ShownMap() { map.setTiles(nullptr); }
    // Turns the event loop for a while, painting what comes.
    void run(int ms) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    void wheel(QPointF at, int notches) {
        QWheelEvent event(at, map.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&map, &event);
    }
};

// Places across Andorra the session zooms at, as view points over the map.
constexpr QPointF spots[] = {{700, 300}, {1100, 600}, {600, 650}, {1000, 250}, {850, 450}};

void zoomSession(benchmark::State& state, bool zooming) {
    const auto garmin = andorra();
    if (!garmin) {
        state.SkipWithError("no Andorra map (mkgmap or the extract is missing)");
        return;
    }
    look::Motion::setEnabled(false);
    double before = 0, after = 0, frames = 0, frameMs = 0;
    qint64 tileBytes = 0;
    for (auto _ : state) {
        const auto shown = std::make_unique<ShownMap>(garmin);
        shown->run(300);
        before = residentMiB();
        QElapsedTimer session;
        session.start();
        // Three rounds over the five places: six steps in, the tiles let in, six steps out.
        for (int round = 0; round < 3; ++round)
            for (const QPointF at : spots)
                for (const int notches : {1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1}) {
                    if (zooming) shown->wheel(at, notches);
                    QElapsedTimer frame;
                    frame.start();
                    shown->map.repaint();
                    frameMs += double(frame.nsecsElapsed()) / 1e6;
                    ++frames;
                    shown->run(60);
                }
        shown->run(500);
        after = residentMiB();
        tileBytes = shown->tiles->cachedBytes();
        state.SetIterationTime(double(session.nsecsElapsed()) / 1e9);
    }
    state.counters["rss_before_MiB"] = before;
    state.counters["rss_after_MiB"] = after;
    state.counters["tiles_kept_MiB"] = double(tileBytes) / (1024.0 * 1024.0);
    state.counters["frame_ms"] = frames > 0 ? frameMs / frames : 0;
}
void BM_GarminZoomSession(benchmark::State& state) { zoomSession(state, true); }
void BM_GarminStillSession(benchmark::State& state) { zoomSession(state, false); }
BENCHMARK(BM_GarminZoomSession)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GarminStillSession)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void wheelTurn(benchmark::State& state, int steps, int spacingMs) {
    const auto garmin = andorra();
    if (!garmin) {
        state.SkipWithError("no Andorra map (mkgmap or the extract is missing)");
        return;
    }
    ShownMap shown(garmin);
    shown.run(300);
    double settled = 0, sinceFirst = 0;
    int turns = 0;
    for (auto _ : state) {
        look::Motion::setEnabled(true);
        shown.camera.setView(map::projection::project({42.54, 1.58}),
                             map::projection::scaleOfZoom(11));
        QElapsedTimer clock;
        clock.start();
        double last = 0;
        for (int i = 0; i < steps; ++i) {
            if (i > 0) shown.run(spacingMs);
            last = double(clock.nsecsElapsed()) / 1e6;
            shown.wheel({800, 400}, 1);
        }
        while (shown.map.motion().active() && clock.elapsed() < 3000)
            QApplication::processEvents(QEventLoop::AllEvents, 2);
        const double rest = double(clock.nsecsElapsed()) / 1e6;
        settled += rest - last;
        sinceFirst += rest;
        ++turns;
        state.SetIterationTime((rest - last) / 1000);
        look::Motion::setEnabled(false);
        shown.run(100);
    }
    state.counters["settle_after_last_ms"] = turns ? settled / turns : 0;
    state.counters["settle_after_first_ms"] = turns ? sinceFirst / turns : 0;
}
// The hand's rhythm decides where the last step falls in the zoom before it: a few rhythms.
void BM_WheelTurnOfTenSteps(benchmark::State& state) { wheelTurn(state, 10, int(state.range(0))); }
void BM_WheelOneStep(benchmark::State& state) { wheelTurn(state, 1, 0); }
BENCHMARK(BM_WheelTurnOfTenSteps)
    ->Arg(25)
    ->Arg(33)
    ->Arg(40)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WheelOneStep)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
