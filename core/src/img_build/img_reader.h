// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "base/result.h"
#include "img/img_check.h"
#include "model/json_read.h"

namespace pathwright::core::img_build::reader {

/// One sub-file of a container, its directory entries joined.
struct Entry {
    std::string name;  ///< the 8 name bytes, blanks kept
    std::string ext;   ///< the 3 type bytes, blanks kept
    uint64_t size = 0;
    std::vector<uint64_t> blocks;
    friend bool operator==(const Entry&, const Entry&) = default;
};

/// A container's directory.
struct Contents {
    uint64_t blockSize = 0;  ///< 0 when the header's exponents add up past 63
    std::vector<Entry> entries;
};

model::Json toJson(const Entry& entry);
model::Json toJson(const Contents& contents);
model::Read<Entry> readEntry(const model::Json& value);

/// Lists the directory of a container stored plainly (XOR byte 0).
base::Result<Contents, img_check::ImgError> contents(const std::string& path);

/// The bytes of one sub-file, gathered block by block; shorter than its size when its block
/// list ends first. A failure gives the system's text.
base::Result<std::vector<uint8_t>, std::string> extract(const Entry& entry, const std::string& path,
                                                        uint64_t blockSize);

}  // namespace pathwright::core::img_build::reader
