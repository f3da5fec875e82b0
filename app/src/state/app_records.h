// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "device/device_records.h"
#include "gpx/track_model.h"
#include "lines/route_check.h"
#include "maps/garmin_image.h"
#include "maps/map_catalog.h"
#include "support/uuid.h"

namespace pathwright::app {

using kit::Coordinate;
using kit::DeviceFile;
using kit::DeviceStorage;
using kit::Route;
using kit::RoutePoint;
using kit::Track;
using kit::Uuid;
using kit::Waypoint;

/// The content of the notice card.
struct Notice {
    std::string text;
    bool isError = false;  ///< stays until dismissed or replaced
    std::optional<std::string> copyPath;
    friend bool operator==(const Notice&, const Notice&) = default;
};

/// The panel's tabs, in their order.
enum class Tab { toSend, plan, onGPS, history };

/// Which list of rows is meant; each Selection kind belongs to the list of the same position.
enum class RowList { stages, plannerRoutes, logs, items, history };

/// One selected row: its list and the id of its record there.
struct Selection {
    RowList list = RowList::stages;
    std::string id;  ///< a Stage's UUID text, or the id of the other records

    static Selection stage(const Uuid& id) { return {RowList::stages, id.text()}; }
    static Selection planner(std::string id) { return {RowList::plannerRoutes, std::move(id)}; }
    static Selection log(std::string id) { return {RowList::logs, std::move(id)}; }
    static Selection item(std::string id) { return {RowList::items, std::move(id)}; }
    static Selection history(std::string id) { return {RowList::history, std::move(id)}; }

    friend auto operator<=>(const Selection&, const Selection&) = default;
};

/// The modifier keys of a click; command is Ctrl here.
struct Modifiers {
    bool shift = false;
    bool command = false;
};

/// A trip log recorded by the unit: one track of its Current.gpx.
struct TripLog {
    std::string id;
    std::string name;
    Track track;
    double lengthKm = 0;
    std::vector<std::uint8_t> data;  ///< a GPX file of this track alone; empty when not cut

    /// The start time as "d MMM, HH:mm" (with the year when not this year's); else the name.
    std::string title(std::chrono::system_clock::time_point now) const;
    std::string title() const { return title(std::chrono::system_clock::now()); }
    /// Duration, "until" the end time and the point count, joined by " · ".
    std::string note() const;
    /// "GPS log " + the start as "yyyy-MM-dd HH.mm" (or the name), as a plain file name.
    std::string fileName() const;

    friend bool operator==(const TripLog&, const TripLog&) = default;
};

/// One route, track or set of stops in a GPX file on the unit.
struct DeviceItem {
    enum class Kind { route, track, stops };
    enum class Status { waiting, skipped, imported, track, basecamp, stops, onGPS };

    std::string id;  ///< unique among the items of one read
    DeviceFile file;
    Kind kind = Kind::route;
    std::int64_t index = 0;  ///< among the items of its kind in the file
    std::string name;
    std::vector<Coordinate> line;
    std::vector<RoutePoint> points;
    double lengthKm = 0;
    std::int64_t partsInFile = 0;
    Status status = Status::waiting;
    std::optional<std::string> blockedBy;  ///< the Route Planner trip keeping it from import
    std::vector<Coordinate> holdPins;      ///< pins added to hold it to its planned line
    bool tripDeleted = false;

    /// Not in Current.gpx, and waiting, skipped, a track or used as it is.
    bool canRename() const;

    friend bool operator==(const DeviceItem&, const DeviceItem&) = default;
};

/// A route in the unit's Route Planner.
struct PlannerRoute {
    std::string id;
    Route route;
    double lengthKm = 0;
    std::vector<Coordinate> reference;  ///< the planned line it is compared with
    std::optional<kit::RouteCheck> check;
    std::optional<std::string> supersededBy;  ///< a later version in the Route Planner
    std::vector<Coordinate> usableStrays;
    std::vector<std::string> missingMaps;
    std::int64_t fixes = 0;
    std::vector<kit::MapCatalog::Map> mapAdvice;
    /// Whether its planned line has named stops, asked of the line store once, when the read
    /// checked it; none when the check never asked.
    std::optional<bool> lineHasStops;

    /// Off the line with no map missing and no stray that could pin a fixed version.
    bool detoursAreUnavoidable() const;

    friend bool operator==(const PlannerRoute&, const PlannerRoute&) = default;
};

/// Whether a Route Planner route can be fixed, or where its later version is.
struct FixState {
    struct Staged {
        std::string name;
        friend bool operator==(const Staged&, const Staged&) = default;
    };
    struct WaitingOnGPS {
        std::string name;
        friend bool operator==(const WaitingOnGPS&, const WaitingOnGPS&) = default;
    };
    struct CannotFix {
        friend bool operator==(const CannotFix&, const CannotFix&) = default;
    };
    struct CanFix {
        friend bool operator==(const CanFix&, const CanFix&) = default;
    };
    std::variant<Staged, WaitingOnGPS, CannotFix, CanFix> state;
    friend bool operator==(const FixState&, const FixState&) = default;
};

/// A map on the list to send.
struct MapStage {
    Uuid id;
    std::filesystem::path url;  ///< the IMG file that is sent
    kit::GarminImage image;
    bool include = true;
    std::string source;
    std::optional<std::filesystem::path> scratch;  ///< removed with the stage
    std::int64_t tiles = 0;

    /// The image's file name without a leading Backups time stamp ("yyyyMMdd-HHmmss ").
    std::string sendName() const;

    friend bool operator==(const MapStage&, const MapStage&) = default;
};

/// A set of stops to send as saved places.
struct StopSet {
    Uuid id;
    std::string source;
    std::vector<Waypoint> waypoints;
    bool include = true;
    std::optional<std::string> sourcePath;
    friend bool operator==(const StopSet&, const StopSet&) = default;
};

/// A route on the list to send.
struct Stage {
    /// A recorded or drawn track with the stops to keep along it.
    struct FromTrack {
        Track track;
        std::vector<Waypoint> stops;
        friend bool operator==(const FromTrack&, const FromTrack&) = default;
    };
    /// A route taken as it is.
    struct FromRoute {
        Route route;
        friend bool operator==(const FromRoute&, const FromRoute&) = default;
    };
    using Origin = std::variant<FromTrack, FromRoute>;

    Uuid id;
    std::string source;
    Origin origin;
    std::string name;
    bool include = true;
    Route route;
    std::vector<Coordinate> line;
    double lengthKm = 0;
    std::optional<std::string> replaces;  ///< the Route Planner route this is the next version of
    std::int64_t held = 0;
    std::vector<Coordinate> pinned;
    std::optional<std::string> sourcePath;

    bool fromTrack() const { return std::holds_alternative<FromTrack>(origin); }

    friend bool operator==(const Stage&, const Stage&) = default;
};

/// The state of the unit as the window shows it.
struct Connection {
    struct InUse {
        std::string app;
        std::int32_t pid = 0;
        friend bool operator==(const InUse&, const InUse&) = default;
    };
    struct Ready {
        std::string model;
        std::uint64_t freeBytes = 0;
        friend bool operator==(const Ready&, const Ready&) = default;
    };
    struct Failed {
        std::string text;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Ejected {
        std::string model;
        friend bool operator==(const Ejected&, const Ejected&) = default;
    };
    struct Unidentified {
        std::optional<int> productID;
        friend bool operator==(const Unidentified&, const Unidentified&) = default;
    };
    struct Searching {
        friend bool operator==(const Searching&, const Searching&) = default;
    };
    struct Unplugged {
        friend bool operator==(const Unplugged&, const Unplugged&) = default;
    };
    struct Reading {
        friend bool operator==(const Reading&, const Reading&) = default;
    };
    using State =
        std::variant<InUse, Ready, Failed, Ejected, Unidentified, Searching, Unplugged, Reading>;

    State state = Searching{};

    Connection() = default;
    template <class S>
    Connection(S s) : state(std::move(s)) {}  // NOLINT: a state is a connection

    template <class S>
    bool is() const {
        return std::holds_alternative<S>(state);
    }
    template <class S>
    const S* as() const {
        return std::get_if<S>(&state);
    }

    /// The "GPS: " line the log gets for this state; none while searching or reading.
    std::optional<std::string> logText() const;

    friend bool operator==(const Connection&, const Connection&) = default;
};

/// What the window's map and the strip under it show.
struct Preview {
    struct Member {
        std::string id;
        std::string name;
        std::vector<Coordinate> line;
        double lengthKm = 0;
        friend bool operator==(const Member&, const Member&) = default;
    };
    struct Figure {
        std::string value;
        std::string unit;
        friend bool operator==(const Figure&, const Figure&) = default;
    };
    struct Strip {
        std::string title;
        std::string text;
        bool warn = false;
        friend bool operator==(const Strip&, const Strip&) = default;
    };
    /// A labelled point of an edit.
    struct EditTag {
        std::string title;
        std::string text;
        Coordinate coordinate;
        std::optional<std::int64_t> handle;
        friend bool operator==(const EditTag&, const EditTag&) = default;
    };

    std::string title;
    double lengthKm = 0;
    std::vector<Coordinate> line;
    std::vector<RoutePoint> pins;
    std::string caption;
    std::vector<Coordinate> reference;
    std::vector<Member> members;
    bool quiet = false;
    bool faintMembers = false;
    std::optional<std::string> driving;
    std::optional<std::vector<Figure>> figures;
    std::vector<EditTag> editTags;
    std::vector<Coordinate> fitPoints;
    std::optional<Strip> strip;

    friend bool operator==(const Preview&, const Preview&) = default;
};

/// "%d h %02d min" above 59 minutes, else minutes + " min"; minutes rounded, halves away from 0.
std::string durationText(double seconds);

}  // namespace pathwright::app
