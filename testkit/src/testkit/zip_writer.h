// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace pathwright::testkit {

/// Writes a zip archive with libarchive: each entry's name (folders included, as given) and
/// bytes; a name ending in "/" becomes a folder entry.
void writeZip(const std::filesystem::path& zip,
              const std::vector<std::pair<std::string, std::string>>& entries);

/// Adds one entry of `bytes` bytes copied from a file to a new zip, stored without compression
/// when `store`; for large entries that should not be held in memory.
void writeZipOfFile(const std::filesystem::path& zip, const std::string& name,
                    const std::filesystem::path& file, bool store = false);

}  // namespace pathwright::testkit
