// SPDX-License-Identifier: GPL-3.0-or-later
// The list to send: one step of the spacing slider with 20 stages of 20,000-point tracks on the
// list, measured as the longest stretch the main thread was busy (the largest gap between ticks
// of a 1 ms timer) until the new routes are stored, against the whole rebuild run on the main
// thread in the same run. And one IMG entry of PW_BENCH_ZIP_MB (1024 unless set) MB taken out
// of a zip by ZipEntries::extract against `unzip -p` of the same entry.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "finder/usb_owner.h"
#include "maps/zip_entries.h"
#include "mtp/fake/fake_mtp.h"
#include "platform/system_events.h"
#include "platform/timers.h"
#include "service/device_service.h"
#include "service/unit_opener.h"
#include "state/app_model.h"
#include "state/send_list.h"
#include "support/settings.h"
#include "testkit/fixture_tree.h"
#include "testkit/settle.h"
#include "testkit/temp_folder.h"
#include "testkit/zip_writer.h"

namespace {

using namespace pathwright;
namespace fs = std::filesystem;

// QApplication keeps a reference to argc and goes on using argv, so both are static and live as
// long as it does.
QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_app_sendlist";
    static char* argv[] = {name, nullptr};
    static QApplication made(argc, argv);
    return made;
}

// The track runs north by 0.00005 degrees a point, so 20,000 points span about one degree of
// latitude, or some 111 km. The longitude creeps east for 200 points, then jumps back, and each
// index starts 0.01 degrees further east.
std::string longTrack(int index, int points) {
    std::string text = fmt::format("<trk><name>Stage {}</name><trkseg>\n", index);
    for (int p = 0; p < points; ++p)
        text += fmt::format("<trkpt lat=\"{:.6f}\" lon=\"{:.6f}\"></trkpt>\n", 46.0 + p * 0.00005,
                            7.0 + index * 0.01 + (p % 200) * 0.00001);
    return text + "</trkseg></trk>\n";
}

struct World {
    testkit::TempFolder folder{"pw-bench-sendlist"};
    testkit::FixtureTree tree;
    kit::FakeMtp fake;
    std::unique_ptr<kit::Settings> settings;
    app::QtTimers timers;
    app::SystemEvents events;
    std::unique_ptr<kit::DeviceService> service;
    std::unique_ptr<app::AppModel> model;

    World() {
        // The application's static is complete before the world's own constructor ends, so at exit
        // it is destroyed after the world and the Qt objects in it.
        application();
        testkit::FixtureTree::write(tree.mountInfo(), "");
        settings = std::make_unique<kit::Settings>(folder.path() / "settings.json");
        fake.attached = false;
        kit::SystemUnitOpener::Steps steps;
        // These steps answer at once with empty results, so the machine's real USB devices and
        // drives play no part in the timings.
        steps.probe = [] { return kit::UsbProbe{}; };
        steps.rivals = [] { return std::vector<std::string>{}; };
        steps.scanDrives = [] { return kit::DrivePairing::Result{}; };
        steps.mtp = &fake;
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
            [] { return kit::UsbProbe{}; },
            [] { return kit::DrivePairing::Result{}; },
            folder.path() / "scratch",
            1,
            [](app::AppModel&) { return std::shared_ptr<kit::TrackHistory>(); }};
        // The model is declared last and so destroyed first, while the service, settings, timers
        // and events it was given still exist.
        model = std::make_unique<app::AppModel>(std::move(modelParts), false);
        std::vector<fs::path> files;
        for (int i = 0; i < 20; ++i) {
            const fs::path file = folder.path() / fmt::format("Stage {}.gpx", i);
            std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx "
                                   "version=\"1.1\" creator=\"Bench\" "
                                   "xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                                << longTrack(i, 20000) << "</gpx>\n";
            files.push_back(file);
        }
        model->sendList().open(files);
        pathwright::testkit::settle();
        // A short list would falsify the timings, and sliderStep calls front() on the stages,
        // which needs at least one.
        if (model->sendList().stages().size() != 20)
            throw std::runtime_error("the stages were not made");
    }
};

World& world() {
    static World made;
    return made;
}

// Turns the event loop until `done`, giving the longest time the main thread did not tick.
template <class Done>
double longestBusyUntil(Done done) {
    QElapsedTimer ticks;
    qint64 last = 0;
    double gap = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = ticks.nsecsElapsed();
        // A timer that falls due while the thread is busy ticks once when the thread is free
        // again, so one tick shows the whole stretch: ticks at 3 ms and 45 ms give 42. An idle
        // thread still gives about 1 ms.
        gap = std::max(gap, (now - last) / 1e6);
        last = now;
    });
    tick.start(1);
    ticks.start();
    // Each pass sleeps until an event comes. The 1 ms timer makes sure that one does, so `done` is
    // asked again even when nothing else happens.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // The stretch that made `done` true may have no tick after it. With the last tick at 12 ms and
    // the end at 40, this adds the 28 ms that the timer never reported.
    const qint64 now = ticks.nsecsElapsed();
    return std::max(gap, (now - last) / 1e6);
}

void sliderStep(benchmark::State& state) {
    auto& w = world();
    double longest = 0;
    int step = 0;
    for (auto _ : state) {
        auto options = w.model->sendList().options();
        // The spacing goes 6, 7 and on to 11, then 5, so each step differs from the one before.
        // Five iterations use 6 to 10.
        options.spacingKm = 5.0 + (++step % 7);
        // The wait below ends only when the first stage's route differs from this one, so a step
        // that left that route unchanged would never finish.
        const auto before = w.model->sendList().stages().front().route;
        QElapsedTimer whole;
        whole.start();
        // The slider's step: the call returns, then the routes arrive on a later turn.
        w.model->sendList().setOptions(options);
        // longestBusyUntil starts its clock after setOptions has returned, so the time the call
        // itself holds the thread is taken here.
        const double call = whole.nsecsElapsed() / 1e6;
        const double busy =
            longestBusyUntil([&] { return w.model->sendList().stages().front().route != before; });
        longest = std::max({longest, call, busy});
    }
    state.counters["longest_main_ms"] = longest;
}
BENCHMARK(sliderStep)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The plain baseline: the whole rebuild on the main thread.
void rebuildOnMainThread(benchmark::State& state) {
    auto& w = world();
    for (auto _ : state) w.model->sendList().rebuildStages();
}
BENCHMARK(rebuildOnMainThread)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

struct BigZip {
    testkit::TempFolder folder{"pw-bench-zip"};
    fs::path zip;
    BigZip() {
        const char* mb = std::getenv("PW_BENCH_ZIP_MB");
        // The variable counts in units of 1024 * 1024 bytes, and std::stoull throws if its text
        // does not start with a number.
        const std::uint64_t bytes = (mb ? std::stoull(mb) : 1024ULL) * 1024 * 1024;
        // Half random, half repeated, so that deflate has some work, as with a real map.
        const fs::path img = folder / "gmapsupp.img";
        {
            // The stream lives only in this scope, so the file is flushed and closed before it is
            // zipped.
            std::ofstream out(img, std::ios::binary);
            std::mt19937_64 random(7);
            // 131,072 words of 8 bytes make a block of exactly 1 MiB, so whole blocks add up to
            // the wanted size with nothing left over.
            std::vector<std::uint64_t> block(1 << 17);
            for (std::uint64_t written = 0; written < bytes; written += block.size() * 8) {
                // Odd words are random and even words are one byte repeated eight times: i = 4
                // gives 0x04 in every byte. The remainder stays at 250 or less, so the product
                // never carries from one byte into the next.
                for (std::size_t i = 0; i < block.size(); ++i)
                    block[i] = i % 2 ? random() : 0x0101010101010101ULL * (i % 251);
                out.write(reinterpret_cast<const char*>(block.data()),
                          static_cast<std::streamsize>(block.size() * 8));
            }
        }
        zip = folder / "map.zip";
        testkit::writeZipOfFile(zip, "Map/gmapsupp.img", img);
        fs::remove(img);
    }
};

BigZip& bigZip() {
    static BigZip made;
    return made;
}

void zipEntryExtract(benchmark::State& state) {
    auto& z = bigZip();
    const fs::path out = z.folder / "out";
    fs::create_directories(out);
    for (auto _ : state) {
        auto written = kit::ZipEntries::extract(z.zip, "Map/gmapsupp.img", out);
        if (!written) state.SkipWithError(written.error().detail.c_str());
        // The removal is inside the timed loop, as it is in unzipPipe, so both sides bear the same
        // cost and write a new file each time.
        fs::remove(out / "gmapsupp.img");
    }
}
BENCHMARK(zipEntryExtract)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void unzipPipe(benchmark::State& state) {
    auto& z = bigZip();
    const fs::path out = z.folder / "unzipped.img";
    const std::string command =
        "unzip -p '" + z.zip.string() + "' 'Map/gmapsupp.img' > '" + out.string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
        fs::remove(out);
    }
}
// The work is done in a child process, whose processor time is not this thread's, so only
// wall-clock time makes the two comparable.
BENCHMARK(unzipPipe)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
