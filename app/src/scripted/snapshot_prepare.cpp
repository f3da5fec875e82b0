// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <memory>

#include "async/device_calls.h"
#include "scripted/snapshot.h"
#include "state/app_model.h"
#include "state/graph/graph.h"
#include "state/history/history_keeper.h"
#include "state/read_snapshot.h"
#include "state/send_list.h"
#include "state/unit_changes.h"
#include "state/update/updates.h"

namespace pathwright::app::Snapshot {
namespace {

using Layout = kit::DeviceLayout;

// The sample storages, by the keys the demo states name them with.
DeviceStorage sampleStorage(std::string_view key) {
    // The leading number is the id that the sample maps and the destination in sampleUnit refer
    // to, so both places must change together. C1, W1 and H1 can share id 1 because no state lists
    // two of them.
    if (key == "C1")
        return {1,    "Internal Storage", 2750000000, 7800000000, "GPX", "Map",
                true, Layout::automotive};
    if (key == "C2") return {2, "SD Card", 31200000000, 31900000000, {}, {}, false, {}};
    if (key == "W1")
        return {1,    "Internal Storage", 5420000000, 7610000000, "GARMIN/NewFiles", {},
                true, Layout::watch};
    if (key == "H1")
        return {1,    "Internal Storage", 9400000000, 16000000000, "Garmin/GPX", "Garmin",
                true, Layout::handheld};
    if (key == "H2")
        return {2,        "SD Card", 29000000000,     31900000000, "Garmin/GPX",
                "Garmin", false,     Layout::handheld};
    // Taken by "D1" and by any key not matched above, so a misspelt key yields this storage
    // instead of an error. The maps of the "drive" state name the same id, 65537.
    return {65537,        "Internal Storage", 1200000000, 3700000000,
            "Garmin/GPX", "Garmin",           true,       Layout::handheld};
}

// The id alone picks the name: 5 and 6 have their own, and every other id, such as the 7 used
// below, gets the last one.
DeviceFile sampleMap(std::uint32_t id, std::uint64_t bytes, std::uint32_t storageID) {
    const char* name = id == 5 ? "gmapbmap.img" : id == 6 ? "gmapprom.img" : "DNW Roamveld.img";
    return {id, name, bytes, storageID, 0};
}

// Shared by "card", "montana" and "drive", so the same map has the same size in each.
constexpr std::uint64_t roamveldBytes = 468000000;

// The free space is passed apart from the storages, so callers keep the two in step by hand:
// "card" gives 2750000000, the free figure of C1, and "montana" gives 29000000000, that of H2, its
// destination.
Connection readyUnit(std::string model, std::uint64_t freeBytes) {
    return Connection::Ready{std::move(model), freeBytes};
}

// The prefix covers "plan", "planner" and every "plan-..." state, so a new one of that form needs
// no change here. unitState and sampleUnit both ask this, which keeps them agreed on which states
// samplePlan fills.
bool isPlanState(const std::string& state) {
    return state.starts_with("plan") || state == "keepmap" || state == "newtrip" ||
           state == "tripsettings";
}

// Turns the asynchronous read into a blocking one, so prepare can go on to selections with the
// unit's answer in place. A read that fails is put into the model as a failed connection, and the
// picture is still drawn.
void readUnit(AppModel& model) {
    using Answer = kit::Result<kit::DeviceSnapshot>;
    DeviceCalls calls(model.devices());
    auto answer = ScriptedRun::wait<std::shared_ptr<Answer>>(
        "the GPS to be read", [&](MainLoop::Completion<std::shared_ptr<Answer>> done) {
            // The result is moved into a shared pointer, so the completion passes on a pointer and
            // not a copy of the snapshot.
            calls.snapshot(&model, std::nullopt, [done](Answer result) {
                done(std::make_shared<Answer>(std::move(result)));
            });
        });
    // One dereference reaches the result, which tests false on an error; the second one below
    // reaches the snapshot itself.
    if (!*answer) {
        model.setConnection(Connection::Failed{answer->error().errorDescription()});
        return;
    }
    model.apply(ReadSnapshot::parse(std::move(**answer)));
}

// Serves both "history" and "settings", since the settings sheet is drawn over the history tab.
// The sample history is loaded before the view is chosen, because opening a group needs the groups
// it brings.
void historyState(AppModel& model, const Request& request) {
    model.setConnection(readyUnit("Oregon 300", 832000000));
    sampleHistory(model);
    model.setTab(Tab::history);
    // This sets only the flag in the history state; rootView picks the sheet itself from the same
    // state word.
    if (request.state == "settings")
        model.historyKeeper().edit([](HistoryState& s) { s.showSettings = true; });
    if (!request.historyView) {
        model.historyKeeper().setHistoryOpen(std::nullopt);
        return;
    }
    model.historyKeeper().setHistoryView(*request.historyView);
    model.historyKeeper().setHistoryOpen(std::nullopt);
    // Only the groups view opens a row: a first group with id "a1" is opened under the key "g:a1".
    // The check for an empty list has to come first, as front() on an empty vector is undefined.
    const auto& groups = model.historyKeeper().state().historyGroups;
    if (*request.historyView == HistoryView::groups && !groups.empty())
        model.historyKeeper().setHistoryOpen(std::set<std::string>{"g:" + groups.front().id});
}

// States with steps of their own return early, and the rest are filled from the sampleUnit table.
// The early returns must cover the same states for which that table gives none.
void unitState(AppModel& model, const Request& request) {
    const std::string& state = request.state;
    if (state == "live") {
        readUnit(model);
        return;
    }
    if (state == "history" || state == "settings") {
        historyState(model, request);
        return;
    }
    if (isPlanState(state)) {
        samplePlan(model, state);
        return;
    }
    const auto unit = sampleUnit(state);
    if (!unit) return;
    // A part the table leaves out is not touched in the model. The destination is set last because
    // it names a storage by id, and the storages must be there by then.
    if (unit->storages) model.setStorages(*unit->storages);
    if (unit->maps) model.setMaps(*unit->maps);
    if (unit->driveVolumes) model.setDriveVolumes(*unit->driveVolumes);
    model.setConnection(unit->connection);
    if (unit->destination) model.setDestination(unit->destination);
    // The unit is the same as for "ready"; the newer release is all that sets this picture apart.
    if (state == "update")
        model.updates().edit([](UpdateState& s) {
            s.newerRelease = Release{"1.1.4", "2026-11-20", std::nullopt};
        });
}

// Selects one row by its position from zero, with `id` turning the row into a Selection. "item:2"
// selects the third item, and "item:all" selects the whole list without looking at n.
template <class T, class Id>
void pick(AppModel& model, RowList list, const std::vector<T>& rows, std::string_view part,
          std::int64_t n, Id id) {
    if (part == "all") {
        model.selectAll(list);
        return;
    }
    // The size is cast to a signed type so that -1, which stands for a part that is no number,
    // compares as negative and is refused. A number past the end also leaves the selection as it
    // was.
    if (n < 0 || n >= static_cast<std::int64_t>(rows.size())) return;
    model.select(id(rows[static_cast<std::size_t>(n)]));
}

// Starts from the rows already marked and adds to them, then hands the set back in one call.
// Protected files and items whose status is not track are not added.
void markTracks(AppModel& model) {
    auto marked = model.unitChanges().marked();
    for (const auto& item : model.items())
        if (!item.file.isProtected() && item.status == DeviceItem::Status::track)
            marked.insert(item.id);
    model.unitChanges().setMarked(std::move(marked));
}

// Does nothing while the graph is closed. An open graph is refreshed even if no sample was asked
// for, and always before the samples are counted, so the count belongs to the refreshed graph.
void pointAtSample(AppModel& model, const Request& request) {
    if (!model.graph().state().graphOpen) return;
    if (features().refreshGraph) features().refreshGraph(model);
    if (!request.graphSample || !features().firstGraphSamples || !features().pointGraph) return;
    const auto samples = features().firstGraphSamples(model);
    if (!samples) return;
    // A sample beyond the track is held at its end: asking for 500 in a track of 120 samples
    // points at 119.
    if (const auto index = heldSample(*request.graphSample, *samples))
        features().pointGraph(model, *index);
}

}  // namespace

// The braces follow the field order: connection, storages, maps, drive volumes, destination. An
// empty pair is an absent optional, not an empty list, so unitState skips that setter.
std::optional<SampleUnit> sampleUnit(const std::string& state) {
    const std::filesystem::path mountRoot(sampleMountRoot);
    if (state == "inuse") return SampleUnit{Connection::InUse{"BaseCamp", 0}, {}, {}, {}, {}};
    if (state == "ready" || state == "update")
        return SampleUnit{readyUnit("DriveSmart 66", 2750000000), {}, {}, {}, {}};
    if (state == "card")
        return SampleUnit{readyUnit("DriveSmart 66", 2750000000),
                          std::vector{sampleStorage("C1"), sampleStorage("C2")},
                          std::vector{sampleMap(7, roamveldBytes, 1)},
                          {},
                          {}};
    if (state == "watch")
        return SampleUnit{
            readyUnit("Forerunner 265", 5420000000), std::vector{sampleStorage("W1")}, {}, {}, {}};
    // Maps 5 and 6 lie on storage 1 and map 7 on storage 2, the card, which the closing 2 also
    // makes the destination.
    if (state == "montana")
        return SampleUnit{readyUnit("Montana 710", 29000000000),
                          std::vector{sampleStorage("H1"), sampleStorage("H2")},
                          std::vector{sampleMap(5, 80000000, 1), sampleMap(6, 3900000000, 1),
                                      sampleMap(7, roamveldBytes, 2)},
                          {},
                          2};
    // The one state with a drive volume, /media/user/GARMIN. Both maps carry 65537, the id of the
    // storage that "D1" gives.
    if (state == "drive")
        return SampleUnit{
            readyUnit("GPSMAP 276Cx", 1200000000),
            std::vector{sampleStorage("D1")},
            std::vector{sampleMap(5, 52000000, 65537), sampleMap(7, roamveldBytes, 65537)},
            std::vector{mountRoot / "GARMIN"},
            {}};
    if (state == "ejected") return SampleUnit{Connection::Ejected{"GPSMAP 276Cx"}, {}, {}, {}, {}};
    if (state == "unidentified") return SampleUnit{Connection::Unidentified{3}, {}, {}, {}, {}};
    if (state == "failed")
        return SampleUnit{
            Connection::Failed{
                "The GPS is connected but would not open. Another app may be using it."},
            {},
            {},
            {},
            {}};
    // None tells the caller to leave the unit alone, which differs from the unplugged unit
    // returned below.
    if (state == "history" || state == "settings" || state == "live" || isPlanState(state))
        return std::nullopt;
    // Reached by "unplugged", "log" and "whatsnew", and by any word not known. draw turns unknown
    // words away before prepare runs, so a misspelt state does not end up here in a snapshot run.
    return SampleUnit{Connection::Unplugged{}, {}, {}, {}, {}};
}

// draw accepts a state only if it is in this list, so a state added to sampleUnit or samplePlan
// cannot be drawn until it is named here too. The list is built on the first call, and the
// reference stays good afterwards.
const std::vector<std::string>& knownStates() {
    static const std::vector<std::string> states{"unplugged",
                                                 "inuse",
                                                 "ready",
                                                 "card",
                                                 "watch",
                                                 "montana",
                                                 "drive",
                                                 "ejected",
                                                 "unidentified",
                                                 "failed",
                                                 "history",
                                                 "settings",
                                                 "update",
                                                 "live",
                                                 "log",
                                                 "whatsnew",
                                                 "plan",
                                                 "planner",
                                                 "plan-keep",
                                                 "plan-gone",
                                                 "plan-nomap",
                                                 "plan-trips",
                                                 "plan-first",
                                                 "plan-stop",
                                                 "plan-places",
                                                 "plan-places-new",
                                                 "plan-places-open",
                                                 "plan-places-empty",
                                                 "plan-places-picker",
                                                 "plan-places-ticked",
                                                 "plan-places-deleted",
                                                 "plan-ongps",
                                                 "plan-ongps-nomap",
                                                 "plan-handle",
                                                 "plan-dragging",
                                                 "plan-dropped",
                                                 "plan-noroad",
                                                 "plan-enlarged",
                                                 "plan-tabs",
                                                 "keepmap",
                                                 "newtrip",
                                                 "tripsettings"};
    return states;
}

std::string unknownStateText(const std::string& state) {
    std::string names;
    // The separator goes before each name except the first, giving "unplugged, inuse, ready" with
    // no comma left at the end.
    for (const auto& known : knownStates()) names += (names.empty() ? "" : ", ") + known;
    return "there is no state \"" + state + "\" to draw; the states are " + names;
}

// Splits the word at its first colon: "item:2" becomes the list "item" and the part "2". A word
// without a colon, or with a list name not handled below, changes nothing.
void select(AppModel& model, const std::string& word) {
    const auto colon = word.find(':');
    if (colon == std::string::npos) return;
    // Both views look into `word` itself. Calling substr on the string instead would make a
    // temporary and leave the view dangling.
    const std::string_view list = std::string_view(word).substr(0, colon);
    const std::string_view part = std::string_view(word).substr(colon + 1);
    // A part that is not a number becomes -1, which the range checks refuse; "all" and "month"
    // still work because they are compared as text.
    const std::int64_t n = wholeNumber(part).value_or(-1);
    if (list == "stage")
        pick(model, RowList::stages, model.sendList().stages(), part, n,
             [](const Stage& s) { return Selection::stage(s.id); });
    else if (list == "planner")
        pick(model, RowList::plannerRoutes, model.plannerRoutes(), part, n,
             [](const PlannerRoute& r) { return Selection::planner(r.id); });
    else if (list == "log")
        pick(model, RowList::logs, model.logs(), part, n,
             [](const TripLog& l) { return Selection::log(l.id); });
    else if (list == "item")
        pick(model, RowList::items, model.items(), part, n,
             [](const DeviceItem& i) { return Selection::item(i.id); });
    else if (list == "history") {
        // "month" is no row number, so it is caught before pick; "history:all" and "history:3" go
        // on to pick like the other lists.
        if (part == "month") {
            if (features().selectFirstMonth) features().selectFirstMonth(model);
            return;
        }
        pick(model, RowList::history, model.historyKeeper().state().history, part, n,
             [](const kit::HistoryEntry& e) { return Selection::history(e.id); });
    } else if (list == "fix") {
        // There is no "all" here: "fix:all" gives n = -1 and does nothing. The index is checked
        // before the cast, so the feature only gets a route that exists.
        if (n >= 0 && n < static_cast<std::int64_t>(model.plannerRoutes().size()) &&
            features().stageFix)
            features().stageFix(model, static_cast<std::size_t>(n));
    }
}

// The tab decides first, and the history view counts only when the tab is neither onGPS nor plan.
// With the plan tab up, the place is the trip even if the history view is the table.
std::optional<SaveWord> saveWord(const std::string& word, const AppModel& model) {
    SavePlace place = SavePlace::history;
    if (model.tab() == Tab::onGPS)
        place = SavePlace::onGPS;
    else if (model.tab() == Tab::plan)
        place = SavePlace::trip;
    else if (model.historyKeeper().state().historyView == HistoryView::table)
        place = SavePlace::table;
    // Both words show the question and differ only in oneFile. Its text stays empty, whereas the
    // two notes below bring their own.
    if (word == "gpxask" || word == "gpxone")
        return SaveWord{place, true, word == "gpxone", std::nullopt, {}};
    if (word == "gpxsaved")
        return SaveWord{place, false, false, "SAVED 3 GPX FILES",
                        "In ~/Documents/GPX, each named after its track."};
    // This note has no title, unlike the one for a finished save.
    if (word == "gpxfailed")
        return SaveWord{place, false, false, std::nullopt,
                        "Walk.gpx could not be written in " + std::string(sampleMountRoot) +
                            "/GARMIN SD/GPX: the card is locked or full. Nothing was saved, and "
                            "your tracks are untouched."};
    return std::nullopt;
}

// Returning early for zero samples also keeps clamp valid, since its upper bound would otherwise
// be -1, below the lower one. With 120 samples, -3 gives 0 and 500 gives 119.
std::optional<std::int64_t> heldSample(std::int64_t asked, std::int64_t samples) {
    if (samples <= 0) return std::nullopt;
    return std::clamp<std::int64_t>(asked, 0, samples - 1);
}

// The order matters: the unit and its rows must exist before a selection or the track marks can
// find them, and the tab must be set before saveWord reads it. Each later step runs only if the
// request asks for it, and feature steps are skipped while their entry is empty.
void prepare(AppModel& model, const Request& request) {
    unitState(model, request);
    if (request.selection) select(model, *request.selection);
    if (request.onGPS) model.setTab(Tab::onGPS);
    if (request.tickTracks) markTracks(model);
    if (request.edit && features().edit) features().edit(model, request);
    pointAtSample(model, request);
    // Because the tab is settled by now, a request with onGPS and "gpxask" gets the question
    // placed at onGPS. A word saveWord does not know shows nothing.
    if (request.save)
        if (const auto word = saveWord(*request.save, model); word && features().showSave)
            features().showSave(model, *word);
}

}  // namespace pathwright::app::Snapshot
