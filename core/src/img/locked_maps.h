// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pathwright::core::img_check {

/// Whether an IMG container on disk is a map its maker locked (encrypted for one unit), judged
/// by the common header of its first TRE or GMP sub-file. A file that cannot be read as a
/// container is not called locked: the other checks refuse it.
bool imageIsLocked(const std::filesystem::path& path);

/// Whether one tile of a map bundle is locked, judged the same way by its TRE and GMP files.
bool tileIsLocked(const std::vector<std::string>& files);

}  // namespace pathwright::core::img_check
