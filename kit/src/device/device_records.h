// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_identity.h"
#include "device/device_layout.h"

namespace pathwright::kit {

/// One file on the unit.
struct DeviceFile {
    std::uint32_t id = 0;         ///< MTP object id, or the drive session's number for the file
    std::string name{};           ///< as the unit spells it
    std::uint64_t size = 0;       ///< bytes
    std::uint32_t storageID = 0;  ///< DeviceStorage::id holding it
    std::uint32_t parentID = 0;   ///< DeviceFolder::id holding it

    /// A file the app never deletes, replaces or renames ("current.gpx" in any case).
    bool isProtected() const;
    /// One of Garmin's own maps (gmap*.img but not gmapsupp*), never replaced or deleted.
    bool isGarminsMap() const;

    friend bool operator==(const DeviceFile&, const DeviceFile&) = default;
};

/// One storage of the unit: its internal memory or a memory card.
struct DeviceStorage {
    std::uint32_t id = 0;
    std::string name{};  ///< for the user
    std::uint64_t freeBytes = 0;
    std::uint64_t totalBytes = 0;
    std::optional<std::string> gpxPath{};  ///< e.g. "GPX", "Garmin/GPX", "Garmin/NewFiles"
    std::optional<std::string> mapPath{};  ///< e.g. "Map", "Garmin"
    bool primary = false;                  ///< used when an operation names no storage
    std::optional<DeviceLayout> layout{};  ///< found on this storage

    friend bool operator==(const DeviceStorage&, const DeviceStorage&) = default;
};

/// A folder on the unit as sessions hand it out.
struct DeviceFolder {
    std::uint32_t storageID = 0;
    std::uint32_t id = 0;  ///< in the same numbering as DeviceFile::id
    std::string path{};    ///< for messages and logs, e.g. "Garmin/GPX"

    friend bool operator==(const DeviceFolder&, const DeviceFolder&) = default;
};

/// One entry of a folder listing.
struct DeviceListing {
    std::uint32_t id = 0;
    std::string name{};
    std::uint64_t size = 0;  ///< as the unit reports it
    bool isFolder = false;

    friend bool operator==(const DeviceListing&, const DeviceListing&) = default;
};

/// A file read from the unit together with its bytes.
struct DeviceFileContent {
    DeviceFile file{};
    std::vector<std::uint8_t> data{};
};

/// Everything read from the unit at once.
struct DeviceSnapshot {
    std::string model{};
    std::uint64_t freeBytes = 0;   ///< of the primary storage; 0 when none is primary
    std::uint64_t totalBytes = 0;  ///< of the primary storage; 0 when none is primary
    std::vector<DeviceStorage> storages{};
    std::vector<DeviceFileContent> files{};  ///< the GPX (or FIT) files read
    std::vector<DeviceFile> tooBig{};        ///< GPX (or FIT) files too big to be read into memory
    std::vector<DeviceFile> unreadable{};    ///< GPX (or FIT) files the unit would not give
    std::vector<DeviceFile> maps{};          ///< the ".img" maps
    std::optional<DeviceIdentity> identity{};
    std::vector<std::filesystem::path> volumes{};  ///< mounted volumes of a drive; empty over MTP
    std::vector<DeviceFileContent> archive{};      ///< recordings not seen before
    std::set<std::uint32_t> waitingCourses{};      ///< ids of files that are courses still waiting
};

/// The names the app never touches, compared with a file's whole name lower-cased.
namespace DeviceRules {

/// Never deleted, replaced or renamed: "current.gpx".
const std::set<std::string>& protectedNames();
/// Never written to: "current.gpx", "temp.gpx".
const std::set<std::string>& reservedNames();

/// The name lower-cased as names on a unit are compared (full Unicode case mapping; bytes that
/// are not UTF-8 are kept, only ASCII letters among them lowered).
std::string lowerCased(std::string_view name);
/// Two names on a unit are the same file name when their lower-cased forms are equal.
bool sameName(std::string_view a, std::string_view b);
/// The name is protected.
bool isProtectedName(std::string_view name);
/// One path component: not empty, neither "." nor "..", no "/" nor NUL. Any other name would
/// reach outside its folder or name none.
bool isPlainName(std::string_view name);
/// The name is reserved.
bool isReservedName(std::string_view name);

/// The most bytes a file name may have on the file systems of units and computers.
inline constexpr std::size_t longestName = 255;
/// The name cut to at most `bytes` bytes, at a character boundary, keeping its extension (a
/// last "." and up to 16 bytes after it) where the stem can give way.
std::string fitted(std::string_view name, std::size_t bytes);
/// A fresh name for a file being written: ".pathwright-", 8 upper-case hexadecimal digits, ".part".
std::string temporaryName();
/// Exactly the form temporaryName() makes (case counts): only such files are ever removed as
/// leftovers, so a file of the user's that merely looks alike stays.
bool isTemporaryName(std::string_view name);
/// Any name that could be taken for one of our temporary files (".pathwright-….part" in any
/// letter case); such names are never sent, so no file of the user's is cleaned up as ours.
bool looksTemporary(std::string_view name);

}  // namespace DeviceRules

}  // namespace pathwright::kit

template <>
struct std::hash<pathwright::kit::DeviceFile> {
    std::size_t operator()(const pathwright::kit::DeviceFile& file) const noexcept;
};
