// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: from starting the process to the main window's first paint, for the program and for
// a bare QMainWindow program, on an Xvfb server of the benchmark's own and on the offscreen
// platform (argument 1), with the program's own processor time to its kill just after the paint.
// Goal: the program within twice the bare window.
// The log window on a 1 MiB log: opening it to its first paint, and one cycle of its poll after
// 10 new lines (goals 250 ms and 5 ms), with the whole window repainted and with only what the
// cycle changed, against the same cycle putting the whole text in anew.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "../../app/tests/log/manual_later.h"
#include "first_paint.h"
#include "log/app_log.h"
#include "log/log_text_view.h"
#include "log/log_window.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"
#include "testkit/xdg_home.h"
#include "testkit/xvfb_display.h"

namespace {

using namespace pathwright;
using namespace std::chrono_literals;

void startToFirstPaint(benchmark::State& state, const char* program) {
    const bool offscreen = state.range(0) == 1;
    double childCpu = 0;
    for (auto _ : state) {
        testkit::TempFolder runtime("bench-runtime", std::filesystem::temp_directory_path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATHWRIGHT_MARK_FIRST_PAINT", "1");
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
        if (offscreen) environment.insert("QT_QPA_PLATFORM", "offscreen");
        const std::optional<double> seconds =
            bench::secondsToFirstPaint(program, environment, childCpu);
        if (!seconds) {
            state.SkipWithError("no first paint");
            return;
        }
        state.SetIterationTime(*seconds);
    }
    state.counters["child_cpu_ms"] =
        benchmark::Counter(childCpu * 1e3 / static_cast<double>(state.iterations()));
}

void BM_StartupProgram(benchmark::State& state) { startToFirstPaint(state, PW_PROGRAM); }
void BM_StartupBareWindow(benchmark::State& state) { startToFirstPaint(state, PW_BARE_WINDOW); }
BENCHMARK(BM_StartupProgram)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupBareWindow)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// A log of about 1 MiB in a folder of its own, in the log's own form.
struct MegabyteLog {
    MegabyteLog() : folder("bench-log", std::filesystem::temp_directory_path()) {
        kit::AppLog::useFolder(folder.path());
        for (int i = 0; kit::AppLog::size() < (1u << 20); ++i) {
            for (int j = 0; j < 500; ++j)
                kit::AppLog::note("device: read 12 files from the GPS in 0.4 s, line " +
                                  std::to_string(i * 500 + j));
            kit::AppLog::flush();
        }
    }
    testkit::TempFolder folder;
};

void BM_LogWindowFirstPaint(benchmark::State& state) {
    MegabyteLog log;
    for (auto _ : state) {
        app::test::ManualLater time;
        QElapsedTimer clock;
        clock.start();
        app::LogWindow window(time.later());
        window.show();
        time.advance(0ms);
        window.repaint();
        QCoreApplication::processEvents();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_LogWindowFirstPaint)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// range(0) 1: the whole window repainted after the cycle; 0: only what the cycle changed, as the
// event loop paints it.
void BM_LogWindowCycleAfterTenLines(benchmark::State& state) {
    const bool wholeWindow = state.range(0) == 1;
    MegabyteLog log;
    app::test::ManualLater time;
    app::LogWindow window(time.later());
    window.show();
    time.advance(0ms);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) kit::AppLog::note("a new line of the log");
        kit::AppLog::flush();
        QElapsedTimer clock;
        clock.start();
        time.advance(app::LogWindow::pollInterval);
        if (wholeWindow) window.repaint();
        QCoreApplication::processEvents();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_LogWindowCycleAfterTenLines)
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// The baseline: the same growth put in whole, as a text view that only replaces would.
void BM_LogTextViewReplaceAfterTenLines(benchmark::State& state) {
    MegabyteLog log;
    std::string text = kit::AppLog::contents();
    app::LogTextView view;
    view.resize(880, 400);
    view.show();
    view.setLogText(text);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) text += "2026-01-01T00:00:00Z  a new line of the log\n";
        QElapsedTimer clock;
        clock.start();
        view.setPlainText(QString::fromStdString(text));
        view.repaint();
        QCoreApplication::processEvents();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_LogTextViewReplaceAfterTenLines)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    testkit::XdgHome home;
    testkit::XvfbDisplay display;
    if (!display.running()) {
        std::fprintf(stderr, "startup bench: %s\n", display.error().c_str());
        return 1;
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
