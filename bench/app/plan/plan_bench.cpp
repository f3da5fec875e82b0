// SPDX-License-Identifier: GPL-3.0-or-later
// The planner on the app state: one edit of a 10-day, 60-stop trip with 100,000 leg points
// through AppModel::changeTrip, against the same kit calls made directly; the open day from a
// warm memo; the legs of a trip on the town map through the app's planning task, against
// TripPlanner::calculate alone (also in turns); and the road map opened on the main thread.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "async/background.h"
#include "maps/road_map.h"
#include "plan_app.h"
#include "state/app_model.h"
#include "state/planner/planner.h"
#include "ten_day_trip.h"
#include "testkit/settle.h"
#include "testkit/town_map.h"
#include "testkit/xdg_home.h"
#include "trip/trip_planner.h"

namespace {

namespace fs = std::filesystem;
using namespace pathwright;
using kit::Trip;
using kit::TripStop;

constexpr int stopCount = 60;
constexpr int legPoints = 100000;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench_app_plan";
    static char* argv[] = {name, nullptr};
    static QCoreApplication made(argc, argv);
    return made;
}

Trip bigTrip() { return benchplan::tenDayTrip(stopCount, legPoints); }

struct World : benchplan::PlanApp {
    World() : PlanApp(application()) {}

    // Puts the trip in as it was, its work on legs stopped and settled.
    void reset(const Trip& trip) {
        model->planner().closeTrip();
        app::Background::pool().waitForDone();
        testkit::settle();
        model->planner().edit([&](app::PlanState& s) { s.trips = {trip}; });
        model->planner().open(trip.id);
    }
};

// A stop swapped with its neighbour; a different stop each round, so the day memo is cold.
std::size_t movedStop(std::int64_t round) { return 1 + static_cast<std::size_t>(round % 57); }

void changeTripMovingAStop(benchmark::State& state) {
    World world;
    const Trip trip = bigTrip();
    std::int64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.reset(trip);
        const kit::Uuid stop = trip.stops[movedStop(round++)].id;
        state.ResumeTiming();
        world.model->planner().moveStop(stop, 1);
    }
    world.reset(trip);
}
BENCHMARK(changeTripMovingAStop)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same edit as the kit calls alone: drop stale legs, the days, save, the missing legs.
void kitCallsAlone(benchmark::State& state) {
    testkit::XdgHome home;
    const kit::TripStore store(home.root() / "Trips");
    const Trip trip = bigTrip();
    std::int64_t round = 0;
    for (auto _ : state) {
        Trip changed = trip;
        const std::size_t k = movedStop(round++);
        std::swap(changed.stops[k], changed.stops[k + 1]);
        changed.dropStaleLegs();
        benchmark::DoNotOptimize(changed.days());
        (void)store.save(changed);
        benchmark::DoNotOptimize(changed.missingLegs());
    }
}
BENCHMARK(kitCallsAlone)->Unit(benchmark::kMillisecond)->Iterations(20);

void openDayOnAWarmMemo(benchmark::State& state) {
    World world;
    const Trip trip = bigTrip();
    world.reset(trip);
    world.model->planner().selectDay(4);
    benchmark::DoNotOptimize(world.model->planner().openDay());
    for (auto _ : state) benchmark::DoNotOptimize(world.model->planner().openDay());
}
BENCHMARK(openDayOnAWarmMemo)->Unit(benchmark::kMicrosecond);

std::optional<fs::path> townImg() {
    const auto folder = testkit::town::townMap();
    if (!folder) return std::nullopt;
    return *folder / "gmapsupp.img";
}

Trip townTrip() {
    using testkit::town::latOf;
    using testkit::town::lonOf;
    Trip trip(kit::Uuid::random(), "Town", std::nullopt, 450, {}, {},
              std::chrono::system_clock::now());
    // Corner to corner and back across the grid: long legs, so the routing outweighs the rest.
    for (int i = 0; i < 24; ++i) {
        const int row = i % 2 == 0 ? 1 + i % 5 : 30 - i % 4;
        const int column = i % 4 < 2 ? 1 + i % 3 : 32 - i % 3;
        trip.stops.emplace_back(kit::Uuid::random(), "Stop " + std::to_string(i),
                                kit::Coordinate{latOf(row), lonOf(column)});
    }
    return trip;
}

void legWorkThroughTheApp(benchmark::State& state) {
    const auto town = townImg();
    if (!town) return state.SkipWithError("mkgmap could not build the town");
    World world;
    world.model->planner().addPlanMap(*town);
    if (world.model->planner().state().keepingMap)
        world.model->planner().leaveMapInPlace(*world.model->planner().state().keepingMap);
    const Trip trip = townTrip();
    world.model->planner().openedRoadMap();
    for (auto _ : state) {
        state.PauseTiming();
        world.model->planner().closeTrip();
        world.model->planner().edit([&](app::PlanState& s) { s.trips = {trip}; });
        state.ResumeTiming();
        world.model->planner().open(trip.id);
        testkit::settle();
    }
    if (world.model->planner().openTrip()->legs.size() != trip.stops.size() - 1)
        state.SkipWithError("the legs did not arrive");
}
BENCHMARK(legWorkThroughTheApp)->Unit(benchmark::kMillisecond)->Iterations(10);

// As above, up to the moment the legs are in the open trip and the views can show them; the
// file is written after that, off the main thread.
void legWorkUntilShown(benchmark::State& state) {
    const auto town = townImg();
    if (!town) return state.SkipWithError("mkgmap could not build the town");
    World world;
    world.model->planner().addPlanMap(*town);
    if (world.model->planner().state().keepingMap)
        world.model->planner().leaveMapInPlace(*world.model->planner().state().keepingMap);
    const Trip trip = townTrip();
    world.model->planner().openedRoadMap();
    const auto shown = [&] {
        const Trip* open = world.model->planner().openTrip();
        return open && open->legs.size() == trip.stops.size() - 1 &&
               !world.model->planner().state().planWorking;
    };
    for (auto _ : state) {
        state.PauseTiming();
        world.model->planner().closeTrip();
        testkit::settle();
        world.model->planner().edit([&](app::PlanState& s) { s.trips = {trip}; });
        state.ResumeTiming();
        world.model->planner().open(trip.id);
        while (!shown()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    testkit::settle();
}
// The same, its CPU column the main thread's alone.
BENCHMARK(legWorkUntilShown)
    ->Name("legWorkUntilShownMainThread")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(legWorkUntilShown)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->MeasureProcessCPUTime();

// The calculation alone; then with the days for the memo asked for after it, as the leg worker
// did; and with the days from the same call, as it does now.
enum class Days { none, after, inTheCall };

void calculateOnTheTown(benchmark::State& state, Days days) {
    const auto town = townImg();
    if (!town) return state.SkipWithError("mkgmap could not build the town");
    auto map = kit::RoadMap::open(*town);
    if (!map) return state.SkipWithError("the town map did not open");
    const Trip trip = townTrip();
    for (auto _ : state) {
        Trip worked = trip;
        if (days == Days::inTheCall)
            benchmark::DoNotOptimize(
                kit::TripPlanner::calculateWithDays(worked, map->get(), "Town"));
        else
            benchmark::DoNotOptimize(kit::TripPlanner::calculate(worked, map->get(), "Town"));
        if (days == Days::after) benchmark::DoNotOptimize(worked.sharedDays());
    }
}
// The CPU column of these and of the app's leg work counts every thread of the process.
void tripPlannerCalculateAlone(benchmark::State& state) { calculateOnTheTown(state, Days::none); }
BENCHMARK(tripPlannerCalculateAlone)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->MeasureProcessCPUTime();

void calculateThenDays(benchmark::State& state) { calculateOnTheTown(state, Days::after); }
BENCHMARK(calculateThenDays)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->MeasureProcessCPUTime();

void calculateWithDays(benchmark::State& state) { calculateOnTheTown(state, Days::inTheCall); }
BENCHMARK(calculateWithDays)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->MeasureProcessCPUTime();

// The two above in turns, each turn's order swapped, after one of each to read the tiles: on a
// loaded machine both meet the same load. Counters: the medians of the turns in milliseconds and
// their ratio.
void legWorkAgainstCalculateInTurns(benchmark::State& state) {
    const auto town = townImg();
    if (!town) return state.SkipWithError("mkgmap could not build the town");
    auto plain = kit::RoadMap::open(*town);
    if (!plain) return state.SkipWithError("the town map did not open");
    World world;
    world.model->planner().addPlanMap(*town);
    if (world.model->planner().state().keepingMap)
        world.model->planner().leaveMapInPlace(*world.model->planner().state().keepingMap);
    const Trip trip = townTrip();
    world.model->planner().openedRoadMap();
    using Clock = std::chrono::steady_clock;
    const auto legWork = [&] {
        world.model->planner().closeTrip();
        testkit::settle();
        world.model->planner().edit([&](app::PlanState& s) { s.trips = {trip}; });
        const auto start = Clock::now();
        world.model->planner().open(trip.id);
        while (true) {
            const Trip* open = world.model->planner().openTrip();
            if (open && open->legs.size() == trip.stops.size() - 1 &&
                !world.model->planner().state().planWorking)
                break;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    const auto calculate = [&] {
        Trip worked = trip;
        const auto start = Clock::now();
        benchmark::DoNotOptimize(kit::TripPlanner::calculate(worked, plain->get(), "Town"));
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    legWork();
    calculate();
    std::vector<double> app;
    std::vector<double> alone;
    for (auto _ : state) {
        if (app.size() % 2 == 0) {
            app.push_back(legWork());
            alone.push_back(calculate());
        } else {
            alone.push_back(calculate());
            app.push_back(legWork());
        }
    }
    testkit::settle();
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["legWork_ms"] = median(app);
    state.counters["calculate_ms"] = median(alone);
    state.counters["ratio"] = median(alone) > 0 ? median(app) / median(alone) : 0;
}
BENCHMARK(legWorkAgainstCalculateInTurns)->Unit(benchmark::kMillisecond)->Iterations(30);

// What the app's leg work adds to the calculation: the worked trip saved, with its fsync.
void workedTripSaved(benchmark::State& state) {
    const auto town = townImg();
    if (!town) return state.SkipWithError("mkgmap could not build the town");
    auto map = kit::RoadMap::open(*town);
    if (!map) return state.SkipWithError("the town map did not open");
    Trip worked = townTrip();
    (void)kit::TripPlanner::calculate(worked, map->get(), "Town");
    testkit::XdgHome home;
    const kit::TripStore store(home.root() / "Trips");
    for (auto _ : state) benchmark::DoNotOptimize(store.save(worked));
}
BENCHMARK(workedTripSaved)->Unit(benchmark::kMillisecond)->Iterations(10);

void roadMapOpenOnTheMainThread(benchmark::State& state) {
    const auto town = townImg();
    if (!town) return state.SkipWithError("mkgmap could not build the town");
    World world;
    world.model->planner().addPlanMap(*town);
    for (auto _ : state) {
        world.model->planner().edit([](app::PlanState& s) { s.roadMap.reset(); });
        benchmark::DoNotOptimize(world.model->planner().openedRoadMap());
    }
}
BENCHMARK(roadMapOpenOnTheMainThread)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
