#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pathwright::core::history {

/// Puts `bytes` at `path` so that the final name never holds a half-written file: a temporary file
/// of its own in the same folder (created exclusively, named by process and chance, so two
/// programs keeping into one folder never share one), flushed to disk, renamed over the path, and
/// the folder flushed after it. The temporary file is removed when a step fails. Gives the error.
std::optional<std::string> writeAtomic(const std::filesystem::path& path, std::string_view bytes);

/// Copies `from` to the first free name of "{to}", "{to}.2", "{to}.3" ..., never over an earlier
/// copy. Gives the path of the copy, or the error.
struct CopyAside {
    std::optional<std::filesystem::path> copy;
    std::string error;
};
CopyAside copyAside(const std::filesystem::path& from, const std::filesystem::path& to);

/// The system's text of an errno value.
std::string systemText(int error);

}  // namespace pathwright::core::history
