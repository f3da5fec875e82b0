// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "img/build_error.h"
#include "model/json_read.h"

namespace pathwright::core::img_build {

using img_check::BuildError;

template <class T>
using BuildResult = base::Result<T, BuildError>;

/// One tile of a map bundle: a folder of sub-files sharing its 8-digit name.
struct Tile {
    uint32_t number = 0;
    std::string name;                ///< the 8 digits
    std::string description;         ///< from the TDB, else the 8 digits
    std::vector<std::string> files;  ///< sub-file paths, sorted by upper-cased extension
    int64_t productId = 1;
    std::string series;  ///< the sub-product's name
};

/// A map bundle as read from disk: what the image writer packs, exactly as listed.
struct GarminMapBundle {
    std::string root;  ///< the path given to inspect, unchanged
    std::string name;
    int64_t familyId = 0;
    int64_t productId = 0;
    std::string areaName;
    std::vector<Tile> tiles;  ///< ascending by number
    std::optional<std::string> mdr;
    std::optional<std::string> srt;
    std::optional<std::string> typ;
    uint64_t payloadBytes = 0;
};

model::Json toJson(const Tile& tile);
model::Json toJson(const GarminMapBundle& bundle);

/// Reads the record back; every key but "mdr", "srt" and "typ" is required.
model::Read<Tile> readTile(const model::Json& value);
model::Read<GarminMapBundle> readBundle(const model::Json& value);

}  // namespace pathwright::core::img_build
