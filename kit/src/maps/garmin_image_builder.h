// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/codec.h"
#include "maps/garmin_image.h"

namespace pathwright::kit {

/// A map bundle as the core read it; it goes back to the core unchanged to be packed.
struct GarminMapBundle {
    struct Tile {
        std::int64_t number = 0;
        std::string name;
        std::string description;
        std::vector<std::filesystem::path> files;
        std::int64_t productID = 1;  ///< may be changed before a build
        std::string series;          ///< may be changed before a build
        friend bool operator==(const Tile&, const Tile&) = default;
    };

    std::filesystem::path root;
    std::string name;
    std::int64_t familyID = 0;
    std::int64_t productID = 0;
    std::string areaName;
    std::vector<Tile> tiles;
    std::optional<std::filesystem::path> mdr;
    std::optional<std::filesystem::path> srt;
    std::optional<std::filesystem::path> typ;
    std::uint64_t payloadBytes = 0;

    std::size_t tileCount() const { return tiles.size(); }
    friend bool operator==(const GarminMapBundle&, const GarminMapBundle&) = default;
};

/// Reads map bundles and packs them into one gmapsupp.img-style image, through the core.
class GarminImageBuilder {
  public:
    GarminImageBuilder() = delete;

    /// The bundle at the folder; a core that could not be asked is an `other` error with its
    /// text. A zipped bundle is unpacked first, `progress` (0 to 1) called on this thread.
    static base::Result<GarminMapBundle, GarminImageBuilderError> inspect(
        const std::filesystem::path& folder, const std::function<void(double)>& progress = {});
    /// Never throws: a core that cannot answer gives false.
    static bool isMapFolder(const std::filesystem::path& folder);
    /// Removes every archive the core unpacked in this process to read it; bundles read from one
    /// can no longer be packed. For the end of a command-line run and a window's quit; never
    /// throws.
    static void removeUnpacked();
    /// Packs the bundle into `output`; progress (0 to 1) is called on this thread during the call.
    static base::Result<GarminImage, GarminImageBuilderError> build(
        const GarminMapBundle& bundle, const std::filesystem::path& output,
        const std::function<void(double)>& progress = {});
};

/// Lists and extracts the sub-files of an IMG file, through the core.
class GarminImageReader {
  public:
    GarminImageReader() = delete;

    struct Entry {
        std::string name;
        std::string ext;
        std::uint64_t size = 0;
        std::vector<std::int64_t> blocks;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    struct Contents {
        std::int64_t blockSize = 0;
        std::vector<Entry> entries;
    };

    /// The entries; an error for a file that is no plain container, or one the core could not
    /// read (`other`, with its text).
    static base::Result<Contents, GarminImageError> contents(const std::filesystem::path& file);
    /// The entry's bytes; an `other` error with the core's text when the file cannot be read.
    static base::Result<std::vector<std::uint8_t>, GarminImageError> extract(
        const Entry& entry, const std::filesystem::path& file, std::int64_t blockSize);
};

template <>
struct Codec<GarminMapBundle::Tile> {
    static Json encode(const GarminMapBundle::Tile& tile);
    static GarminMapBundle::Tile decode(const Json& value);
};

template <>
struct Codec<GarminMapBundle> {
    static Json encode(const GarminMapBundle& bundle);
    static GarminMapBundle decode(const Json& value);
};

template <>
struct Codec<GarminImageReader::Entry> {
    static Json encode(const GarminImageReader::Entry& entry);
    static GarminImageReader::Entry decode(const Json& value);
};

template <>
struct Codec<GarminImageReader::Contents> {
    static Json encode(const GarminImageReader::Contents& contents);
    static GarminImageReader::Contents decode(const Json& value);
};

}  // namespace pathwright::kit
