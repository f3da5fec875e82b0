// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/session_bus.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace pathwright::app {
namespace {

namespace fs = std::filesystem;

bool present(const char* value) { return value && *value; }

bool launcherIn(const fs::path& dir) {
    if (dir.empty()) return false;
    const fs::path launcher = dir / "dbus-launch";
    return ::access(launcher.c_str(), X_OK) == 0;
}

}  // namespace

bool SessionBus::findable(const Variable& variable, const std::vector<fs::path>& launchDirs) {
    if (present(variable("DBUS_SESSION_BUS_ADDRESS"))) return true;
    if (const char* runtime = variable("XDG_RUNTIME_DIR"); present(runtime)) {
        std::error_code error;
        if (fs::exists(fs::path(runtime) / "bus", error)) return true;
    }
    for (const fs::path& dir : launchDirs)
        if (launcherIn(dir)) return true;
    // Without PATH, libdbus's execvp looks where the C library's default path does.
    const char* path = variable("PATH");
    std::string_view rest(present(path) ? path : "/bin:/usr/bin");
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        if (launcherIn(fs::path(rest.substr(0, colon)))) return true;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

bool SessionBus::skipWhereAbsent() {
    // Qt asks for the session bus while the first window is made (the global menu, the
    // accessibility bridge). With none to be found, libdbus forks the whole program to run a
    // dbus-launch that is not there, and the window waits: 15 to 25 ms here.
    if (findable([](const char* name) { return std::getenv(name); })) return false;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", absentAddress, 0);
    return true;
}

}  // namespace pathwright::app
