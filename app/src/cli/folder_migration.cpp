// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/folder_migration.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "cli/earlier_name.h"
#include "finder/environment_roots.h"
#include "finder/process_table.h"
#include "log/app_log.h"
#include "support/app_folders.h"
#include "support/file_read.h"
#include "support/settings.h"

namespace pathwright::app {
namespace fs = std::filesystem;
using kit::AppLog;

namespace {

constexpr std::string_view copiedKey = "settingsCopiedFromOldIdentifier";
constexpr std::string_view oldIdentifier = "local.trailhand";
// Settings are a small JSON object; anything far larger is not ours and is not read.
constexpr std::uintmax_t oldSettingsLimit = 16u << 20;

bool isOurProgram(std::string_view name) { return name == "pathwright" || name == "trailhand"; }

// A running copy may have the log or the folder open, so nothing moves while one runs.
bool anotherCopyRuns() {
    const auto proc = kit::EnvironmentRoots::fromEnvironment().proc;
    const int self = static_cast<int>(::getpid());
    for (int pid : kit::process_table::pids(proc)) {
        if (pid == self) continue;
        auto info = kit::process_table::read(proc, pid);
        if (info && (isOurProgram(info->comm) || isOurProgram(info->programName))) return true;
    }
    return false;
}

using earlier_name::present;

void move(const fs::path& earlier, const fs::path& current) {
    if (!present(earlier)) return;
    if (present(current)) {
        AppLog::note("Left " + earlier.string() + " alone: " + current.string() +
                     " already exists");
        return;
    }
    std::error_code madeParent;
    fs::create_directories(current.parent_path(), madeParent);
    std::string failure;
    if (madeParent) {
        failure = madeParent.message();
    } else if (::renameat2(AT_FDCWD, earlier.c_str(), AT_FDCWD, current.c_str(),
                           RENAME_NOREPLACE) != 0) {
        failure = std::strerror(errno);
    }
    if (failure.empty())
        AppLog::note("Moved " + earlier.string() + " to " + current.string() + " for the new name");
    else
        AppLog::error("Could not move " + earlier.string() + " to " + current.string() + ": " +
                      failure);
}

// Nothing when the file is there but could not be read this time, so the copy is tried again.
std::optional<nlohmann::json> readOldSettings() {
    const auto file = FolderMigration::oldSettingsFile();
    const kit::FileRead read = kit::readWholeFile(file, oldSettingsLimit);
    const bool missing = read.failure == kit::FileRead::Failure::open &&
                         (read.error == std::errc::no_such_file_or_directory ||
                          read.error == std::errc::not_a_directory);
    if (!read && !missing && read.failure != kit::FileRead::Failure::tooBig) {
        AppLog::error("Could not read " + file.string() + ": " + read.error.message());
        return std::nullopt;
    }
    if (!read) return nlohmann::json::object();
    auto parsed = nlohmann::json::parse(read.bytes, nullptr, false);
    if (!parsed.is_object()) return nlohmann::json::object();
    return parsed;
}

}  // namespace

fs::path FolderMigration::oldSettingsFile() { return earlier_name::settings(); }

void FolderMigration::moveFromOldName() {
    const auto state = kit::AppFolders::state();
    const auto data = kit::AppFolders::data();
    const fs::path oldLog = earlier_name::log();
    const fs::path oldData = earlier_name::data();
    // Reading the process table costs more than the rest of a short command, so it is read only
    // when there is something to move.
    if (!present(oldLog) && !present(oldData)) return;
    if (anotherCopyRuns()) return;
    move(oldLog, state / "Pathwright.log");
    move(oldData, data);
}

void FolderMigration::copySettingsFromOldIdentifier(const StoreFlag& storeFlag) {
    auto& settings = kit::Settings::shared();
    if (settings.value<bool>(copiedKey, false)) return;
    int copied = 0;
    const auto earlier = readOldSettings();
    if (!earlier) return;
    for (const auto& [key, value] : earlier->items()) {
        if (settings.contains(key)) continue;
        settings.setRaw(key, value);
        ++copied;
    }
    if (copied > 0) {
        settings.set(copiedKey, true);
        AppLog::note("Copied " + std::to_string(copied) + " settings from " +
                     std::string(oldIdentifier) + " to " + std::string(kit::Settings::identifier));
        return;
    }
    // A write that syncs to disk took 40 to 240 ms of a loaded start for a flag nothing reads
    // this run. Not stored at all (a quit before), the next start looks again and finds the same.
    auto store = [] { kit::Settings::shared().set(copiedKey, true); };
    if (storeFlag)
        storeFlag(store);
    else
        store();
}

}  // namespace pathwright::app
