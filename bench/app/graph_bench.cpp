// SPDX-License-Identifier: GPL-3.0-or-later
// The height and speed graph over 5 recordings of 100,000 points each: a refresh until it is
// published (the files read and profiled by the core), an all-cached refresh, the band's full
// paint into a 1300 × 196 image, one hover repaint and one track.band call; against gpsbabel
// reading the five files and QPainter stroking the same polylines alone, in the same run.
// Goals: a paint under 8 ms, a hover repaint under 4 ms, an all-cached refresh under 1 ms.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "../../app/tests/look/look_application.h"
#include "../../app/tests/state/history/history_world.h"
#include "graph/graph_band.h"
#include "graph/graph_chart.h"
#include "state/app_model.h"
#include "state/graph/graph.h"
#include "state/history/history_keeper.h"
#include "testkit/peers.h"
#include "testkit/settle.h"
#include "testkit/xdg_home.h"

namespace {

using namespace pathwright;
using namespace pathwright::app;

// Ride k starts at 06:00 UTC on April 1 + k. 100,000 points at one a second span 27 h 46 min 39 s,
// so each ride but the last runs past the start of the next.
constexpr int recordings = 5;
constexpr int pointsEach = 100000;

// A ride of a point a second, about 5 m apart, with hills.
std::string rideGPX(int k) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"Edge 530\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>Ride</name><trkseg>\n";
    // A point's line comes to 96 bytes, as the latitudes, longitudes and heights made here all
    // print at a fixed width. 110 a point therefore holds the header too, and the string does not
    // grow in the loop.
    text.reserve(std::size_t(pointsEach) * 110);
    const std::time_t start = app::test::utc(2026, 4, 1 + k, 6, 0);
    for (int i = 0; i < pointsEach; ++i) {
        const std::time_t at = start + i;
        std::tm t{};
        gmtime_r(&at, &t);
        // A latitude step of 0.00004° is about 4.45 m, some 445 km over the ride. A higher k
        // shifts the ride east and lengthens its hills, so the profiles differ; heights stay
        // between 450 and 750 m.
        text += fmt::format(
            "<trkpt lat=\"{:.6f}\" lon=\"{:.6f}\"><ele>{:.1f}</ele><time>{:04}-{:02}-{:02}T{:02}:"
            "{:02}:{:02}Z</time></trkpt>\n",
            46.0 + 0.00004 * i, 7.0 + 0.01 * k + 0.002 * std::sin(i / 900.0),
            600 + 150 * std::sin(i / (3000.0 + 200 * k)), t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
            t.tm_hour, t.tm_min, t.tm_sec);
    }
    return text + "</trkseg></trk></gpx>\n";
}

struct GraphWorld {
    app::test::HistoryWorld history;
    std::vector<std::filesystem::path> files;
    std::set<Selection> all, allButOne;
    std::unique_ptr<GraphBand> band;

    GraphWorld() {
        look::test::needApplication();
        for (int k = 0; k < recordings; ++k)
            files.push_back(history.write(fmt::format("rides/ride{}.gpx", k), rideGPX(k)));
        history.add(files);
        AppModel& model = history.model();
        model.setTab(Tab::history);
        model.graph().setGraphOpen(true);
        for (const auto& e : model.historyKeeper().state().history) {
            all.insert(Selection::history(e.id));
            // The size is tested before the insert: with 5 entries the first four go in (0 + 1 up
            // to 3 + 1 are below 5) and the fifth stays out.
            if (allButOne.size() + 1 < model.historyKeeper().state().history.size())
                allButOne.insert(Selection::history(e.id));
        }
        model.setSelection(all);
        waitForTracks();
        band = std::make_unique<GraphBand>(model);
        band->resize(1300, GraphBand::bandHeight);
        band->show();
        // The core's band comes from off the main thread before the chart is laid out.
        testkit::settle();
        QApplication::processEvents();
        // Without a visible chart the paint benchmarks would time an empty band, so the program
        // stops here instead.
        if (!band->chart()->isVisibleTo(band.get())) std::abort();
    }
    AppModel& model() { return history.model(); }
    void waitForTracks() {
        // This call only begins the refresh when files have to be read; the loop then handles
        // events until graphLoading falls.
        model().graph().refreshGraph();
        while (model().graph().state().graphLoading) {
            testkit::settle(std::chrono::milliseconds(50));
            QApplication::processEvents();
        }
    }
};

GraphWorld& world() {
    // Made at the first call, which each benchmark makes before its timed loop, and kept for the
    // run, since the library may call a benchmark function several times to settle its iteration
    // count. It is never deleted, so no widget is torn down among the program's statics.
    static auto* made = new GraphWorld;
    return *made;
}

void BM_RefreshUntilPublished(benchmark::State& state) {
    GraphWorld& w = world();
    for (auto _ : state) {
        w.model().graph().edit([](EditingState& s) { s.graphCache.clear(); });
        w.waitForTracks();
    }
    state.counters["tracks"] = double(w.model().graph().state().graphTracks.size());
    state.counters["samples"] =
        double(w.model().graph().state().graphTracks.at(0).profile.samples.size());
}
BENCHMARK(BM_RefreshUntilPublished)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AllCachedRefresh(benchmark::State& state) {
    GraphWorld& w = world();
    bool fewer = false;
    for (auto _ : state) {
        // Rounds take turns between four tracks and five, so each refresh meets a changed
        // selection whose tracks were loaded before; the figure averages the two.
        fewer = !fewer;
        state.PauseTiming();
        w.model().setSelection(fewer ? w.allButOne : w.all);
        state.ResumeTiming();
        w.model().graph().refreshGraph();
    }
    // The later benchmarks read graphTracks from the same world, so all five tracks are put back.
    w.model().setSelection(w.all);
    w.model().graph().refreshGraph();
}
BENCHMARK(BM_AllCachedRefresh)->Unit(benchmark::kMicrosecond);

void BM_BandFullPaint(benchmark::State& state) {
    GraphWorld& w = world();
    QImage image(1300, GraphBand::bandHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Called in every round so that no render reuses the plot of the one before; the hover
        // repaint leaves it in place.
        w.band->chart()->forgetPlot();
        w.band->render(&image);
    }
}
BENCHMARK(BM_BandFullPaint)->Unit(benchmark::kMillisecond);

void BM_HoverRepaint(benchmark::State& state) {
    GraphWorld& w = world();
    GraphChart* chart = w.band->chart();
    QImage image(chart->size(), QImage::Format_ARGB32_Premultiplied);
    // A first render outside the loop keeps what the chart prepares for its first paint out of the
    // hover time.
    chart->render(&image);
    int sample = 0;
    for (auto _ : state) {
        // The pointer moves in every round, and as 7 and 300 share no factor it visits all 300
        // values before one repeats: 7, 14 and so on to 294, then 1.
        sample = (sample + 7) % 300;
        w.model().graph().setGraphPointer(GraphPointer{1, sample});
        chart->render(&image);
    }
}
BENCHMARK(BM_HoverRepaint)->Unit(benchmark::kMillisecond);

void BM_TrackBand(benchmark::State& state) {
    GraphWorld& w = world();
    std::vector<kit::TrackGraph::Profile> profiles;
    std::vector<std::string> names;
    for (const auto& t : w.model().graph().state().graphTracks) {
        profiles.push_back(t.profile);
        names.push_back(t.name);
    }
    for (auto _ : state) benchmark::DoNotOptimize(kit::TrackGraph::band(profiles, names, false));
}
BENCHMARK(BM_TrackBand)->Unit(benchmark::kMillisecond);

// The references.
void BM_GpsbabelReadsTheFiles(benchmark::State& state) {
    GraphWorld& w = world();
    std::vector<std::string> arguments{"-i", "gpx"};
    for (const auto& f : w.files) {
        arguments.push_back("-f");
        arguments.push_back(f.string());
    }
    // One process takes all five files, and its time includes its own start and the writing of
    // GPX, though /dev/null keeps the disk out of the output.
    arguments.insert(arguments.end(), {"-o", "gpx", "-F", "/dev/null"});
    for (auto _ : state)
        if (!testkit::runPeer("gpsbabel", arguments).ok()) state.SkipWithError("no gpsbabel");
}
BENCHMARK(BM_GpsbabelReadsTheFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_QPainterStrokesThePolylines(benchmark::State& state) {
    GraphWorld& w = world();
    const ChartMapping m(QSizeF(1300 - 250, 196 - 40), w.model().graph().graphBand());
    std::vector<QPolygonF> lines;
    for (const auto& t : w.model().graph().state().graphTracks) {
        QPolygonF line;
        // A sample without a height adds no point, so the stroke runs straight between its
        // neighbours.
        for (const auto& s : t.profile.samples)
            if (s.ele) line << QPointF(m.x(s.km), m.y(*s.ele));
        lines.push_back(line);
    }
    QImage image(1300, GraphBand::bandHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const auto& line : lines) {
            painter.setPen(QPen(Qt::red, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(line);
        }
    }
}
BENCHMARK(BM_QPainterStrokesThePolylines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The 0 keeps a platform the caller has already set. This has to come before the application
    // is made, which the first call of world() sees to.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    {
        testkit::XdgHome home;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    return 0;
}
