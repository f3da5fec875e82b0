// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>

namespace pathwright::kit {
class Settings;
}

namespace pathwright::map::web {

/// The settings keys of the web map.
namespace TileKeys {
inline constexpr const char* mapTileServer = "mapTileServer";
inline constexpr const char* satelliteTileServer = "satelliteTileServer";
inline constexpr const char* satelliteLabelServer = "satelliteLabelServer";
inline constexpr const char* tileAttribution = "tileAttribution";
inline constexpr const char* tileCacheMegabytes = "tileCacheMegabytes";
}  // namespace TileKeys

/// The tile servers of the settings; none is built in.
struct TileServers {
    QString map;
    QString satellite;
    QString satelliteLabels;  ///< drawn over the satellite imagery: the hybrid look
    QString attribution;
    int cacheMegabytes = 256;

    static constexpr int minCacheMegabytes = 16;
    static constexpr int maxCacheMegabytes = 4096;

    static TileServers read(const kit::Settings& settings);
    /// Writes every key; an empty text removes its key. False when the file could not be written.
    bool write(kit::Settings& settings) const;
    qint64 cacheBytes() const { return qint64(cacheMegabytes) << 20; }
    friend bool operator==(const TileServers&, const TileServers&) = default;
};

/// AppFolders::cache()/Tiles.
QString tileCacheFolder();

}  // namespace pathwright::map::web
