// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "state/subsystem_states.h"
#include "support/settings.h"

namespace pathwright::app {

/// The panel's widths: the narrowest, the widest, and the room a window keeps for the map.
namespace PanelWidths {
inline constexpr double narrowest = 404;
inline constexpr double widest = 820;
inline constexpr double mapRoom = 420;
}  // namespace PanelWidths

/// The user's choices as the model starts with them: each key read once, a missing, malformed or
/// out-of-range value taking its fallback without a word.
struct StartSettings {
    double panelWidth = PanelWidths::narrowest;
    double spacingKm = 30;
    std::optional<Uuid> planMapID;
    bool planEnlarged = false;
    BaseMapStyle planBaseMap = BaseMapStyle::garmin;
    BaseMapStyle otherBaseMap = BaseMapStyle::satellite;
    std::optional<std::set<std::uint8_t>> hiddenPlaceCategories;
    bool graphOpen = false;
    HistoryView historyView = HistoryView::byDate;
    bool historyNewestFirst = true;
    std::optional<std::set<std::string>> historyOpen;

    static StartSettings read(const kit::Settings& settings);
};

/// The keys the model writes.
namespace SettingKeys {
inline constexpr const char* panelWidth = "panelWidth";
inline constexpr const char* spacingKm = "spacingKm";
inline constexpr const char* planMap = "planMap";
inline constexpr const char* planEnlarged = "planEnlarged";
inline constexpr const char* planBaseMap = "planBaseMap";
inline constexpr const char* baseMap = "baseMap";
inline constexpr const char* hiddenPlaceCategories = "hiddenPlaceCategories";
inline constexpr const char* graphOpen = "graphOpen";
inline constexpr const char* historyView = "historyView";
inline constexpr const char* historyNewestFirst = "historyNewestFirst";
inline constexpr const char* historyOpen = "historyOpen";
inline constexpr const char* currentStamp = "currentStamp";
inline constexpr const char* waitingFiles = "waitingFiles";
inline constexpr const char* skippedFiles = "skippedFiles";
inline constexpr const char* importedFiles = "importedFiles";
inline constexpr const char* importStateByGPS = "importStateByGPS";
inline constexpr const char* plannerBasesSeen = "plannerBasesSeen";
inline constexpr const char* mapsMissingAtImportByGPS = "mapsMissingAtImportByGPS";
inline constexpr const char* routesSeenWithDNWMap = "routesSeenWithDNWMap";
inline constexpr const char* storagesByGPS = "storagesByGPS";
inline constexpr const char* mapsNeededByGPS = "mapsNeededByGPS";
inline constexpr const char* mapsNeededByRoute = "mapsNeededByRoute";
inline constexpr const char* mapsMissingAtImport = "mapsMissingAtImport";
inline constexpr const char* sendTo = "sendTo:";
}  // namespace SettingKeys

/// A dictionary of string lists; anything else counts as empty.
std::map<std::string, std::vector<std::string>> stringListDictionary(
    const std::optional<nlohmann::json>& stored);

}  // namespace pathwright::app
