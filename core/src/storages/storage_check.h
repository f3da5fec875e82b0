// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pathwright::core::storages {

/// Per unit ID, per storage name: connections in a row the storage was missing (0: it was there).
using SeenStorages = std::map<std::string, std::map<std::string, std::uint32_t>>;

/// The memory after one connection and what to tell the user.
struct StorageCheck {
    SeenStorages seen;
    std::vector<std::string> missing;  ///< in storage-name order
    std::optional<std::string> message;
};

/// A storage missing this many connections in a row is forgotten.
inline constexpr std::uint32_t missingLimit = 3;

/// One connection of `unit` showing the storages `present`; notes go to the core's log.
StorageCheck check(const SeenStorages& seen, const std::string& unit,
                   const std::vector<std::string>& present);

}  // namespace pathwright::core::storages
