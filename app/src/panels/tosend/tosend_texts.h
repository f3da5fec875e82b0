// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/device_records.h"
#include "track/track_figures.h"

namespace pathwright::app::tosend {

/// The route heading of the list: "2 OF 5 TICKED" over "12.5 km to send".
struct RouteHeading {
    QString title;
    QString note;
    bool operator==(const RouteHeading&) const = default;
};
RouteHeading routeHeading(std::int64_t ticked, std::int64_t stages, double tickedKm);

/// What a stage's note is made of, taken from the stage and the app state's cache of it.
struct StageNoteFacts {
    bool watch = false;
    std::string source;
    std::int64_t pins = 0;
    std::int64_t parts = 1;
    bool track = false;
    bool pinWarning = false;
    std::int64_t stops = 0;  ///< interior via points
    std::int64_t held = 0;
    /// The Route Planner trip that must go before this stage can be sent.
    std::optional<std::string> waitsFor;
};
QString stageNote(const StageNoteFacts& facts);

/// The facts line of a stage's track figures, in the user's locale and time zone.
QString stageFacts(const kit::TrackFigures& figures);

/// A stop set's note from its count of places not yet on the unit.
QString stopSetNote(bool ready, std::size_t newStops, std::size_t stops, const std::string& source);

/// A map stage's note: sent as it is, or packed from a bundle's tiles.
QString mapNote(std::int64_t tiles, const std::string& sendName, const std::string& mapPlace,
                const std::string& source);

/// Whole megabytes of a byte count ("%.0f" of bytes / 1048576).
QString megabytes(std::uint64_t bytes);

/// The watch's line in place of the pin slider.
QString courseNote();
/// What a unit that reads its GPX folder as it is gets of each route.
/// The pin note for the spacing in force and the slider's; where the unit raises the spacing
/// above the slider's, it says the slider does not apply rather than give two spacings.
QString pinNote(double effectiveSpacingKm, double spacingKm, std::int64_t maxPoints);
/// The warning of a ticked route that also lies in a file on another storage.
QString elsewhereWarning(const std::string& route, const std::string& place);
/// The warning of routes sent before with maps the unit no longer holds.
QString missingMapsWarning(const std::vector<std::string>& maps);
/// The help of a storage's choice in the picker.
QString pickerHelp(const kit::DeviceStorage& storage);

}  // namespace pathwright::app::tosend
