// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/stored_file.h"
#include "export/gpx_export.h"
#include "logging/logging.h"
#include "text/paths.h"

namespace pathwright::core::gpx_export {
namespace {

// Writes GPX data to disk, either one file at a given path or a list of items into a folder. For a
// list, each item gets a name that is still free, with a number added when needed, and the paths
// written so far are remembered. If one item fails, those paths are removed again and a message is
// returned in place of the list.
bool exists(const std::string& path) {
    struct stat info;
    // lstat does not follow links, so a link whose target is gone still counts as a taken name.
    return ::lstat(path.c_str(), &info) == 0;
}

// If `name` were an absolute path, the path operator would drop the folder, so names must be
// relative.
std::string joined(std::string_view folder, std::string_view name) {
    return (std::filesystem::path(folder) / std::filesystem::path(name)).string();
}

// The comparison works on the text alone: a/./b equals a/b, but links are not resolved.
bool samePath(const std::string& a, const std::string& b) {
    return std::filesystem::path(a).lexically_normal() ==
           std::filesystem::path(b).lexically_normal();
}

}  // namespace

std::string parent(std::string_view path) {
    return std::filesystem::path(path).parent_path().string();
}

// An empty result means success; otherwise it holds the message.
std::optional<std::string> writeOne(std::string_view path, std::string_view bytes) {
    const auto stored = base::storeFile(std::filesystem::path(path), bytes);
    if (stored) return std::nullopt;
    return fmt::format("{} could not be written in {}: {}", text::fileNameOf(path), parent(path),
                       stored.error().systemText());
}

std::variant<std::vector<std::string>, std::string> writeEach(std::string_view folder,
                                                              const std::vector<Item>& items) {
    std::vector<std::string> written;
    const auto takenBefore = [&](const std::string& path) {
        for (const auto& w : written) {
            if (samePath(w, path)) return true;
        }
        return false;
    };
    for (const Item& item : items) {
        const std::string file = fileName(item.name);
        // Drops the last four characters, the length of ".gpx", so this relies on fileName ending
        // its result with that extension.
        const std::string base = file.substr(0, file.size() - 4);
        std::string error;
        std::string path;
        base::StoreOptions options;
        // A name taken between the look and the rename is never replaced.
        options.noReplace = true;
        // Tries Tour.gpx, then Tour 2.gpx, Tour 3.gpx and so on until a name is free.
        for (std::uint64_t k = 1;; ++k) {
            path = joined(folder, k == 1 ? file : fmt::format("{} {}.gpx", base, k));
            if (exists(path) || takenBefore(path)) continue;
            const auto stored = base::storeFile(path, item.data, options);
            // The name was taken after the look above, so the next number is tried. Any other
            // failure leaves the loop with its error text set.
            if (!stored && stored.error().step == base::StoreStep::rename &&
                stored.error().number == EEXIST)
                continue;
            if (!stored) error = stored.error().systemText();
            break;
        }
        if (error.empty()) {
            written.push_back(path);
            continue;
        }
        // Takes back the files of earlier items so a failed call does not leave half a set. A file
        // that cannot be removed is only logged, and the caller still gets the error that stopped
        // the writing.
        for (const auto& w : written) {
            if (::unlink(w.c_str()) != 0) {
                logging::error(
                    fmt::format("saving as GPX: {} was written before the failure and could not be "
                                "taken away again: {}",
                                w, std::strerror(errno)));
            }
        }
        return fmt::format("{} could not be written in {}: {}", file, folder, error);
    }
    return written;
}

}  // namespace pathwright::core::gpx_export
