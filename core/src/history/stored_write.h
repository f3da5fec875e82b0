// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/stored_read.h"

namespace pathwright::core::history {

/// Puts `bytes` at `path` through base's stored-file write, so the final name never holds a
/// half-written file. Gives the error.
std::optional<std::string> writeAtomic(const std::filesystem::path& path, std::string_view bytes);

/// Copies the list at `list` that could not be read aside as "{list}.unreadable", then
/// "{list}.unreadable 2", ..., never over an earlier copy and never as a half copy (base's
/// keepAside). Gives the path of the copy, or the error.
struct CopyAside {
    std::optional<std::filesystem::path> copy;
    std::string error;
};
CopyAside copyAside(const std::filesystem::path& list);

/// A whole file, read only when it is a regular one (base's stored read): a pipe or a device in
/// the folder never holds up or floods a reader.
struct FileRead {
    std::string bytes;
    int error = 0;  ///< errno, 0 when read; notRegular when it is no regular file
};
constexpr int notRegular = base::notRegular;
/// A file larger than `cap` is not read: its error is tooLarge.
constexpr int tooLarge = base::tooLarge;
FileRead readRegular(const std::filesystem::path& path, std::uint64_t cap = base::noSizeCap);

/// The text of a FileRead error (for tooLarge, past `cap`).
std::string readProblem(int error, std::uint64_t cap = base::noSizeCap);

/// The system's text of an errno value.
std::string systemText(int error);

/// Whether anything, even a dangling link, stands at the path.
bool isThere(const std::filesystem::path& path);

}  // namespace pathwright::core::history
