// SPDX-License-Identifier: GPL-3.0-or-later
// How late a 1 ms repeating timer of the main thread fires while results come back to it: 200
// operations of the device service on the fake MTP unit and four background tasks of 50 ms,
// against the same timer with nothing else running. Counters: p50 and p99 lateness in ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "async/background.h"
#include "async/device_calls.h"
#include "async/pending_deliveries.h"
#include "mtp/fake/fake_mtp.h"
#include "mtp/mtp_session.h"

namespace {

using namespace pathwright;
using namespace std::chrono_literals;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench_app";
    static char* argv[] = {name, nullptr};
    static QCoreApplication made(argc, argv);
    return made;
}

// Opens the fake MTP unit for every operation, as the program's opener opens a real one.
class FakeOpener final : public kit::UnitOpener {
  public:
    FakeOpener() {
        const auto problem = fake_.load(
            (std::filesystem::path(PW_SOURCE_DIR) / "kit/tests/mtp/fixtures/handheld").string());
        if (problem) throw std::runtime_error(*problem);
    }
    kit::Result<void> withSession(const Body& body, kit::TopicLog&) override {
        LIBMTP_raw_device_t raw{};
        raw.device_entry.vendor_id = fake_.vendorID;
        raw.device_entry.product_id = fake_.productID;
        LIBMTP_mtpdevice_t* device = fake_.openRawDeviceUncached(&raw);
        kit::Result<void> result;
        {
            auto session = kit::MTPSession::open(fake_, device, fake_.vendorID, fake_.productID,
                                                 kit::DeviceLog::silent());
            result = session ? body(**session) : kit::Result<void>(std::move(session).error());
        }
        fake_.releaseDevice(device);
        return result;
    }

  private:
    kit::FakeMtp fake_;
};

struct Lateness {
    std::vector<double> milliseconds;

    double percentile(double p) {
        if (milliseconds.empty()) return 0;
        std::sort(milliseconds.begin(), milliseconds.end());
        const auto at = static_cast<std::size_t>(p * static_cast<double>(milliseconds.size() - 1));
        return milliseconds[at];
    }
};

// Turns the loop with the 1 ms timer until `done` holds and at least `ticks` have fired,
// adding each tick's lateness past its millisecond.
template <class Done>
void measure(Lateness& lateness, int ticks, Done done) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    QElapsedTimer clock;
    qint64 last = -1;
    int fired = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            lateness.milliseconds.push_back(std::max<double>(0, (now - last) / 1e6 - 1.0));
        last = now;
        ++fired;
    });
    clock.start();
    timer.start();
    while (fired < ticks || !done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void report(benchmark::State& state, Lateness& lateness) {
    state.counters["p50_ms"] = lateness.percentile(0.50);
    state.counters["p99_ms"] = lateness.percentile(0.99);
    state.counters["ticks"] = static_cast<double>(lateness.milliseconds.size());
}

void timerAlone(benchmark::State& state) {
    application();
    Lateness lateness;
    for (auto _ : state) measure(lateness, 500, [] { return true; });
    report(state, lateness);
}
BENCHMARK(timerAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

void timerWhileResultsComeBack(benchmark::State& state) {
    application();
    kit::DeviceService::Parts parts;
    parts.opener = std::make_unique<FakeOpener>();
    parts.backups = std::filesystem::temp_directory_path() / "pathwright-bench-delivery";
    kit::DeviceService service(std::move(parts));
    app::DeviceCalls calls(service);
    QObject context;
    Lateness lateness;
    for (auto _ : state) {
        int answered = 0;
        for (int i = 0; i < 200; ++i) {
            calls.perform<std::size_t>(
                &context, "list",
                [](kit::GPSSession& session) -> kit::Result<std::size_t> {
                    auto files = session.gpxFiles();
                    if (!files) return std::move(files).error();
                    return files->size();
                },
                [&](kit::Result<std::size_t> files) {
                    if (!files) state.SkipWithError("an operation failed");
                    ++answered;
                });
        }
        for (int i = 0; i < 4; ++i) {
            app::Background::run(
                &context, "spin",
                [] {
                    // Busy, as parsing or packing is, rather than asleep.
                    const auto until = std::chrono::steady_clock::now() + 50ms;
                    std::uint64_t turns = 0;
                    while (std::chrono::steady_clock::now() < until) ++turns;
                    return turns;
                },
                [&](app::Background::Value<std::uint64_t>) { ++answered; });
        }
        measure(lateness, 100, [&] { return app::PendingDeliveries::count() == 0; });
        if (answered != 204) state.SkipWithError("not every result came back");
    }
    report(state, lateness);
}
BENCHMARK(timerWhileResultsComeBack)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
