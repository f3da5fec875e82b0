// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/main.h"

#include <QCoreApplication>
#include <array>
#include <exception>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "async/background.h"
#include "cli/cli.h"
#include "cli/start_up.h"
#include "log/app_log.h"
#include "log/crash_reports.h"
#include "log/diagnostics.h"
#include "log/library_log.h"
#include "main/view_wiring.h"
#include "maps/garmin_image_builder.h"
#include "placement/move_to_applications.h"
#include "scripted/plan_test.h"
#include "scripted/scripted_run.h"
#include "scripted/self_test.h"
#include "scripted/snapshot.h"
#include "state/app_model.h"
#include "state/history/history_keeper.h"
#include "state/send_list.h"
#include "state/start_later.h"
#include "state/update/whats_new.h"
#include "window/after_first_paint.h"
#include "window/pathwright_app.h"

namespace pathwright::app {
namespace {

// What the menus and the hand-over ask of the app state; the sheets not built yet keep the
// logging defaults.
WindowActions programActions() {
    WindowActions actions = WindowActions::loggingDefaults();
    actions.refreshDevice = [] {
        if (AppModel::hasShared()) AppModel::shared().refreshDevice();
    };
    actions.showWhatsNew = [] {
        if (AppModel::hasShared()) WhatsNew::showEverything(AppModel::shared());
    };
    actions.removeScratch = [] {
        if (AppModel::hasShared()) AppModel::shared().sendList().removeScratch();
        kit::GarminImageBuilder::removeUnpacked();
    };
    actions.open = [](const QList<QUrl>& urls) {
        if (!AppModel::hasShared()) return;
        std::vector<std::filesystem::path> paths;
        for (const auto& url : urls)
            if (url.isLocalFile()) paths.emplace_back(url.toLocalFile().toStdString());
        AppModel::shared().sendList().open(paths);
    };
    actions.chooseFiles = [] {
        if (AppModel::hasShared()) AppModel::shared().sendList().chooseFiles();
    };
    actions.showSettings = [] {
        if (AppModel::hasShared())
            AppModel::shared().historyKeeper().edit([](HistoryState& s) { s.showSettings = true; });
    };
    actions.showHistoryFolder = [] {
        if (AppModel::hasShared()) AppModel::shared().historyKeeper().showHistoryFolder();
    };
    return actions;
}

// What a launch notes, which the window never waits for: the machine's facts and the programs
// running come from /proc and /sys, 20 to 170 ms on a loaded machine.
std::jthread launchNotes() {
    return std::jthread([] {
        try {
            kit::Diagnostics::logLaunchFacts();
        } catch (const std::exception& error) {
            kit::AppLog::error(std::string("the launch's notes stopped: ") + error.what());
        } catch (...) {
            kit::AppLog::error("the launch's notes stopped");
        }
    });
}

// What a launch stores: each settings write syncs to disk (40 to 240 ms on a loaded machine) and
// holds the settings meanwhile, which the window reads as it is built; so after its first paint,
// off the main thread. The pool is waited for before the program ends.
void storeAfterFirstPaint(std::function<void()> storeCopiedFlag) {
    AfterFirstPaint::run([storeCopiedFlag = std::move(storeCopiedFlag)] {
        Background::run(
            QCoreApplication::instance(), "the launch's settings",
            [storeCopiedFlag] {
                if (storeCopiedFlag) storeCopiedFlag();
                WhatsNew::remember();
                kit::CrashReports::logNew();
            },
            [](const Background::Value<void>&) {});
    });
}

struct ScriptedRunEntry {
    std::string_view name;
    int (*run)(const ScriptedRun::Args& args);
};

// The runs that drive the whole app without a user; they count only as the first argument.
const std::array<ScriptedRunEntry, 3> scriptedRuns{{
    {"--snapshot", &Snapshot::run},
    {"--selftest", &SelfTest::run},
    {"--plantest", &PlanTest::run},
}};

}  // namespace

int Main::main(int argc, char** argv) {
    // A flag alone waits for the window's first paint; a command stores it before it ends.
    std::function<void()> storeCopiedFlag = StartUp::begin();
    auto storeFlagNow = [&] {
        if (storeCopiedFlag) std::exchange(storeCopiedFlag, nullptr)();
    };
    // Every model the program makes, a scripted run's too, works through the same subsystems.
    installUpdateCommands();

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

    joinViews();
    if (!args.empty()) {
        for (const auto& entry : scriptedRuns) {
            if (args[0] != entry.name) continue;
            storeFlagNow();
            const int status = entry.run(ScriptedRun::Args(args.begin() + 1, args.end()));
            kit::AppLog::flush();
            return status;
        }
    }

    if (auto status = CLI::run(args)) {
        storeFlagNow();
        kit::AppLog::flush();
        return *status;
    }

    // Without a display Qt would abort the process; a clear line and status 1 instead.
    if (!PathwrightApp::displayAvailable()) {
        storeFlagNow();
        CLI::printError(
            "there is no display to open the window on (neither DISPLAY nor "
            "WAYLAND_DISPLAY is set); pathwright --help lists the commands");
        kit::AppLog::flush();
        return 1;
    }
    // The windowed program; a second start only hands its files to the first and ends.
    const std::vector<std::string> files = fileArguments(args);
    if (SingleInstance::handOver(files)) return 0;
    // The banner opens the run's lines, which the updater and a reader of the log look for.
    kit::Diagnostics::logBanner();
    WhatsNew::noteLaunch();
    MoveToApplications::offerIfNeeded();
    // Before the notes start: it sets a variable of the environment they read.
    kit::LibraryLog::start();
    // The notes read /proc and /sys while the window is being made: after its first paint.
    std::jthread notes;
    AfterFirstPaint::expect();
    AfterFirstPaint::run([&notes] { notes = launchNotes(); });
    storeAfterFirstPaint(std::move(storeCopiedFlag));
    // The app state's first look for a unit and its update check come after the first paint.
    startLater() = [](std::function<void()> job) { AfterFirstPaint::run(std::move(job)); };
    return PathwrightApp::run(argc, argv, files, programActions());
}

}  // namespace pathwright::app
