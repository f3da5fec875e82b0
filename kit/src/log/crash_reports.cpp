// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/crash_reports.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "log/app_log.h"
#include "log/crash_summary.h"
#include "support/app_folders.h"
#include "support/file_read.h"
#include "support/settings.h"
#include "support/text.h"

namespace pathwright::kit {
namespace {

namespace fs = std::filesystem;

// Finds the crash reports left by earlier runs, puts them in date order and writes the newest into
// the log. logNew drives it: look gathers the paths and dates later than a stored date, readReport
// loads a text, and CrashSummary turns that text into one line. The date stored under this key
// carries over from launch to launch and is moved on last, after the log lines are written.
constexpr const char* seenKey = "crashReportsSeenUntil";
constexpr size_t summarised = 3;
// A crash report of ours is a few tens of kilobytes; anything far larger is not one.
constexpr std::uintmax_t largestReport = 8 * 1024 * 1024;

struct Found {
    fs::path path;
    SystemTime date;
};

// A report whose date cannot be read counts as infinitely old, so it is never new.
SystemTime modified(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return SystemTime::min();
    return SystemTime(std::chrono::duration_cast<SystemTime::duration>(
        std::chrono::seconds(info.st_mtim.tv_sec) +
        std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

bool isReport(const fs::path& path) {
    std::string name = path.filename().string();
    // rfind from position 0 can match only at the start, so this is a prefix test:
    // "Pathwright-1.ips" passes, "old-Pathwright.ips" does not.
    return name.rfind("Pathwright", 0) == 0 && path.extension() == ".ips";
}

void look(const fs::path& folder, SystemTime seen, std::vector<Found>& found) {
    std::error_code failure;
    fs::directory_iterator entries(folder, failure);
    if (failure) {
        // A folder that does not exist just means no reports there, so it passes without a log
        // line.
        if (failure != std::errc::no_such_file_or_directory)
            AppLog::error("could not look for crash reports in " + folder.string() + ": " +
                          failure.message());
        return;
    }
    std::vector<fs::path> names;
    // On an error increment() makes the iterator equal to the end one, so the loop may stop
    // without reaching the check inside it. The test after the loop is what gets the error logged;
    // names read before it are still used.
    for (; entries != fs::directory_iterator(); entries.increment(failure)) {
        if (failure) break;
        names.push_back(entries->path());
    }
    if (failure)
        AppLog::error("could not look for crash reports in " + folder.string() + ": " +
                      failure.message());
    // Directory order is arbitrary on Linux; by name keeps the result the same run after run.
    std::sort(names.begin(), names.end());
    for (const auto& path : names) {
        if (!isReport(path)) continue;
        SystemTime date = modified(path);
        // Strictly later, because logNew stores the date of the newest report itself, which would
        // otherwise count as new again.
        if (date > seen) found.push_back({path, date});
    }
}

std::optional<std::string> readReport(const fs::path& path, std::string& reason) {
    const FileRead file = readWholeFile(path, largestReport);
    if (!file) {
        reason = file.failure == FileRead::Failure::tooBig ? "it is larger than 8 MiB"
                                                           : file.error.message();
        return std::nullopt;
    }
    std::string text = file.text();
    if (repairedUtf8(text) != text) {
        reason = "it is not UTF-8 text";
        return std::nullopt;
    }
    return text;
}

}  // namespace

void CrashReports::logNew() {
    Settings& settings = Settings::shared();
    // With no stored date the search reaches back firstLookBack, 1209600 seconds or 14 days.
    SystemTime seen = settings.value<SystemTime>(seenKey).value_or(
        std::chrono::system_clock::now() -
        std::chrono::duration_cast<SystemTime::duration>(firstLookBack));

    std::vector<Found> found;
    fs::path folder = AppFolders::diagnosticReports();
    look(folder, seen, found);
    look(folder / "Retired", seen, found);
    if (found.empty()) return;

    // Reports of equal date keep the order they were found in: the main folder before "Retired",
    // and by name within each.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.date < b.date; });
    // With five reports this starts at index 2 and logs 2, 3 and 4. The comparison comes first
    // because the unsigned subtraction would wrap for fewer than three.
    size_t from = found.size() > summarised ? found.size() - summarised : 0;
    for (size_t i = from; i < found.size(); ++i) {
        std::string name = found[i].path.filename().string();
        std::string reason;
        auto text = readReport(found[i].path, reason);
        if (!text) {
            AppLog::error("the app crashed before this launch, but its report " + name +
                          " could not be read: " + reason);
        } else if (auto summary = CrashSummary::summary(*text)) {
            AppLog::error("the app crashed before this launch: " + *summary);
        } else {
            AppLog::error("the app crashed before this launch; its report " + name +
                          " is not in the form expected, so it is not summarised");
        }
    }
    if (found.size() > summarised)
        AppLog::note("(and " + std::to_string(found.size() - summarised) +
                     " more crash reports before those)");
    // After the ascending sort the last entry is the newest, and the early return ensures there is
    // one. Reports that could not be read count as seen too.
    settings.set(seenKey, found.back().date);
}

}  // namespace pathwright::kit
