// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

// Temporaries a killed run leaves behind are found by the next run through one rule: a running
// writer holds an flock on what it is writing, so an entry of our form that nobody holds is the
// leftover of a run that ended.
namespace pathwright::base {

/// Takes the exclusive lock of a file or folder just made at `path` and checks it is still the one
/// there: when a sweep removed it in between, false, and it is to be made again.
bool lockMade(int fd, const std::filesystem::path& path);

/// Removes the entries of `folder` whose names `ours` accepts and that no living process holds:
/// regular files, and folders with all they hold when `folders`; never a link or a FIFO. `removed`
/// hears of each, with the error when it could not be removed.
void removeUnheld(
    const std::filesystem::path& folder, const std::function<bool(std::string_view)>& ours,
    bool folders,
    const std::function<void(const std::filesystem::path&, const std::error_code&)>& removed);

}  // namespace pathwright::base
