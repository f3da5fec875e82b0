// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/graph/graph_sources.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <memory>

#include "log/app_log.h"
#include "maps/garmin_map.h"
#include "state/app_model.h"
#include "state/drawn_map.h"
#include "state/graph/graph.h"
#include "state/history/history_keeper.h"
#include "state/history/history_text.h"
#include "state/planner/planner.h"
#include "support/file_read.h"
#include "track/track_graph.h"

namespace pathwright::app {

namespace {

using kit::TrackGraph::Profile;

/// The profile at `index` of the file's tracks, or nothing when the file has no such track.
GraphRead profileAt(std::span<const std::uint8_t> gpx, std::size_t index) {
    // Bytes that cannot be parsed give an error, which take logs as a failure. An index past the
    // last track gives an empty optional, which is only noted as left out.
    auto profiles = kit::TrackGraph::profiles(gpx);
    if (!profiles) return GraphRead(profiles.error().message);
    if (index >= profiles->size()) return GraphRead(std::optional<Profile>());
    return GraphRead(std::optional<Profile>(std::move((*profiles)[index])));
}

/// A negative index (or no bytes) delivers nothing.
GraphReadWork fromBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                        std::int64_t index) {
    // The false marks work that may run off the main thread. The lambda shares ownership of the
    // bytes, so they outlive the call that made it.
    return {false, [bytes = std::move(bytes), index]() -> GraphRead {
                if (!bytes || index < 0) return GraphRead(std::optional<Profile>());
                return profileAt(*bytes, std::size_t(index));
            }};
}

/// Heights of a line from the drawn map, which the work holds for as long as it runs; without
/// a map, the core's profile of a line with no heights, worked out on the main thread.
GraphReadWork lineProfile(std::shared_ptr<const kit::GarminMap> map, std::vector<Coordinate> line,
                          std::string name) {
    // The work keeps its own share of the map, so the profile can still be read if another map is
    // drawn meanwhile.
    if (map)
        return {false, [map = std::move(map), line = std::move(line), name = std::move(name)]() {
                    return GraphRead(map->profile(line, name));
                }};
    // The true makes step run this at once on the main thread instead of handing it to a
    // background task.
    return {true, [line = std::move(line), name = std::move(name)]() {
                kit::AppLog::note("graph: no Garmin map open, so a route's heights cannot be read");
                return GraphRead(kit::TrackGraph::noMap(line, name));
            }};
}

std::shared_ptr<const kit::GarminMap> drawnMap(const AppModel& model) {
    const auto& drawn = model.drawnMap().state().garminMap;
    return drawn ? drawn->map : nullptr;
}

/// A route's source: ":map" with a drawn map that can read heights, else ":nomap".
std::optional<GraphSource> routeSource(const AppModel& model, std::string prefix,
                                       const std::string& name, std::vector<Coordinate> line) {
    // A single point has no length to draw heights along, so it gives no source.
    if (line.size() < 2) return std::nullopt;
    auto map = drawnMap(model);
    GraphSource source;
    // Must come before the read function below moves map away. The two endings keep a profile made
    // without heights from being found in the cache once a map is drawn.
    source.id = std::move(prefix) + (map ? ":map" : ":nomap");
    source.name = name;
    // The line and name are copied in, so the read does not go back to the model for a route that
    // may have changed or gone.
    source.read = [map = std::move(map), line = std::move(line), name](const AppModel&) {
        return lineProfile(map, line, name);
    };
    return source;
}

// Gives nothing when the entry is no longer listed or there is no history to find its file in. The
// path is worked out here, while the file itself is read later, off the main thread.
std::optional<GraphSource> historySource(const AppModel& model, const std::string& id) {
    const auto& entries = model.historyKeeper().state().history;
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&](const kit::HistoryEntry& e) { return e.id == id; });
    const auto& history = model.historyKeeper().trackHistory();
    if (entry == entries.end() || !history) return std::nullopt;
    GraphSource source;
    // A recording that grew keeps its id, so the count tells the longer track from the kept one.
    source.id = fmt::format("history:{}:{}", entry->id, entry->points);
    source.name = HistoryText::title(*entry);
    source.read = [path = history->url(*entry)](const AppModel&) -> GraphReadWork {
        return {false, [path]() -> GraphRead {
                    const kit::FileRead file = kit::readWholeFile(path);
                    if (!file)
                        return GraphRead("Could not read " + path.string() + ": " + file.reason());
                    // Only the first track of the file is graphed.
                    return profileAt(file.bytes, 0);
                }};
    };
    return source;
}

// A route is graphed from the line the item carries, a track from the bytes of the device file it
// belongs to, and stops have nothing to graph.
std::optional<GraphSource> itemSource(const AppModel& model, const std::string& id) {
    const auto& items = model.items();
    const auto item =
        std::find_if(items.begin(), items.end(), [&](const DeviceItem& i) { return i.id == id; });
    if (item == items.end()) return std::nullopt;
    switch (item->kind) {
        case DeviceItem::Kind::stops:
            return std::nullopt;
        case DeviceItem::Kind::route:
            return routeSource(model, "item:" + item->id, item->name, item->line);
        case DeviceItem::Kind::track:
            break;
    }
    const auto& files = model.deviceFiles();
    const auto file = std::find_if(files.begin(), files.end(),
                                   [&](const auto& f) { return f.file.id == item->file.id; });
    // Without its file a track item gives no source at all, so nothing is read or logged for it.
    if (file == files.end()) return std::nullopt;
    GraphSource source;
    source.id = "item:" + item->id;
    source.name = item->name;
    // Only the file's id and the track's index are kept, not a pointer into the model's list,
    // which may be replaced before the read starts.
    source.read = [fileID = item->file.id, index = item->index](const AppModel& now) {
        // Looked up and copied when the read starts: the unit may have been read again since.
        const auto& read = now.deviceFiles();
        const auto found = std::find_if(read.begin(), read.end(),
                                        [&](const auto& f) { return f.file.id == fileID; });
        // The file has gone since the source was made. No bytes and a negative index give an empty
        // profile, so step leaves the source out without calling it an error.
        if (found == read.end()) return fromBytes(nullptr, -1);
        // The copy is made on the main thread, so the background work does not touch the model's
        // list.
        return fromBytes(std::make_shared<const std::vector<std::uint8_t>>(found->data), index);
    };
    return source;
}

std::optional<GraphSource> plannerSource(const AppModel& model, const std::string& id) {
    const auto& routes = model.plannerRoutes();
    const auto route = std::find_if(routes.begin(), routes.end(),
                                    [&](const PlannerRoute& r) { return r.id == id; });
    if (route == routes.end()) return std::nullopt;
    // The line is taken from the route as it is now; routeSource adds the map ending to the
    // prefix.
    return routeSource(model, "planner:" + route->id, route->route.name, route->route.path());
}

std::optional<GraphSource> logSource(const AppModel& model, const std::string& id) {
    const auto& logs = model.logs();
    const auto log =
        std::find_if(logs.begin(), logs.end(), [&](const TripLog& l) { return l.id == id; });
    if (log == logs.end()) return std::nullopt;
    GraphSource source;
    source.id = "log:" + log->id;
    source.name = log->title(model.now());
    // Finds the log again by id when the read starts, for the same reason as a device file, and
    // copies its bytes before the work leaves the main thread.
    source.read = [logID = log->id](const AppModel& now) {
        const auto& read = now.logs();
        const auto found =
            std::find_if(read.begin(), read.end(), [&](const TripLog& l) { return l.id == logID; });
        if (found == read.end()) return fromBytes(nullptr, -1);
        return fromBytes(std::make_shared<const std::vector<std::uint8_t>>(found->data), 0);
    };
    return source;
}

std::optional<GraphSource> rowSource(const AppModel& model, const Selection& row) {
    switch (row.list) {
        case RowList::history:
            return historySource(model, row.id);
        case RowList::items:
            return itemSource(model, row.id);
        case RowList::plannerRoutes:
            return plannerSource(model, row.id);
        case RowList::logs:
            return logSource(model, row.id);
        case RowList::stages:
            // Stages have no source, so they fall through to the empty result below.
            break;
    }
    return std::nullopt;
}

// Gives at most one source, the line of the open trip's plan preview. Without an open trip, a
// drawn map or at least two points there is nothing to graph.
std::vector<GraphSource> planSources(const AppModel& model) {
    const auto& tripID = model.planner().state().openTripID;
    auto map = drawnMap(model);
    if (!tripID || !model.drawnMap().state().garminMap) return {};
    const std::optional<Preview> preview = model.planner().planPreview();
    if (!preview || preview->line.size() < 2) return {};
    GraphSource source;
    source.id = planSourceId(*tripID, preview->line);
    source.name = preview->title;
    source.read = [map = std::move(map), line = preview->line,
                   name = preview->title](const AppModel&) { return lineProfile(map, line, name); };
    return {std::move(source)};
}

}  // namespace

std::string shortestText(double value) {
    // The shortest form of a double needs at most 24 characters, as in -2.2250738585072014e-308,
    // so 32 are enough. to_chars writes no closing zero, so the end pointer sets the length.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::uint64_t lineHash(const std::vector<Coordinate>& line) {
    // The standard FNV starting value, which is also the result for an empty line.
    std::uint64_t hash = 14695981039346656037ull;
    const auto mix = [&](double value) {
        // Hashes the exact bits, so the smallest change in a coordinate counts; 0.0 and -0.0
        // compare equal but hash differently.
        const auto bits = std::bit_cast<std::uint64_t>(value);
        for (int i = 0; i < 8; ++i) {
            // Takes the lowest byte first by shifting, so the result does not depend on the
            // machine's byte order: i = 1 shifts by 8 and picks the second lowest byte.
            hash ^= (bits >> (8 * i)) & 0xff;
            // Overflow is intended here: unsigned multiplication wraps at 64 bits.
            hash *= 1099511628211ull;
        }
    };
    for (const auto& point : line) {
        mix(point.lat);
        mix(point.lon);
    }
    return hash;
}

std::string planSourceId(const Uuid& trip, const std::vector<Coordinate>& line) {
    // front and back must not be called on an empty line, so it gets a short id of its own.
    if (line.empty()) return "plan:" + trip.text() + ":0";
    const auto& first = line.front();
    const auto& last = line.back();
    // For trip T and a line of two points from 1.5,2 to 3,4 this gives "plan:T:2:1.5,2:3,4:" and
    // the hash, padded to 16 hex digits.
    return fmt::format("plan:{}:{}:{},{}:{},{}:{:016x}", trip.text(), line.size(),
                       shortestText(first.lat), shortestText(first.lon), shortestText(last.lat),
                       shortestText(last.lon), lineHash(line));
}

std::vector<GraphSource> graphSources(const AppModel& model) {
    if (!model.graph().graphTab()) return {};
    if (model.tab() == Tab::plan) return planSources(model);
    const auto& selection = model.selection();
    if (selection.empty()) return {};
    std::vector<Selection> chosen;
    // Walks the list's rows instead of the selection, which gives display order. The list is that
    // of the selection's first entry; a selected row that is not in it is not graphed.
    for (const auto& row : model.rows(selection.begin()->list))
        if (selection.contains(row)) chosen.push_back(row);
    std::vector<GraphSource> sources;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        auto source = rowSource(model, chosen[i]);
        if (!source) continue;
        // Counts places among the chosen rows, not among the sources. With three rows chosen and
        // the second giving nothing, the others get 0 and 2; a sixth row starts again at 0.
        source->colorIndex = chosen.size() == 1 ? 0 : int(i % 5);
        sources.push_back(std::move(*source));
    }
    return sources;
}

}  // namespace pathwright::app
