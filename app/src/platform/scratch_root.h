// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"

namespace pathwright::app {

/// The private folder of this user's scratch folders (maps unpacked or packed for sending):
/// $XDG_RUNTIME_DIR/pathwright, else $XDG_CACHE_HOME/pathwright/scratch, mode 0700. In the shared
/// temporary folder another user could plant or remove them.
class ScratchRoot {
  public:
    /// The folder for this user, made when missing; a failure carries the sentence for the log.
    static base::Result<std::filesystem::path, std::string> prepare();
    /// The same under a given parent folder (tests, or a root chosen by the caller).
    static base::Result<std::filesystem::path, std::string> prepare(
        const std::filesystem::path& folder);

    /// Removes the entries of `root` named with one of the scratch prefixes, owned by this user
    /// and last modified before `cutoff`, with everything in them, never following a link.
    /// Logs each removal and each failure.
    static void removeStale(const std::filesystem::path& root,
                            std::filesystem::file_time_type cutoff);

    /// "pathwright-map-", and the earlier product's "trailhand-map-".
    static bool isScratchName(const std::string& name);
};

}  // namespace pathwright::app
