// SPDX-License-Identifier: GPL-3.0-or-later
// The web map offscreen at 1300 × 820 over the tile server on 127.0.0.1: frames panning and
// zooming over 40 tiles in memory with 50 members of 600 points, at ratios 1 and 2, against
// blitting the same tiles; a view of tiles completed cold from the server, warm from the disk
// cache and hot from memory, against fetching the same tiles in a plain QNetworkAccessManager
// loop (also in turns with the cold view); the longest draw-in step of a 100,000-point line, new
// to the map each time or drawn in again, with each step's main-thread CPU; the frame after a zoom
// rests, its CPU and the wait until the lines' picture for that scale is in. Counters: median,
// p95 and max ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "look/motion.h"
#include "map/map_view.h"
#include "map/offline_camera.h"
#include "map/projection.h"
#include "map/web/tile_network.h"
#include "map/web/web_tiles.h"
#include "testkit/settle.h"
#include "testkit/temp_folder.h"
#include "testkit/tile_server.h"

namespace {

using namespace pathwright::map;
using pathwright::testkit::TileServer;

const QSize viewSize(1300, 820);

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_map_web";
    static char* argv[] = {name, nullptr};
    static QApplication* made = new QApplication(argc, argv);
    pathwright::look::Motion::setEnabled(false);
    return *made;
}

// The main thread's own CPU time: on a loaded machine a step's wall time is mostly the load's.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Times {
    std::vector<double> ms;
    void report(benchmark::State& state) {
        if (ms.empty()) return;
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
        state.counters["max_ms"] = ms.back();
    }
};

Preview fiftyMembers() {
    Preview preview;
    for (int m = 0; m < 50; ++m) {
        PreviewMember member{QString::number(m), QStringLiteral("Day %1").arg(m + 1), {}, 100};
        for (int i = 0; i < 600; ++i)
            member.line.push_back({-22.0 + m * 0.02 + std::sin(i * 0.05) * 0.05, 16.5 + i * 0.002});
        preview.members.push_back(std::move(member));
    }
    return preview;
}

// A map whose view at level 8 about 22° S 17.2° E is wholly in memory: about 40 tiles.
struct WarmMap {
    bool ready = (application(), true);
    pathwright::testkit::TempFolder folder;
    TileServer server{100000, 600000};
    web::TileNetwork network{folder.path().c_str(), qint64(256) << 20};
    MapView map{network};
    QImage canvas;
    explicit WarmMap(double ratio) {
        web::TileServers servers;
        servers.map = server.urlTemplate();
        map.setServers(servers);
        map.resize(viewSize);
        map.camera().layout(viewSize, 0);
        const double scale = projection::scaleOfZoom(8 - std::log2(ratio));
        map.camera().setView(projection::project({-22, 17.2}), scale);
        canvas = QImage(viewSize * ratio, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(ratio);
        MapScene scene;
        scene.preview = fiftyMembers();
        map.setScene(scene);
        // Paint once to ask, then let every tile come.
        QPainter painter(&canvas);
        map.draw(painter, viewSize);
        painter.end();
        pathwright::testkit::settle();
    }
};

void framesOverTiles(benchmark::State& state, double ratio, bool zoom) {
    WarmMap warm(ratio);
    Times times;
    int frame = 0, painted = 0;
    for (auto _ : state) {
        if (zoom)
            warm.map.camera().zoom(frame % 40 < 20 ? 1.02 : 1 / 1.02, {650, 410});
        else
            warm.map.camera().pan(QSizeF(frame % 40 < 20 ? 10 : -10, 0));
        ++frame;
        QElapsedTimer t;
        t.start();
        QPainter painter(&warm.canvas);
        warm.map.draw(painter, viewSize);
        painter.end();
        times.ms.push_back(t.nsecsElapsed() / 1e6);
        painted += warm.map.linePicture().lastDrawn() == route::LinePicture::Drawn::painted;
    }
    times.report(state);
    state.counters["tiles"] = double(warm.server.requests().size());
    // Frames that stroked the lines themselves instead of copying or scaling their picture.
    state.counters["lines_painted"] = painted;
}

// The frame after a zoom has come to rest: the lines stroked again at the scale reached, on the
// main thread or on the pool while the scaled picture stands in. Also the wait until the new
// picture is in and the frame that shows it.
void zoomRestFrames(benchmark::State& state, double ratio) {
    WarmMap warm(ratio);
    Times times, landed, shown, cpu;
    int frame = 0;
    double cpuMs = 0;
    auto draw = [&warm, &cpuMs] {
        QElapsedTimer t;
        t.start();
        const double cpuFrom = threadCpuMs();
        QPainter painter(&warm.canvas);
        warm.map.draw(painter, viewSize);
        painter.end();
        cpuMs = threadCpuMs() - cpuFrom;
        return t.nsecsElapsed() / 1e6;
    };
    for (auto _ : state) {
        warm.map.camera().zoom(frame++ % 2 == 0 ? 1.3 : 1 / 1.3, {650, 410});
        warm.map.restNow();
        QElapsedTimer rest;
        rest.start();
        times.ms.push_back(draw());
        cpu.ms.push_back(cpuMs);
        while (warm.map.linePicture().keptScale() != warm.map.camera().scale() &&
               rest.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        landed.ms.push_back(rest.nsecsElapsed() / 1e6);
        shown.ms.push_back(draw());
    }
    landed.report(state);
    state.counters["landed_median_ms"] = state.counters["median_ms"];
    shown.report(state);
    state.counters["then_frame_median_ms"] = state.counters["median_ms"];
    state.counters["then_frame_max_ms"] = state.counters["max_ms"];
    cpu.report(state);
    state.counters["cpu_median_ms"] = state.counters["median_ms"];
    state.counters["cpu_p95_ms"] = state.counters["p95_ms"];
    state.counters["cpu_max_ms"] = state.counters["max_ms"];
    times.report(state);
}

// The plain blit: the same tiles copied to the same places with nothing over them.
void blitTiles(benchmark::State& state, double ratio) {
    WarmMap warm(ratio);
    auto pieces = warm.map.groundTiles()->pieces();
    Times times;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QPainter painter(&warm.canvas);
        const OfflineCamera& camera = warm.map.camera();
        for (const auto& piece : pieces) {
            const QPointF a = camera.screen({piece.target.left(), piece.target.bottom()});
            const QPointF b = camera.screen({piece.target.right(), piece.target.top()});
            painter.drawImage(QRectF(a, b), piece.image, piece.source);
        }
        painter.end();
        times.ms.push_back(t.nsecsElapsed() / 1e6);
    }
    times.report(state);
}

// The level-8 view's tiles with their ring, as the map asks.
const QRectF viewRect(14.3, -24.3, 5.7, 3.6);
const double viewScale = projection::scaleOfZoom(8);

double completeView(web::WebTiles& tiles) {
    QElapsedTimer t;
    t.start();
    tiles.show(viewRect, viewScale, 1);
    const int want = web::TileRange::covering(viewRect, 8).count();
    while (int(tiles.pieces().size()) < want || tiles.fetching() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return t.nsecsElapsed() / 1e6;
}

// A network made at start, as the app makes it: its thread and disk cache are open before the
// view is asked for, as the plain loop's access manager is made before its clock starts.
struct ColdNetwork {
    pathwright::testkit::TempFolder folder;
    TileServer server;
    web::TileNetwork network{folder.path().c_str(), qint64(256) << 20};
    web::WebTiles tiles{network, web::TileTemplate(server.urlTemplate()), {}};
    ColdNetwork() { pathwright::testkit::settle(); }
};

void viewCold(benchmark::State& state) {
    application();
    Times times;
    for (auto _ : state) {
        ColdNetwork cold;
        times.ms.push_back(completeView(cold.tiles));
    }
    times.report(state);
}

void viewWarm(benchmark::State& state) {
    application();
    pathwright::testkit::TempFolder folder;
    const QString cache = folder.path().c_str();
    TileServer server;
    {
        web::TileNetwork network(cache, qint64(256) << 20);
        web::WebTiles tiles(network, web::TileTemplate(server.urlTemplate()), {});
        completeView(tiles);
    }
    Times times;
    for (auto _ : state) {
        web::TileNetwork network(cache, qint64(256) << 20);
        web::WebTiles tiles(network, web::TileTemplate(server.urlTemplate()), {});
        times.ms.push_back(completeView(tiles));
    }
    times.report(state);
    state.counters["server_asked"] = double(server.requests().size());
}

void viewHot(benchmark::State& state) {
    application();
    pathwright::testkit::TempFolder folder;
    TileServer server;
    web::TileNetwork network(folder.path().c_str(), qint64(256) << 20);
    web::WebTiles tiles(network, web::TileTemplate(server.urlTemplate()), {});
    completeView(tiles);
    Times times;
    for (auto _ : state) {
        tiles.show(viewRect.translated(40, 0), viewScale, 1);
        times.ms.push_back(completeView(tiles));
    }
    times.report(state);
}

// The peer: the same view and ring fetched by a plain loop of six at a time, bytes only.
double plainFetch() {
    const web::TileRange ring = web::TileRange::covering(viewRect, 8).grown(1);
    TileServer server;
    QNetworkAccessManager access;
    QElapsedTimer t;
    t.start();
    int running = 0, done = 0;
    std::vector<QUrl> urls;
    for (int y = ring.y0; y <= ring.y1; ++y)
        for (int x = ring.x0; x <= ring.x1; ++x)
            urls.push_back(QUrl(QStringLiteral("http://127.0.0.1:%1/8/%2/%3.png")
                                    .arg(server.port())
                                    .arg(x)
                                    .arg(y)));
    std::size_t next = 0;
    auto pump = [&](auto& self) -> void {
        while (running < 6 && next < urls.size()) {
            QNetworkReply* reply = access.get(QNetworkRequest(urls[next++]));
            ++running;
            QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
                reply->readAll();
                reply->deleteLater();
                --running;
                ++done;
                self(self);
            });
        }
    };
    pump(pump);
    while (done < int(urls.size()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return t.nsecsElapsed() / 1e6;
}

void viewPlainFetch(benchmark::State& state) {
    application();
    Times times;
    for (auto _ : state) times.ms.push_back(plainFetch());
    times.report(state);
}

// Cold views and plain fetches in turns, so a machine's load changing between the two runs
// above weighs on both alike; the ratio is of their medians.
void viewColdAgainstPlain(benchmark::State& state) {
    application();
    Times cold, plain;
    for (auto _ : state) {
        {
            ColdNetwork network;
            cold.ms.push_back(completeView(network.tiles));
        }
        plain.ms.push_back(plainFetch());
    }
    std::sort(cold.ms.begin(), cold.ms.end());
    std::sort(plain.ms.begin(), plain.ms.end());
    const double coldMedian = cold.ms[cold.ms.size() / 2];
    const double plainMedian = plain.ms[plain.ms.size() / 2];
    state.counters["cold_median_ms"] = coldMedian;
    state.counters["plain_median_ms"] = plainMedian;
    state.counters["ratio"] = coldMedian / plainMedian;
}

// A selection of one 100,000-point line; `shift` moves it so that each is new to the map.
MapScene longLine(double shift) {
    MapScene scene;
    scene.preview = Preview{};
    for (int i = 0; i < 100000; ++i)
        scene.preview->line.push_back(
            {-22.0 + shift + std::sin(i * 0.001) * 0.5, 15.0 + i * 0.00004});
    return scene;
}

const char* drawnName(route::LinePicture::Drawn drawn) {
    switch (drawn) {
        case route::LinePicture::Drawn::none:
            return "none";
        case route::LinePicture::Drawn::painted:
            return "painted";
        case route::LinePicture::Drawn::copied:
            return "copied";
        case route::LinePicture::Drawn::scaled:
            return "scaled";
    }
    return "?";
}

// Each iteration draws in a selection new to the map, as choosing another row does: the lines are
// ranked off the main thread first, then every step of the draw-in is timed. `fresh` false draws
// the same selection in again. With PW_TRACE_STEPS set, each iteration's longest step is printed
// with what that step drew.
void drawInSteps(benchmark::State& state, bool fresh, bool members) {
    application();
    pathwright::testkit::TempFolder folder;
    web::TileNetwork network(folder.path().c_str(), qint64(16) << 20);
    MapView map(network);
    map.resize(viewSize);
    const auto selection = [members](double shift) {
        if (!members) return longLine(shift);
        MapScene scene;
        scene.preview = fiftyMembers();
        for (PreviewMember& member : scene.preview->members)
            for (Coordinate& c : member.line) c.lat += shift;
        return scene;
    };
    map.setScene(selection(0));
    pathwright::testkit::settle();
    map.camera().layout(viewSize, 0);
    map.focus();
    QImage canvas(viewSize, QImage::Format_ARGB32_Premultiplied);
    {
        // The map has been shown before a selection draws in: its ground is ready.
        QPainter painter(&canvas);
        map.draw(painter, viewSize);
    }
    const bool trace = qEnvironmentVariableIsSet("PW_TRACE_STEPS");
    Times longest, every, cpu;
    int round = 0;
    for (auto _ : state) {
        if (fresh) {
            map.setScene(selection(++round % 2 ? 0.01 : 0));
            // Ranking runs on the pool while the draw-in waits its first 420 ms.
            pathwright::testkit::settle();
        }
        pathwright::look::Motion::setEnabled(true);
        map.drawIn();
        pathwright::look::Motion::setEnabled(false);
        double worst = 0, worstCpu = 0, mostCpu = 0;
        int step = 0, worstStep = 0;
        std::size_t worstStroked = 0;
        route::LinePicture::Drawn worstDrawn = route::LinePicture::Drawn::none;
        double worstProgress = 0;
        // One frame drawn and timed, kept when it is the longest yet.
        const auto frame = [&] {
            QElapsedTimer t;
            t.start();
            const double cpuFrom = threadCpuMs();
            QPainter painter(&canvas);
            map.draw(painter, viewSize);
            painter.end();
            const double ms = t.nsecsElapsed() / 1e6;
            const double cpuMs = threadCpuMs() - cpuFrom;
            mostCpu = std::max(mostCpu, cpuMs);
            if (ms > worst) {
                worstCpu = cpuMs;
                worst = ms;
                worstStep = step;
                worstStroked = map.growingLine().lastStroked();
                worstDrawn = map.linePicture().lastDrawn();
                worstProgress = map.progress();
            }
            every.ms.push_back(ms);
            ++step;
        };
        do {
            // What the pool hands back between steps lands as it would between frames.
            QCoreApplication::processEvents();
            frame();
        } while (map.stepDrawIn());
        // The frames after the last step, until the lines' picture is in.
        for (int after = 0; after < 3; ++after) {
            pathwright::testkit::settle();
            frame();
        }
        if (trace)
            std::fprintf(stderr,
                         "draw-in %d: longest step %d of %d, %.2f ms (CPU %.2f ms), progress %.3f, "
                         "stroked %zu, picture %s; most CPU of a step %.2f ms\n",
                         round, worstStep, step, worst, worstCpu, worstProgress, worstStroked,
                         drawnName(worstDrawn), mostCpu);
        longest.ms.push_back(worst);
        cpu.ms.push_back(mostCpu);
    }
    // Every step's time too: on a loaded machine one step's worst is mostly the load's.
    every.report(state);
    state.counters["step_median_ms"] = state.counters["median_ms"];
    state.counters["step_p95_ms"] = state.counters["p95_ms"];
    state.counters["step_max_ms"] = state.counters["max_ms"];
    cpu.report(state);
    state.counters["step_cpu_max_ms"] = state.counters["max_ms"];
    state.counters["step_cpu_median_ms"] = state.counters["median_ms"];
    longest.report(state);
}

}  // namespace

BENCHMARK_CAPTURE(framesOverTiles, pan_ratio1, 1.0, false)
    ->Iterations(240)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(framesOverTiles, pan_ratio2, 2.0, false)
    ->Iterations(240)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(framesOverTiles, zoom_ratio1, 1.0, true)
    ->Iterations(80)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(framesOverTiles, zoom_ratio2, 2.0, true)
    ->Iterations(80)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(zoomRestFrames, ratio1, 1.0)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(zoomRestFrames, ratio2, 2.0)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blitTiles, ratio1, 1.0)->Iterations(240)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blitTiles, ratio2, 2.0)->Iterations(240)->Unit(benchmark::kMillisecond);
BENCHMARK(viewCold)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(viewPlainFetch)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(viewColdAgainstPlain)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(viewWarm)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(viewHot)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(drawInSteps, new_selection, true, false)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(drawInSteps, same_selection, false, false)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
// The same with 50 members of 600 points, growing one after another.
BENCHMARK_CAPTURE(drawInSteps, fifty_members, true, true)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
