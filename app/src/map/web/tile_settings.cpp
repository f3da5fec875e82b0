// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/web/tile_settings.h"

#include <algorithm>

#include "support/app_folders.h"
#include "support/settings.h"

namespace pathwright::map::web {
namespace {

// Moves the web map's tile server texts and cache size between the settings store and a
// TileServers value. Reading and writing share one rule for texts: surrounding blanks are trimmed,
// and an empty text stands for an unset key. The cache size is held to its limits in both
// directions, though each direction treats a stray value differently.
QString text(const kit::Settings& settings, const char* key) {
    return QString::fromStdString(settings.value<std::string>(key, {})).trimmed();
}

bool store(kit::Settings& settings, const char* key, const QString& value) {
    // A false from remove still counts as success when the key is absent afterwards, since that is
    // the state asked for.
    if (value.trimmed().isEmpty()) return settings.remove(key) || !settings.contains(key);
    return settings.set<std::string>(key, value.trimmed().toStdString());
}

}  // namespace

TileServers TileServers::read(const kit::Settings& settings) {
    TileServers servers;
    servers.map = text(settings, TileKeys::mapTileServer);
    servers.satellite = text(settings, TileKeys::satelliteTileServer);
    servers.satelliteLabels = text(settings, TileKeys::satelliteLabelServer);
    servers.attribution = text(settings, TileKeys::tileAttribution);
    const auto megabytes = settings.value<int>(TileKeys::tileCacheMegabytes);
    // A missing or out-of-range size leaves the default: a stored 8 reads as 256, while write
    // would clamp 8 to 16.
    if (megabytes && *megabytes >= minCacheMegabytes && *megabytes <= maxCacheMegabytes)
        servers.cacheMegabytes = *megabytes;
    return servers;
}

bool TileServers::write(kit::Settings& settings) const {
    bool ok = store(settings, TileKeys::mapTileServer, map);
    // The store call stands before && ok so that it runs even after an earlier failure; swapped,
    // one failed key would skip the rest.
    ok = store(settings, TileKeys::satelliteTileServer, satellite) && ok;
    ok = store(settings, TileKeys::satelliteLabelServer, satelliteLabels) && ok;
    ok = store(settings, TileKeys::tileAttribution, attribution) && ok;
    const int megabytes = std::clamp(cacheMegabytes, minCacheMegabytes, maxCacheMegabytes);
    return settings.set<int>(TileKeys::tileCacheMegabytes, megabytes) && ok;
}

// Joins the path only; nothing here creates the Tiles folder.
QString tileCacheFolder() {
    return QString::fromStdString((kit::AppFolders::cache() / "Tiles").string());
}

}  // namespace pathwright::map::web
