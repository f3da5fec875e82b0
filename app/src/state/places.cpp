// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/places.h"

#include <fmt/format.h>

#include <QCollator>
#include <QLocale>
#include <QObject>
#include <QString>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>
#include <set>
#include <sstream>

#include "log/app_log.h"
#include "state/drawn_map.h"
#include "state/planner/planner.h"
#include "state/send_list.h"
#include "support/app_folders.h"

namespace pathwright::app {

using kit::AppLog;
using kit::UserPlace;
namespace Places = kit::Places;

namespace {

// Edits the user's saved places in the app state and writes the list to disk after each change to
// it. A change to the list goes through an edit of PlacesState, then keepPlaces, which saves the
// whole list; ticks, the open place and the drag are state alone and are not written. The load
// comes first: it can raise loadDoubtful, which makes keepPlaces read the file again and merge
// before writing. A drag is split in two, its id in PlacesState and its position in PlacesExtra,
// and placeDrag joins them for the preview.
constexpr double sameFoundPlaceKm = 0.05;
// Past this many names the sort compares keys made once per name, not the names themselves.
constexpr std::size_t keyedSortFrom = 64;
const std::string myPlaces = "My places";

// What the places keep beside PlacesState: where a dragged place is now, and whether the load
// found places.json but read no place from it. A child of the model, gone with it.
class PlacesExtra : public QObject {
  public:
    // Given to QObject as a child of the model, so the model deletes it and nothing here has to.
    explicit PlacesExtra(QObject* parent) : QObject(parent) {}
    // Holds a position only while PlacesState has a placeDrag id. It is not cleared when a drag
    // ends, so read it through placeDrag, which checks the id first.
    Coordinate dragAt;
    // Set by loadPlaces, read and cleared by keepPlaces. While it is true, an empty list in memory
    // is no proof that the file was empty.
    bool loadDoubtful = false;
};

const PlacesExtra* extraOf(const AppModel& model) {
    return model.findChild<PlacesExtra*>(QString(), Qt::FindDirectChildrenOnly);
}

PlacesExtra& extraOf(AppModel& model) {
    auto* extra = model.findChild<PlacesExtra*>(QString(), Qt::FindDirectChildrenOnly);
    return extra ? *extra : *new PlacesExtra(&model);
}

// The pointer goes into the vector itself, so it holds only until a place is added or erased.
// Callers that go on to change the list copy the place or look it up again.
UserPlace* placeWithID(std::vector<UserPlace>& places, const std::string& id) {
    const auto it =
        std::find_if(places.begin(), places.end(), [&](const UserPlace& p) { return p.id == id; });
    return it == places.end() ? nullptr : &*it;
}

const UserPlace* placeWithID(const std::vector<UserPlace>& places, const std::string& id) {
    // The cast lets both overloads share one search. That search changes nothing, and the result
    // is const again on the way out.
    return placeWithID(const_cast<std::vector<UserPlace>&>(places), id);
}

// Takes blanks off the two ends and leaves inner ones: "  Old mill " gives "Old mill". A text of
// blanks alone gives an empty string, which renamePlace refuses.
std::string placeNameTrimmed(const std::string& text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t from = 0, to = text.size();
    while (from < to && blank(text[from])) ++from;
    while (to > from && blank(text[to - 1])) --to;
    return text.substr(from, to - from);
}

// One decimal below 10 km, from the unrounded distance; whole kilometres from 10 up.
std::string movedText(double km) {
    // The limit is tested before rounding, so 9.96 gives "10.0" while 10.4 gives "10".
    if (km < 10) return fmt::format("{:.1f}", km);
    return fmt::format("{}", static_cast<long long>(std::round(km)));
}

}  // namespace

std::filesystem::path SavedPlaces::placesFolder(const AppModel& model) {
    if (model.drawnMap().state().placesFolderOverride)
        return *model.drawnMap().state().placesFolderOverride;
    return kit::AppFolders::data();
}

namespace {

// None means the file could not be opened; an empty file gives an empty string instead. Binary
// mode keeps line ends as they are, so that keptAside compares the true bytes.
std::optional<std::string> bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The copy the core kept of a list it could not read: the one beside it with the same bytes
// ("places.json.unreadable", "places.json.unreadable 2", ...). None for a list that reads as
// empty, of which no copy is kept.
std::optional<std::filesystem::path> keptAside(const std::filesystem::path& list) {
    const auto bytes = bytesOf(list);
    if (!bytes) return std::nullopt;
    // The numbers are taken to run without a gap, so the first name that does not exist ends the
    // search. The limit of 999 names keeps the loop finite.
    for (int number = 1; number < 1000; ++number) {
        std::filesystem::path aside = list;
        aside += number == 1 ? std::string(".unreadable") : ".unreadable " + std::to_string(number);
        // With an error code, exists gives false on a failure instead of throwing, and the search
        // ends there as for a missing file.
        std::error_code missing;
        if (!std::filesystem::exists(aside, missing)) return std::nullopt;
        // A copy that cannot be opened gives none, which differs from the bytes in hand, so the
        // search moves on to the next number.
        if (bytesOf(aside) == bytes) return aside;
    }
    return std::nullopt;
}

}  // namespace

void SavedPlaces::loadPlaces() {
    const std::filesystem::path folder = placesFolder(model_);
    auto read = Places::all(folder);
    // A failed read becomes an empty list, so the app starts either way; the difference survives
    // only in read, which the doubt below still tests.
    std::vector<UserPlace> places = read ? *std::move(read) : std::vector<UserPlace>{};
    // An empty answer for a file that is there may be a file the core could not read: the first
    // keep reads it again, so what it holds is not written over.
    std::error_code code;
    const bool fileThere = std::filesystem::exists(folder / "places.json", code);
    // Worked out before places is moved into the state, since its emptiness means nothing after
    // that. A missing file with a good, empty answer leaves no doubt; a file that is there with no
    // places in it does, even if it is truly empty.
    extraOf(model_).loadDoubtful = places.empty() && (fileThere || !read);
    model_.drawnMap().edit([&](PlacesState& s) { s.places = std::move(places); });
    AppLog::note(fmt::format("places: {} read", model_.drawnMap().state().places.size()));
    // A message needs a copy with the same bytes as well as an empty list, so a list the user
    // emptied does not raise an alarm when no copy of it exists.
    if (model_.drawnMap().state().places.empty() && fileThere)
        if (const auto kept = keptAside(folder / "places.json"))
            model_.show("Your places could not be read, so the list starts empty. What " +
                            kept->parent_path().string() + "/places.json held is kept as " +
                            kept->filename().string() + ".",
                        true, kept->string());
}

// Called after the state has been edited, because it saves what the state holds at that moment. A
// failed save is shown but does not undo the edit, so the next successful keep writes that change
// too.
void SavedPlaces::keepPlaces() {
    PlacesExtra& extra = extraOf(model_);
    if (extra.loadDoubtful) {
        auto again = Places::all(placesFolder(model_));
        if (again && !again->empty()) {
            // Places from the file come first, then those in memory whose id the file lacks: A and
            // B on disk with C made since the load give A, B, C. For an id in both, the file's
            // version stays.
            std::vector<UserPlace> merged = *std::move(again);
            std::set<std::string> ids;
            for (const UserPlace& p : merged) ids.insert(p.id);
            for (const UserPlace& p : model_.drawnMap().state().places)
                if (!ids.contains(p.id)) merged.push_back(p);
            model_.drawnMap().edit([&](PlacesState& s) { s.places = std::move(merged); });
            AppLog::note(fmt::format("places: {} read again before keeping",
                                     model_.drawnMap().state().places.size()));
        }
        // The core sets aside a file it still cannot read, so writing no longer loses it.
        if (again) extra.loadDoubtful = false;
    }
    if (const auto failed = Places::save(model_.drawnMap().state().places, placesFolder(model_)))
        model_.show("Your places could not be kept: " + *failed, true, std::nullopt);
}

void SavedPlaces::showPlaces(bool on) {
    model_.drawnMap().edit([&](PlacesState& s) {
        s.planShowsPlaces = on;
        // The wait for a map click ends in both directions, so a click made after the face changes
        // does not make a place.
        s.newPlaceWaiting = false;
        if (!on) {
            s.openPlaceID.reset();
            s.pickingSymbol = false;
        }
    });
    // A counter instead of a flag, so each call changes the state, even when the face was already
    // on show.
    model_.planner().edit([](PlanState& s) { ++s.planFocus; });
}

void SavedPlaces::toggleNewPlace() {
    model_.drawnMap().edit([](PlacesState& s) {
        s.newPlaceWaiting = !s.newPlaceWaiting;
        s.pickingSymbol = false;
    });
}

void SavedPlaces::stopWaitingForPlace() {
    // With no wait under way nothing is touched, so an open symbol picker stays open.
    if (!model_.drawnMap().state().newPlaceWaiting) return;
    model_.drawnMap().edit([](PlacesState& s) {
        s.newPlaceWaiting = false;
        s.pickingSymbol = false;
    });
}

std::string SavedPlaces::freePlaceName(const AppModel& model, const std::string& base) {
    const auto& places = model.drawnMap().state().places;
    const auto taken = [&](const std::string& name) {
        return std::any_of(places.begin(), places.end(),
                           [&](const UserPlace& p) { return p.name == name; });
    };
    if (!taken(base)) return base;
    // Ends because the list is finite. The lowest free number wins: with "New place" and "New
    // place 3" saved, the answer is "New place 2".
    for (std::size_t n = 2;; ++n) {
        std::string name = fmt::format("{} {}", base, n);
        if (!taken(name)) return name;
    }
}

void SavedPlaces::makePlace(Coordinate at) {
    // The wait ends before the place is made, so it is over even when Places::make gives nothing.
    model_.drawnMap().edit([](PlacesState& s) { s.newPlaceWaiting = false; });
    auto made = Places::make(freePlaceName(model_, "New place"), at, "flag");
    if (!made) return;
    // Copied now, since made is moved into the list before the id is needed to open the place.
    const std::string id = made->id;
    model_.drawnMap().edit([&](PlacesState& s) { s.places.push_back(std::move(*made)); });
    keepPlaces();
    // Opened after the keep, which may have replaced the whole list with a merged one. Making a
    // place also drops the last deleted one, so putPlaceBack can no longer restore it.
    model_.drawnMap().edit([&](PlacesState& s) {
        s.openPlaceID = id;
        s.placeDeleted.reset();
    });
    AppLog::note("places: a new place made on the map");
}

bool SavedPlaces::isSaved(const AppModel& model, const kit::FoundPlace& place) {
    const Coordinate there{place.lat, place.lon};
    const auto& places = model.drawnMap().state().places;
    return std::any_of(places.begin(), places.end(), [&](const UserPlace& p) {
        return p.name == place.name &&
               kit::Geo::distanceKm(p.coordinate(), there) < sameFoundPlaceKm;
    });
}

void SavedPlaces::savePlace(const kit::FoundPlace& place) {
    // Saving the same found place twice does nothing. Both name and distance must match, so two
    // places of one name 0.2 km apart are both saved.
    if (isSaved(model_, place)) return;
    auto made =
        Places::make(place.name, {place.lat, place.lon}, Places::symbolForCategory(place.category));
    if (!made) return;
    model_.drawnMap().edit([&](PlacesState& s) { s.places.push_back(std::move(*made)); });
    keepPlaces();
    AppLog::note("places: a place of the map saved");
}

void SavedPlaces::openPlace(const std::optional<std::string>& id) {
    model_.drawnMap().edit([&](PlacesState& s) {
        s.openPlaceID = id && id == s.openPlaceID ? std::nullopt : id;
        s.pickingSymbol = false;
    });
    model_.planner().edit([](PlanState& s) { ++s.planFocus; });
}

// The new name may equal another place's: freePlaceName is used for new places on the map, not
// here.
void SavedPlaces::renamePlace(const std::string& id, const std::string& name) {
    const std::string trimmed = placeNameTrimmed(name);
    if (trimmed.empty() || !placeWithID(model_.drawnMap().state().places, id)) return;
    // The lookup inside the edit is dereferenced untested, so the test for a known id above must
    // stay ahead of it. The two setters below rely on the same order.
    model_.drawnMap().edit([&](PlacesState& s) { placeWithID(s.places, id)->name = trimmed; });
    keepPlaces();
}

// The note is stored as given, untrimmed, and an empty one clears it. Each call writes the whole
// list to disk.
void SavedPlaces::setPlaceNote(const std::string& id, const std::string& note) {
    if (!placeWithID(model_.drawnMap().state().places, id)) return;
    model_.drawnMap().edit([&](PlacesState& s) { placeWithID(s.places, id)->note = note; });
    keepPlaces();
}

void SavedPlaces::setPlaceSymbol(const std::string& id, const std::string& key) {
    if (!placeWithID(model_.drawnMap().state().places, id)) return;
    model_.drawnMap().edit([&](PlacesState& s) { placeWithID(s.places, id)->symbol = key; });
    keepPlaces();
}

void SavedPlaces::setPickingSymbol(bool picking) {
    model_.drawnMap().edit([&](PlacesState& s) { s.pickingSymbol = picking; });
}

std::optional<PlaceDrag> SavedPlaces::placeDrag(const AppModel& model) {
    const auto& id = model.drawnMap().state().placeDrag;
    const PlacesExtra* extra = extraOf(model);
    if (!id || !extra) return std::nullopt;
    return PlaceDrag{*id, extra->dragAt};
}

void SavedPlaces::setPlaceDrag(std::optional<PlaceDrag> drag) {
    // A repeat of the same id and position, or an end when nothing is dragged, makes no edit.
    if (drag == placeDrag(model_)) return;
    // Set before the edit, so whatever reads placeDrag from the edit on gets the new position with
    // the id.
    if (drag) extraOf(model_).dragAt = drag->at;
    model_.drawnMap().edit(
        [&](PlacesState& s) { s.placeDrag = drag ? std::optional(drag->id) : std::nullopt; });
}

void SavedPlaces::movePlace(const std::string& id, Coordinate to) {
    if (placeWithID(model_.drawnMap().state().places, id)) {
        // The place takes its new position before the drag is cleared, so a preview drawn between
        // the two steps measures from the new spot.
        model_.drawnMap().edit(
            [&](PlacesState& s) { placeWithID(s.places, id)->setCoordinate(to); });
        keepPlaces();
    }
    model_.drawnMap().edit([](PlacesState& s) { s.placeDrag.reset(); });
    AppLog::note("places: a place moved");
}

void SavedPlaces::deletePlace(const std::string& id) {
    const UserPlace* found = placeWithID(model_.drawnMap().state().places, id);
    if (!found) return;
    // A copy, because found points into the vector that the edit is about to erase from.
    UserPlace removed = *found;
    model_.drawnMap().edit([&](PlacesState& s) {
        std::erase_if(s.places, [&](const UserPlace& p) { return p.id == id; });
        // The tick goes with the place; otherwise the preview's TICKED figure would count a place
        // no longer listed.
        s.placesTicked.erase(id);
        if (s.openPlaceID == id) s.openPlaceID.reset();
        // Room for one place: a second deletion replaces the first, which can then not be put
        // back.
        s.placeDeleted = std::move(removed);
    });
    keepPlaces();
    AppLog::note("places: a place deleted");
}

void SavedPlaces::putPlaceBack() {
    if (!model_.drawnMap().state().placeDeleted) return;
    model_.drawnMap().edit([](PlacesState& s) {
        // Returns at the end of the list with its old id, unticked and not opened. Its old slot
        // shows only among equal names, since placesInOrder sorts the rest.
        s.places.push_back(std::move(*s.placeDeleted));
        s.placeDeleted.reset();
    });
    keepPlaces();
}

void SavedPlaces::togglePlaceTick(const std::string& id) {
    model_.drawnMap().edit([&](PlacesState& s) {
        // erase returns how many ids it took out, so zero means the place was not ticked and is
        // ticked now.
        if (!s.placesTicked.erase(id)) s.placesTicked.insert(id);
    });
}

void SavedPlaces::tickAllPlaces() {
    model_.drawnMap().edit([](PlacesState& s) {
        for (const UserPlace& p : s.places) s.placesTicked.insert(p.id);
    });
}

void SavedPlaces::addPlaceToTrip(const std::string& id) {
    const UserPlace* found = placeWithID(model_.drawnMap().state().places, id);
    // The empty test also guards the front() below, which needs at least one trip.
    if (!found || model_.planner().state().trips.empty()) return;
    // Copied before the planner opens the trip and the state is edited, so the stop does not
    // depend on a pointer into the list.
    const UserPlace place = *found;
    model_.planner().open(model_.planner().state().trips.front().id);
    model_.drawnMap().edit([](PlacesState& s) { s.planShowsPlaces = false; });
    model_.drawnMap().addStop(place.coordinate(), place.name);
}

void SavedPlaces::putPlacesInToSend() {
    // Follows the saved order, not the order of ticking, and passes over ticked ids that match no
    // place.
    std::vector<UserPlace> chosen;
    for (const UserPlace& p : model_.drawnMap().state().places)
        if (model_.drawnMap().state().placesTicked.contains(p.id)) chosen.push_back(p);
    if (chosen.empty()) return;
    std::vector<StopSet> sets = model_.sendList().stopSets();
    // The earlier set from here is replaced, not joined: sending three places, ticking a fourth
    // and sending again leaves one set of four. Sets with another source stay.
    std::erase_if(sets, [](const StopSet& set) { return set.source == myPlaces; });
    sets.push_back(
        StopSet{Uuid::random(), myPlaces, Places::waypoints(chosen), true, std::nullopt});
    model_.sendList().setStopSets(std::move(sets));
    model_.setTab(Tab::toSend);
    const std::size_t n = chosen.size();
    AppLog::note(fmt::format("places: {} put in TO SEND", n));
    model_.show(n == 1 ? std::string("The place is on the list to send, as a saved place.")
                       : fmt::format("{} places are on the list to send, as saved places.", n),
                false, std::nullopt);
}

std::optional<Preview> SavedPlaces::placesPreview(const AppModel& model) {
    const PlacesState& state = model.drawnMap().state();
    if (model.tab() != Tab::plan || !state.planShowsPlaces) return std::nullopt;
    Preview p;
    // Every place counts towards the fit, also while a single one is open.
    for (const UserPlace& place : state.places) p.fitPoints.push_back(place.coordinate());
    // An open id that matches no place gives null, and the preview falls back to the whole list.
    const UserPlace* open =
        state.openPlaceID ? placeWithID(state.places, *state.openPlaceID) : nullptr;
    if (open) {
        p.title = open->name;
        p.caption = Places::symbolName(open->symbol) + " · " + Places::whereText(*open) +
                    ". Kept as soon as it is made: there is nothing to save.";
        // Present but empty, which is not the same as leaving the figures unset.
        p.figures.emplace();
    } else {
        p.title = "My places";
        std::vector<Preview::Figure> figures;
        const std::size_t count = state.places.size();
        if (!state.placesTicked.empty())
            figures.push_back({std::to_string(state.placesTicked.size()), "TICKED"});
        figures.push_back({std::to_string(count), count == 1 ? "PLACE" : "PLACES"});
        p.figures = std::move(figures);
        if (!state.placesTicked.empty())
            p.caption =
                "Ticked places go to TO SEND, beside your routes, and leave for the GPS with them.";
        else if (count > 0)
            p.caption =
                "Your own spots, with their symbol and name. They show on the map in "
                "every tab, and are kept on this computer.";
        else
            p.caption = "Places show on the map in every tab, with their symbol and name.";
    }
    if (state.newPlaceWaiting)
        p.strip = Preview::Strip{"NEW PLACE", "click the map where it is · Esc stops", false};
    // Comes after the new-place strip so that a drag under way takes its place.
    if (const auto drag = placeDrag(model)) {
        if (const UserPlace* dragged = placeWithID(state.places, drag->id)) {
            // The saved coordinate stays put until movePlace, so this is the distance from where
            // the drag began.
            const double km = kit::Geo::distanceKm(dragged->coordinate(), drag->at);
            p.strip = Preview::Strip{
                "MOVING", movedText(km) + " km from where it was · let go to put it down", false};
        }
    }
    return p;
}

std::vector<UserPlace> SavedPlaces::placesInOrder(const AppModel& model) {
    std::vector<UserPlace> ordered = model.drawnMap().state().places;
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // A short list converts names at each comparison; from 64 names on, each name is converted
    // once. Both ways must give the same order, or the list would jump as it grows past the limit.
    if (ordered.size() < keyedSortFrom) {
        std::stable_sort(ordered.begin(), ordered.end(),
                         [&](const UserPlace& a, const UserPlace& b) {
                             return collator.compare(QString::fromStdString(a.name),
                                                     QString::fromStdString(b.name)) < 0;
                         });
        return ordered;
    }
    // The C locale's collator compares plain text, and its keys would not ignore case.
    const bool plain = collator.locale().language() == QLocale::C;
    std::vector<QCollatorSortKey> keys;
    std::vector<QString> folded;
    keys.reserve(plain ? 0 : ordered.size());
    folded.reserve(plain ? ordered.size() : 0);
    for (const UserPlace& p : ordered) {
        if (plain)
            folded.push_back(QString::fromStdString(p.name).toCaseFolded());
        else
            keys.push_back(collator.sortKey(QString::fromStdString(p.name)));
    }
    // Positions are sorted, not places, so each key stays at its place's number. For "b", "A", "c"
    // the positions become 1, 0, 2 and the list A, b, c.
    std::vector<std::size_t> index(ordered.size());
    std::iota(index.begin(), index.end(), std::size_t{0});
    std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) {
        // Only one of the two vectors is filled, so plain must pick the same one here as in the
        // loop above.
        return plain ? folded[a] < folded[b] : keys[a].compare(keys[b]) < 0;
    });
    std::vector<UserPlace> out;
    out.reserve(ordered.size());
    // Each position occurs once in index, so no place is moved from twice.
    for (std::size_t i : index) out.push_back(std::move(ordered[i]));
    return out;
}

}  // namespace pathwright::app
