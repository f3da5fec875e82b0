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
#include "placement/move_to_applications.h"
#include "window/pathwright_app.h"

namespace pathwright::app {
namespace {

constexpr std::array<std::string_view, 3> scriptedRuns{"--snapshot", "--selftest", "--plantest"};

}  // namespace

int Main::main(int argc, char** argv) {
    kit::SharedCodeLog::start(kit::appDeviceLog());
    // Commands drive libmtp too; a crash in any run leaves a report for the next launch to log.
    kit::CrashHandler::install();
    // Nothing may write the log before the move, so the earlier log goes on under the new name.
    FolderMigration::moveFromOldName();
    FolderMigration::copySettingsFromOldIdentifier();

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

    // The windowed program; a second start only hands its files to the first and ends.
    const std::vector<std::string> files = fileArguments(args);
    if (SingleInstance::handOver(files)) return 0;
    kit::Diagnostics::logLaunch();
    MoveToApplications::offerIfNeeded();
    kit::CrashReports::logNew();
    kit::LibraryLog::start();
    return PathwrightApp::run(argc, argv, files, WindowActions::loggingDefaults());
}

}  // namespace pathwright::app
