// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pathwright::kit::StorageMemory {

/// Per unit ID, per storage name: connections in a row the storage was missing.
using Seen = std::map<std::string, std::map<std::string, std::uint32_t>>;

/// The answer of one check.
struct Checked {
    Seen seen;                           ///< to store and pass to the next check
    std::vector<std::string> missing;    ///< seen before, missing now, in name order
    std::optional<std::string> message;  ///< the notice for the user
};

/// One connection of the unit showing the storages `present`; nothing (and a log line) when the
/// core could not answer.
std::optional<Checked> check(const Seen& seen, const std::string& unit,
                             const std::vector<std::string>& present);

}  // namespace pathwright::kit::StorageMemory
