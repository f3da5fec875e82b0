// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pathwright::kit::sysfs_files {

/// The whole file, read to its end (so files of /proc and /sys, whose size reads as 0, come whole),
/// refusing more than `limit` bytes. Nothing when it cannot be opened or read, with the reason set
/// to the system's text ("No such file or directory", or that the file is too large).
std::optional<std::string> readFile(const std::filesystem::path& file, std::size_t limit,
                                    std::string& reason);

/// A small attribute file (at most 4 KiB) with trailing blanks and line ends removed.
std::optional<std::string> readAttribute(const std::filesystem::path& file);

/// The target of a symbolic link as the system gives it, unresolved.
std::optional<std::string> readLink(const std::filesystem::path& link);

/// A hexadecimal attribute such as idVendor ("091e"); nothing when it is not all hex digits.
std::optional<std::uint32_t> parseHex(std::string_view text);

/// A decimal attribute such as busnum; nothing when it is not all digits.
std::optional<std::uint32_t> parseDecimal(std::string_view text);

}  // namespace pathwright::kit::sysfs_files
