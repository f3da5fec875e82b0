// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/gpx_commands.h"

#include <fmt/format.h>

#include <cmath>

#include "gpx/gpx_counts.h"
#include "gpx/gpx_read.h"
#include "gpx/gpx_write.h"
#include "gpx/kept_tracks.h"
#include "model/epoch_seconds.h"
#include "model/model_json.h"
#include "track/track_stats.h"

namespace pathwright::bridge::gpx {
namespace {

namespace model = core::model;
using call::Failure;
using call::Json;
template <class T>
using Read = call::Read<T>;

// Reads a list that may be left out: null gives an empty list, while a value that is present must
// read properly or its failure is returned.
template <class R>
Read<std::vector<R>> optionalList(const call::Request& request, std::string_view key,
                                  Read<R> (*reader)(const Json&)) {
    if (request.at(key).is_null()) return std::vector<R>{};
    return request.list(key, reader);
}

// There are two ways to fail: the value is not a number, or it is a number that epoch_seconds
// cannot turn into a time. The second names the key, as in "at: not a time".
Read<model::Instant> instant(const call::Request& request, std::string_view key) {
    const Read<double> seconds = request.number(key);
    if (!seconds) return seconds.failure();
    if (const auto at = model::epoch_seconds::time(*seconds)) return *at;
    return Failure{std::string(key) + ": not a time"};
}

// False for NaN and for either infinity, in either coordinate.
bool finite(const model::Coordinate& c) { return std::isfinite(c.lat) && std::isfinite(c.lon); }

// A unit refuses a file whose position reads "NaN"; say which item it was instead.
std::optional<Failure> unwritablePosition(const std::vector<model::Route>& routes,
                                          const std::vector<model::Waypoint>& waypoints) {
    // Routes are searched before waypoints and the first bad position ends the search, so one
    // failure names one item.
    for (std::size_t r = 0; r < routes.size(); ++r) {
        const auto& points = routes[r].points;
        for (std::size_t p = 0; p < points.size(); ++p) {
            if (!finite(points[p].coordinate)) {
                return Failure{fmt::format(
                    "routes: point {} of route {} (\"{}\") has a position that is not a "
                    "finite number",
                    p + 1, r + 1, routes[r].name)};
            }
        }
    }
    for (std::size_t w = 0; w < waypoints.size(); ++w) {
        if (!finite(waypoints[w].coordinate)) {
            return Failure{fmt::format(
                "waypoints: waypoint {} (\"{}\") has a position that is not a finite number", w + 1,
                waypoints[w].name)};
        }
    }
    return std::nullopt;
}

}  // namespace

// Reads the file once and prints the answer piece by piece as {"stats", "file", "kept"}, where the
// first and last appear only when asked for.
call::Answer read(const call::Request& request) {
    const call::File& file = request.file();
    if (!file) return Failure{"no file given"};
    const std::string_view bytes(reinterpret_cast<const char*>(file->data()), file->size());
    // With "stats", the figures track.stats gives of the same bytes, worked out in the same pass
    // rather than in a second read of a long file.
    const bool withStats = request.at("stats").is_boolean() && request.at("stats").get<bool>();
    // The type is tested first, so a missing "keep" or one such as 1 counts as false instead of
    // failing in get.
    const bool keepTracks = request.at("keep").is_boolean() && request.at("keep").get<bool>();
    // Filled by the reader as it goes, so its figures are complete only after read returns.
    // Without "stats" the reader gets no watcher.
    core::track_stats::FiguresWatcher figures;
    auto result = core::gpx_read::read(bytes, withStats ? &figures : nullptr);
    // Checked before any printing, so a failed read never gives half an answer.
    if (!result) return core::routes::failure(*result.error);
    // A unit's track log can be a hundred megabytes: print the answer from the records, into the
    // block the caller is given.
    // The figures go first, where the caller finds them without reading the points.
    call::JsonBuffer answer("{");
    if (withStats) {
        Json stats = Json::array();
        for (const auto& track : figures.figures) stats.push_back(core::track_stats::toJson(track));
        answer.append("\"stats\":");
        answer.append(stats.dump());
        // The comma can be written at once because "file" always follows.
        answer.push_back(',');
    }
    answer.append("\"file\":");
    // Has to come before the tracks are moved out below, or they would be missing from the printed
    // file.
    model::appendJson(*result.file, answer);
    if (keepTracks) {
        // Kept once printed, in place of being freed: the calls that follow name them.
        answer.append(",\"kept\":");
        // The tracks are moved, not copied, so result.file no longer holds them after this; what
        // keep returns is printed for the caller.
        answer.append(Json(keep(std::move(result.file->tracks))).dump());
    }
    answer.push_back('}');
    return answer;
}

// Answers only how many routes, tracks and waypoints there are, under the same "file" key that
// gpx.read uses.
call::Answer counts(const call::Request& request) {
    const call::File& file = request.file();
    if (!file) return Failure{"no file given"};
    const std::string_view bytes(reinterpret_cast<const char*>(file->data()), file->size());
    const auto result = core::gpx_read::counts(bytes);
    if (!result) return core::routes::failure(*result.error);
    const core::gpx_read::Counts& n = *result.counts;
    return Json{{"file", {{"routes", n.routes}, {"tracks", n.tracks}, {"waypoints", n.waypoints}}}};
}

// Reads every argument before anything is written, and the first failure ends the command in the
// order routes, waypoints, tracks, time. A request with none of the three lists is still valid and
// writes a file from empty ones.
call::Answer write(const call::Request& request) {
    auto routes = optionalList(request, "routes", &model::readRoute);
    if (!routes) return routes.failure();
    auto waypoints = optionalList(request, "waypoints", &model::readWaypoint);
    if (!waypoints) return waypoints.failure();
    auto tracks = optionalList(request, "tracks", &model::readTrack);
    if (!tracks) return tracks.failure();
    const auto time = instant(request, "time");
    if (!time) return time.failure();
    // Checked after all the reading, so a malformed argument is reported ahead of a position that
    // is not finite.
    if (auto failed = unwritablePosition(*routes, *waypoints)) return *std::move(failed);
    return Json(core::gpx_write::gpxWithTracks(*routes, *waypoints, *tracks, *time));
}

// Only turns the name into a file name; no time goes into it, unlike uniqueFileName.
call::Answer fileName(const call::Request& request) {
    const auto name = request.text("name");
    if (!name) return name.failure();
    return Json(core::gpx_write::fileName(*name));
}

call::Answer uniqueFileName(const call::Request& request) {
    // The time is read before the name, so if both are bad the time is the one reported.
    const auto at = instant(request, "at");
    if (!at) return at.failure();
    const auto name = request.text("name");
    if (!name) return name.failure();
    return Json(
        core::gpx_write::uniqueFileName(*name, *at, core::gpx_write::localOffsetSeconds(*at)));
}

// Hands the writer's own values to the caller, so that they are kept in one place and not repeated
// on the other side of the bridge.
call::Answer constants(const call::Request&) {
    namespace w = core::gpx_write;
    Json own = Json::array();
    for (const auto name : w::ownCreators) own.push_back(std::string(name));
    return Json{{"creator", std::string(w::creator)},
                {"ownCreators", std::move(own)},
                {"trackColor", std::string(w::trackColor)},
                {"handheldMinSpacingKm", w::handheldMinSpacingKm},
                {"handheldTrackMaxPoints", w::handheldTrackMaxPoints},
                {"holdReachKm", w::holdReachKm}};
}

call::Table commands() {
    // gpx.save and gpx.saveWords share this prefix but belong to the editor's saveCommands, so
    // they are not listed here.
    static constexpr call::Command names[] = {
        {"gpx.read", read},           {"gpx.write", write},
        {"gpx.fileName", fileName},   {"gpx.uniqueFileName", uniqueFileName},
        {"gpx.constants", constants}, {"gpx.counts", counts},
        {"gpx.release", release},
    };
    return {"gpx.", call::Step::routes, names};
}

}  // namespace pathwright::bridge::gpx
