// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>

namespace pathwright::kit {

/// Where the program keeps its files, after the XDG base directory rules. Every call reads the
/// environment afresh, so tests point the program at temporary folders with the XDG variables.
/// Nothing here creates a folder; writers create what they need.
class AppFolders {
  public:
    /// The user's home folder: $HOME, or the password database's entry when that is unset.
    static std::filesystem::path home();

    /// $XDG_DATA_HOME/Pathwright (default ~/.local/share/Pathwright).
    static std::filesystem::path data();
    /// $XDG_STATE_HOME/Pathwright (default ~/.local/state/Pathwright): the log and crash reports.
    static std::filesystem::path state();
    /// $XDG_CONFIG_HOME/pathwright (default ~/.config/pathwright): the settings file.
    static std::filesystem::path config();
    /// $XDG_RUNTIME_DIR, or nothing when it is unset or not an absolute path.
    static std::optional<std::filesystem::path> runtime();
    /// $XDG_CACHE_HOME/Pathwright (default ~/.cache/Pathwright): what can be fetched again.
    static std::filesystem::path cache();

    /// The folders under data(): the default history, trips, planner maps, planned lines and the
    /// copies of every file replaced or deleted on a unit.
    static std::filesystem::path tracks();
    static std::filesystem::path trips();
    static std::filesystem::path maps();
    static std::filesystem::path lines();
    static std::filesystem::path backups();

    /// state()/DiagnosticReports: the reports our fatal-signal handler writes.
    static std::filesystem::path diagnosticReports();
};

}  // namespace pathwright::kit
