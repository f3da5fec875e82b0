// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/lines_commands.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "gpx/kept_tracks.h"
#include "lines/line_store.h"
#include "model/model_json.h"
#include "route/route_builder.h"

namespace pathwright::bridge::lines {

namespace {

namespace model = core::model;
namespace store = core::lines;
using call::Answer;
using call::Json;
using call::Request;
using Store = std::shared_ptr<store::LineStore>;

// One store per lines folder and fix counts file, as the paths are given, for the whole run, so
// every command on the same pair sees the same strays and lines.
Store storeFor(const std::string& folder, const std::string& fixCounts) {
    static std::mutex lock;
    static std::map<std::pair<std::string, std::string>, Store> stores;
    std::lock_guard held(lock);
    auto& found = stores[{folder, fixCounts}];
    if (!found)
        found = std::make_shared<store::LineStore>(
            std::make_unique<store::DirStorage>(folder, fixCounts));
    return found;
}

// The store the arguments name; read before anything else of a lines command.
call::Read<Store> storeOf(const Request& request) {
    const auto folder = request.text("lines");
    if (!folder) return folder.failure();
    const auto fixCounts = request.text("fixCounts");
    if (!fixCounts) return fixCounts.failure();
    return storeFor(*folder, *fixCounts);
}

// Runs a command of a name: the store, then the name, then the command's own reading.
template <class Work>
Answer withName(const Request& request, Work work) {
    const auto lines = storeOf(request);
    if (!lines) return lines.failure();
    const auto name = request.text("name");
    if (!name) return name.failure();
    return work(**lines, *name);
}

// The kept track, taken out so that no later call finds it, with its ends named after the
// "waypoints" as route.namingEnds names them.
call::Read<model::Track> takenKept(const Request& request) {
    const auto number = request.count("kept");
    if (!number) return number.failure();
    const auto waypoints =
        request.at("waypoints").is_null()
            ? call::Read<std::vector<model::Waypoint>>(std::vector<model::Waypoint>{})
            : request.list("waypoints", &model::readWaypoint);
    if (!waypoints) return waypoints.failure();
    auto taken = gpx::keptTracks().take(static_cast<std::uintptr_t>(*number));
    if (!taken) return call::Failure{"kept: no track is kept under that number"};
    // Moved when no other call holds it: the line store keeps what it is given.
    model::Track track;
    if (taken.use_count() == 1)
        track = std::move(*taken);
    else
        track = *taken;
    taken.reset();
    if (track.points.size() >= 2 && !waypoints->empty()) {
        const model::Track ends = core::route_builder::namingEnds(
            model::Track{track.name, {track.points.front(), track.points.back()}}, *waypoints);
        track.points.front().name = ends.points.front().name;
        track.points.back().name = ends.points.back().name;
    }
    return track;
}

Answer remember(const Request& request) {
    return withName(request, [&](store::LineStore& lines, const std::string& name) -> Answer {
        auto track = request.at("kept").is_null() ? request.record("track", &model::readTrack)
                                                  : takenKept(request);
        if (!track) return track.failure();
        if (auto failed = lines.remember(name, *std::move(track)))
            return call::Failure{*std::move(failed)};
        return Json(nullptr);
    });
}

Answer track(const Request& request) {
    return withName(request, [](store::LineStore& lines, const std::string& name) -> Answer {
        const auto line = lines.track(name);
        if (!line) return Json(nullptr);
        return model::toJson(*line);
    });
}

Answer hasStops(const Request& request) {
    return withName(request, [](store::LineStore& lines, const std::string& name) -> Answer {
        return Json(lines.hasStops(name));
    });
}

// A command of a name and its "places", answering null.
template <class Change>
Answer withPlaces(const Request& request, Change change) {
    return withName(request, [&](store::LineStore& lines, const std::string& name) -> Answer {
        const auto places = request.list("places", &model::readCoordinate);
        if (!places) return places.failure();
        change(lines, name, *places);
        return Json(nullptr);
    });
}

Answer rememberStrays(const Request& request) {
    return withPlaces(request, [](store::LineStore& lines, const std::string& name,
                                  const auto& places) { lines.rememberStrays(name, places); });
}

Answer strays(const Request& request) {
    return withName(request, [](store::LineStore& lines, const std::string& name) -> Answer {
        return Json{{"strays", model::toJson(lines.strays(name))},
                    {"banned", model::toJson(lines.bannedStrays(name))}};
    });
}

Answer banStrays(const Request& request) {
    return withPlaces(request, [](store::LineStore& lines, const std::string& name,
                                  const auto& places) { lines.banStrays(name, places); });
}

Answer forgetStrays(const Request& request) {
    return withName(request, [](store::LineStore& lines, const std::string& name) -> Answer {
        lines.forgetStrays(name);
        return Json(nullptr);
    });
}

Answer fixCount(const Request& request) {
    return withName(request, [](store::LineStore& lines, const std::string& name) -> Answer {
        return Json(lines.fixCount(name));
    });
}

Answer countFix(const Request& request) {
    return withName(request, [&](store::LineStore& lines, const std::string& name) -> Answer {
        const auto atLeast = request.wholeNumber("atLeast");
        if (!atLeast) return atLeast.failure();
        lines.countFix(name, *atLeast);
        return Json(nullptr);
    });
}

// A lines name that no command has still reads the store's arguments first.
Answer unknown(const Request& request) {
    const auto lines = storeOf(request);
    if (!lines) return lines.failure();
    return call::Failure{"no such call: " + std::string(request.name())};
}

}  // namespace

call::Table commands() {
    static constexpr call::Command names[] = {
        {"lines.remember", remember},
        {"lines.track", track},
        {"lines.hasStops", hasStops},
        {"lines.rememberStrays", rememberStrays},
        {"lines.strays", strays},
        {"lines.banStrays", banStrays},
        {"lines.forgetStrays", forgetStrays},
        {"lines.fixCount", fixCount},
        {"lines.countFix", countFix},
    };
    return {"lines.", call::Step::lines, names, unknown};
}

}  // namespace pathwright::bridge::lines
