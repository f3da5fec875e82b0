// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program's earlier name (Trailhand) kept its log, data and settings. Header-only: the
// folder migration moves them, and the program's entry, before Qt, only asks whether any is left.
#pragma once

#include <filesystem>
#include <system_error>

#include "support/app_folders.h"

namespace pathwright::app::earlier_name {

inline std::filesystem::path log() {
    return kit::AppFolders::state().parent_path() / "Trailhand" / "Trailhand.log";
}

inline std::filesystem::path data() { return kit::AppFolders::data().parent_path() / "Trailhand"; }

inline std::filesystem::path settings() {
    return kit::AppFolders::config().parent_path() / "trailhand" / "local.trailhand.json";
}

/// Whether anything at the path, even a dangling link.
inline bool present(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::symlink_status(path, ignored).type() !=
           std::filesystem::file_type::not_found;
}

/// Whether the migration would have anything to move or copy.
inline bool anythingLeft() { return present(log()) || present(data()) || present(settings()); }

}  // namespace pathwright::app::earlier_name
