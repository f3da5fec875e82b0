// SPDX-License-Identifier: GPL-3.0-or-later
// The drawn map's frames, offscreen at 1300 × 820 and device pixel ratios 1 and 2: a world-zoom
// pan of 240 frames of 10 points and a wheel zoom of 40 steps, against blitting the cached
// outline layer alone; a 100,000-point preview line simplified against drawn whole; parse of the
// shipped outline against only reading its bytes. Counters: median, p95 and max ms a frame, as
// wall time and as the painting thread's CPU time (the figure that holds on a loaded machine).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "look/motion.h"
#include "map/map_stand_in.h"
#include "map/map_view.h"
#include "map/offline_camera.h"
#include "map/outline_layer.h"
#include "map/world_outline.h"

namespace {

using namespace pathwright::map;

const QSize viewSize(1300, 820);

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_map";
    static char* argv[] = {name, nullptr};
    static QApplication made(argc, argv);
    pathwright::look::Motion::setEnabled(false);
    return made;
}

QString outlinePath() { return QStringLiteral(PW_SOURCE_DIR "/app/resources/WorldOutline.bin"); }

double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// One frame's wall and CPU time.
class FrameClock {
  public:
    FrameClock() : cpu_(threadMs()) { wall_.start(); }
    void stop(std::vector<double>& wall, std::vector<double>& cpu) const {
        cpu.push_back(threadMs() - cpu_);
        wall.push_back(wall_.nsecsElapsed() / 1e6);
    }

  private:
    QElapsedTimer wall_;
    double cpu_;
};

void report(benchmark::State& state, std::vector<double> frames, const std::string& prefix = "") {
    if (frames.empty()) return;
    std::sort(frames.begin(), frames.end());
    state.counters[prefix + "median_ms"] = frames[frames.size() / 2];
    state.counters[prefix + "p95_ms"] =
        frames[std::min(frames.size() - 1, frames.size() * 95 / 100)];
    state.counters[prefix + "max_ms"] = frames.back();
}

QImage canvas(double ratio) {
    QImage image(viewSize * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    return image;
}

// The preview the frames carry: a long line across Europe.
Preview europeLine(int points) {
    Preview preview;
    for (int i = 0; i < points; ++i) {
        const double t = double(i) / points;
        preview.line.push_back({40 + 15 * t + 0.3 * std::sin(t * 400), -5 + 30 * t});
    }
    return preview;
}

enum class Move { pan, zoom };

void frames(benchmark::State& state, Move move) {
    application();
    const double ratio = double(state.range(0));
    OfflineCamera camera;
    MapView map(camera);
    map.resize(viewSize);
    camera.layout(viewSize, 0);
    MapScene scene;
    scene.preview = europeLine(2000);
    map.setScene(scene);
    QImage image = canvas(ratio);
    std::vector<double> times, cpu;
    for (auto _ : state) {
        camera.setView({10, 20}, 3.25);
        times.clear();
        cpu.clear();
        const int count = move == Move::pan ? 240 : 40;
        for (int i = 0; i < count; ++i) {
            if (move == Move::pan)
                camera.pan({10, 0});
            else
                camera.zoom(1.2, {900, 400});
            const FrameClock clock;
            QPainter painter(&image);
            map.draw(painter, viewSize);
            painter.end();
            clock.stop(times, cpu);
            // New outline rasters are painted on the pool, as in the window; their arrival is
            // not part of a frame.
            QCoreApplication::processEvents();
        }
    }
    report(state, times);
    report(state, cpu, "cpu_");
}

void BM_PanFrames(benchmark::State& state) { frames(state, Move::pan); }
void BM_ZoomFrames(benchmark::State& state) { frames(state, Move::zoom); }

// The baseline: the same frames' outline raster copied onto the canvas, nothing else drawn.
void BM_BlitCachedLayer(benchmark::State& state) {
    application();
    const double ratio = double(state.range(0));
    const auto outline = WorldOutline::shared();
    OfflineCamera camera;
    camera.layout(viewSize, 0);
    camera.setView({10, 20}, 3.25);
    OutlineLayer layer;
    layer.setOutline(outline);
    layer.setSynchronous(true);
    QImage image = canvas(ratio);
    const OutlineLook look{QColor(50, 60, 64), QColor(115, 97, 69), 1, false};
    std::vector<double> times, cpu;
    for (auto _ : state) {
        times.clear();
        cpu.clear();
        for (int i = 0; i < 240; ++i) {
            const FrameClock clock;
            QPainter painter(&image);
            layer.draw(painter, camera, viewSize, look, false);
            painter.end();
            clock.stop(times, cpu);
        }
    }
    report(state, times);
    report(state, cpu, "cpu_");
}

void BM_LongLine(benchmark::State& state) {
    application();
    const bool simplified = state.range(0) != 0;
    OfflineCamera camera;
    camera.layout(viewSize, 0);
    const Preview preview = europeLine(100000);
    camera.fit(preview);
    const Place place = [&](Coordinate c) { return camera.place(c); };
    QImage image = canvas(1);
    for (auto _ : state) {
        QPainter painter(&image);
        if (simplified) {
            MapView map(camera);
            MapScene scene;
            scene.preview = preview;
            map.setScene(scene);
            map.setOutline(nullptr);
            map.draw(painter, viewSize);
        } else {
            MapStandIn::drawPreview(painter, preview, place);
        }
    }
}

void BM_ParseOutline(benchmark::State& state) {
    QFile file(outlinePath());
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    for (auto _ : state) benchmark::DoNotOptimize(WorldOutline::parse(bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void BM_ReadOutlineBytes(benchmark::State& state) {
    for (auto _ : state) {
        QFile file(outlinePath());
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(file.readAll());
    }
}

}  // namespace

BENCHMARK(BM_PanFrames)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomFrames)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlitCachedLayer)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongLine)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOutline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOutlineBytes)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
