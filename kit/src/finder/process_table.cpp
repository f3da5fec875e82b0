// SPDX-License-Identifier: GPL-3.0-or-later
#include "finder/process_table.h"

#include <algorithm>
#include <system_error>

#include "finder/sysfs_files.h"

namespace pathwright::kit {

// Reads processes from the numbered folders below a proc root. A process can end between any two
// steps, so a failed read counts as something absent and not as an error: the listing keeps what
// it got so far, and a process without a readable comm gives nothing.
std::string ProcessInfo::displayName() const {
    // The comm "gvfs-udisks2-vo" begins "gvfs-udisks2-volume-monitor", so the long name is shown.
    // A comm that does not begin the program name wins over it.
    if (!programName.empty() && (comm.empty() || programName.rfind(comm, 0) == 0))
        return programName;
    return comm;
}

namespace process_table {

std::vector<int> pids(const std::filesystem::path& proc) {
    std::vector<int> out;
    std::error_code error;
    for (std::filesystem::directory_iterator it(proc, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Entries such as "self" are not numbers and are passed over. The upper bound keeps the
        // cast to int from overflowing.
        if (auto pid = sysfs_files::parseDecimal(name); pid && *pid > 0 && *pid <= 0x7FFFFFFF)
            out.push_back(static_cast<int>(*pid));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<ProcessInfo> read(const std::filesystem::path& proc, int pid) {
    const auto folder = proc / std::to_string(pid);
    auto comm = sysfs_files::readAttribute(folder / "comm");
    if (!comm) return std::nullopt;
    ProcessInfo info;
    info.pid = pid;
    info.comm = *comm;
    std::string reason;
    if (auto arguments = sysfs_files::readFile(folder / "cmdline", 1u << 20, reason)) {
        while (!arguments->empty() && arguments->back() == '\0') arguments->pop_back();
        // Taken while the NULs still part the arguments; once they are blanks, a program path with
        // a blank in it could not be told from two arguments.
        const std::string first = arguments->substr(0, arguments->find('\0'));
        const std::size_t slash = first.find_last_of("/\\");
        info.programName = slash == std::string::npos ? first : first.substr(slash + 1);
        std::replace(arguments->begin(), arguments->end(), '\0', ' ');
        info.commandLine = std::move(*arguments);
    }
    return info;
}

bool holdsOpen(const std::filesystem::path& proc, int pid, std::string_view target) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(proc / std::to_string(pid) / "fd", error), end;
         !error && it != end; it.increment(error)) {
        if (auto link = sysfs_files::readLink(it->path()); link && *link == target) return true;
    }
    return false;
}

}  // namespace process_table
}  // namespace pathwright::kit
