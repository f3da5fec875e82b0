// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace pathwright::kit::ZipEntries {

/// One entry of an archive as its directory lists it.
struct Entry {
    std::string name;                   ///< the full name inside the archive, folders and all
    std::optional<std::uint64_t> size;  ///< none when the archive does not say
    bool folder = false;
    friend bool operator==(const Entry&, const Entry&) = default;
};

/// Why an archive could not be listed or an entry not extracted. `detail` is libarchive's or the
/// system's own words, for the log; callers show the user a sentence of their own.
struct Failure {
    enum class Kind { unreadable, noSuchEntry, badName, tooBig, cannotWrite };
    Kind kind = Kind::unreadable;
    std::string detail;
    friend bool operator==(const Failure&, const Failure&) = default;
};

/// The entries of a zip archive in the order it holds them.
base::Result<std::vector<Entry>, Failure> list(const std::filesystem::path& archive);

/// The entry's last name component; empty for names that end in a slash.
std::string lastComponent(const std::string& name);

/// Extracts the entry named exactly `name` (no pattern) into `folder`, under its last component
/// only, and gives the written file. Names whose last component is empty, "." or ".." are
/// refused; an entry that turns out larger than `mostBytes` is refused as it is read, and a file
/// half written is removed.
base::Result<std::filesystem::path, Failure> extract(const std::filesystem::path& archive,
                                                     const std::string& name,
                                                     const std::filesystem::path& folder,
                                                     std::uint64_t mostBytes = UINT64_MAX);

}  // namespace pathwright::kit::ZipEntries
