#include "main/main.h"

#include <array>
#include <string>
#include <string_view>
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
#include "maps/garmin_image_builder.h"
#include "placement/move_to_applications.h"
#include "state/app_model.h"
#include "state/history/history_hooks.h"
#include "state/update/whats_new.h"
#include "window/pathwright_app.h"

namespace pathwright::app {
namespace {

// What the menus and the hand-over ask of the app state. The list to send and the sheets are not
// built yet, so their actions keep the logging defaults until they are.
WindowActions programActions() {
    WindowActions actions = WindowActions::loggingDefaults();
    actions.refreshDevice = [] {
        if (AppModel::hasShared()) AppModel::shared().refreshDevice();
    };
    actions.removeScratch = [] { kit::GarminImageBuilder::removeUnpacked(); };
    actions.showSettings = [] {
        if (AppModel::hasShared())
            AppModel::shared().editHistory([](HistoryState& s) { s.showSettings = true; });
    };
    actions.showHistoryFolder = [] {
        if (AppModel::hasShared()) AppModel::shared().showHistoryFolder();
    };
    return actions;
}

constexpr std::array<std::string_view, 3> scriptedRuns{"--snapshot", "--selftest", "--plantest"};

}  // namespace

int Main::main(int argc, char** argv) {
    kit::SharedCodeLog::start(kit::appDeviceLog());
    // Commands drive libmtp too; a crash in any run leaves a report for the next launch to log.
    kit::CrashHandler::install();
    // Nothing may write the log before the move, so the earlier log goes on under the new name.
    FolderMigration::moveFromOldName();
    FolderMigration::copySettingsFromOldIdentifier();
    // Every model the program makes, a scripted run's too, keeps into the chosen history folder.
    installHistoryHooks();

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

    if (!args.empty()) {
        for (auto flag : scriptedRuns) {
            if (args[0] != flag) continue;
            CLI::printError(std::string(flag) + " is not available in this version yet");
            kit::AppLog::flush();
            return 1;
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
    kit::Diagnostics::logLaunch();
    MoveToApplications::offerIfNeeded();
    WhatsNew::remember();
    kit::CrashReports::logNew();
    kit::LibraryLog::start();
    return PathwrightApp::run(argc, argv, files, programActions());
}

}  // namespace pathwright::app
