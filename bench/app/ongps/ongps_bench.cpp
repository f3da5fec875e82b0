// The ON THE GPS tab on a handheld holding 1,000 (and 2,000) route files' items, 100 Route
// Planner routes and 50 trip logs: from building the list to its first paint, against working
// out the same rows' texts alone; and a re-read that replaces the lists, whose rows are reused by
// id, as one frame (the list's rebuild and its paint). Goals: first paint under 100 ms, the
// re-read's frame under 16 ms; 2,000 items against 1,000 shows whether the rows grow linearly.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <memory>

#include "../../../app/tests/state/app_harness.h"
#include "panels/ongps/ongps_list.h"
#include "panels/ongps/ongps_texts.h"
#include "state/app_model.h"
#include "state/unit_delete.h"
#include "testkit/unit_builders.h"

namespace {

using namespace pathwright;
using namespace pathwright::app;
namespace gpx = testkit::gpx;

constexpr int plannerRoutes = 100;
constexpr int tripLogs = 50;

// A read of a handheld: Current.gpx with the Route Planner's routes and the trip logs, and one
// file of ours holding the items.
kit::DeviceSnapshot snapshot(int items) {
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
    std::vector<std::string> ours;
    for (int i = 0; i < items; ++i) ours.push_back(gpx::route(fmt::format("Route {}", i), 4));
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
    add(2, "Routes.gpx", test::gpxDocument(gpx::ownCreator, ours));
    return s;
}

struct Tab {
    test::AppHarness world;
    kit::DeviceSnapshot read;
    std::unique_ptr<QScrollArea> scroll;

    explicit Tab(int items) : read(snapshot(items)) {
        AppModel& m = model();
        m.setConnection(Connection::Ready{"GPSMAP 66", 1});
        m.apply(ReadSnapshot::parse(read));
        QApplication::processEvents();
        scroll = std::make_unique<QScrollArea>();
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
}

// What the rows say, worked out without a widget: the floor under the list's build.
void textsAlone(benchmark::State& state) {
    Tab tab(static_cast<int>(state.range(0)));
    AppModel& m = tab.model();
    for (auto _ : state) {
        std::size_t length = 0;
        const UnitItems index(m);
        for (const auto& r : m.plannerRoutes())
            length += ongps::plannerNote(r, m.fixState(r), r.detoursAreUnavoidable()).size();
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

// A re-read with the same ids: the lists are replaced, the rows stay and are filled again.
void reReadFrame(benchmark::State& state) {
    Tab tab(static_cast<int>(state.range(0)));
    auto* list = new OnGpsList(tab.model());
    tab.scroll->setWidget(list);
    QApplication::processEvents();
    paint(*tab.scroll);
    const int made = list->rowsMade();
    for (auto _ : state) {
        state.PauseTiming();
        tab.model().apply(ReadSnapshot::parse(tab.read));
        state.ResumeTiming();
        list->refresh();
        QApplication::processEvents();
        paint(*tab.scroll);
    }
    if (list->rowsMade() != made) state.SkipWithError("a re-read made rows anew");
}

BENCHMARK(firstPaint)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(textsAlone)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(reReadFrame)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
