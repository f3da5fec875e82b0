// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "state/app_model.h"
#include "state/read_snapshot.h"

namespace pathwright::app {

/// A line for the app log, kept so that it is written when the read is taken in, in its order.
struct PendingLogLine {
    enum class Kind { note, error, errorOnChange };
    Kind kind = Kind::note;
    std::string topic;
    std::optional<std::string> text;
};

/// What a read gives the state, built from the parsed files and the settings in the read task,
/// where the settings the read changes are also written: taking it in on the main thread then
/// reads no file and writes none.
struct ReadLists {
    /// The unit's ID from its GarminDevice.xml, trimmed; none when it has none.
    std::optional<std::string> unit;
    /// Current.gpx was read on a unit whose GPX folder is not read as it is.
    bool imports = false;
    /// Current.gpx's stamp differs from the one kept for the unit (it restarted).
    bool stampChanged = false;
    std::vector<PlannerRoute> planner;
    std::vector<Waypoint> places;
    std::vector<TripLog> logs;
    std::vector<DeviceItem> items;
    std::vector<AppModel::GPXFileRead> files;
    /// The Route Planner's base names now, every one seen on this computer (with those), and
    /// the seen ones that have a planned line: what the deleted trips are made from.
    std::set<std::string> basesNow;
    std::set<std::string> basesSeen;
    std::set<std::string> basesWithLine;
    /// The unit whose storages were checked against those seen before, and what to tell.
    std::optional<std::string> storagesChecked;
    std::optional<std::string> storagesMessage;
    std::vector<PendingLogLine> log;

    /// Builds the lists; the trip logs' files are moved out of the read. The storages are
    /// checked unless they were for this unit already.
    static ReadLists build(ReadSnapshot& read, kit::Settings& settings,
                           const std::optional<std::string>& storagesCheckedFor);
    /// ReadSnapshot::parse, then build: all of a read's work that is not the main thread's.
    static std::pair<ReadSnapshot, ReadLists> parse(
        kit::DeviceSnapshot snapshot, kit::Settings& settings,
        const std::optional<std::string>& storagesCheckedFor);
    /// Gives the lists to the AppModel::apply() of that read, which builds its own for any other
    /// read. Main thread only; one read at a time.
    static void handOver(const ReadSnapshot& read, ReadLists lists);
    static std::optional<ReadLists> takeFor(const ReadSnapshot& read);
    /// Checks the storages present against those seen before on the unit and keeps them; what
    /// to tell the user, if anything.
    static std::optional<std::string> checkStorages(kit::Settings& settings,
                                                    const std::string& unit,
                                                    const std::vector<std::string>& present,
                                                    std::vector<PendingLogLine>& log);
    /// A Route Planner route with its check against the planned line, the fix count and the
    /// strays it may be fixed with (reads and writes the line store).
    static PlannerRoute checked(PlannerRoute route, std::vector<std::string> missing,
                                std::int64_t addOnMaps);
};

}  // namespace pathwright::app
