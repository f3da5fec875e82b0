// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "gpx/garmin_gpx_writer.h"
#include "lines/line_store.h"
#include "log/app_log.h"
#include "maps/maps_needed.h"
#include "state/app_model.h"
#include "state/app_settings.h"
#include "state/send_list.h"

namespace pathwright::app {
namespace {

// Answers questions about the unit from its last read, and about the list to send under that
// unit's rules. The layout tests look at the primary storage alone and are false when there is
// none. readsGPXFolderAsIs builds on them and feeds SendList's routeOptions, which in turn shapes
// the part counts, texts and captions. Other methods work out name clashes, whether a route can be
// corrected, which stops are new and which maps are missing. Two of them write: recordMapsNeeded
// changes the settings and stageCaption fills a cache.
const DeviceStorage* primaryOf(const std::vector<DeviceStorage>& storages) {
    for (const auto& s : storages)
        if (s.primary) return &s;
    return nullptr;
}

// The set has already ordered the names and dropped repeats, so copying it out is enough.
std::vector<std::string> sortedDistinct(std::set<std::string> names) {
    return {names.begin(), names.end()};
}

// Compares ids as text because the caption memo is keyed by that text.
bool hasStage(const std::vector<Stage>& stages, const std::string& id) {
    return std::any_of(stages.begin(), stages.end(),
                       [&](const Stage& s) { return s.id.text() == id; });
}

// What a stage's caption is made of: ticking it or moving it keeps it.
bool sameCaptionFacts(const Stage& a, const Stage& b) {
    // These are the facts of the stage that its caption is worked out from. If a caption comes to
    // depend on another field, compare that field here too, or stageCaption will keep returning
    // the old text.
    return a.name == b.name && a.route == b.route && a.origin == b.origin;
}

}  // namespace

bool AppModel::isHandheld() const {
    const auto* primary = primaryOf(read_.storages);
    return primary && primary->layout == kit::DeviceLayout::handheld;
}

bool AppModel::isWatch() const {
    const auto* primary = primaryOf(read_.storages);
    return primary && primary->layout == kit::DeviceLayout::watch;
}

// A unit mounted as drives counts whatever its layout, so this is wider than isHandheld.
bool AppModel::readsGPXFolderAsIs() const {
    return isHandheld() || !read_.driveVolumes.empty() || isWatch();
}

bool AppModel::isOurs(const DeviceFile& file) const {
    // The file is looked up by id in the last read, since the creator is kept there and not in
    // DeviceFile. A file that was not read, or that names no creator, is not ours.
    for (const auto& f : read_.deviceFiles)
        if (f.file.id == file.id)
            return f.creator && kit::GarminGPXWriter::ownCreators().contains(*f.creator);
    return false;
}

std::optional<std::string> AppModel::storageLabel(const DeviceFile& file) const {
    // With a single storage a label would tell nothing apart, so there is none.
    if (read_.storages.size() < 2) return std::nullopt;
    for (const auto& s : read_.storages)
        if (s.id == file.storageID) return s.name;
    return std::nullopt;
}

// The list to send's reads under the unit's rules, and the maps its routes need.

kit::RouteOptions SendList::routeOptions() const {
    // Works on a copy and sets the flag at each call, so the options follow the unit now read.
    // Drive units and watches get handheld rules too.
    kit::RouteOptions options = options_;
    options.handheld = model_.readsGPXFolderAsIs();
    return options;
}

std::string SendList::plannerPlace() const {
    return model_.isHandheld() ? "its list of saved routes" : "Apps \u2192 Route Planner";
}

// Gathers names from the planner, the unit's routes and the stages. Passing a stage's id as except
// keeps that stage from clashing with itself, but the same name on the unit still counts.
std::set<std::string> SendList::namesInUse(const std::optional<Uuid>& except) const {
    std::set<std::string> names;
    for (const auto& r : model_.read_.plannerRoutes) names.insert(r.route.name);
    for (const auto& i : model_.read_.items)
        if (i.kind == DeviceItem::Kind::route) names.insert(i.name);
    for (const auto& s : stages_)
        if (!except || s.id != *except) names.insert(s.name);
    return names;
}

FixState SendList::fixState(const PlannerRoute& route) const {
    // A correction needs a check that found the route off its line, strays to work with, no
    // missing maps and no newer route in its place.
    const bool fixable = !route.supersededBy && route.missingMaps.empty() && route.check &&
                         !route.check->follows() && !route.usableStrays.empty();
    if (!fixable) return {FixState::CannotFix{}};
    const std::string base = kit::RouteNames::split(route.route.name).base;
    // The answer kept with the route wins; the line store is asked only when there is none.
    const bool stops =
        route.lineHasStops ? *route.lineHasStops : kit::LineStore::store().hasStops(base);
    if (!stops) return {FixState::CannotFix{}};
    // A later version on the list to send is reported before one on the unit, so with both present
    // the answer is Staged.
    for (const auto& s : stages_)
        if (kit::RouteNames::isLaterVersion(s.name, route.route.name))
            return {FixState::Staged{s.name}};
    // Only a later version still waiting or skipped holds back another correction; one with a
    // different status does not.
    for (const auto& i : model_.read_.items)
        if (i.kind == DeviceItem::Kind::route &&
            (i.status == DeviceItem::Status::waiting || i.status == DeviceItem::Status::skipped) &&
            kit::RouteNames::isLaterVersion(i.name, route.route.name))
            return {FixState::WaitingOnGPS{i.name}};
    return {FixState::CanFix{}};
}

std::optional<Track> SendList::trackToFollow(const Stage& stage) const {
    if (!model_.readsGPXFolderAsIs()) return std::nullopt;
    // Only a stage made from a track has a line to cut a followable track from.
    const auto* fromTrack = std::get_if<Stage::FromTrack>(&stage.origin);
    if (!fromTrack) return std::nullopt;
    return kit::RouteBuilder::trackToFollow(fromTrack->track, stage.name,
                                            kit::RouteOptions::handheldTrackMaxPoints());
}

std::string SendList::handheldRouteText(const Stage& stage) const {
    const auto options = routeOptions();
    const auto n = stage.route.points.size();
    const auto parts = kit::RouteBuilder::parts(stage.route, options).size();
    if (parts >= 2)
        return fmt::format(
            "{} pins, sent as {} routes of up to {} points (the most this GPS takes)", n, parts,
            options.maxPoints);
    if (!stage.fromTrack()) return fmt::format("a route with {} points", n);
    // The spacing is cut to whole kilometres, not rounded: 2.7 reads as 2.
    return fmt::format("a route with {} points (one at least every {} km on this GPS)", n,
                       static_cast<long long>(std::trunc(options.effectiveSpacingKm())));
}

std::int64_t SendList::routesToSend() const {
    return std::count_if(stages_.begin(), stages_.end(), [](const Stage& s) { return s.include; });
}

std::int64_t SendList::stopsToSend() const {
    // Counts per ticked set, so a new stop found in two ticked sets counts twice.
    std::int64_t count = 0;
    for (const auto& set : stopSets_)
        if (set.include) count += static_cast<std::int64_t>(newStops(set).size());
    return count;
}

std::vector<Waypoint> SendList::newStops(const StopSet& set) const {
    std::vector<Waypoint> fresh;
    for (const auto& w : set.waypoints) {
        const bool known = std::any_of(
            model_.read_.savedPlaces.begin(), model_.read_.savedPlaces.end(), [&](const auto& p) {
                // Both name and place must match. The same name 0.1 km away is known; the same
                // name 0.3 km away, or another name at the same spot, is new.
                return p.name == w.name && kit::Geo::distanceKm(p.coordinate, w.coordinate) < 0.2;
            });
        if (!known) fresh.push_back(w);
    }
    return fresh;
}

const DeviceStorage* SendList::destinationStorage() const {
    // No choice means the primary storage, but a chosen storage that is not in the read gives null
    // rather than falling back. The pointer leads into the model's read, so don't keep it past the
    // next one.
    if (!model_.read_.destination) return primaryOf(model_.read_.storages);
    for (const auto& s : model_.read_.storages)
        if (s.id == *model_.read_.destination) return &s;
    return nullptr;
}

std::vector<std::string> SendList::oldRoutesBlockingSend() const {
    std::vector<std::string> names;
    for (const auto& s : stages_) {
        if (!s.include || !s.replaces) continue;
        const bool inPlanner =
            std::any_of(model_.read_.plannerRoutes.begin(), model_.read_.plannerRoutes.end(),
                        [&](const PlannerRoute& r) { return r.route.name == *s.replaces; });
        // The search through names keeps the stages' order while listing a route once, even if two
        // stages replace it.
        if (inPlanner && std::find(names.begin(), names.end(), *s.replaces) == names.end())
            names.push_back(*s.replaces);
    }
    return names;
}

std::vector<MapStage> SendList::mapsToSend() const {
    std::vector<MapStage> ticked;
    for (const auto& m : mapStages_)
        if (m.include) ticked.push_back(m);
    return ticked;
}

std::vector<std::string> SendList::mapsNeeded(const std::string& routeName) const {
    if (!model_.read_.gpsUnit) return {};
    const auto stored =
        stringListDictionary(model_.parts_.settings.raw(SettingKeys::mapsNeededByGPS));
    // The key joins the unit with the route's base name, so versions of a route that share a base
    // share one entry.
    const auto found = stored.find(
        kit::MapsNeeded::key(*model_.read_.gpsUnit, kit::RouteNames::split(routeName).base));
    return found == stored.end() ? std::vector<std::string>{} : found->second;
}

std::vector<std::string> SendList::neededMapsMissing() const {
    // Names are compared in lower case, but the missing ones are listed as they were stored.
    std::set<std::string> present;
    for (const auto& m : model_.read_.maps) present.insert(kit::DeviceRules::lowerCased(m.name));
    std::set<std::string> missing;
    for (const auto& r : model_.read_.plannerRoutes)
        for (const auto& name : mapsNeeded(r.route.name))
            if (!present.contains(kit::DeviceRules::lowerCased(name))) missing.insert(name);
    return sortedDistinct(std::move(missing));
}

std::vector<std::string> SendList::neededMapsMissingForSend() const {
    std::set<std::string> present;
    for (const auto& m : model_.read_.maps) present.insert(kit::DeviceRules::lowerCased(m.name));
    // Ticked maps count as present under the name they will have on the unit, because they go with
    // this send.
    for (const auto& m : mapsToSend()) present.insert(kit::DeviceRules::lowerCased(m.sendName()));
    std::set<std::string> missing;
    for (const auto& s : stages_)
        if (s.include)
            for (const auto& name : mapsNeeded(s.name))
                if (!present.contains(kit::DeviceRules::lowerCased(name))) missing.insert(name);
    return sortedDistinct(std::move(missing));
}

void SendList::recordMapsNeeded(const std::vector<std::string>& routes,
                                const std::vector<std::string>& present) {
    if (present.empty() || routes.empty()) return;
    if (!model_.read_.gpsUnit) {
        kit::AppLog::note(fmt::format(
            "not remembering which maps {} route(s) went with: this GPS has no unit ID, so a "
            "later send could not tell it from another GPS",
            routes.size()));
        return;
    }
    // The whole dictionary is read, changed and written back once, which keeps the entries of
    // other units and routes.
    auto stored = stringListDictionary(model_.parts_.settings.raw(SettingKeys::mapsNeededByGPS));
    for (const auto& route : routes) {
        auto& names =
            stored[kit::MapsNeeded::key(*model_.read_.gpsUnit, kit::RouteNames::split(route).base)];
        // Joins the maps with those remembered before, so an entry only grows: A and B stored,
        // with B and C present, becomes A, B and C.
        std::set<std::string> all(names.begin(), names.end());
        all.insert(present.begin(), present.end());
        names.assign(all.begin(), all.end());
    }
    model_.parts_.settings.setRaw(SettingKeys::mapsNeededByGPS, nlohmann::json(stored));
}

std::string SendList::mapAdviceText(const PlannerRoute& route) const {
    if (route.mapAdvice.empty()) return {};
    const std::string times = route.fixes == 2 ? "twice" : fmt::format("{} times", route.fixes);
    std::string text = " Corrected " + times +
                       " and still not on your line, and no specialised map is on the GPS: it is "
                       "calculating on Garmin's own roads, which may not have the ones you "
                       "planned, so it may never match exactly.";
    std::vector<std::string> listed;
    // At most four maps are listed, to keep the text short.
    for (const auto& m : route.mapAdvice)
        if (m.worksOnDriveSmart && listed.size() < 4)
            listed.push_back(m.name + " (" + (m.free ? "free" : "paid") + ", " + m.formats + ", " +
                             m.site + ")");
    if (!listed.empty()) {
        text += " Maps for this area: ";
        for (std::size_t i = 0; i < listed.size(); ++i) text += (i ? "; " : "") + listed[i];
        text += ". Drop the map file on the app to send it.";
    }
    for (const auto& m : route.mapAdvice)
        if (!m.worksOnDriveSmart) {
            // Only the first map that does not work on this kind of unit is explained.
            text += " " + m.name + ": " + m.note + ".";
            break;
        }
    return text;
}

// Keeps each caption beside the stage, options and folder rule it was made from, so a later call
// can tell whether it still holds.
struct SendList::StageCaptionMemo {
    struct Entry {
        Stage stage;
        kit::RouteOptions options;
        bool asIs = false;
        StageCaption caption;
    };
    std::map<std::string, Entry> entries;
};

// Returns a reference into the memo. It stays good while other stages are added, as map entries
// don't move, but ends when this stage's entry is pruned, and its text changes when the entry is
// made again.
const SendList::StageCaption& SendList::stageCaption(const Stage& stage) const {
    if (!stageCaptions_) stageCaptions_ = std::make_shared<StageCaptionMemo>();
    const kit::RouteOptions options = routeOptions();
    const bool asIs = model_.readsGPXFolderAsIs();
    auto& entries = stageCaptions_->entries;
    const std::string id = stage.id.text();
    if (const auto found = entries.find(id);
        found != entries.end() && found->second.options == options && found->second.asIs == asIs &&
        sameCaptionFacts(found->second.stage, stage))
        return found->second.caption;
    // Entries of stages that left the list are dropped here, on a miss only, so a hit costs no
    // sweep. This must come before the new entry is made, or a stage not on the list would lose it
    // before the return.
    std::erase_if(entries, [&](const auto& e) { return !hasStage(stages_, e.first); });
    StageCaption caption;
    // The list to send keeps the route's facts per stage; a stage not on it is worked out here.
    if (const StageFacts* facts = stageFacts(stage.id)) {
        caption.follows = facts->trackToFollow.has_value();
        caption.parts = facts->parts.size();
        caption.pinWarning = facts->pinWarning;
    } else {
        caption.follows = trackToFollow(stage).has_value();
        caption.parts = kit::RouteBuilder::parts(stage.route, options).size();
        caption.pinWarning = kit::RouteBuilder::pinWarning(stage.route, options);
    }
    caption.routeText = handheldRouteText(stage);
    auto& entry = entries[id];
    entry = {stage, options, asIs, std::move(caption)};
    return entry.caption;
}

}  // namespace pathwright::app
