// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "img/img_file.h"

namespace pathwright::core::img {

/// Why a Garmin map cannot be read at all, whatever the reader wants of it.
///
/// What is publicly known of the format decides it: maps in Garmin's newer NT format pack each
/// tile's TRE, RGN, LBL, NET and NOD into one subfile of type GMP, and a map its maker locked
/// marks the common header of its subfiles with bit 0x80 of byte 0x0D (the subfiles that follow
/// are encrypted). Maps made by mkgmap and other open tools carry neither sign.
enum class MapRefusal { none, ntFormat, locked };

/// Whether a subfile's common header (its first 14 bytes or more) marks the map locked.
bool lockedHeader(std::span<const uint8_t> head);

/// Whether the file on disk begins with a common header that marks the map locked; a file that
/// cannot be read (or is a pipe) is not.
bool fileHeadLocked(const std::filesystem::path& path);

/// The refusal of a container: NT when it holds GMP subfiles, locked when the header of its first
/// TRE or GMP subfile says so.
MapRefusal refusalOf(const ImgFile& img);

/// The refusal of a tile folder of loose subfiles, judged the same way by its files.
MapRefusal refusalOfTileFolder(const std::filesystem::path& folder);

}  // namespace pathwright::core::img
