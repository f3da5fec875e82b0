// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/app_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace pathwright::kit {
namespace {

// The XDG rules ignore a variable that is empty or holds a relative path.
std::optional<std::filesystem::path> absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    // The first character settles it: an empty value starts with its terminating zero and a
    // relative one such as "data" with a letter, so both are refused.
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

// With XDG_DATA_HOME=/tmp/x the result is /tmp/x; with it unset and the home /home/user it is
// /home/user/.local/share. The home folder is looked up only in the second case.
std::filesystem::path base(const char* variable, const char* fallbackUnderHome) {
    if (auto set = absoluteVariable(variable)) return *set;
    return AppFolders::home() / fallbackUnderHome;
}

}  // namespace

std::filesystem::path AppFolders::home() {
    if (const char* value = std::getenv("HOME"); value != nullptr && value[0] != '\0')
        return std::filesystem::path(value);
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system names no size, and 16384 bytes are used then.
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, so the found pointer is tested as
    // well. The folder's text lies in the buffer and is copied into the path before the buffer
    // goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] != '\0')
        return std::filesystem::path(found->pw_dir);
    return std::filesystem::path("/");
}

std::filesystem::path AppFolders::data() {
    return base("XDG_DATA_HOME", ".local/share") / "Pathwright";
}

std::filesystem::path AppFolders::state() {
    return base("XDG_STATE_HOME", ".local/state") / "Pathwright";
}

// The folder name is lower case here, unlike its siblings. On a case-sensitive file system,
// changing it would leave existing settings behind.
std::filesystem::path AppFolders::config() {
    return base("XDG_CONFIG_HOME", ".config") / "pathwright";
}

std::filesystem::path AppFolders::cache() {
    return base("XDG_CACHE_HOME", ".cache") / "Pathwright";
}

// There is no fallback folder, so callers have to cope with an empty result.
std::optional<std::filesystem::path> AppFolders::runtime() {
    return absoluteVariable("XDG_RUNTIME_DIR");
}

std::filesystem::path AppFolders::tracks() { return data() / "Tracks"; }
std::filesystem::path AppFolders::trips() { return data() / "Trips"; }
std::filesystem::path AppFolders::maps() { return data() / "Maps"; }
std::filesystem::path AppFolders::lines() { return data() / "Lines"; }
std::filesystem::path AppFolders::backups() { return data() / "Backups"; }

std::filesystem::path AppFolders::diagnosticReports() { return state() / "DiagnosticReports"; }

}  // namespace pathwright::kit
