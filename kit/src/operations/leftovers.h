// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "device/device_log.h"

namespace pathwright::kit {

/// A file or folder of ours, held under an flock for as long as this lives, so that another
/// run's sweep of leftovers never takes it for the leftover of a run that was killed.
class HeldPath {
  public:
    HeldPath() = default;
    ~HeldPath();
    HeldPath(HeldPath&& other) noexcept;
    HeldPath& operator=(HeldPath&& other) noexcept;
    HeldPath(const HeldPath&) = delete;
    HeldPath& operator=(const HeldPath&) = delete;

    /// Makes a fresh empty file of our temporary form (DeviceRules::temporaryName) in the
    /// folder and holds it; the reason on failure.
    static std::optional<std::string> makeFile(const std::filesystem::path& folder, HeldPath& made);
    /// Makes a fresh folder of the scratch form ("pathwright-" + a UUID) in `parent` and holds
    /// it; the reason on failure.
    static std::optional<std::string> makeScratch(const std::filesystem::path& parent,
                                                  HeldPath& made);

    const std::filesystem::path& path() const { return path_; }
    /// Lets go of the path (after it was renamed or removed).
    void release();

  private:
    HeldPath(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

    int fd_ = -1;
    std::filesystem::path path_;
};

/// Whether a name is exactly of the scratch form: "pathwright-" (or the earlier name's
/// "trailhand-"), an upper-case UUID, and optionally ".gpx".
bool isScratchName(std::string_view name);

/// The kinds of entry a sweep may remove: our unfinished copies are only ever files, so a
/// folder of that name is somebody else's and stays with all it holds.
enum class LeftoverKind { files, filesAndFolders };

/// Removes the entries of the folder whose names `ours` accepts, that are of the `kind` and
/// that no living run holds, with a note for each; never fails. `what` names them in the log
/// ("an unfinished copy").
void removeLeftovers(const std::filesystem::path& folder,
                     const std::function<bool(std::string_view)>& ours, std::string_view what,
                     const DeviceLog& log, LeftoverKind kind = LeftoverKind::filesAndFolders);

}  // namespace pathwright::kit
