// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "img/img_check.h"
#include "img_build/bundle.h"

namespace pathwright::core::img_build {

/// Where a container's blocks go: the block size 2^exponent, the header area and the total.
struct Layout {
    unsigned exponent = 13;
    uint64_t blockSize = 8192;
    uint64_t headerBlocks = 1;
    uint64_t totalBlocks = 1;
};

/// The smallest block size from 8 KiB to 1 MiB that holds sub-files of these sizes in one
/// container; tooBig or over4GB when none does.
BuildResult<Layout> layout(const std::vector<uint64_t>& sizes);

/// The container's header sector.
std::array<uint8_t, 512> header(const GarminMapBundle& bundle, unsigned exponent,
                                uint64_t totalBlocks, const std::tm& time);

/// One directory entry; at most 240 block numbers.
std::array<uint8_t, 512> tableEntry(std::string_view name, std::string_view type, uint32_t size,
                                    uint8_t mark, uint8_t part,
                                    const std::vector<uint64_t>& blocks);

/// The first n grapheme clusters of text, then blanks until it is n UTF-16 units long.
std::string pad(std::string_view text, size_t n);

/// The text with a to z upper-cased, every other byte as it is: names and types of sub-files.
std::string upperAscii(std::string_view text);

/// The length of the file the path names, links followed; 0 when it cannot be examined.
uint64_t fileSize(const std::string& path);

/// Reads until n bytes are in the buffer or the file ends; retries reads a signal interrupted.
/// Gives the count, or -1 with the system's error.
int64_t readFull(int fd, uint8_t* buffer, size_t n, std::error_code& error);

/// Called with the fraction done, from 0 to 1, on the caller's thread.
using Progress = void (*)(void* context, double fraction);

/// Packs the bundle into one IMG container at `output`. The container is written beside it
/// under a temporary name, synced and checked, and only then put in place, so a failed build
/// leaves whatever was at `output` as it was.
BuildResult<img_check::GarminImage> build(const GarminMapBundle& bundle, const std::string& output,
                                          Progress progress, void* context);

}  // namespace pathwright::core::img_build
