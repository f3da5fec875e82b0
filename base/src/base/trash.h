// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pathwright::base {

/// The user's home trash: $XDG_DATA_HOME/Trash when that is an absolute path, else
/// $HOME/.local/share/Trash; none when neither can be found.
std::optional<std::filesystem::path> homeTrash();

/// Moves the file, folder or link at `path` into the home trash, with an info file that names its
/// original path and the deletion date, so a file manager can put it back. None on success,
/// otherwise the sentence of the failure; nothing is moved then.
std::optional<std::string> toTrash(const std::filesystem::path& path);

/// As toTrash, into the trash folder `trash` (holding files/ and info/), dated `when`.
std::optional<std::string> toTrash(const std::filesystem::path& path,
                                   const std::filesystem::path& trash,
                                   std::chrono::system_clock::time_point when);

/// The path as a .trashinfo file writes it: every byte but letters, digits, "-", "_", ".", "~"
/// and "/" as "%" and two upper-case hexadecimal digits.
std::string trashInfoPath(std::string_view path);

}  // namespace pathwright::base
