// SPDX-License-Identifier: GPL-3.0-or-later
// A read of a fake MTP car unit by the app state: a 9.8 MB Current.gpx (100 trip logs of 1,000
// points) and 40 GPX files. Counters: the whole read and the longest stretch the main thread was
// busy, against the same files' gpx.read and editor.tracksAsFiles through pw_call in the same
// run, and against the longest gap of the same timer while nothing runs; apply() alone. And the
// probe of who holds the unit with 500 processes in the fixture proc and a Garmin on USB: poll()
// and its answer on the main thread in a row, at the poll's pace, after a process started; the
// probe itself the same ways, the first one, and on this machine's /proc, against a plain walk
// of every open file.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

#include "async/background.h"
#include "async/pending_deliveries.h"
#include "finder/drive_finder.h"
#include "finder/usb_holders.h"
#include "finder/usb_owner.h"
#include "gpx/gpx_editor.h"
#include "gpx/gpx_reader.h"
#include "mtp/fake/fake_mtp.h"
#include "platform/system_events.h"
#include "platform/timers.h"
#include "service/device_service.h"
#include "service/unit_opener.h"
#include "state/app_model.h"
#include "state/read_lists.h"
#include "state/read_snapshot.h"
#include "support/settings.h"
#include "testkit/fixture_tree.h"
#include "testkit/temp_folder.h"
#include "testkit/unit_builders.h"

namespace {

using namespace pathwright;
namespace fs = std::filesystem;

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_app_read";
    static char* argv[] = {name, nullptr};
    static QApplication made(argc, argv);
    return made;
}

std::string tripLogs() {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"Garmin\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<metadata><time>2026-06-01T08:00:00Z</time>"
        "</metadata>\n";
    for (int r = 0; r < 3; ++r) text += testkit::gpx::route(fmt::format("Day {}", r + 1), 30);
    for (int t = 0; t < 100; ++t) {
        text += fmt::format("<trk><name>Log {}</name><trkseg>\n", t);
        for (int p = 0; p < 1000; ++p)
            text += fmt::format(
                "<trkpt lat=\"{:.6f}\" "
                "lon=\"{:.6f}\"><ele>{:.1f}</ele><time>2026-06-{:02}T{:02}:{:02}:"
                "{:02}Z</time></trkpt>\n",
                46.9 + p * 0.0001, 7.4 + t * 0.001, 500.0 + p % 50, 1 + t % 28, 8 + p / 3600,
                (p / 60) % 60, p % 60);
        text += "</trkseg></trk>\n";
    }
    return text + "</gpx>\n";
}

struct World {
    testkit::TempFolder folder{"pw-bench-read"};
    testkit::FixtureTree tree;
    kit::FakeMtp fake;
    std::unique_ptr<kit::Settings> settings;
    app::QtTimers timers;
    app::SystemEvents events;
    std::unique_ptr<kit::DeviceService> service;
    std::string current;
    /// When set, each probe of the model is this much later on the probe's clock than the last.
    std::chrono::milliseconds pace{0};
    std::mutex paced;
    std::chrono::steady_clock::time_point probeClock = std::chrono::steady_clock::now();

    kit::EnvironmentRoots roots() const {
        kit::EnvironmentRoots r;
        r.sysfs = tree.sysfs();
        r.proc = tree.proc();
        r.mountInfo = tree.mountInfo();
        r.mountRoots = {tree.mountRoot()};
        r.dev = tree.dev();
        return r;
    }

    explicit World(int processes) {
        application();
        const fs::path unit = folder.path() / "unit";
        fs::copy(fs::path(PW_SOURCE_DIR) / "kit/tests/mtp/fixtures/automotive", unit,
                 fs::copy_options::recursive);
        current = tripLogs();
        testkit::FixtureTree::write(unit / "internal/GPX/Current.gpx", current);
        for (int i = 0; i < 40; ++i)
            testkit::FixtureTree::write(
                unit / "internal/GPX" / fmt::format("Route {}.gpx", i),
                testkit::gpx::document("Pathwright",
                                       {testkit::gpx::route(fmt::format("R{}", i), 60),
                                        testkit::gpx::track("T", 200)}));
        if (auto problem = fake.load(unit.string())) throw std::runtime_error(*problem);
        tree.addUsb({"1-4", "091e", "4cb2", "DriveSmart 66", "0000000001", 1, 7, ""});
        for (int p = 0; p < processes; ++p)
            tree.addProcess(1000 + p, "worker", {"/usr/bin/worker", std::to_string(p)},
                            {{"0", "/dev/null"}, {"1", "/dev/pts/0"}, {"2", "/dev/pts/0"}});
        testkit::FixtureTree::write(tree.mountInfo(), "");
        settings = std::make_unique<kit::Settings>(folder.path() / "settings.json");
        kit::SystemUnitOpener::Steps steps;
        steps.probe = [this] { return kit::UsbOwner::probe(roots(), quietUsb()); };
        steps.rivals = [] { return std::vector<std::string>{}; };
        steps.scanDrives = [] { return kit::DrivePairing::Result{}; };
        steps.mtp = &fake;
        steps.ownPID = 1;
        kit::DeviceService::Parts parts;
        parts.opener = std::make_unique<kit::SystemUnitOpener>(steps);
        parts.backups = folder.path() / "backups";
        parts.temporary = folder.path();
        service = std::make_unique<kit::DeviceService>(std::move(parts));
    }

    // The model's probes run on the pool and read this world.
    ~World() { app::Background::pool().waitForDone(); }

    kit::UsbProbe modelProbe() {
        if (pace.count() == 0) return kit::UsbOwner::probe(roots(), quietUsb());
        const std::lock_guard held(paced);
        probeClock += pace;
        return kit::UsbHolders::probeAt(roots(), quietUsb(), probeClock);
    }

    static kit::UsbOwnerLog quietUsb() {
        return {[](const std::string&) {},
                [](const std::string&, const std::optional<std::string>&) {}};
    }

    std::unique_ptr<app::AppModel> model() {
        app::AppModel::Parts parts{
            *service,
            *settings,
            timers,
            [] { return std::chrono::system_clock::now(); },
            events,
            [this] { return modelProbe(); },
            [] { return kit::DrivePairing::Result{}; },
            {},
            1,
            // The history is not part of what is measured.
            [](app::AppModel&) { return std::shared_ptr<kit::TrackHistory>(); }};
        return std::make_unique<app::AppModel>(std::move(parts), false);
    }
};

double threadCPUms() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// How long this thread has waited for a core since it started (the second field of schedstat),
// in milliseconds; 0 where the kernel keeps no such count.
double threadQueuedMs() {
    static thread_local int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[96];
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 0) return 0;
    text[got] = 0;
    unsigned long long ran = 0, waited = 0;
    if (std::sscanf(text, "%llu %llu", &ran, &waited) != 2) return 0;
    return static_cast<double>(waited) / 1e6;
}

// The largest gap between ticks of a 1 ms timer on the main thread (wall time, so on a loaded
// machine it holds the waits for a core too), and how much of that gap the thread spent waiting
// for a core.
struct TickGaps {
    QElapsedTimer ticks;
    QTimer tick;
    qint64 last = 0;
    double lastQueued = 0;
    double gap = 0;
    double gapQueued = 0;

    TickGaps() {
        QObject::connect(&tick, &QTimer::timeout, [this] {
            const qint64 now = ticks.nsecsElapsed();
            const double queued = threadQueuedMs();
            if ((now - last) / 1e6 > gap) {
                gap = (now - last) / 1e6;
                gapQueued = queued - lastQueued;
            }
            last = now;
            lastQueued = queued;
        });
        lastQueued = threadQueuedMs();
        tick.start(1);
        ticks.start();
    }
};

struct LongestGap {
    double gap = 0;
    double queued = 0;
    void take(const TickGaps& gaps) {
        if (gaps.gap <= gap) return;
        gap = gaps.gap;
        queued = gaps.gapQueued;
    }
    void report(benchmark::State& state) const {
        state.counters["longest_main_ms"] = gap;
        state.counters["longest_gap_queued_ms"] = queued;
    }
};

// Counters: longest_main_ms and longest_gap_queued_ms (TickGaps); longest_main_cpu_ms, the most
// CPU the main thread spent between two waits of its event loop.
void appRead(benchmark::State& state) {
    World world(0);
    LongestGap longest;
    double longestCPU = 0;
    auto* dispatcher = QAbstractEventDispatcher::instance();
    double awoke = threadCPUms();
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { awoke = threadCPUms(); });
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                     [&] { longestCPU = std::max(longestCPU, threadCPUms() - awoke); });
    for (auto _ : state) {
        auto model = world.model();
        TickGaps gaps;
        awoke = threadCPUms();
        model->refreshDevice();
        while (!model->connection().is<app::Connection::Ready>() &&
               !model->connection().is<app::Connection::Failed>())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (!model->connection().is<app::Connection::Ready>()) state.SkipWithError("read failed");
        longest.take(gaps);
        benchmark::DoNotOptimize(model->logs().size());
    }
    longest.report(state);
    state.counters["longest_main_cpu_ms"] = longestCPU;
}
BENCHMARK(appRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor of longest_main_ms on this machine now: the same timer for as long as a read takes,
// with nothing else running in the process.
void baselineIdleTicks(benchmark::State& state) {
    application();
    LongestGap longest;
    for (auto _ : state) {
        TickGaps gaps;
        while (gaps.ticks.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        longest.take(gaps);
    }
    longest.report(state);
}
BENCHMARK(baselineIdleTicks)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void baselineReadAndCut(benchmark::State& state) {
    World world(0);
    const std::vector<std::uint8_t> bytes(world.current.begin(), world.current.end());
    for (auto _ : state) {
        auto read = kit::GPXReader::read(std::span<const std::uint8_t>(bytes));
        auto cut = kit::GPXEditor::tracksAsFiles(bytes);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(cut);
    }
}
BENCHMARK(baselineReadAndCut)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The parse of a handheld's snapshot of 200 route files (a track of 850 points, a route of 50
// and five waypoints each), as a read task takes it, against the same files' gpx.read one after
// another in the same run.
std::vector<kit::DeviceFileContent> handheldFiles() {
    std::vector<kit::DeviceFileContent> files;
    for (int i = 0; i < 200; ++i) {
        std::vector<std::string> parts;
        for (int w = 0; w < 5; ++w)
            parts.push_back(testkit::gpx::waypoint(fmt::format("Stop {}", w)));
        parts.push_back(testkit::gpx::route(fmt::format("Route {}", i), 50));
        parts.push_back(testkit::gpx::track(fmt::format("Track {}", i), 850));
        const std::string text = testkit::gpx::document("eTrex 32x", parts);
        kit::DeviceFileContent& file = files.emplace_back();
        file.file.name = fmt::format("Route {}.gpx", i);
        file.file.id = static_cast<std::uint32_t>(i + 1);
        file.file.size = text.size();
        file.data.assign(text.begin(), text.end());
    }
    return files;
}

void parseOfAHandheld(benchmark::State& state) {
    const auto files = handheldFiles();
    for (auto _ : state) {
        state.PauseTiming();
        kit::DeviceSnapshot snapshot;
        snapshot.files = files;
        state.ResumeTiming();
        auto read = app::ReadSnapshot::parse(std::move(snapshot));
        if (read.parsed.size() != 200 || !read.parsed.back())
            state.SkipWithError("the files did not parse");
        state.PauseTiming();
        { auto gone = std::move(read); }
        state.ResumeTiming();
    }
}
BENCHMARK(parseOfAHandheld)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void baselineReadOneAfterAnother(benchmark::State& state) {
    const auto files = handheldFiles();
    for (auto _ : state) {
        std::size_t items = 0;
        for (const auto& file : files) {
            auto read = kit::GPXReader::read(std::span<const std::uint8_t>(file.data));
            if (read) items += read->routes.size() + read->tracks.size() + read->waypoints.size();
        }
        if (items != 200 * 7) state.SkipWithError("the files did not parse");
    }
}
BENCHMARK(baselineReadOneAfterAnother)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The one main-thread step of a read: taking the parsed snapshot in, as the program does (the
// lists built in the read task) and as apply() alone does it.
void applyOnly(benchmark::State& state) {
    World world(0);
    auto model = world.model();
    std::optional<kit::DeviceSnapshot> snapshot;
    world.service->snapshot(std::set<std::string>{}, [&](kit::Result<kit::DeviceSnapshot> r) {
        if (r) snapshot = std::move(*r);
    });
    world.service.reset();  // waits for the read
    if (!snapshot) {
        state.SkipWithError("no snapshot");
        return;
    }
    const bool built = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        auto [read, lists] = app::ReadLists::parse(*snapshot, *world.settings, std::nullopt);
        if (built) app::ReadLists::handOver(read, std::move(lists));
        state.ResumeTiming();
        model->apply(read);
        state.PauseTiming();
        { auto gone = std::move(read); }
        state.ResumeTiming();
    }
    state.SetLabel(built ? "lists built in the read task" : "apply builds the lists");
}
BENCHMARK(applyOnly)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// poll() and the taking of its answer, as the program runs them: the probe on the pool. Time is
// from poll() to its answer taken (wall); main_cpu_ms is what the main thread spent on it, mean
// and most (the goal: under 5 ms).
void pollWith500Processes(benchmark::State& state) {
    World world(500);
    auto model = world.model();
    model->refreshDevice();
    while (!model->connection().is<app::Connection::Ready>() &&
           !model->connection().is<app::Connection::Failed>())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    const int mode = static_cast<int>(state.range(0));
    if (mode > 0) world.pace = std::chrono::milliseconds(1500);
    int next = 5000;
    double cpu = 0;
    double most = 0;
    for (auto _ : state) {
        if (mode == 2) {
            state.PauseTiming();
            world.tree.addProcess(next++, "worker", {"/usr/bin/worker"}, {{"0", "/dev/null"}});
            state.ResumeTiming();
        }
        const double before = threadCPUms();
        model->poll();
        while (app::PendingDeliveries::count() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const double spent = threadCPUms() - before;
        cpu += spent;
        most = std::max(most, spent);
    }
    if (!model->connection().is<app::Connection::Ready>()) state.SkipWithError("read again");
    state.counters["main_cpu_ms"] = cpu / static_cast<double>(state.iterations());
    state.counters["main_cpu_max_ms"] = most;
    state.SetLabel(mode == 0   ? "in a row"
                   : mode == 1 ? "at the poll's pace"
                               : "after a process started");
}
BENCHMARK(pollWith500Processes)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The probe as the program makes it: every 1.5 s of its clock, so each probe also looks again
// at the processes due (all within ten seconds).
void probeAtPollPace(benchmark::State& state) {
    World world(500);
    auto now = std::chrono::steady_clock::now();
    const auto roots = world.roots();
    kit::UsbHolders::probeAt(roots, World::quietUsb(), now);
    for (auto _ : state) {
        now += std::chrono::milliseconds(1500);
        benchmark::DoNotOptimize(kit::UsbHolders::probeAt(roots, World::quietUsb(), now));
    }
}
BENCHMARK(probeAtPollPace)->Unit(benchmark::kMillisecond);

// A process started since the last probe: only it is looked at.
void probeAfterAProcessStarted(benchmark::State& state) {
    World world(500);
    auto now = std::chrono::steady_clock::now();
    const auto roots = world.roots();
    kit::UsbHolders::probeAt(roots, World::quietUsb(), now);
    int next = 5000;
    for (auto _ : state) {
        state.PauseTiming();
        world.tree.addProcess(next++, "worker", {"/usr/bin/worker"}, {{"0", "/dev/null"}});
        state.ResumeTiming();
        now += std::chrono::milliseconds(1500);
        benchmark::DoNotOptimize(kit::UsbHolders::probeAt(roots, World::quietUsb(), now));
    }
}
BENCHMARK(probeAfterAProcessStarted)->Unit(benchmark::kMillisecond);

// The first probe on a tree: every process's open files (the program does it at start, off
// the main thread).
void firstProbe(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<World>(500);
        const auto roots = world->roots();
        state.ResumeTiming();
        benchmark::DoNotOptimize(kit::UsbOwner::probe(roots, World::quietUsb()));
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(firstProbe)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same on this machine's own /proc (the fixture's Garmin): the first probe, then at the
// poll's pace.
void probeOnThisMachine(benchmark::State& state) {
    World world(0);
    auto roots = world.roots();
    roots.proc = "/proc";
    auto now = std::chrono::steady_clock::now();
    const bool first = state.range(0) == 0;
    for (auto _ : state) {
        if (first) {
            state.PauseTiming();
            kit::UsbHolders::probeAt(world.roots(), World::quietUsb(), now);  // another proc root
            state.ResumeTiming();
        }
        now += std::chrono::milliseconds(1500);
        benchmark::DoNotOptimize(kit::UsbHolders::probeAt(roots, World::quietUsb(), now));
    }
    state.SetLabel(first ? "first probe" : "at the poll's pace");
}
BENCHMARK(probeOnThisMachine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor of the owner search: every fd link of every process of the same tree, read with
// opendir and readlinkat.
void baselineProcWalk(benchmark::State& state) {
    World world(500);
    const std::string proc = world.tree.proc().string();
    for (auto _ : state) {
        int links = 0;
        DIR* top = ::opendir(proc.c_str());
        while (dirent* entry = top ? ::readdir(top) : nullptr) {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
            const std::string fdPath = proc + "/" + entry->d_name + "/fd";
            DIR* fds = ::opendir(fdPath.c_str());
            while (dirent* fd = fds ? ::readdir(fds) : nullptr) {
                char target[256];
                if (::readlinkat(::dirfd(fds), fd->d_name, target, sizeof target) > 0) ++links;
            }
            if (fds) ::closedir(fds);
        }
        if (top) ::closedir(top);
        benchmark::DoNotOptimize(links);
    }
}
BENCHMARK(baselineProcWalk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
