// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>

#include "img_build/bundle_reader.h"
#include "logging/logging.h"
#include "maps/map_files.h"
#include "maps/planning_maps.h"

namespace pathwright::core::maps {
namespace fs = std::filesystem;

namespace {

// The paths already noted as not offered, so each is noted once a run however often the
// installed maps are listed.
struct Said {
    std::mutex lock;
    std::set<std::string> paths;
};

Said& said() {
    static Said list;
    return list;
}

// Must not be called with none: whatever is not ntFormat is worded as locked. The path alone is
// the key, so a later refusal of it for another reason is not noted.
void noteOnce(const fs::path& path, img::MapRefusal refusal) {
    Said& list = said();
    {
        // Checks and marks the path in one step, so of two threads only one goes on to note it;
        // the lock is released before logging.
        std::lock_guard hold(list.lock);
        if (!list.paths.insert(path.string()).second) return;
    }
    const char* reason = refusal == img::MapRefusal::ntFormat ? "in Garmin's newer NT format"
                                                              : "a locked Garmin map";
    logging::note(
        fmt::format("planning: {} is not offered as a map to plan on: {}", path.string(), reason));
}

}  // namespace

std::vector<std::string> installedMaps(const std::vector<fs::path>& folders,
                                       const MapReader& reader) {
    std::vector<fs::path> kept;
    for (const fs::path& folder : folders) {
        const auto names = files::listNames(folder);
        if (const int* number = std::get_if<int>(&names)) {
            // A folder that does not exist passes silently; other failures are logged. Either way
            // the remaining folders are still searched.
            if (*number != ENOENT)
                logging::errorRepeated(
                    fmt::format("planning: could not list the installed maps in {}: {}",
                                folder.string(), files::systemText(*number)));
            continue;
        }
        for (const std::string& name : std::get<std::vector<std::string>>(names)) {
            const fs::path path = folder / name;
            if (!img_build::isMapFolder(path.string())) continue;
            if (const img::MapRefusal refusal = reader.refusal(path);
                refusal != img::MapRefusal::none) {
                noteOnce(path, refusal);
                continue;
            }
            kept.push_back(path);
        }
    }
    // Listing order is up to the system, so the result is sorted, part by part as paths: /m/a/x
    // comes before /m/a b/x, which sorting plain text would reverse.
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> paths;
    paths.reserve(kept.size());
    // Converted only now, so the checks above work on the path as the system knows it.
    for (const fs::path& path : kept) paths.push_back(plainPath(path));
    return paths;
}

}  // namespace pathwright::core::maps
