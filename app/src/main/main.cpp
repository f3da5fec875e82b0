#include "main/main.h"

#include <array>
#include <exception>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bridge/shared_code_log.h"
#include "cli/cli.h"
#include "cli/folder_migration.h"
#include "log/app_log.h"
#include "log/crash_handler.h"
#include "log/crash_reports.h"
#include "log/device_log_app.h"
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
#include "state/edit/edit_hooks.h"
#include "state/garmin_map_hooks.h"
#include "state/history/history_hooks.h"
#include "state/places_hooks.h"
#include "state/planner/planner_hooks.h"
#include "state/send_list_hooks.h"
#include "state/update/update_hooks.h"
#include "state/update/whats_new.h"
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
        if (AppModel::hasShared()) AppModel::shared().removeScratch();
        kit::GarminImageBuilder::removeUnpacked();
    };
    actions.open = [](const QList<QUrl>& urls) {
        if (!AppModel::hasShared()) return;
        std::vector<std::filesystem::path> paths;
        for (const auto& url : urls)
            if (url.isLocalFile()) paths.emplace_back(url.toLocalFile().toStdString());
        AppModel::shared().open(paths);
    };
    actions.chooseFiles = [] {
        if (AppModel::hasShared()) AppModel::shared().chooseFiles();
    };
    actions.showSettings = [] {
        if (AppModel::hasShared())
            AppModel::shared().editHistory([](HistoryState& s) { s.showSettings = true; });
    };
    actions.showHistoryFolder = [] {
        if (AppModel::hasShared()) AppModel::shared().showHistoryFolder();
    };
    return actions;
}

// What a launch notes and remembers, which the window never waits for: the machine's facts and
// the programs running come from /proc and /sys, and a settings write syncs to disk; together
// they took 20 to 170 ms on a loaded machine, as long as the rest of the way to the first paint.
std::jthread launchChores() {
    return std::jthread([] {
        try {
            kit::Diagnostics::logLaunch();
            WhatsNew::remember();
            kit::CrashReports::logNew();
        } catch (const std::exception& error) {
            kit::AppLog::error(std::string("the launch's notes stopped: ") + error.what());
        } catch (...) {
            kit::AppLog::error("the launch's notes stopped");
        }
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
    kit::SharedCodeLog::start(kit::appDeviceLog());
    // Commands drive libmtp too; a crash in any run leaves a report for the next launch to log.
    kit::CrashHandler::install();
    // Nothing may write the log before the move, so the earlier log goes on under the new name.
    FolderMigration::moveFromOldName();
    FolderMigration::copySettingsFromOldIdentifier();
    // Every model the program makes, a scripted run's too, works through the same subsystems.
    installHistoryHooks();
    installSendListHooks();
    installPlannerHooks();
    installUpdateHooks();
    installGarminMapHooks();
    installPlacesHooks();
    installEditHooks();

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

    joinViews();
    if (!args.empty()) {
        for (const auto& entry : scriptedRuns) {
            if (args[0] != entry.name) continue;
            const int status = entry.run(ScriptedRun::Args(args.begin() + 1, args.end()));
            kit::AppLog::flush();
            return status;
        }
    }

    if (auto status = CLI::run(args)) {
        kit::AppLog::flush();
        return *status;
    }

    // Without a display Qt would abort the process; a clear line and status 1 instead.
    if (!PathwrightApp::displayAvailable()) {
        CLI::printError(
            "there is no display to open the window on (neither DISPLAY nor "
            "WAYLAND_DISPLAY is set); pathwright --help lists the commands");
        kit::AppLog::flush();
        return 1;
    }
    // The windowed program; a second start only hands its files to the first and ends.
    const std::vector<std::string> files = fileArguments(args);
    if (SingleInstance::handOver(files)) return 0;
    WhatsNew::noteLaunch();
    MoveToApplications::offerIfNeeded();
    // Before the chores start: it sets a variable of the environment they read.
    kit::LibraryLog::start();
    const std::jthread chores = launchChores();
    return PathwrightApp::run(argc, argv, files, programActions());
}

}  // namespace pathwright::app
