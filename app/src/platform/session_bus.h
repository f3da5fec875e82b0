// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace pathwright::app {

/// The desktop's session bus, as libdbus looks for it.
class SessionBus {
  public:
    SessionBus() = delete;

    /// Reads one environment variable: null when unset.
    using Variable = std::function<const char*(const char*)>;

    /// Whether libdbus could reach or start a session bus: an address in
    /// DBUS_SESSION_BUS_ADDRESS, the user's bus in $XDG_RUNTIME_DIR/bus, or a dbus-launch to
    /// start one (in `launchDirs`, where libdbus looks first, or on PATH).
    static bool findable(const Variable& variable,
                         const std::vector<std::filesystem::path>& launchDirs = {"/usr/bin"});

    /// Where no session bus is findable, gives libdbus an address that fails at once, and says
    /// so. Call before the application is made.
    static bool skipWhereAbsent();

    /// The address given where none is findable.
    static constexpr const char* absentAddress = "disabled:";
};

}  // namespace pathwright::app
