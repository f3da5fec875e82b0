// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/start_up.h"

#include <string>
#include <utility>
#include <vector>

#include "bridge/shared_code_log.h"
#include "cli/cli.h"
#include "cli/folder_migration.h"
#include "log/app_log.h"
#include "log/crash_handler.h"
#include "log/device_log_app.h"

namespace pathwright::app {

std::function<void()> StartUp::begin() {
    kit::SharedCodeLog::start(kit::appDeviceLog());
    // Commands drive libmtp too; a crash in any run leaves a report for the next launch to log.
    kit::CrashHandler::install();
    // Nothing may write the log before the move, so the earlier log goes on under the new name.
    FolderMigration::moveFromOldName();
    std::function<void()> storeCopiedFlag;
    FolderMigration::copySettingsFromOldIdentifier(
        [&](std::function<void()> store) { storeCopiedFlag = std::move(store); });
    return storeCopiedFlag;
}

int CLI::runAsProcess(const Args& args) {
    std::function<void()> storeCopiedFlag = StartUp::begin();
    const int status = run(args).value_or(1);
    if (storeCopiedFlag) storeCopiedFlag();
    kit::AppLog::flush();
    return status;
}

}  // namespace pathwright::app
