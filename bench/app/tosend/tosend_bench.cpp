// SPDX-License-Identifier: GPL-3.0-or-later
// The TO SEND tab on Qt's offscreen platform. With 200 stages of 5,000-point tracks: the list
// built to its first paint, and a repaint with every note taken from the app state's cache
// against the plain baseline of one core call (RouteBuilder::parts) per note. With 20 stages of
// 20,000 points: the rows' share of one step of the spacing slider (the rows brought up to date
// once the rebuilt routes are in; the rebuild itself is bench_app_sendlist's). And a drop of 100
// GPX files on the tab to painted rows.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "finder/usb_owner.h"
#include "look/motion.h"
#include "mtp/fake/fake_mtp.h"
#include "panels/tosend/tosend_list.h"
#include "platform/system_events.h"
#include "platform/timers.h"
#include "route/route_builder.h"
#include "service/device_service.h"
#include "service/unit_opener.h"
#include "state/app_model.h"
#include "state/send_list.h"
#include "support/settings.h"
#include "testkit/fixture_tree.h"
#include "testkit/settle.h"
#include "testkit/temp_folder.h"
#include "window/drop_target.h"

namespace {

using namespace pathwright;
namespace fs = std::filesystem;

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_app_tosend";
    static char* argv[] = {name, nullptr};
    static bool platform = [] {
        // Qt reads the platform when QApplication is constructed, so this must come first. The
        // last argument, 0, leaves a value that is already set in the environment, so another
        // platform can still be chosen from outside.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return true;
    }();
    (void)platform;
    static QApplication made(argc, argv);
    return made;
}

// Gives a whole GPX file with a single track. At 0.00005 degrees of latitude a point, 5,000 points
// cover about 28 km, 20,000 about 111 km and 500 not quite 3 km.
std::string trackFile(int index, int points) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"Bench\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    text += fmt::format("<trk><name>Stage {}</name><trkseg>\n", index);
    for (int p = 0; p < points; ++p)
        text += fmt::format("<trkpt lat=\"{:.6f}\" lon=\"{:.6f}\"></trkpt>\n", 46.0 + p * 0.00005,
                            7.0 + index * 0.01 + (p % 200) * 0.00001);
    return text + "</trkseg></trk>\n</gpx>\n";
}

// An app state with no unit, as the list-to-send benchmark makes it.
struct World {
    testkit::TempFolder folder{"pw-bench-tosend"};
    testkit::FixtureTree tree;
    kit::FakeMtp fake;
    std::unique_ptr<kit::Settings> settings;
    app::QtTimers timers;
    app::SystemEvents events;
    std::unique_ptr<kit::DeviceService> service;
    std::unique_ptr<app::AppModel> model;

    World() {
        // Several worlds may exist in one run, and they share this one application. It is complete
        // before the first of them is, so at exit it is destroyed after them all.
        application();
        look::Motion::setEnabled(false);
        testkit::FixtureTree::write(tree.mountInfo(), "");
        settings = std::make_unique<kit::Settings>(folder.path() / "settings.json");
        fake.attached = false;
        kit::SystemUnitOpener::Steps steps;
        steps.probe = [] { return kit::UsbProbe{}; };
        steps.rivals = [] { return std::vector<std::string>{}; };
        steps.scanDrives = [] { return kit::DrivePairing::Result{}; };
        // The opener gets only the address, so `fake` has to outlive the service. It does, because
        // it is declared earlier and members are destroyed in reverse order.
        steps.mtp = &fake;
        steps.ownPID = 1;
        kit::DeviceService::Parts parts;
        parts.opener = std::make_unique<kit::SystemUnitOpener>(steps);
        parts.backups = folder.path() / "backups";
        parts.temporary = folder.path();
        service = std::make_unique<kit::DeviceService>(std::move(parts));
        // The values are matched to the fields by position, so their order matters. The last one
        // gives an empty pointer in place of a track history.
        app::AppModel::Parts modelParts{
            *service,
            *settings,
            timers,
            [] { return std::chrono::system_clock::now(); },
            events,
            [] { return kit::UsbProbe{}; },
            [] { return kit::DrivePairing::Result{}; },
            folder.path() / "scratch",
            1,
            [](app::AppModel&) { return std::shared_ptr<kit::TrackHistory>(); }};
        model = std::make_unique<app::AppModel>(std::move(modelParts), false);
    }

    // The prefix and number make the file name, as in "Long 0.gpx" to "Long 199.gpx". A second
    // call with the same prefix in the same world would overwrite the first call's files.
    std::vector<fs::path> write(int count, int points, const std::string& prefix) {
        std::vector<fs::path> files;
        for (int i = 0; i < count; ++i) {
            const fs::path file = folder.path() / fmt::format("{} {}.gpx", prefix, i);
            // The unnamed stream is destroyed at the end of this statement, so the file is closed
            // before its path is handed on.
            std::ofstream(file) << trackFile(i, points);
            files.push_back(file);
        }
        return files;
    }

    void settle() {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
};

// 200 stages of 5,000 points, opened once.
World& longList() {
    static World made;
    // The initializer runs on the first call only, so the benchmarks that share this list write
    // and open its million points once, before their timed loops.
    static bool opened = [] {
        auto& w = made;
        w.model->sendList().open(w.write(200, 5000, "Long"));
        pathwright::testkit::settle();
        if (w.model->sendList().stages().size() != 200)
            throw std::runtime_error("the stages were not made");
        return true;
    }();
    (void)opened;
    return made;
}

// render() draws the widget into the picture within the call, so the list need not be shown and no
// event loop has to turn. Making the picture is part of the measured time.
void paint(QWidget& list) {
    QPixmap picture(list.size());
    list.render(&picture);
}

void listToFirstPaint(benchmark::State& state) {
    auto& w = longList();
    for (auto _ : state) {
        app::tosend::ToSendList list(*w.model);
        // The list is as tall as its size hint asks, with no scroll area around it to limit what
        // is painted. Its construction and its destruction at the end of the pass are both timed.
        list.resize(404, list.sizeHint().height());
        paint(list);
    }
    state.counters["rows"] = static_cast<double>(w.model->sendList().stages().size());
}
BENCHMARK(listToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void repaintWithNotesCached(benchmark::State& state) {
    auto& w = longList();
    app::tosend::ToSendList list(*w.model);
    list.resize(404, list.sizeHint().height());
    // This paint comes before the loop so that the first-time work of a new list stays out of the
    // repaint's figure.
    paint(list);
    for (auto _ : state) {
        list.refresh();
        paint(list);
    }
}
BENCHMARK(repaintWithNotesCached)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The baseline: each note asking the core for its parts and pin warning again.
void coreCallPerNote(benchmark::State& state) {
    auto& w = longList();
    const auto options = w.model->sendList().routeOptions();
    for (auto _ : state) {
        std::size_t parts = 0;
        for (const auto& stage : w.model->sendList().stages()) {
            // The sizes are summed and the sum handed to DoNotOptimize, so that the compiler
            // cannot drop the calls as unused.
            parts += kit::RouteBuilder::parts(stage.route, options).size();
            benchmark::DoNotOptimize(kit::RouteBuilder::pinWarning(stage.route, options));
        }
        benchmark::DoNotOptimize(parts);
    }
}
BENCHMARK(coreCallPerNote)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void rowsShareOfASliderStep(benchmark::State& state) {
    static World w;
    static bool opened = [] {
        w.model->sendList().open(w.write(20, 20000, "Step"));
        pathwright::testkit::settle();
        return true;
    }();
    (void)opened;
    app::tosend::ToSendList list(*w.model);
    list.resize(404, list.sizeHint().height());
    paint(list);
    int step = 0;
    double longest = 0;
    for (auto _ : state) {
        // The timing stops here so that changing the options and rebuilding the routes are left
        // out, and only the rows' work counts.
        state.PauseTiming();
        auto options = w.model->sendList().options();
        // The spacing goes 15, 20 and on to 40, then 10, so each step differs from the one before.
        // Five iterations use 15 to 35.
        options.spacingKm = 10.0 + 5 * (++step % 7);
        w.model->sendList().setOptions(options);
        // setOptions alone brings the routes on a later turn of the event loop, and this loop
        // turns none. The direct call has them ready before the rows are refreshed.
        w.model->sendList().rebuildStages();
        state.ResumeTiming();
        QElapsedTimer rows;
        rows.start();
        list.refresh();
        paint(list);
        // The benchmark reports the mean of the steps, so the slowest one is kept apart for the
        // counter.
        longest = std::max(longest, rows.nsecsElapsed() / 1e6);
    }
    state.counters["longest_rows_ms"] = longest;
}
BENCHMARK(rowsShareOfASliderStep)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The files are read off the main thread: the time to the painted rows, and the longest the
// main thread was held at once meanwhile (a frame's budget is 16 ms).
void dropOf100Files(benchmark::State& state) {
    static World w;
    // The files are written once, before the timed loop, and each iteration drops the same 100
    // paths.
    static const auto files = w.write(100, 500, "Drop");
    app::tosend::ToSendList list(*w.model);
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each drop has to start from an empty list, or the stages of the last one would still be
        // there. The refresh after it takes the old rows out before the clock resumes.
        w.model->sendList().clearOutbox();
        list.refresh();
        state.ResumeTiming();
        QElapsedTimer turn;
        turn.start();
        app::DropTarget::hand(*w.model, files);
        longest = std::max(longest, turn.nsecsElapsed() / 1e6);
        // Handing over the files only starts the reading, so the loop turns events until none is
        // left opening. The waiting call sleeps between arrivals instead of spinning.
        while (w.model->sendList().filesOpening() > 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            turn.restart();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, turn.nsecsElapsed() / 1e6);
        }
        list.refresh();
        // The hinted height is asked for again after the refresh, since the list was last brought
        // up to date when it was empty.
        list.resize(404, list.sizeHint().height());
        paint(list);
    }
    state.counters["rows"] = static_cast<double>(list.stageRows().size());
    state.counters["longest_turn_ms"] = longest;
}
// Much of the wait is for reading done off this thread, which its own processor time would not
// show, so wall-clock time is reported.
BENCHMARK(dropOf100Files)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
