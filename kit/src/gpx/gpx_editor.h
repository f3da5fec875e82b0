// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "gpx/gpx_reader.h"

namespace pathwright::kit::GPXEditor {

/// Which kind of item is meant; sent as "rte" / "trk".
enum class ItemKind { route, track };

using Bytes = std::vector<std::uint8_t>;

/// The file with the item's name replaced.
GPXResult<Bytes> rename(std::span<const std::uint8_t> file, ItemKind kind, std::uint64_t index,
                        const std::string& name);

/// The file without the item.
GPXResult<Bytes> remove(std::span<const std::uint8_t> file, ItemKind kind, std::uint64_t index);

/// Each track as a file of its own: (name, bytes).
GPXResult<std::vector<std::pair<std::string, Bytes>>> tracksAsFiles(
    std::span<const std::uint8_t> file);

/// The file's tracks cut into outings at pauses longer than `gap` seconds.
GPXResult<std::vector<Bytes>> outings(std::span<const std::uint8_t> file, double gap);

}  // namespace pathwright::kit::GPXEditor
