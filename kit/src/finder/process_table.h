// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pathwright::kit {

/// What /proc tells of one running process.
struct ProcessInfo {
    int pid = 0;
    /// /proc/PID/comm: the kernel's name, cut to 15 bytes.
    std::string comm;
    /// The last part of the first argument (split at "/" and, for programs under Wine, "\").
    std::string programName;
    /// Every argument, joined with blanks.
    std::string commandLine;

    /// The name to show: the program name when the kernel's name is a cut form of it, else comm.
    std::string displayName() const;
};

namespace process_table {

/// The ids of the processes under the proc root, ascending.
std::vector<int> pids(const std::filesystem::path& proc);

/// Nothing when the process is gone or hides its name from us.
std::optional<ProcessInfo> read(const std::filesystem::path& proc, int pid);

/// True when one of the process's open files is a link to `target` (unreadable ones are skipped).
bool holdsOpen(const std::filesystem::path& proc, int pid, std::string_view target);

}  // namespace process_table
}  // namespace pathwright::kit
