// SPDX-License-Identifier: GPL-3.0-or-later
// The ON THE GPS tab on a handheld holding 1,000 (and 2,000) route files' items, 100 Route
// Planner routes and 50 trip logs: from building the list to its first paint, against working
// out the same rows' texts alone; a re-read through `reading` that replaces the lists, the
// same or with a few rows changed, as one frame (the list's rebuild, layout and paint); and a
// page of scrolling, where rows leave the view and others take their widgets. Goals: first
// paint under 100 ms, the re-read's and the scroll's frame under 16 ms; 2,000 items against
// 1,000 shows whether the rows grow linearly. Beside it, a step of the TO SEND footer's pin slider
// with the same items on the unit and 50 trips on the list, also under 16 ms.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <memory>

#include "../../../app/tests/state/app_harness.h"
#include "panels/ongps/ongps_list.h"
#include "panels/ongps/ongps_texts.h"
#include "panels/tosend/send_controls.h"
#include "state/app_model.h"
#include "state/read_snapshot.h"
#include "state/send_list.h"
#include "state/unit_delete.h"
#include "testkit/settle.h"
#include "testkit/unit_builders.h"

namespace {

using namespace pathwright;
using namespace pathwright::app;
namespace gpx = testkit::gpx;

constexpr int plannerRoutes = 100;
constexpr int tripLogs = 50;

constexpr int routesPerFile = 10;

// A read of a handheld: Current.gpx with the Route Planner's routes and the trip logs, and files
// of ours holding the items, ten routes each. `changed` is the same unit after a send and a
// delete: one file gone, one new, one route renamed.
kit::DeviceSnapshot snapshot(int items, bool changed = false) {
    kit::DeviceSnapshot s;
    s.model = "GPSMAP 66";
    kit::DeviceStorage storage;
    storage.id = 1;
    storage.name = "Internal Storage";
    storage.primary = true;
    storage.gpxPath = "Garmin/GPX";
    storage.mapPath = "Garmin";
    storage.layout = kit::DeviceLayout::handheld;
    s.storages = {storage};
    std::vector<std::string> current;
    for (int i = 0; i < plannerRoutes; ++i)
        current.push_back(gpx::route(fmt::format("Trip {}", i), 6));
    for (int i = 0; i < tripLogs; ++i) current.push_back(gpx::track(fmt::format("Log {}", i), 20));
    const auto add = [&](std::uint32_t id, const std::string& name, const std::string& text) {
        kit::DeviceFileContent f;
        f.file.id = id;
        f.file.name = name;
        f.file.size = text.size();
        f.file.storageID = 1;
        f.data.assign(text.begin(), text.end());
        s.files.push_back(std::move(f));
    };
    add(1, "Current.gpx", test::gpxDocument("Garmin GPSMAP 66", current, "2026-06-01T10:00:00Z"));
    const int files = items / routesPerFile;
    for (int f = 0; f < files; ++f) {
        if (changed && f == files / 2) continue;
        std::vector<std::string> ours;
        for (int i = 0; i < routesPerFile; ++i) {
            const bool renamed = changed && f == files / 4 && i == 3;
            ours.push_back(gpx::route(
                fmt::format("{} {}", renamed ? "Renamed" : "Route", f * routesPerFile + i), 4));
        }
        add(static_cast<std::uint32_t>(2 + f), fmt::format("Routes {}.gpx", f),
            test::gpxDocument(gpx::ownCreator, ours));
    }
    if (changed) {
        std::vector<std::string> ours;
        for (int i = 0; i < routesPerFile; ++i)
            ours.push_back(gpx::route(fmt::format("New {}", i), 4));
        add(100000, "New.gpx", test::gpxDocument(gpx::ownCreator, ours));
    }
    return s;
}

struct Tab {
    test::AppHarness world;
    kit::DeviceSnapshot read, changed;
    std::unique_ptr<QScrollArea> scroll;

    explicit Tab(int items) : read(snapshot(items)), changed(snapshot(items, true)) {
        AppModel& m = model();
        m.setConnection(Connection::Ready{"GPSMAP 66", 1});
        m.apply(ReadSnapshot::parse(read));
        QApplication::processEvents();
        scroll = std::make_unique<QScrollArea>();
        // As the panel holds it: the wheel scrolls, without a bar taking room.
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->resize(420, 720);
        scroll->show();
    }
    AppModel& model() { return world.model(false); }
};

void paint(QWidget& widget) {
    static QImage image(420, 720, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    widget.render(&painter);
}

void firstPaint(benchmark::State& state) {
    Tab tab(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto* list = new OnGpsList(tab.model());
        tab.scroll->setWidget(list);
        QApplication::processEvents();
        paint(*tab.scroll);
        state.PauseTiming();
        delete tab.scroll->takeWidget();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] =
        static_cast<double>(tab.model().items().size() + plannerRoutes + tripLogs);
    auto* list = new OnGpsList(tab.model());
    tab.scroll->setWidget(list);
    QApplication::processEvents();
    state.counters["widgets"] = static_cast<double>(list->rowsMade());
}

// What the rows say, worked out without a widget: the floor under the list's build.
void textsAlone(benchmark::State& state) {
    Tab tab(static_cast<int>(state.range(0)));
    AppModel& m = tab.model();
    for (auto _ : state) {
        std::size_t length = 0;
        const UnitItems index(m);
        for (const auto& r : m.plannerRoutes())
            length +=
                ongps::plannerNote(r, m.sendList().fixState(r), r.detoursAreUnavoidable()).size();
        for (const auto& l : m.logs()) length += l.title(m.now()).size() + l.note().size();
        for (const auto& i : m.items()) {
            ongps::ItemFacts facts;
            facts.handheld = m.isHandheld();
            facts.trackToFollow = index.isTrackToFollow(i);
            facts.storage = m.storageLabel(i.file);
            length += ongps::itemStatus(i, facts).note.size() + i.name.size();
        }
        benchmark::DoNotOptimize(length);
    }
}

// A re-read as the app state does one: `reading` (the list shows its quiet line), then the lists
// replaced and the unit ready again; the frame is the list's rebuild, its layout and its paint.
// range(1) = 0 reads the same unit again; 1 alternates with the unit after a send and a delete.
// The view is scrolled halfway, as the row in view is kept there.
void reReadFrame(benchmark::State& state) {
    Tab tab(static_cast<int>(state.range(0)));
    const bool changes = state.range(1) != 0;
    auto* list = new OnGpsList(tab.model());
    tab.scroll->setWidget(list);
    testkit::settle();
    QScrollBar* bar = tab.scroll->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    paint(*tab.scroll);
    const int made = list->rowsMade();
    bool other = false;
    for (auto _ : state) {
        state.PauseTiming();
        tab.model().setConnection(Connection::Reading{});
        testkit::settle();
        other = changes && !other;
        tab.model().apply(ReadSnapshot::parse(other ? tab.changed : tab.read));
        state.ResumeTiming();
        testkit::settle();
        paint(*tab.scroll);
    }
    state.counters["placed"] = static_cast<double>(list->placements());
    if (!changes && list->rowsMade() != made) state.SkipWithError("a re-read made rows anew");
    if (bar->value() == 0) state.SkipWithError("the re-read lost the scroll position");
}

// A page down the list, from halfway, and its paint: the rows that leave the view give their
// widgets to those that come.
void scrollFrame(benchmark::State& state) {
    Tab tab(static_cast<int>(state.range(0)));
    auto* list = new OnGpsList(tab.model());
    tab.scroll->setWidget(list);
    testkit::settle();
    QScrollBar* bar = tab.scroll->verticalScrollBar();
    const int start = bar->maximum() / 2;
    bar->setValue(start);
    paint(*tab.scroll);
    const int made = list->rowsMade();
    int step = 0;
    for (auto _ : state) {
        bar->setValue(start + (++step % 2) * bar->pageStep());
        testkit::settle();
        paint(*tab.scroll);
    }
    state.counters["made"] = static_cast<double>(list->rowsMade() - made);
}

constexpr int tripsToSend = 50;

// A step of the pin slider in the TO SEND footer with the unit's items read and 50 trips on the
// list, half of them named like routes on the unit: the options stored, the list rebuilt, the
// footer's notes and warnings worked out again and painted. One frame: goal under 16 ms.
void pinStepFrame(benchmark::State& state) {
    Tab tab(static_cast<int>(state.range(0)));
    AppModel& m = tab.model();
    std::vector<Stage> stages;
    for (int t = 0; t < tripsToSend; ++t) {
        Stage s;
        s.id = Uuid::random();
        s.name = t % 2 ? fmt::format("Trip {} v2", t) : fmt::format("Route {}", t * 7);
        s.source = s.name + ".gpx";
        s.include = true;
        kit::Track line{s.name, {}};
        for (int i = 0; i < 200; ++i)
            line.points.push_back({{46.9 + i * 0.001, 7.4 + t * 0.01}, {}, {}});
        s.origin = Stage::FromTrack{line, {}};
        s.line = line.path();
        s.route.name = s.name;
        s.route.points = {{line.points.front().coordinate, "Start", kit::RoutePointKind::via, {}},
                          {line.points.back().coordinate, "End", kit::RoutePointKind::via, {}}};
        stages.push_back(std::move(s));
    }
    // Sent to a card: the routes of the unit's own storage are looked at for names alike.
    auto storages = m.storages();
    kit::DeviceStorage card;
    card.id = 2;
    card.name = "Card";
    card.gpxPath = "Garmin/GPX";
    storages.push_back(card);
    m.setStorages(storages);
    m.sendList().setDestination(card);
    m.sendList().setStages(std::move(stages));
    tosend::SendControls controls(m);
    controls.resize(420, 240);
    controls.show();
    testkit::settle();
    QSlider* slider = controls.slider();
    int step = 0;
    for (auto _ : state) {
        slider->setValue(slider->minimum() + (++step % 2));
        testkit::settle();
        paint(controls);
    }
    state.counters["warnings"] = static_cast<double>(m.sendList().routesAlsoElsewhere().size());
}

BENCHMARK(firstPaint)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(textsAlone)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(reReadFrame)
    ->Args({1000, 0})
    ->Args({2000, 0})
    ->Args({1000, 1})
    ->Args({2000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(scrollFrame)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(pinStepFrame)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
