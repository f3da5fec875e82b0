// SPDX-License-Identifier: GPL-3.0-or-later
// The PLAN tab's trips list over 200 and 1,000 trips of 20 stops and 30,000 leg points: its
// first build and paint on the main thread (the days worked out by the worker after it), a build
// again after a change of the plan that leaves the trips as they were, and one after a change of
// one trip; against Trip::days alone for the same trips.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>

#include "panels/plan/trip_days_cache.h"
#include "panels/plan/trip_row.h"
#include "panels/plan/trips_list.h"
#include "plan_app.h"
#include "state/app_model.h"
#include "state/planner/planner.h"
#include "testkit/settle.h"

namespace {

using namespace pathwright;
using kit::Trip;
using kit::TripStop;

constexpr int listStops = 20;
constexpr int listLegPoints = 30000;

QApplication& listApplication() {
    static int argc = 1;
    static char name[] = "bench_app_trips_list";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication made(argc, argv);
    return made;
}

// Every leg driven, so each trip has days with times; the trips differ by where they lie.
Trip listTrip(int n) {
    Trip trip(kit::Uuid::random(), "Trip " + std::to_string(n), "2027-06-01", 450, {}, {},
              std::chrono::system_clock::now());
    const double east = 0.001 * (n % 500);
    for (int i = 0; i < listStops; ++i) {
        TripStop stop(kit::Uuid::random(), "Stop " + std::to_string(i),
                      {45.0 + 0.01 * (i % 5), 7.0 + east + 0.05 * i});
        stop.night = i % 5 == 4 && i + 1 < listStops;
        trip.stops.push_back(stop);
    }
    const int perLeg = listLegPoints / (listStops - 1);
    for (int i = 0; i + 1 < listStops; ++i) {
        const TripStop& a = trip.stops[static_cast<std::size_t>(i)];
        const TripStop& b = trip.stops[static_cast<std::size_t>(i) + 1];
        std::vector<kit::Coordinate> line;
        for (int k = 0; k < perLeg; ++k) {
            const double f = static_cast<double>(k) / (perLeg - 1);
            line.push_back({a.lat + (b.lat - a.lat) * f, a.lon + (b.lon - a.lon) * f});
        }
        trip.legs.emplace_back(a, b, 5000, 300.0, line, std::string("Alps"));
    }
    return trip;
}

struct ListWorld : benchplan::PlanApp {
    explicit ListWorld(int trips) : PlanApp(listApplication()) {
        model->planner().edit([&](app::PlanState& s) {
            s.trips.reserve(static_cast<std::size_t>(trips));
            for (int i = 0; i < trips; ++i) s.trips.push_back(listTrip(i));
        });
        testkit::settle();
    }
};

void paintList(app::TripsList& list) {
    list.resize(420, list.sizeHint().height());
    benchmark::DoNotOptimize(list.grab(QRect(0, 0, 420, 800)));
}

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Waits for the figures on their way; reports how long that took and what of it the main thread
// spent (the rows taking their figures, the event loop).
void awaitFigures(benchmark::State& state, const char* prefix) {
    const auto begun = std::chrono::steady_clock::now();
    const double cpu = threadCpuMs();
    testkit::settle();
    const std::chrono::duration<double, std::milli> waited =
        std::chrono::steady_clock::now() - begun;
    state.counters[std::string(prefix) + "figures_ms"] = waited.count();
    state.counters[std::string(prefix) + "main_cpu_ms"] = threadCpuMs() - cpu;
}

// The list made and painted on the main thread; its figures then arrive from the worker. A list
// of one trip is made and painted first, so the process's first paint (its fonts) is not counted.
void tripsListFirstBuild(benchmark::State& state) {
    ListWorld world(static_cast<int>(state.range(0)));
    {
        ListWorld warm(1);
        app::TripsList list(*warm.model);
        paintList(list);
        testkit::settle();
    }
    std::unique_ptr<app::TripsList> list;
    using Ms = std::chrono::duration<double, std::milli>;
    for (auto _ : state) {
        const auto begun = std::chrono::steady_clock::now();
        list = std::make_unique<app::TripsList>(*world.model);
        const auto built = std::chrono::steady_clock::now();
        paintList(*list);
        const auto painted = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(painted - begun).count());
        state.counters["build_ms"] = Ms(built - begun).count();
        state.counters["paint_ms"] = Ms(painted - built).count();
    }
    awaitFigures(state, "");
    paintList(*list);
    if (list->rows().front()->shownFacts().km.isEmpty()) state.SkipWithError("no figures");
}
BENCHMARK(tripsListFirstBuild)
    ->Arg(200)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

void tripsListBuildAgain(benchmark::State& state) {
    ListWorld world(static_cast<int>(state.range(0)));
    app::TripsList list(*world.model);
    paintList(list);
    testkit::settle();
    for (auto _ : state) {
        world.model->planner().edit([](app::PlanState& s) { ++s.planFocus; });
        list.rebuild();
        paintList(list);
    }
    if (list.daysAsked() != state.range(0)) state.SkipWithError("days asked again");
}
BENCHMARK(tripsListBuildAgain)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(20);

// One trip edited (a longer stay at one stop): the list built and painted again at once, that
// trip's figures following from the worker.
void tripsListOneChanged(benchmark::State& state) {
    ListWorld world(static_cast<int>(state.range(0)));
    app::TripsList list(*world.model);
    paintList(list);
    testkit::settle();
    std::size_t n = 0;
    double figures = 0;
    for (auto _ : state) {
        world.model->planner().edit(
            [&](app::PlanState& s) { s.trips[n % s.trips.size()].stops[3].stayMinutes += 5; });
        list.rebuild();
        paintList(list);
        state.PauseTiming();
        const auto begun = std::chrono::steady_clock::now();
        testkit::settle();
        figures +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun)
                .count();
        ++n;
        state.ResumeTiming();
    }
    state.counters["figures_ms"] = figures / static_cast<double>(n);
    if (list.daysAsked() != state.range(0) + static_cast<std::int64_t>(n))
        state.SkipWithError("more than the changed trip was worked out");
}
BENCHMARK(tripsListOneChanged)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(20);

// The baselines: Trip::days of every trip in turn, and the figures of every trip as the worker
// works them out, on this one thread.
void tripDaysAlone(benchmark::State& state) {
    ListWorld world(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (const auto& trip : world.model->planner().state().trips)
            benchmark::DoNotOptimize(trip.days());
}
BENCHMARK(tripDaysAlone)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

void tripFiguresAlone(benchmark::State& state) {
    ListWorld world(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (const auto& trip : world.model->planner().state().trips)
            benchmark::DoNotOptimize(app::TripDaysCache::workOut(app::TripDaysCache::key(trip)));
}
BENCHMARK(tripFiguresAlone)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
