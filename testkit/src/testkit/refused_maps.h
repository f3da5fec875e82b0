// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Hand-made maps that every map reader must refuse, made from the kept one-tile mkgmap map
// (roads/tests/fixtures/grid.img): one in Garmin's newer NT format, whose tile is packed into a
// GMP subfile, and one its maker locked, whose subfile header carries the lock bit.

#include <filesystem>

namespace pathwright::testkit {

/// `name`.img in `folder`: the kept map with its TRE subfile renamed to GMP.
std::filesystem::path ntFormatImg(const std::filesystem::path& folder, const char* name = "NT");
/// `name`.img in `folder`: the kept map with bit 0x80 of byte 0x0D of its TRE header set.
std::filesystem::path lockedImg(const std::filesystem::path& folder, const char* name = "Locked");
/// `name`.gmap in `folder`: Info.xml, a product folder and one tile folder holding a GMP file.
std::filesystem::path ntFormatFolder(const std::filesystem::path& folder, const char* name = "NT");
/// `name`.gmap in `folder`: one tile folder whose TRE, RGN, NET and NOD files are the kept
/// map's, the TRE carrying the lock bit.
std::filesystem::path lockedFolder(const std::filesystem::path& folder,
                                   const char* name = "Locked");

}  // namespace pathwright::testkit
