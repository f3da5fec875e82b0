// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include "lines/line_store.h"
#include "log/app_log.h"
#include "route/route_builder.h"
#include "state/app_model.h"
#include "state/send_list.h"

namespace pathwright::app {

namespace {

// Puts routes on the list to send in three ways: a day from the planner, a corrected version of a
// trip on the GPS, and a trip sent again. Each picks a name, builds the route from its track,
// wraps the result with stageOf, adds it to stages_ and announces the change. A build that fails
// returns before the list is touched. The track that stagePlannedDay remembers under a base name
// is what the other two look up in LineStore, and without one they can only ask for the GPX file.
Stage stageOf(const Track& line, const std::string& source, std::string name,
              SendList::BuiltRoute built, std::vector<Coordinate> pinned) {
    Stage stage;
    stage.id = Uuid::random();
    stage.source = source;
    stage.origin = Stage::FromTrack{line, {}};
    stage.name = std::move(name);
    stage.include = true;
    stage.route = std::move(built.route);
    stage.line = std::move(built.line);
    stage.lengthKm = kit::Geo::lengthKm(stage.line);
    stage.held = built.held;
    stage.pinned = std::move(pinned);
    return stage;
}

}  // namespace

std::optional<Uuid> SendList::stagePlannedDay(const Track& line,
                                              const std::vector<Coordinate>& pinned,
                                              const std::string& name, const std::string& source) {
    // The list, the selection and the signals are used here without a lock, so the work must stay
    // on the main thread.
    model_.assertMain();
    const std::string base = kit::RouteNames::split(name).base;
    // Same source and same base name make a stage an earlier version of this day. The base is
    // compared, not the full name, so a version whose name was altered to be distinct is still
    // found.
    auto isEarlier = [&](const Stage& s) {
        return s.source == source && kit::RouteNames::split(s.name).base == base;
    };
    std::set<std::string> taken;
    // Names of earlier versions are left out, as those stages are about to go and should not push
    // the new one to another name.
    for (const auto& s : stages_)
        if (!isEarlier(s)) taken.insert(s.name);
    const std::string distinct = kit::RouteNames::distinct(name, taken);
    // The earlier version goes only once the new one is built, so a failed build loses no day.
    auto built = build(Stage::FromTrack{line, {}}, distinct, pinned);
    if (!built) return std::nullopt;
    // The ids are noted before the stages are erased, because stageFacts_ is keyed by id and its
    // entries would otherwise stay behind.
    std::vector<Uuid> gone;
    for (const auto& s : stages_)
        if (isEarlier(s)) gone.push_back(s.id);
    std::erase_if(stages_, isEarlier);
    for (const auto& id : gone) stageFacts_.erase(id);
    Stage stage = stageOf(line, source, distinct, std::move(*built), pinned);
    kit::LineStore::remember(kit::RouteNames::split(distinct).base, line, {});
    // Copied before the stage is moved into the list; the naming below and the caller both need
    // it.
    const Uuid id = stage.id;
    stages_.push_back(std::move(stage));
    giveFreeName(id);
    model_.emitGroup(&AppModel::sendListChanged);
    // Runs after the erase, since the selection may still point at an earlier version that has
    // gone.
    model_.pruneSelection();
    return id;
}

// Answers by the state of the fix: one that cannot be made does nothing, one already staged is
// brought into view, one waiting on the GPS gets instructions, and only what is left builds a new
// stage.
void SendList::stageFix(const PlannerRoute& planner) {
    model_.assertMain();
    const std::string name = planner.route.name;
    const std::string base = kit::RouteNames::split(name).base;
    const FixState state = fixState(planner);
    if (std::holds_alternative<FixState::CannotFix>(state.state)) return;
    if (const auto* staged = std::get_if<FixState::Staged>(&state.state)) {
        model_.setTab(Tab::toSend);
        // The tab opens even if no stage bears the name; the first match is selected.
        for (const auto& s : stages_)
            if (s.name == staged->name) {
                model_.select(Selection::stage(s.id));
                break;
            }
        return;
    }
    if (const auto* waiting = std::get_if<FixState::WaitingOnGPS>(&state.state)) {
        model_.show(
            waiting->name +
                " is already on the GPS as a file. Unplug the GPS and delete the trip " + name +
                " on its screen (" + plannerPlace() +
                "), plug it in again and click Re-send skipped on the Files list, then unplug.",
            false, std::nullopt);
        return;
    }
    // Looked up by base name, so a trip with an altered name still finds the track it came from.
    const auto line = kit::LineStore::track(base);
    if (!line) {
        model_.show("Drop the GPX file with " + base +
                        " on the app and send it again; the pins are "
                        "added then.",
                    true, std::nullopt);
        return;
    }
    // The route being fixed is taken even when the Route Planner's list has not caught up, so
    // the fix can never bear the name of what it replaces.
    auto taken = namesInUse(std::nullopt);
    taken.insert(name);
    const std::string newName = kit::RouteNames::next(base, taken);
    auto built = build(Stage::FromTrack{*line, {}}, newName, {});
    if (!built) return;
    // Read before built is moved into stageOf, for the message at the end.
    const auto held = built->held;
    Stage stage = stageOf(*line, "corrected " + name, newName, std::move(*built), {});
    // Ties the new stage to the trip it takes over from, by full name and not by base.
    stage.replaces = name;
    const Uuid id = stage.id;
    stages_.push_back(std::move(stage));
    model_.emitGroup(&AppModel::sendListChanged);
    model_.setTab(Tab::toSend);
    model_.select(Selection::stage(id));
    // Counted only once the build has worked, and under the base, so successive fixes add up: a
    // trip with 1 fix is stored with 2.
    kit::LineStore::store().countFix(base, planner.fixes + 1);
    // One pin is spelled out; any other number, zero included, is written as a figure.
    const std::string pins = held == 1 ? "one extra pin" : fmt::format("{} extra pins", held);
    std::string text = newName + " is ready, with " + pins + " where the GPS strayed.";
    if (!planner.mapAdvice.empty())
        text += mapAdviceText(planner);
    else
        text += " The GPS will not take it while the trip " + name +
                " is in its Route Planner, and only the GPS can delete a trip: unplug it, on its "
                "screen " +
                plannerPlace() + " \u2192 " + name +
                " \u2192 Delete, plug it in again. The Send button then wakes up.";
    model_.show(text, false, std::nullopt);
}

void SendList::sendAgain(const std::string& base) {
    model_.assertMain();
    const auto line = kit::LineStore::track(base);
    if (!line) {
        model_.show("The app no longer has the track for " + base +
                        ". Drop the GPX file you planned it in on the app.",
                    true, std::nullopt);
        return;
    }
    // The new name steers clear of those in use, so the trip goes out under a name of its own.
    const std::string newName = kit::RouteNames::next(base, namesInUse(std::nullopt));
    auto built = build(Stage::FromTrack{*line, {}}, newName, {});
    if (!built) return;
    Stage stage = stageOf(*line, "sent again", newName, std::move(*built), {});
    const Uuid id = stage.id;
    stages_.push_back(std::move(stage));
    // Announced before the selection below, so the stage is on the list by the time it is
    // selected.
    model_.emitGroup(&AppModel::sendListChanged);
    // Only the list forgets it: the base stays seen, so a trip not sent after all is listed again.
    std::erase(model_.read_.deletedTrips, base);
    // Sent after the base is erased, so listeners read the shortened list of deleted trips.
    model_.emitGroup(&AppModel::unitChanged);
    model_.setTab(Tab::toSend);
    model_.select(Selection::stage(id));
    model_.show(
        newName + " is on the list to send again. Send it, then unplug the GPS so it imports.",
        false, std::nullopt);
}

}  // namespace pathwright::app
