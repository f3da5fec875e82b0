// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip/trip_commands.h"

#include <map>

#include "base/utf8.h"
#include "trip/calendar.h"
#include "trip/trip_calculate.h"
#include "trip/trip_days.h"
#include "trip/trip_edit.h"
#include "trip/trip_json.h"
#include "trip/trip_route.h"
#include "trip/trip_split.h"
#include "trip/trip_store.h"

namespace pathwright::bridge::trip {
namespace {

namespace core = pathwright::core::trip;
using call::Answer;
using call::Failure;
using call::Json;
using call::Request;

// Only makes the record and answers it; nothing is written to a folder until the caller sends it
// to trips.save.
Answer newTrip(const Request& request) {
    const auto name = request.text("name");
    if (!name) return name.failure();
    const auto firstDay = request.optionalText("firstDay");
    if (!firstDay) return firstDay.failure();
    core::Trip trip = core::Trip::make(*name);
    trip.firstDay = *firstDay;
    // A leave time that cannot be read keeps the usual one.
    trip.leaveAt = request.wholeNumber("leaveAt").valueOr(trip.leaveAt);
    return core::toJson(trip);
}

Answer newStop(const Request& request) {
    const auto name = request.text("name");
    if (!name) return name.failure();
    const auto lat = request.number("lat");
    if (!lat) return lat.failure();
    const auto lon = request.number("lon");
    if (!lon) return lon.failure();
    return core::toJson(core::TripStop::make(*name, *lat, *lon));
}

// The one place where a trip is read with its legs' lines; a failure is handed on by each command
// as it stands.
call::Read<core::Trip> tripArgument(const Request& request) {
    return request.record("trip", &core::readTrip);
}

// "withoutLines": the caller keeps the legs' lines and sends each leg with its key instead; the
// days then come with the legs of their stretches in place of their lines.
bool withoutLines(const Request& request) { return request.flag("withoutLines").valueOr(false); }

// Chooses the reader by what the caller sends. The same linesKept has to go to dayJson later, so
// that the days are written in the form that fits the legs read here.
call::Read<core::Trip> tripArgument(const Request& request, bool linesKept) {
    if (linesKept) return request.record("trip", &core::readTripWithoutLines);
    return tripArgument(request);
}

Answer days(const Request& request) {
    // Read before the trip, because it decides both how the trip is read and how each day is
    // written.
    const bool linesKept = withoutLines(request);
    const auto trip = tripArgument(request, linesKept);
    if (!trip) return trip.failure();
    Json answer = Json::array();
    for (const core::TripDay& day : core::days(*trip))
        answer.push_back(dayJson(*trip, day, linesKept));
    return answer;
}

Answer missingLegs(const Request& request) {
    const auto trip = tripArgument(request);
    if (!trip) return trip.failure();
    Json answer = Json::array();
    for (const auto& [from, to] : core::missingLegs(*trip))
        answer.push_back(Json::array({from.id, to.id}));
    return answer;
}

Answer dropStaleLegs(const Request& request) {
    auto trip = tripArgument(request);
    if (!trip) return trip.failure();
    // The core changes a trip in place, so it gets a trip of its own, moved out of the read
    // result; that is why trip is not const here.
    core::Trip cleaned = *std::move(trip);
    core::dropStaleLegs(cleaned);
    return core::toJson(cleaned);
}

// Without a map every missing leg is straight, so no pair is ever off road.
Answer straight(const Request& request) {
    auto trip = tripArgument(request);
    if (!trip) return trip.failure();
    core::Trip worked = *std::move(trip);
    // No map name and no router. The legs are filled into worked, while the return value carries
    // only the off-road pairs or an error text.
    const auto offRoad = core::calculate(worked, std::nullopt, nullptr);
    if (!offRoad) return Failure{offRoad.error()};
    // "offRoad" is a count here, not the list of pairs.
    return Json{{"trip", core::toJson(worked)}, {"offRoad", offRoad->size()}};
}

Answer split(const Request& request) {
    auto trip = tripArgument(request);
    if (!trip) return trip.failure();
    // In seconds: a limit of eight hours is sent as 28800.
    const auto maxSeconds = request.number("maxSeconds");
    if (!maxSeconds) return maxSeconds.failure();
    core::Trip changed = *std::move(trip);
    // A text coming back means failure. The half-worked copy is then dropped and only the text is
    // answered, so the caller goes on with the trip it sent.
    if (const auto failed = core::splitIntoDays(changed, *maxSeconds)) return Failure{*failed};
    return core::toJson(changed);
}

Answer forGps(const Request& request) {
    const auto trip = tripArgument(request);
    if (!trip) return trip.failure();
    const auto number = request.count("day");
    if (!number) return number.failure();
    // Kept as a list, since routeName needs the number of days as well as the day itself.
    const auto all = core::days(*trip);
    for (const core::TripDay& day : all) {
        // Matched by the day's own number, not by its place in the list. The cast makes both sides
        // of the comparison unsigned.
        if (static_cast<std::uint64_t>(day.number) != *number) continue;
        const auto track = core::trackForDay(day, core::routeName(day, all.size()));
        // A day that exists but gives no track answers null; a number that matches no day is a
        // failure, below the loop.
        if (!track) return nullptr;
        Json points = Json::array();
        for (const core::DayPoint& point : track->points) {
            points.push_back({{"lat", point.at.lat},
                              {"lon", point.at.lon},
                              {"name", point.name ? Json(*point.name) : Json(nullptr)}});
        }
        Json holding = Json::array();
        // Bare [lat, lon] pairs, unlike the points above, which are objects with a name.
        for (const auto& at : track->holding) holding.push_back(Json::array({at.lat, at.lon}));
        return Json{
            {"name", track->name}, {"points", std::move(points)}, {"holding", std::move(holding)}};
    }
    return Failure{"no such day"};
}

// The edited trip's legs: a number stands for the leg at that position in the trip before, so
// an edit sends again only the legs it made.
call::Read<std::vector<core::TripLeg>> editedLegs(const Request& request, core::Trip& before,
                                                  bool linesKept) {
    const Json& given = request.at("legs");
    std::vector<core::TripLeg> legs;
    // From a leg's position in the old trip to its place in the new list. With old legs A, B, C
    // and "legs" [2, 0, 2], C moves to place 0 and A to place 1; the last 2 is found here and
    // copies place 0, giving C, A, C.
    std::map<std::uint64_t, std::size_t> movedTo;
    // Null means an edited trip without legs, not an unchanged one.
    if (given.is_null()) return legs;
    if (!given.is_array()) return Failure{"legs: expected a list"};
    legs.reserve(given.size());
    for (std::size_t i = 0; i < given.size(); ++i) {
        const Json& item = given[i];
        // Only whole numbers from zero up count as positions; -1 or 1.5 falls through to readLeg
        // like any other item.
        if (item.is_number_unsigned()) {
            const auto at = item.get<std::uint64_t>();
            // Checked before the number is used as an index: with three old legs, 2 is the last
            // one accepted.
            if (at >= before.legs.size())
                return Failure{"legs: " + std::to_string(i) + ": no leg " + std::to_string(at) +
                               " in the trip"};
            // Moved out of the trip before, whose days are worked out by now; a leg named twice
            // is copied from where it went.
            if (const auto moved = movedTo.find(at); moved != movedTo.end()) {
                const core::TripLeg again = legs[moved->second];
                legs.push_back(again);
            } else if (linesKept) {
                // Small without its line, and the days compare it with the one before.
                legs.push_back(before.legs[static_cast<std::size_t>(at)]);
            } else {
                // Noted before the push, while legs.size() is still the place this leg is about to
                // take.
                movedTo.emplace(at, legs.size());
                legs.push_back(std::move(before.legs[static_cast<std::size_t>(at)]));
            }
            continue;
        }
        // Not a position, so a leg sent in full. A fault names its place in the sent list, as in
        // "legs: 2: " and the reason.
        auto leg = core::readLeg(item);
        if (!leg) return Failure{"legs: " + std::to_string(i) + ": " + leg.reason()};
        legs.push_back(*std::move(leg));
    }
    return legs;
}

// One edit in one call: the trip before and the trip as the app changed it go in; out come the
// legs that still count, the stretches without one and the days that changed.
Answer edit(const Request& request) {
    const bool linesKept = withoutLines(request);
    auto read = tripArgument(request, linesKept);
    if (!read) return read.failure();
    core::Trip before = *std::move(read);
    auto edited = request.record("edited", &core::readTrip);
    if (!edited) return edited.failure();
    const bool allDays = request.flag("allDays").valueOr(false);
    std::vector<core::TripDay> beforeDays;
    // Has to come before editedLegs, which moves legs out of before; days worked out later would
    // lack them. With allDays nothing is compared, so the work is spared.
    if (!allDays) beforeDays = core::days(before);
    auto legs = editedLegs(request, before, linesKept);
    if (!legs) return legs.failure();
    core::Trip after = *std::move(edited);
    // Replaces whatever legs came inside "edited"; only the separate "legs" list counts.
    after.legs = *std::move(legs);
    const core::EditOutcome outcome = core::settleEdit(after);
    Json kept = Json::array();
    // Positions, not the legs themselves, so the caller picks them from the list it holds.
    for (const std::size_t at : outcome.kept) kept.push_back(at);
    Json missing = Json::array();
    for (const auto& [from, to] : outcome.missing) missing.push_back(Json::array({from.id, to.id}));
    Json days = Json::array();
    if (allDays) {
        for (const core::TripDay& day : outcome.days)
            days.push_back(dayJson(after, day, linesKept));
    } else {
        // changedDays gives places in outcome.days, so a 1 means the second day of the edited
        // trip. It gets the same linesKept, since without lines the days have to be compared by
        // other means.
        for (const std::size_t at :
             core::changedDays(before, beforeDays, after, outcome.days, linesKept))
            days.push_back(dayJson(after, outcome.days[at], linesKept));
    }
    return Json{{"kept", std::move(kept)},
                {"missing", std::move(missing)},
                {"dayCount", outcome.days.size()},
                {"days", std::move(days)}};
}

Answer all(const Request& request) {
    const auto folder = request.text("folder");
    if (!folder) return folder.failure();
    Json answer = Json::array();
    for (const core::Trip& trip : core::TripStore(*folder).all())
        answer.push_back(core::toJson(trip));
    return answer;
}

// The counterpart of trips.all: the files the store passed over, each with its reason, so that one
// bad file can be shown to the user.
Answer leftOut(const Request& request) {
    const auto folder = request.text("folder");
    if (!folder) return folder.failure();
    Json answer = Json::array();
    for (const auto& file : core::TripStore(*folder).leftOut())
        answer.push_back({{"file", pathwright::base::utf8::lenient(file.file.string())},
                          {"reason", file.reason}});
    return answer;
}

Answer save(const Request& request) {
    const auto folder = request.text("folder");
    if (!folder) return folder.failure();
    const auto trip = tripArgument(request);
    if (!trip) return trip.failure();
    // The store answers a text only when saving failed; success is answered as null.
    if (const auto failed = core::TripStore(*folder).save(*trip)) return Failure{*failed};
    return nullptr;
}

// Takes the trip's id, not a file name; finding the file is left to the store. As with save, null
// means success.
Answer remove(const Request& request) {
    const auto folder = request.text("folder");
    if (!folder) return folder.failure();
    const auto id = request.text("id");
    if (!id) return id.failure();
    if (const auto failed = core::TripStore(*folder).remove(*id)) return Failure{*failed};
    return nullptr;
}

}  // namespace

namespace {

Json stretchesJson(const core::TripDay& day) {
    Json stretches = Json::array();
    // A stretch without a leg gives null and is not skipped, so places still match: legs 0, none
    // and 2 become [0, null, 2].
    for (const auto& at : day.stretchLegs) stretches.push_back(at ? Json(*at) : Json(nullptr));
    return stretches;
}

}  // namespace

Json indexedDayJson(const core::Trip& trip, const core::TripDay& day) {
    const auto date = core::dateOfDay(trip, day.number);
    // A day without a date is passed on as an empty optional, not as an empty text.
    Json out = core::indexedJson(
        day, date ? std::optional<std::string>(core::dateText(*date)) : std::nullopt);
    out["stretches"] = stretchesJson(day);
    return out;
}

Json dayJson(const core::Trip& trip, const core::TripDay& day, bool linesKept) {
    const auto date = core::dateOfDay(trip, day.number);
    const std::optional<std::string> dated =
        date ? std::optional<std::string>(core::dateText(*date)) : std::nullopt;
    // The full form, with the day's line, for a caller that does not keep the lines itself.
    if (!linesKept) return core::toJson(day, dated);
    // The line is never printed: a long day's points cost more than the rest of the day.
    core::TripDay lineless;
    // Copied field by field to leave the line out. A field added to TripDay that toJson prints has
    // to be copied here too, or these callers get its default value.
    lineless.number = day.number;
    lineless.visits = day.visits;
    lineless.metres = day.metres;
    lineless.drivingSeconds = day.drivingSeconds;
    lineless.alongRoads = day.alongRoads;
    lineless.complete = day.complete;
    Json out = core::toJson(lineless, dated);
    // The line was left empty above; under this key it could be taken for the day's real line.
    out.erase("line");
    // Taken from day, since lineless was never given the stretches' legs.
    out["stretches"] = stretchesJson(day);
    return out;
}

call::Table commands() {
    static constexpr call::Command names[] = {
        {"trip.new", newTrip},
        {"trip.newStop", newStop},
        {"trip.days", days},
        {"trip.missingLegs", missingLegs},
        {"trip.dropStaleLegs", dropStaleLegs},
        {"trip.split", split},
        {"trip.straight", straight},
        {"trip.forGPS", forGps},
        {"trip.edit", edit},
    };
    // The dot is part of the prefix and keeps these names apart from "trips.", which does not
    // begin with "trip.".
    return {"trip.", call::Step::own, names};
}

call::Table storeCommands() {
    // "trips.delete" is answered by remove, because delete is a reserved word in C++.
    static constexpr call::Command names[] = {
        {"trips.all", all},
        {"trips.leftOut", leftOut},
        {"trips.save", save},
        {"trips.delete", remove},
    };
    return {"trips.", call::Step::own, names};
}

}  // namespace pathwright::bridge::trip
