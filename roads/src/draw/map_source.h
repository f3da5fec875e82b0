// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "img/img_file.h"
#include "img/road_error.h"
#include "tile/tile_source.h"

namespace pathwright::roads {

using core::img::RoadError;
using core::img::RoadResult;

/// One open descriptor on a container, shared by all its tiles; reads take the lock so a seek
/// and its read never interleave with another thread's.
struct SharedHandle {
    explicit SharedHandle(int descriptor) : fd(descriptor) {}
    ~SharedHandle();
    SharedHandle(const SharedHandle&) = delete;
    SharedHandle& operator=(const SharedHandle&) = delete;
    int fd = -1;
    std::mutex lock;
};

/// Where a drawn tile's subfiles come from: a name in a container, or loose files in a folder.
/// Reads only the bytes asked for, so a subdivision costs its own range of RGN.
class MapSource {
  public:
    static MapSource container(std::string name, std::shared_ptr<const core::img::ImgFile> img,
                               std::shared_ptr<SharedHandle> handle);
    static MapSource folder(std::filesystem::path tre, std::filesystem::path rgn,
                            std::optional<std::filesystem::path> lbl);

    /// The whole subfile of a type; nothing when the tile has none. A folder tile reads its TRE
    /// for "TRE", its RGN for "RGN" and its LBL for anything else.
    RoadResult<std::optional<std::vector<uint8_t>>> readWhole(const std::string& type) const;
    /// Bytes [start, start + length) of the RGN, fewer when it ends first.
    RoadResult<std::vector<uint8_t>> readRgn(uint64_t start, uint64_t length) const;
    /// The tile for messages: name and container path, or the folder holding the TRE.
    std::string describe() const;

  private:
    std::string name_;
    std::shared_ptr<const core::img::ImgFile> img_;
    std::shared_ptr<SharedHandle> handle_;
    std::filesystem::path tre_;
    std::filesystem::path rgn_;
    std::optional<std::filesystem::path> lbl_;
};

}  // namespace pathwright::roads
