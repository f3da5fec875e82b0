// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pathwright::core::img_check {

/// A map file that passed the check before sending.
struct GarminImage {
    std::string fileName;     ///< the name exactly as passed in, case kept
    uint64_t bytes = 0;       ///< size from the file system; 0 when it would not tell
    std::string description;  ///< from the container header, cleaned; may be empty

    /// The description, or the file name without its last four characters (".img").
    std::string title() const;
    nlohmann::json toJson() const;
};

/// The kind of a map file by its name alone.
enum class MapFileKind { vector, locked, raster, unknown };

std::string_view text(MapFileKind kind);
MapFileKind byName(std::string_view name);

/// Why a file is not sent as a map.
struct ImgError {
    enum class Case { notImg, badHeader, locked, raster, io };
    Case kind = Case::notImg;
    std::string detail;  ///< the map's name for locked and raster, the system's text for io

    static ImgError notImg() { return {Case::notImg, {}}; }
    static ImgError badHeader() { return {Case::badHeader, {}}; }
    /// A header that passes over a directory that does not, with what is wrong in words. Its
    /// sentence travels whole, as io's does.
    static ImgError badDirectory(const std::string& what) {
        return {Case::io, "This Garmin map container's directory is broken: " + what +
                              ". The GPS could stumble on it at start-up, so it was not sent."};
    }
    static ImgError locked(std::string name) { return {Case::locked, std::move(name)}; }
    static ImgError raster(std::string name) { return {Case::raster, std::move(name)}; }
    static ImgError io(std::string message) { return {Case::io, std::move(message)}; }

    /// The fixed kind word of the failure record ("notImg", ..., "other" for io).
    std::string_view failureKind() const;
    /// The sentence the user reads.
    std::string text() const;
};

bool operator==(const ImgError& a, const ImgError& b);

using CheckResult = std::variant<GarminImage, ImgError>;

/// Checks the first bytes of a file (any length) with its name and size; reads nothing from disk.
CheckResult checkHeader(std::string_view header, std::string_view name, uint64_t size);

/// Checks a file on disk: its name first, then its first 512 bytes, then its directory.
CheckResult checkPath(const std::filesystem::path& path);

/// Reads from the descriptor's current position until `limit` bytes or the end of the file.
/// A failed read gives the system's text in `error` and no bytes.
std::vector<uint8_t> readUpTo(int fd, size_t limit, std::string& error);

}  // namespace pathwright::core::img_check
