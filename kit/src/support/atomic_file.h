#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The kit's names for base's stored-file writing, with the reason as one sentence.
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

/// Renames without ever replacing an existing `to` (a hard link and unlink where the file system
/// lacks RENAME_NOREPLACE); 0 on success, else the errno.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

/// Moves a file that could not be read aside as its name + ".unreadable" (then ".unreadable 2",
/// ...), never replacing an earlier one. Returns where it went, or nothing when it could not be
/// moved.
std::optional<std::filesystem::path> setAside(const std::filesystem::path& path);

}  // namespace pathwright::kit
