// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

// File-system helpers of the planner's library of maps, every call through the system-call seam
// of base/stored_file.h so that tests can make any of them fail.
namespace pathwright::core::maps::files {

/// The names in a folder in the order the system lists them, "." and ".." left out; the errno
/// when it cannot be listed.
std::variant<std::vector<std::string>, int> listNames(const std::filesystem::path& folder);

/// The system's text of an errno.
std::string systemText(int number);

}  // namespace pathwright::core::maps::files
