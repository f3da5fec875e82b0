// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/planned_lines.h"

#include "bridge/bridge.h"
#include "bridge/logged_call.h"
#include "bridge/shared_code_log.h"

namespace pathwright::kit {

namespace {

// The command's answer on the store's folder and file, or none when the call failed (logged).
template <class T>
std::optional<T> answered(const char* command, const PlannedLines& store,
                          Bridge::Arguments arguments) {
    // Both paths go in front of whatever the caller passes, so the methods below list only their
    // own arguments and cannot forget the store they act on.
    arguments.insert(arguments.begin(), {{"lines", Json(store.lines.string())},
                                         {"fixCounts", Json(store.fixCounts.string())}});
    return loggedCall<T>(command, arguments);
}

// Turns the empty optional of a failed call into the caller's fallback. The failure is already
// logged by then, so a method built on this needs no try block of its own for the call.
template <class T>
T callOr(const char* command, const PlannedLines& store, Bridge::Arguments arguments, T fallback) {
    return answered<T>(command, store, std::move(arguments)).value_or(std::move(fallback));
}

}  // namespace

// Calls the bridge directly instead of through callOr, because the exception's text has to reach
// the caller and callOr would leave it only in the log. The paths are therefore spelled out here.
base::Result<void, std::string> PlannedLines::remember(const std::string& name,
                                                       const Track& track) const {
    try {
        Bridge::call<JSONNull>("lines.remember", {{"lines", Json(lines.string())},
                                                  {"fixCounts", Json(fixCounts.string())},
                                                  {"name", Bridge::value(name)},
                                                  {"track", printedPlaces(track)}});
        return {};
    } catch (const std::exception& e) {
        SharedCodeLog::failed("lines.remember", e);
        return std::string(e.what());
    }
}

// Uses the same command as the other overload, with "kept" and "waypoints" in place of "track".
// track.taken() runs while the arguments are built, before the command does, so a call that then
// fails comes after the take.
base::Result<void, std::string> PlannedLines::remember(
    const std::string& name, KeptTrack&& track, const std::vector<Waypoint>& waypoints) const {
    try {
        Bridge::call<JSONNull>("lines.remember", {{"lines", Json(lines.string())},
                                                  {"fixCounts", Json(fixCounts.string())},
                                                  {"name", Bridge::value(name)},
                                                  {"kept", Json(track.taken())},
                                                  {"waypoints", Bridge::value(waypoints)}});
        return {};
    } catch (const std::exception& e) {
        SharedCodeLog::failed("lines.remember", e);
        return std::string(e.what());
    }
}

std::optional<Track> PlannedLines::track(const std::string& name) const {
    // T is itself an optional here, so answered() gives one optional inside another: the outer is
    // empty when the call failed, the inner when the core had no line. value_or folds both into
    // none.
    return callOr<std::optional<Track>>("lines.track", *this, {{"name", Bridge::value(name)}},
                                        std::nullopt);
}

bool PlannedLines::hasStops(const std::string& name) const {
    return callOr<bool>("lines.hasStops", *this, {{"name", Bridge::value(name)}}, false);
}

// The answer carries nothing, so a failure leaves its trace in the log alone and the caller is not
// told.
void PlannedLines::rememberStrays(const std::string& name,
                                  const std::vector<Coordinate>& places) const {
    if (places.empty()) return;
    callOr<JSONNull>("lines.rememberStrays", *this,
                     {{"name", Bridge::value(name)}, {"places", Bridge::value(places)}}, {});
}

PlannedLines::Strays PlannedLines::strays(const std::string& name) const {
    // Asks for raw Json, with null as the mark of a failed call, so that the decoding below can
    // fail separately.
    const Json answer =
        callOr<Json>("lines.strays", *this, {{"name", Bridge::value(name)}}, Json());
    try {
        const Json& o = fields::object(answer, "Strays");
        // Both lists are read before anything is returned: an answer with "strays" but no readable
        // "banned" gives two empty lists, not half a result.
        return {fields::required<std::vector<Coordinate>>(o, "strays"),
                fields::required<std::vector<Coordinate>>(o, "banned")};
    } catch (const std::exception& e) {
        // A failed call arrives here as null and was logged already; only an answer that came but
        // could not be read is logged now.
        if (!answer.is_null()) SharedCodeLog::failed("lines.strays", e);
        return {};
    }
}

void PlannedLines::banStrays(const std::string& name, const std::vector<Coordinate>& places) const {
    if (places.empty()) return;
    callOr<JSONNull>("lines.banStrays", *this,
                     {{"name", Bridge::value(name)}, {"places", Bridge::value(places)}}, {});
}

void PlannedLines::forgetStrays(const std::string& name) const {
    callOr<JSONNull>("lines.forgetStrays", *this, {{"name", Bridge::value(name)}}, {});
}

std::int64_t PlannedLines::fixCount(const std::string& name) const {
    return callOr<std::int64_t>("lines.fixCount", *this, {{"name", Bridge::value(name)}}, 0);
}

void PlannedLines::countFix(const std::string& name, std::int64_t atLeast) const {
    // The name and the bound travel in one command, with no fixCount() before it, so this side
    // never writes back a count it read earlier.
    callOr<JSONNull>("lines.countFix", *this,
                     {{"name", Bridge::value(name)}, {"atLeast", Bridge::value(atLeast)}}, {});
}

}  // namespace pathwright::kit
