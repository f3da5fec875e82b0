// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/track_commands.h"

#include <variant>

#include "base/stored_read.h"
#include "track/contour_profile.h"
#include "track/graph_band.h"
#include "track/track_profile.h"
#include "track/track_stats.h"
#include "track_edit/track_edit.h"

namespace pathwright::bridge::track {
namespace {

namespace profile = core::track_profile;
using call::Failure;
using call::Json;

// The whole file, or "{path}: {the reason}"; a pipe or a device under the path is refused at once.
std::variant<std::string, Failure> readWhole(const std::string& path) {
    base::StoredRead read = base::readStoredFile(path);
    // The bytes are moved out, not copied, since read ends with this function.
    if (read.found == base::StoredRead::Found::read) return std::move(read.bytes);
    return Failure{path + ": " + read.problem()};
}

}  // namespace

// The GPX text comes from one of two places, and both end up in the same view, so the parsing
// below is written once.
call::Answer stats(const call::Request& request) {
    // The bytes of a file the caller holds already, or the file at the path.
    std::string fromDisk;
    // Only a view: it points into the request's file or into fromDisk. That is why fromDisk is
    // declared out here and not in the branch that fills it; it has to live until the parsing is
    // over.
    std::string_view bytes;
    // Put before a GPX error. Bytes handed in have no path, so they go by this general name.
    std::string named = "the file";
    if (const call::File& file = request.file()) {
        bytes = std::string_view(reinterpret_cast<const char*>(file->data()), file->size());
    } else {
        const auto path = request.text("path");
        if (!path) return path.failure();
        auto read = readWhole(*path);
        if (auto* failure = std::get_if<Failure>(&read)) return *failure;
        fromDisk = std::move(std::get<std::string>(read));
        // Taken after the move, because a view of the string inside read would not be sure to hold
        // once that string is moved from.
        bytes = fromDisk;
        named = *path;
    }
    const auto read = core::track_stats::ofGpx(bytes);
    if (const auto* error = std::get_if<core::gpx_read::GpxError>(&read))
        return Failure{named + ": " + error->text()};
    // An explicit list, so a file with no figures answers [] and not null.
    Json answer = Json::array();
    for (const auto& figures : std::get<std::vector<core::track_stats::TrackStats>>(read))
        answer.push_back(core::track_stats::toJson(figures));
    return answer;
}

// Gets its bytes as stats does, file first and path second. The errors differ: one from reading
// the disk still begins with the path, but a GPX error is answered bare.
call::Answer profiles(const call::Request& request) {
    std::string fromDisk;
    std::string_view bytes;
    if (const call::File& file = request.file()) {
        bytes = std::string_view(reinterpret_cast<const char*>(file->data()), file->size());
    } else {
        const auto path = request.text("path");
        if (!path) return path.failure();
        auto read = readWhole(*path);
        if (auto* failure = std::get_if<Failure>(&read)) return *failure;
        fromDisk = std::move(std::get<std::string>(read));
        bytes = fromDisk;
    }
    const auto read = profile::ofGpx(bytes);
    if (const auto* error = std::get_if<core::gpx_read::GpxError>(&read))
        return Failure{error->text()};
    Json answer = Json::array();
    for (const auto& p : std::get<std::vector<profile::Profile>>(read))
        answer.push_back(profile::toJson(p));
    return answer;
}

call::Answer noMapProfile(const call::Request& request) {
    const auto name = request.text("name");
    if (!name) return name.failure();
    const auto line = request.line("line");
    if (!line) return line.failure();
    std::vector<core::model::Coordinate> points;
    points.reserve(line->size());
    // Each pair is latitude, then longitude: [47.1, 8.2] becomes lat 47.1, lon 8.2.
    for (const auto& pair : *line) points.push_back({pair[0], pair[1]});
    return profile::toJson(profile::fromContoursNone(*name, points));
}

// All three arguments have to be readable, "speed" included: unlike the optional flags of the trip
// commands, it has no default to fall back on.
call::Answer band(const call::Request& request) {
    const auto profiles = request.list("profiles", &profile::readProfile);
    if (!profiles) return profiles.failure();
    const auto names = request.texts("names");
    if (!names) return names.failure();
    const auto speed = request.flag("speed");
    if (!speed) return speed.failure();
    return profile::toJson(profile::band(*profiles, *names, *speed));
}

// "base" may be left out and then reaches the core as an empty optional; "what" may not.
call::Answer defaultName(const call::Request& request) {
    const auto base = request.optionalText("base");
    if (!base) return base.failure();
    const auto what = request.text("what");
    if (!what) return what.failure();
    return core::track_edit::defaultName(*base, *what);
}

call::Table figureCommands() {
    // Static, so the list outlives the call and a table that refers to it stays valid.
    static constexpr call::Command names[] = {
        {"track.stats", stats},
        {"track.profiles", profiles},
        {"track.noMapProfile", noMapProfile},
        {"track.band", band},
        {"track.defaultName", defaultName},
    };
    return {"track.", call::Step::own, names};
}

}  // namespace pathwright::bridge::track
