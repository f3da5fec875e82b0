// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's content on an Xvfb server of the benchmark's own:
// - first paint of the program on a fixture drive unit against a bare QMainWindow program
//   (goal: within 1.5 times the bare window), each alone and the two started in turn with the
//   bare window showing the first frame's words, the floor the program's own text sets;
// - one frame of dragging the panel's edge: the width set and the whole window repainted
//   (goal: under 16 ms), against a repaint with nothing changed;
// - a row of a 200-row panel entered by the pointer and repainted (goal: under 2 ms), against
//   the same row repainted with nothing changed;
// - the connection picture live for 10 s: the share of a core it takes (getrusage; goal: under
//   2 %), and off for 2 s: its frames (goal: none).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "finder/usb_owner.h"
#include "first_paint.h"
#include "look/motion.h"
#include "look/roadbook_row.h"
#include "main/view_wiring.h"
#include "panels/roadbook/connection_graphic.h"
#include "panels/shared/view_slots.h"
#include "platform/system_events.h"
#include "platform/timers.h"
#include "service/device_service.h"
#include "service/unit_opener.h"
#include "state/app_model.h"
#include "support/settings.h"
#include "testkit/fixture_tree.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"
#include "testkit/unit_builders.h"
#include "testkit/xdg_home.h"
#include "testkit/xvfb_display.h"
#include "window/content_view.h"

namespace {

using namespace pathwright;
namespace fs = std::filesystem;

// --- First paint of the program on a fixture drive unit. ---

struct DriveWorld {
    testkit::TempFolder folder{"pw-bench-window"};
    testkit::FixtureTree tree;
    DriveWorld() { testkit::addDriveUnit(tree, testkit::DriveKind::automotive); }
};

// One start of the program to its first paint: the seconds, or nothing when it never painted.
std::optional<double> firstPaintSeconds(const DriveWorld& world, const char* program, bool onUnit,
                                        double& childCpu, bench::StartSteps* steps = nullptr) {
    testkit::TempFolder home("bench-home", fs::temp_directory_path());
    fs::create_directories(home.path() / "runtime");
    fs::permissions(home.path() / "runtime", fs::perms::owner_all);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATHWRIGHT_MARK_FIRST_PAINT", "1");
    auto put = [&](const char* name, const fs::path& path) {
        environment.insert(name, QString::fromStdString(path.string()));
    };
    put("XDG_RUNTIME_DIR", home.path() / "runtime");
    put("XDG_CONFIG_HOME", home.path() / "config");
    put("XDG_DATA_HOME", home.path() / "data");
    put("XDG_STATE_HOME", home.path() / "state");
    if (onUnit) {
        put("PATHWRIGHT_SYSFS", world.tree.sysfs());
        put("PATHWRIGHT_PROC", world.tree.proc());
        put("PATHWRIGHT_MOUNTINFO", world.tree.mountInfo());
        put("PATHWRIGHT_DEV", world.tree.dev());
        put("PATHWRIGHT_MOUNT_ROOTS", world.tree.mountRoot());
    }
    return bench::secondsToFirstPaint(program, environment, childCpu, steps);
}

void startToFirstPaint(benchmark::State& state, const char* program, bool onUnit) {
    DriveWorld world;
    double childCpu = 0;
    for (auto _ : state) {
        const std::optional<double> seconds = firstPaintSeconds(world, program, onUnit, childCpu);
        if (!seconds) {
            state.SkipWithError("no first paint");
            return;
        }
        state.SetIterationTime(*seconds);
    }
    state.counters["child_cpu_ms"] =
        benchmark::Counter(childCpu * 1e3 / static_cast<double>(state.iterations()));
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The steps both sides mark, in order: the program's entry (for the program, before it loads the
// window's library), the window's library loaded (the program only), the application made, the
// window shown, and its first paint begun.
constexpr std::array<const char*, 5> startSteps{"program", "library", "application", "shown",
                                                "painting"};

// Each step's median time from the start, and the main thread's processor time by the paint, as
// counters "<side>_<step>_ms": which step the gap between the two sides lies in.
void countSteps(benchmark::State& state, const char* side,
                const std::vector<bench::StartSteps>& starts) {
    for (const char* step : startSteps) {
        std::vector<double> at, cpu;
        for (const bench::StartSteps& steps : starts)
            if (const auto found = steps.find(step); found != steps.end()) {
                at.push_back(found->second.sinceStartMs);
                cpu.push_back(found->second.mainCpuMs);
            }
        if (at.empty()) continue;
        state.counters[std::string(side) + "_" + step + "_ms"] = median(at);
        if (std::string_view(step) == "painting")
            state.counters[std::string(side) + "_main_cpu_to_painting_ms"] = median(cpu);
    }
}

// The program, the bare window and the bare window with the first frame's words started in
// turn, so a change of the machine's load between them reaches all alike: the medians of each,
// the ratio to the bare window (the goal: at most 1.5) and to the words alone (what the
// program's own content adds to them).
void BM_FirstPaintAgainstBareInTurn(benchmark::State& state) {
    struct Side {
        const char* name;
        const char* program;
        bool onUnit;
        std::vector<double> seconds{};
        std::vector<bench::StartSteps> steps{};
        double cpu = 0;
    };
    std::array<Side, 3> sides{Side{"full", PW_PROGRAM, true}, Side{"bare", PW_BARE_WINDOW, false},
                              Side{"words", PW_BARE_WORDS_WINDOW, false}};
    DriveWorld world;
    for (auto _ : state) {
        for (int round = 0; round < 10; ++round)
            for (Side& side : sides) {
                bench::StartSteps steps;
                const auto seconds =
                    firstPaintSeconds(world, side.program, side.onUnit, side.cpu, &steps);
                if (!seconds) {
                    state.SkipWithError((std::string(side.name) + ": no first paint").c_str());
                    return;
                }
                side.seconds.push_back(*seconds);
                side.steps.push_back(std::move(steps));
            }
        state.SetIterationTime(median(sides[0].seconds));
    }
    for (const Side& side : sides) {
        const std::string name(side.name);
        state.counters[name + "_ms"] = median(side.seconds) * 1e3;
        state.counters[name + "_cpu_ms"] =
            side.cpu * 1e3 / static_cast<double>(side.seconds.size());
        countSteps(state, side.name, side.steps);
    }
    state.counters["ratio"] = median(sides[0].seconds) / median(sides[1].seconds);
    state.counters["ratio_to_words"] = median(sides[0].seconds) / median(sides[2].seconds);
    state.counters["words_to_bare"] = median(sides[2].seconds) / median(sides[1].seconds);
}
BENCHMARK(BM_FirstPaintAgainstBareInTurn)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_FirstPaintOnADriveUnit(benchmark::State& state) {
    startToFirstPaint(state, PW_PROGRAM, true);
}
void BM_FirstPaintBareWindow(benchmark::State& state) {
    startToFirstPaint(state, PW_BARE_WINDOW, false);
}
BENCHMARK(BM_FirstPaintOnADriveUnit)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPaintBareWindow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// --- The content view in this process, on an app state without monitoring. ---

struct ModelWorld {
    testkit::TempFolder folder{"pw-bench-window-model"};
    testkit::FixtureTree tree;
    std::unique_ptr<kit::Settings> settings;
    app::QtTimers timers;
    app::SystemEvents events;
    std::unique_ptr<kit::DeviceService> service;
    std::unique_ptr<app::AppModel> model;

    kit::EnvironmentRoots roots() const {
        kit::EnvironmentRoots r;
        r.sysfs = tree.sysfs();
        r.proc = tree.proc();
        r.mountInfo = tree.mountInfo();
        r.mountRoots = {tree.mountRoot()};
        r.dev = tree.dev();
        return r;
    }
    static kit::UsbOwnerLog quietUsb() {
        return {[](const std::string&) {},
                [](const std::string&, const std::optional<std::string>&) {}};
    }

    ModelWorld() {
        testkit::FixtureTree::write(tree.mountInfo(), "");
        settings = std::make_unique<kit::Settings>(folder.path() / "settings.json");
        kit::SystemUnitOpener::Steps steps;
        steps.probe = [this] { return kit::UsbOwner::probe(roots(), quietUsb()); };
        steps.rivals = [] { return std::vector<std::string>{}; };
        steps.scanDrives = [] { return kit::DrivePairing::Result{}; };
        steps.ownPID = 1;
        kit::DeviceService::Parts parts;
        parts.opener = std::make_unique<kit::SystemUnitOpener>(steps);
        parts.backups = folder.path() / "backups";
        parts.temporary = folder.path();
        service = std::make_unique<kit::DeviceService>(std::move(parts));
        app::AppModel::Parts modelParts{
            *service,
            *settings,
            timers,
            [] { return std::chrono::system_clock::now(); },
            events,
            [this] { return kit::UsbOwner::probe(roots(), quietUsb()); },
            [] { return kit::DrivePairing::Result{}; },
            {},
            1,
            [](app::AppModel&) { return std::shared_ptr<kit::TrackHistory>(); }};
        model = std::make_unique<app::AppModel>(std::move(modelParts), false);
        model->setConnection(app::Connection::Ready{"DriveSmart 55", 3'200'000'000});
    }
};

void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// In this process: the content view made, shown and painted once, against a bare widget.
void BM_ContentViewMadeAndPainted(benchmark::State& state) {
    ModelWorld world;
    for (auto _ : state) {
        auto view = std::make_unique<app::ContentView>(*world.model, false);
        view->resize(1300, 820);
        view->show();
        view->repaint();
        state.PauseTiming();
        view.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
void BM_BareWidgetMadeAndPainted(benchmark::State& state) {
    for (auto _ : state) {
        auto view = std::make_unique<QWidget>();
        view->resize(1300, 820);
        view->show();
        view->repaint();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ContentViewMadeAndPainted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWidgetMadeAndPainted)->Unit(benchmark::kMillisecond);

void BM_EdgeDragFrame(benchmark::State& state) {
    ModelWorld world;
    app::ContentView view(*world.model, false);
    view.resize(1300, 820);
    view.show();
    settle();
    int step = 0;
    for (auto _ : state) {
        world.model->setPanelWidthLater(500 + (step++ % 2) * 12);
        view.repaint();
    }
}
// The whole window painted with nothing changed, as when it is uncovered. Rendered rather than
// repainted: a repaint of a window its opaque map covers paints nothing at all.
void BM_StillFrame(benchmark::State& state) {
    ModelWorld world;
    app::ContentView view(*world.model, false);
    view.resize(1300, 820);
    view.show();
    settle();
    QImage frame(view.size() * view.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(view.devicePixelRatio());
    for (auto _ : state) view.render(&frame);
}
BENCHMARK(BM_EdgeDragFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StillFrame)->Unit(benchmark::kMillisecond);

std::vector<look::RoadbookRow*>* shownRows = nullptr;

void rowHover(benchmark::State& state, bool enter) {
    ModelWorld world;
    std::vector<look::RoadbookRow*> rows;
    shownRows = &rows;
    app::ViewSlots::table().toSendBody = [](app::AppModel&, QWidget* parent) -> QWidget* {
        auto* body = new QWidget(parent);
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (int i = 0; i < 200; ++i) {
            look::RoadbookRow::Fields fields;
            fields.title = QString("Route %1 over the pass").arg(i + 1);
            fields.note = "from Ride.gpx · 4 parts";
            fields.distance = "123";
            fields.unit = "KM";
            fields.onDelete = [] {};
            auto* row = new look::RoadbookRow(fields, nullptr, body);
            shownRows->push_back(row);
            column->addWidget(row);
        }
        return body;
    };
    app::ContentView view(*world.model, false);
    view.resize(1300, 820);
    view.show();
    settle();
    look::RoadbookRow& row = *rows.at(3);
    const QPointF at(120, 20);
    bool inside = false;
    for (auto _ : state) {
        if (enter) {
            if (inside) {
                QEvent left(QEvent::Leave);
                QApplication::sendEvent(&row, &left);
            } else {
                QEnterEvent entered(at, at, row.mapToGlobal(at));
                QApplication::sendEvent(&row, &entered);
            }
            inside = !inside;
        }
        row.repaint();
    }
    app::ViewSlots::table().toSendBody = nullptr;
    shownRows = nullptr;
}
void BM_PanelRowHover(benchmark::State& state) { rowHover(state, true); }
void BM_PanelRowRepaint(benchmark::State& state) { rowHover(state, false); }
BENCHMARK(BM_PanelRowHover)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelRowRepaint)->Unit(benchmark::kMillisecond);

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Counts the picture's paints.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

void pictureFor(benchmark::State& state, app::roadbook::Mood mood, int seconds) {
    for (auto _ : state) {
        app::roadbook::ConnectionGraphic picture;
        picture.resize(372, 104);
        picture.setState(1, mood, false);
        PaintCounter counter;
        picture.installEventFilter(&counter);
        picture.show();
        // The first frame, which the server's expose can bring after a settle, is not a wake-up:
        // count from the one after it.
        QElapsedTimer exposed;
        exposed.start();
        while (counter.paints == 0 && exposed.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        settle();
        counter.paints = 0;
        const double cpuBefore = cpuSeconds();
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(seconds * 1000, [] { QCoreApplication::exit(); });
        QCoreApplication::exec();
        const double wall = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(wall);
        state.counters["corePercent"] = 100 * (cpuSeconds() - cpuBefore) / wall;
        state.counters["frames"] = counter.paints;
    }
}
void BM_PictureLive10s(benchmark::State& state) {
    pictureFor(state, app::roadbook::Mood::live, 10);
}
void BM_PictureOff2s(benchmark::State& state) { pictureFor(state, app::roadbook::Mood::off, 2); }
BENCHMARK(BM_PictureLive10s)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureOff2s)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    testkit::XdgHome home;
    testkit::XvfbDisplay display(1680, 1080);
    if (!display.running()) {
        std::fprintf(stderr, "window bench: %s\n", display.error().c_str());
        return 1;
    }
    QApplication application(argc, argv);
    look::Motion::setEnabled(false);
    // The program's own views, the map among them.
    app::joinViews();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
