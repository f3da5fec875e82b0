// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Base's stored-file writing with the reason as one sentence, for the kit's settings and the
// program's device commands.
namespace pathwright::kit {

/// Writes `bytes` as the whole content of `path` through a temporary file created exclusively
/// beside it, synchronised and renamed into place, so a reader sees the old file or the new one and
/// never half of either. Creates missing parent folders. Returns nothing on success or the reason.
std::optional<std::string> writeFileAtomically(const std::filesystem::path& path,
                                               std::string_view bytes, mode_t mode = 0600);

/// Puts a finished temporary file in place of `destination`: sets its mode, synchronises it,
/// renames it over the destination and synchronises the folder. On failure the temporary file
/// is gone. Returns nothing on success or the reason.
std::optional<std::string> putInPlace(const std::filesystem::path& temporary,
                                      const std::filesystem::path& destination, mode_t mode);

}  // namespace pathwright::kit
