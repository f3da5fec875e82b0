// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "state/app_records.h"

namespace pathwright::app::ongps {

// Every text the ON THE GPS tab shows, as pure functions of what it shows them for.

/// The one line the body shows instead of its sections; none while the unit is ready.
std::optional<std::string> quietLine(const Connection& connection);

/// A map's name as the notes give it: a trailing ".img" in any case dropped, others as they are.
std::string shownMapName(const std::string& fileName);
std::vector<std::string> shownMapNames(const std::vector<std::string>& fileNames);
/// The names joined with ", ".
std::string joined(const std::vector<std::string>& names, const std::string& by = ", ");

/// A heading strip's words; no action when absent.
struct StripText {
    std::string title;
    std::string note;
    std::optional<std::string> action;
    bool operator==(const StripText&) const = default;
};

std::string missingMapsTitle(std::size_t names);
/// `names` as the notes show them (shownMapNames).
std::string missingMapsText(const std::vector<std::string>& names);
StripText plannerStrip(std::size_t routes);
StripText deletedTripsStrip();
/// `selected`: how many logs are selected; one selected saves that one, and says so.
StripText tripLogsStrip(std::size_t logs, double lengthKm, std::size_t selected);
StripText filesStrip(bool watch, std::size_t items, std::size_t savedPlaces);
StripText mapsStrip(bool handheld, std::size_t maps);
std::string noPlannerRoutesLine();
std::string noFilesLine(bool watch);
std::string noMapsLine(const std::string& mapPlace);

// A route in Route Planner.

/// Why a route of the unit cannot be changed from here, and where it can.
std::string plannerLockedHelp(bool handheld);
/// The route's note for its fix state; `detoursAreUnavoidable` as the app state answers it.
std::string plannerNote(const PlannerRoute& route, const FixState& fix, bool detoursAreUnavoidable);
/// "OLD", the verdict's tag, or none.
std::optional<std::string> plannerTag(const PlannerRoute& route);
/// Whether the tag is drawn in the signal colour (a route off its line).
bool plannerTagIsSignal(const PlannerRoute& route);
std::string plannerSymbol(const PlannerRoute& route);
std::optional<std::string> plannerStanding(const FixState& fix);
bool plannerCanFix(const FixState& fix);

// A trip deleted on the unit.
std::string deletedTripNote();

// A route, track or set of stops in the unit's files.

/// What the row says of the unit it is on.
struct ItemFacts {
    bool handheld = false;
    bool watch = false;
    bool waitingCourse = false;          ///< a watch course still in NewFiles
    bool trackToFollow = false;          ///< a track sent with a route of the same name
    std::optional<std::string> storage;  ///< the storage's name on a unit with several
};
struct ItemStatus {
    std::string tag;
    std::string symbol;
    std::string note;  ///< with the storage's name when it has one
    bool operator==(const ItemStatus&) const = default;
};
ItemStatus itemStatus(const DeviceItem& item, const ItemFacts& facts);
bool itemTagIsSignal(const DeviceItem& item);
std::string protectedFileHelp();
std::string tickHelp(bool protectedFile);

// A map file on the unit.
std::string mapTitle(const DeviceFile& map);
std::string mapNote(const DeviceFile& map, const std::optional<std::string>& storage);
/// The size in whole MiB, for the distance column.
std::string mapMegabytes(std::uint64_t bytes);
std::string garminsMapHelp();

// The footer.

std::string saveButtonTitle(std::size_t tickedFiles);
std::string saveButtonHelp(std::size_t tickedFiles);
/// The note under the ticks when the unit's own files are ticked; none when none are.
std::optional<std::string> protectedNote(const std::vector<DeviceItem>& tickedProtected);
std::string resendTitle(std::size_t resendable);
std::string resendNote();
std::string deleteNote(bool watch);

}  // namespace pathwright::app::ongps
