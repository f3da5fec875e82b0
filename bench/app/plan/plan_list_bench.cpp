// SPDX-License-Identifier: GPL-3.0-or-later
// The PLAN tab's body on an open 10-day trip with 60 stops and 100,000 leg points: one build
// and paint of the list (day memo warm), fresh and kept, with the core calls a build makes;
// and one STAYS "+" press end to end (the edit, the save, the rebuild and its paint).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <chrono>
#include <memory>

#include "async/background.h"
#include "bridge/bridge.h"
#include "look/controls.h"
#include "look/motion.h"
#include "panels/plan/plan_list.h"
#include "panels/plan/stop_editor.h"
#include "plan_app.h"
#include "state/app_model.h"
#include "state/planner/planner.h"
#include "ten_day_trip.h"
#include "testkit/settle.h"

namespace {

using namespace pathwright;
using kit::Trip;
using kit::TripStop;

constexpr int stopCount = 60;
constexpr int legPoints = 100000;

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_app_plan_list";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication made(argc, argv);
    return made;
}

// Every core call passes here, so a build can be counted.
std::atomic<long> coreCalls{0};
kit::CoreEntries realEntries;
char* countedCall(const char* command, const char* arguments, char** error) {
    ++coreCalls;
    return realEntries.call(command, arguments, error);
}
void countCoreCalls() {
    static bool done = false;
    if (done) return;
    done = true;
    realEntries = kit::Bridge::useEntries({});
    kit::CoreEntries counted = realEntries;
    counted.call = countedCall;
    kit::Bridge::useEntries(counted);
}

Trip bigTrip() { return benchplan::tenDayTrip(stopCount, legPoints); }

struct ListWorld : benchplan::PlanApp {
    Trip trip = bigTrip();

    ListWorld() : PlanApp(application()) {
        countCoreCalls();
        look::Motion::setEnabled(false);
        model->planner().edit([&](app::PlanState& s) { s.trips = {trip}; });
        model->planner().open(trip.id);
        app::Background::pool().waitForDone();
        testkit::settle();
        // Day 4 open, its third stop chosen: the editor shows.
        model->planner().selectDay(4);
        const kit::Uuid chosen = trip.stops[20].id;
        model->planner().edit([&](app::PlanState& s) { s.planStop = chosen; });
        benchmark::DoNotOptimize(model->planner().openTrip()->days());
    }
};

void paint(QWidget& widget, QImage& into) {
    QPainter painter(&into);
    widget.render(&painter);
}

void planListFreshBuildAndPaint(benchmark::State& state) {
    ListWorld world;
    QImage picture(420, 1400, QImage::Format_ARGB32_Premultiplied);
    long calls = 0;
    for (auto _ : state) {
        const long before = coreCalls;
        app::PlanList list(*world.model);
        calls = coreCalls - before;
        list.resize(420, 1400);
        paint(list, picture);
    }
    state.counters["coreCallsPerBuild"] = static_cast<double>(calls);
}
BENCHMARK(planListFreshBuildAndPaint)->Unit(benchmark::kMillisecond);

void planListKeptRebuildAndPaint(benchmark::State& state) {
    ListWorld world;
    QImage picture(420, 1400, QImage::Format_ARGB32_Premultiplied);
    app::PlanList list(*world.model);
    list.resize(420, 1400);
    paint(list, picture);
    long calls = 0;
    for (auto _ : state) {
        const long before = coreCalls;
        list.rebuild();
        calls = coreCalls - before;
        paint(list, picture);
    }
    state.counters["coreCallsPerBuild"] = static_cast<double>(calls);
}
BENCHMARK(planListKeptRebuildAndPaint)->Unit(benchmark::kMillisecond);

void staysPlusPressEndToEnd(benchmark::State& state) {
    ListWorld world;
    QImage picture(420, 1400, QImage::Format_ARGB32_Premultiplied);
    app::PlanList list(*world.model);
    list.resize(420, 1400);
    paint(list, picture);
    long calls = 0;
    bool up = true;
    for (auto _ : state) {
        app::StopEditor* editor = list.editor();
        if (!editor) return state.SkipWithError("no stop editor");
        // Up to the twelve hours, then down again, so every press changes the trip.
        if (editor->shown().minutes >= 720) up = false;
        if (editor->shown().minutes <= 0) up = true;
        const long before = coreCalls;
        (up ? editor->upButton() : editor->downButton())->click();
        testkit::settle();
        calls = coreCalls - before;
        paint(list, picture);
    }
    state.counters["coreCallsPerPress"] = static_cast<double>(calls);
}
BENCHMARK(staysPlusPressEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(40);

// As above, up to the rebuilt list painted: the file is written after that, off the main thread.
void staysPlusPressUntilShown(benchmark::State& state) {
    ListWorld world;
    QImage picture(420, 1400, QImage::Format_ARGB32_Premultiplied);
    app::PlanList list(*world.model);
    list.resize(420, 1400);
    paint(list, picture);
    bool up = true;
    for (auto _ : state) {
        app::StopEditor* editor = list.editor();
        if (!editor) return state.SkipWithError("no stop editor");
        if (editor->shown().minutes >= 720) up = false;
        if (editor->shown().minutes <= 0) up = true;
        (up ? editor->upButton() : editor->downButton())->click();
        // The rebuild waits for the next turn of the event loop.
        QCoreApplication::processEvents();
        paint(list, picture);
        state.PauseTiming();
        testkit::settle();
        state.ResumeTiming();
    }
}
BENCHMARK(staysPlusPressUntilShown)->Unit(benchmark::kMillisecond)->Iterations(40);

// One stop moved (AppModel::moveStop, one changeTrip) until the rebuilt list is painted; a
// different stop each round, so the day memo is cold. The file and the legs are worked out after
// that, off the main thread, and are waited for outside the timing.
void aStopMovedUntilShown(benchmark::State& state) {
    ListWorld world;
    QImage picture(420, 1400, QImage::Format_ARGB32_Premultiplied);
    app::PlanList list(*world.model);
    list.resize(420, 1400);
    paint(list, picture);
    std::int64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.model->planner().closeTrip();
        app::Background::pool().waitForDone();
        testkit::settle();
        world.model->planner().edit([&](app::PlanState& s) { s.trips = {world.trip}; });
        world.model->planner().open(world.trip.id);
        world.model->planner().selectDay(4);
        testkit::settle();
        paint(list, picture);
        const kit::Uuid stop = world.trip.stops[1 + static_cast<std::size_t>(round++ % 57)].id;
        state.ResumeTiming();
        world.model->planner().moveStop(stop, 1);
        QCoreApplication::processEvents();
        paint(list, picture);
    }
    testkit::settle();
}
BENCHMARK(aStopMovedUntilShown)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
