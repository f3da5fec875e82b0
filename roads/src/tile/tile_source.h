// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "img/img_file.h"
#include "tile/bytes.h"

namespace pathwright::roads {

/// A tile's bounds in map units (signed 24-bit, 2^24 units to 360 degrees).
struct Bounds {
    int32_t north = 0;
    int32_t east = 0;
    int32_t south = 0;
    int32_t west = 0;
    bool operator==(const Bounds&) const = default;
};

/// One tile of a map: a folder of loose subfiles, or a name inside a shared IMG container.
class TileSource {
  public:
    static TileSource folder(std::filesystem::path path);
    static TileSource container(std::string name, std::shared_ptr<const core::img::ImgFile> img);

    /// The tile's name: the folder's last component, or the subfile name in the container.
    std::string name() const;
    /// The whole subfile of a type ("TRE", "NOD", ...).
    RoadResult<std::vector<uint8_t>> read(const std::string& type) const;
    /// As read, in storage not zeroed before the bytes are read into it (for the large ones).
    RoadResult<core::img::ReadBytes> readUnzeroed(const std::string& type) const;
    /// Bytes [start, start + length) of the subfile of a type, cut at its end, with its size.
    RoadResult<core::img::SubfilePart> readPart(const std::string& type, uint64_t start,
                                                uint64_t length) const;
    /// The bounds that the tile's TRE gives.
    RoadResult<Bounds> bounds() const;
    /// For messages: the folder's path, or the container's path and the tile name in brackets.
    std::string describe() const;

  private:
    std::filesystem::path folder_;
    std::string name_;
    std::shared_ptr<const core::img::ImgFile> img_;
};

/// The first entry of a folder, in listing order, whose extension equals `extension` ignoring
/// ASCII case.
RoadResult<std::filesystem::path> findFile(const std::filesystem::path& folder,
                                           const std::string& extension);

/// Reads a whole file; the I/O error carries the path. The size from fstat only bounds the first
/// reservation: the loop reads to the real end, so a file that grows or shrinks meanwhile is read
/// as it stands.
RoadResult<std::vector<uint8_t>> readWholeFile(const std::filesystem::path& path);

}  // namespace pathwright::roads
