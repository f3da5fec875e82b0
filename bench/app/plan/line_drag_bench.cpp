// SPDX-License-Identifier: GPL-3.0-or-later
// The line drag's hover on the app state: AppModel::hoverLine on an open day of 20,000 line
// points in a 100,000-point trip, the day memo warm, against the same projection and distance
// loop alone (line_drag::nearestHandle on stretches made once). Beside them, where a hover on a
// changed trip spends its time: the open day from the warm memo, and the stretches made from it.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <memory>

#include "async/background.h"
#include "map/offline_camera.h"
#include "plan_app.h"
#include "state/app_model.h"
#include "state/planner/line_drag.h"
#include "state/planner/planner.h"
#include "testkit/settle.h"

namespace {

using namespace pathwright;
using kit::Trip;
using kit::TripStop;

constexpr int stopCount = 60;
constexpr int dayPoints = 20000;
constexpr int tripPoints = 100000;
constexpr int firstDayLegs = 5;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench_app_line_drag";
    static char* argv[] = {name, nullptr};
    static QCoreApplication made(argc, argv);
    return made;
}

// Ten days, a night at every sixth stop; day 1's five legs hold 20,000 points, the other 54 the
// rest of the 100,000.
Trip longTrip() {
    Trip trip(kit::Uuid::random(), "Long", "2027-06-01", 450, {}, {},
              std::chrono::system_clock::now());
    for (int i = 0; i < stopCount; ++i) {
        TripStop stop(kit::Uuid::random(), "Stop " + std::to_string(i),
                      {45.0 + 0.01 * (i % 5), 7.0 + 0.05 * i});
        stop.night = i % 6 == 5 && i + 1 < stopCount;
        trip.stops.push_back(stop);
    }
    const int otherLegs = stopCount - 1 - firstDayLegs;
    for (int i = 0; i + 1 < stopCount; ++i) {
        const TripStop& a = trip.stops[static_cast<std::size_t>(i)];
        const TripStop& b = trip.stops[static_cast<std::size_t>(i) + 1];
        const int points =
            i < firstDayLegs ? dayPoints / firstDayLegs : (tripPoints - dayPoints) / otherLegs;
        std::vector<kit::Coordinate> line;
        for (int k = 0; k < points; ++k) {
            const double f = static_cast<double>(k) / (points - 1);
            line.push_back(
                {a.lat + (b.lat - a.lat) * f + 0.001 * (k % 3), a.lon + (b.lon - a.lon) * f});
        }
        line.front() = a.coordinate();
        line.back() = b.coordinate();
        trip.legs.emplace_back(a, b, 5000, 300.0, line, std::string("Alps"));
    }
    return trip;
}

struct World : benchplan::PlanApp {
    map::OfflineCamera camera;
    Trip trip = longTrip();

    World() : PlanApp(application()) {
        model->planner().edit([&](app::PlanState& s) {
            s.trips = {trip};
            s.openTripID = trip.id;
            s.planDay = 1;
        });
        // Day 1 fills a 1300-point-wide map, as a framed day does.
        camera.layout({1300, 820}, 404);
        camera.setView(map::projection::project({45.02, 7.125}), 1300 / 0.3);
    }
    ~World() {
        model.reset();
        app::Background::pool().waitForDone();
        testkit::settle();
    }

    app::line_drag::Screen screen() const {
        return [this](kit::Coordinate c) -> std::optional<QPointF> {
            return camera.place({c.lat, c.lon});
        };
    }
    // Pointer positions along day 1's second leg, a few points off it, so the handle moves.
    std::vector<QPointF> pointers() const {
        std::vector<QPointF> out;
        const auto& line = trip.legs[1].path();
        for (std::size_t k = 200; k + 200 < line.size(); k += 97)
            out.push_back(camera.place({line[k].lat, line[k].lon}) + QPointF(0, 3));
        return out;
    }
};

// The app state's hover: the day's stretches from the memo, the loop, the handle published.
void hoverLineOnTheAppState(benchmark::State& state) {
    World world;
    const auto screen = world.screen();
    const auto pointers = world.pointers();
    world.model->planner().hoverLine(pointers.front(), screen);
    if (!world.model->planner().state().lineDrag)
        return state.SkipWithError("no handle on the line");
    std::size_t k = 0;
    for (auto _ : state) world.model->planner().hoverLine(pointers[k++ % pointers.size()], screen);
}
BENCHMARK(hoverLineOnTheAppState)->Unit(benchmark::kMicrosecond);

// The stretches of day 1 as the hover makes them from the open day.
std::vector<app::DayStretch> dayOneStretches(const app::AppModel& model) {
    std::vector<app::DayStretch> out;
    const auto day = model.planner().openDay();
    const Trip& trip = *model.planner().openTrip();
    for (std::size_t v = 0; day && v + 1 < day->visits.size(); ++v)
        for (const auto& leg : trip.legs)
            if (leg.from == day->visits[v].stop.id && leg.to == day->visits[v + 1].stop.id) {
                out.push_back({static_cast<std::int64_t>(v), day->visits[v].stop,
                               day->visits[v + 1].stop, leg.path()});
                break;
            }
    return out;
}

// The baseline: the same projection and distance loop over the same stretches, made once.
void projectionAndDistanceLoopAlone(benchmark::State& state) {
    World world;
    const auto screen = world.screen();
    const auto pointers = world.pointers();
    const auto stretches = dayOneStretches(*world.model);
    std::int64_t points = 0;
    for (const auto& s : stretches) points += static_cast<std::int64_t>(s.line.size());
    state.counters["points"] = static_cast<double>(points);
    std::size_t k = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            app::line_drag::nearestHandle(pointers[k++ % pointers.size()], stretches, screen));
}
BENCHMARK(projectionAndDistanceLoopAlone)->Unit(benchmark::kMicrosecond);

// Where a hover after a change of the trip goes: the open day from the day memo...
void openDayFromTheWarmMemo(benchmark::State& state) {
    World world;
    benchmark::DoNotOptimize(world.model->planner().openDay());
    for (auto _ : state) benchmark::DoNotOptimize(world.model->planner().openDay());
}
BENCHMARK(openDayFromTheWarmMemo)->Unit(benchmark::kMicrosecond);

// ...and the open day with the stretches made from it.
void openDayAndItsStretches(benchmark::State& state) {
    World world;
    benchmark::DoNotOptimize(world.model->planner().openDay());
    for (auto _ : state) benchmark::DoNotOptimize(dayOneStretches(*world.model));
}
BENCHMARK(openDayAndItsStretches)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
