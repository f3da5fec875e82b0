// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pathwright::kit {

/// One line of /proc/self/mountinfo, with the kernel's octal escapes undone.
struct MountEntry {
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;
    std::filesystem::path mountPoint;
    std::string mountOptions;
    std::string fsType;
    std::string source;
    std::string superOptions;

    /// "ro" among the mount's own options or its file system's.
    bool readOnly() const;
    /// A file system reached over the network (NFS, SMB, sshfs and the like).
    bool isNetwork() const;
};

namespace mount_table {

/// Reads one mountinfo line; nothing when the line is not in the kernel's form.
std::optional<MountEntry> parseLine(std::string_view line);

/// Every well-formed line of the text, in order; malformed lines are skipped.
std::vector<MountEntry> parse(std::string_view text);

/// Reads the file (at most 16 MiB). Nothing when it cannot be read, with the reason set.
std::optional<std::vector<MountEntry>> read(const std::filesystem::path& file, std::string& reason);

}  // namespace mount_table
}  // namespace pathwright::kit
