// SPDX-License-Identifier: GPL-3.0-or-later
#include <QFile>
#include <algorithm>
#include <filesystem>

#include "lines/line_store.h"
#include "log/app_log.h"
#include "maps/planning_maps.h"
#include "maps/road_map.h"
#include "scripted/snapshot.h"
#include "state/app_model.h"
#include "state/drawn_map.h"
#include "state/planner/planner.h"
#include "support/app_folders.h"
#include "trip/trip_planner.h"
#include "trip/trip_store.h"

namespace pathwright::app::Snapshot {
namespace {

namespace fs = std::filesystem;
using kit::Trip;
using kit::TripStop;

// Brings the app model into the state that a snapshot's name asks for, with sample trips, a
// planning map and, for some names, places, routes on a unit or a dragged line. samplePlan() first
// points the stores at a scratch folder, then lays out the map, calculates the trips and puts them
// in the planner. Only then do the steps for single states run, since they change the trips, map
// choice and tab set up before them. Helpers that wait use ScriptedRun::poll, which goes on even
// if what it waits for does not come.
constexpr const char* sampleMapName = "DNW Roamveld 260901";

// Each call draws a new random id, so a stop has to be looked up through its trip; no id stays the
// same between runs.
TripStop stop(std::string name, double lat, double lon, std::int64_t stay = 0, bool night = false,
              std::optional<std::int64_t> leaveAt = std::nullopt) {
    return TripStop(Uuid::random(), std::move(name), {lat, lon}, false, stay, night, leaveAt);
}

// The order of the stops matters: samplePlan() picks the fourth one, Clanwilliam, for the
// plan-stop state.
Trip westCoast(kit::SystemTime now) {
    return Trip(
        Uuid::random(), "West coast to Ai-Ais", "2026-12-06", Trip::usualLeaveAt,
        {stop("Cape Town", -33.9249, 18.4241), stop("Paternoster", -32.809, 17.889, 60),
         stop("Lambertsbaai", -32.089, 18.308, 0, true), stop("Clanwilliam", -32.18, 18.889, 45),
         stop("Springbok", -29.664, 17.886, 0, true, 480), stop("Noordoewer", -28.748, 17.622, 60),
         stop("Ai-Ais", -27.916, 17.489)},
        {}, now);
}

Trip cederberg(kit::SystemTime now) {
    // The last argument lies 259200 seconds, three days, before now; westCoast() uses now itself
    // and kaokoland() nine days before.
    return Trip(Uuid::random(), "Cederberg weekend", "2027-01-09", Trip::usualLeaveAt,
                {stop("Clanwilliam", -32.18, 18.889), stop("Wupperthal", -32.279, 19.217, 0, true),
                 stop("Ceres", -33.369, 19.311)},
                {}, now - std::chrono::seconds(259200));
}

// A trip just begun: no date and a single stop, so there is no leg to calculate and samplePlan()
// does not pass it to work(). It is the open trip of the plan-first state.
Trip kaokoland(kit::SystemTime now) {
    return Trip(Uuid::random(), "Kaokoland", std::nullopt, Trip::usualLeaveAt,
                {stop("Opuwo", -18.0607, 13.84)}, {}, now - std::chrono::seconds(777600));
}

struct SamplePlace {
    const char* name;
    double lat, lon;
    const char* symbol;
    const char* note;
};

// No symbol occurs twice. places() finds its places by symbol ("fuel", "danger", "camp",
// "border"), so a change of symbol here changes what those states show.
constexpr SamplePlace samplePlaces[] = {
    {"Ai-Ais hot springs camp", -27.917, 17.489, "camp", "Book ahead in December"},
    {"Garies tap", -30.565, 17.99, "water", "Behind the church, good to drink"},
    {"Hobas lookout", -27.593, 17.611, "viewpoint", "Canyon view, go at sunset"},
    {"Kamieskroon fuel", -30.205, 17.93, "fuel", "Last fuel before Springbok, till 18:00"},
    {"Soft sand, Hondeklip road", -30.3, 17.45, "danger", "Let the tyres down to 1.4 bar"},
    {"Vioolsdrif border", -28.763, 17.627, "border", "Open 24 hours, passports ready"},
};

// A null result is a normal outcome for the callers: work() then calculates without roads.
std::unique_ptr<kit::RoadMap> openRoads(const fs::path& bundle) {
    auto opened = kit::RoadMap::open(bundle);
    if (!opened) return nullptr;
    return std::move(*opened);
}

// Changes the trip in place. The map's name is passed only together with roads, so a trip
// calculated without them names no map.
void work(Trip& trip, kit::RoadMap* roads) {
    // A failure is logged by the planner and leaves the trip's legs straight.
    const auto ignored = kit::TripPlanner::calculate(
        trip, roads, roads ? std::optional<std::string>(sampleMapName) : std::nullopt);
    (void)ignored;
}

bool planWorking(const AppModel& model) { return model.planner().state().planWorking; }

// The shipped map laid into the scratch folder; empty when it could not be.
fs::path sampleMapFile(const fs::path& scratch) {
    const fs::path file = scratch / "Sample maps" / "DNW Roamveld.img";
    std::error_code error;
    // QFile::copy makes no folders and does not replace an existing file, so the folder comes
    // first; the scratch folder's random name keeps an older copy out of the way.
    fs::create_directories(file.parent_path(), error);
    QFile shipped(QStringLiteral(":/SampleWestCoast.img"));
    if (error || !shipped.copy(QString::fromStdString(file.string()))) {
        kit::AppLog::note("snapshot: the sample map could not be laid out in " +
                          file.parent_path().string() + "; the days stay straight lines");
        return {};
    }
    return file;
}

// Lays the sample places in the model, closes the open trip and then sets what the single state
// needs. The features() hooks may be unset, so each is tested before its call.
void places(AppModel& model, const std::string& state, const fs::path& scratch) {
    std::vector<kit::UserPlace> made;
    if (state != "plan-places-empty")
        for (const auto& sample : samplePlaces)
            if (auto place =
                    kit::Places::make(sample.name, {sample.lat, sample.lon}, sample.symbol)) {
                place->note = sample.note;
                made.push_back(std::move(*place));
            }
    // The folder is set together with the list, before the steps below that act on places, such as
    // the deletion at the end.
    model.drawnMap().edit([&](PlacesState& s) {
        s.placesFolderOverride = scratch;
        s.places = made;
    });
    if (features().closeTrip) features().closeTrip(model);
    model.drawnMap().edit([](PlacesState& s) {
        s.planShowsPlaces = true;
        s.newPlaceWaiting = false;
    });
    model.planner().edit([](PlanState& s) { ++s.planFocus; });
    // The list in the app's own order when the hook gives one, else in the order of the table.
    const auto ordered = features().placesInOrder ? features().placesInOrder(model) : made;
    // Gives the id of the first place with this symbol, or none when the list has no such place.
    auto first = [&](const std::vector<kit::UserPlace>& list, std::string_view symbol) {
        const auto found = std::find_if(list.begin(), list.end(),
                                        [&](const auto& p) { return p.symbol == symbol; });
        return found == list.end() ? std::nullopt : std::optional<std::string>(found->id);
    };
    model.drawnMap().edit([&](PlacesState& s) {
        if (state == "plan-places-open" || state == "plan-places-picker")
            s.openPlaceID = first(ordered, "fuel");
        // The picker belongs to an open place, so this state has passed the condition above as
        // well.
        if (state == "plan-places-picker") s.pickingSymbol = true;
        if (state == "plan-places-ticked")
            for (const auto& p : made)
                if (p.symbol == "camp" || p.symbol == "fuel" || p.symbol == "border")
                    s.placesTicked.insert(p.id);
        if (state == "plan-places-new") s.newPlaceWaiting = true;
    });
    if (state == "plan-places-deleted" && features().deletePlace)
        if (const auto id = first(model.drawnMap().state().places, "danger"))
            features().deletePlace(model, *id);
}

// One route for each day, all in one file: the first has the id "41:0" and index 0, the second
// "41:1" and index 1. Each carries the number of days as its count of parts.
std::vector<DeviceItem> unitRoutes(const std::vector<kit::TripDay>& days) {
    std::vector<DeviceItem> items;
    const DeviceFile file{41, "West coast to Ai-Ais.gpx", 120000, 1, 0};
    for (std::size_t i = 0; i < days.size(); ++i) {
        DeviceItem item;
        item.id = "41:" + std::to_string(i);
        item.file = file;
        item.kind = DeviceItem::Kind::route;
        item.index = static_cast<std::int64_t>(i);
        item.name = "Day " + std::to_string(i + 1);
        item.line = days[i].line;
        item.lengthKm = kit::Geo::lengthKm(days[i].line);
        item.partsInFile = static_cast<std::int64_t>(days.size());
        item.status = DeviceItem::Status::imported;
        items.push_back(std::move(item));
    }
    return items;
}

Connection sampleUnitReady() { return Connection::Ready{"DriveSmart 66", 2750000000}; }

// Shows the line of day 2 being dragged and, for plan-dropped and plan-noroad, let go. stopsBefore
// is the open trip's stop count before the drop, by which a finished drop is recognised.
void lineDrag(AppModel& model, const std::string& state, std::size_t stopsBefore) {
    model.planner().edit([](PlanState& s) { s.planDay = 2; });
    // At most 300 looks 20 ms apart, about 6 seconds; the drag should start from a finished plan.
    ScriptedRun::poll([&] { return !planWorking(model); }, 300, std::chrono::milliseconds(20));
    // Stays empty for plan-handle, so the hook is then called without a pair.
    std::optional<std::pair<double, double>> by;
    if (state == "plan-noroad") by = std::pair(0.0, -1.2);
    if (state == "plan-dragging" || state == "plan-dropped") by = std::pair(0.25, 0.6);
    if (features().snapshotLineDrag) features().snapshotLineDrag(model, by);
    // plan-handle and plan-dragging end here and keep the state the hook left.
    if ((state != "plan-dropped" && state != "plan-noroad") || !features().dropLine) return;
    features().dropLine(model);
    // Reads the trips anew at each call, since the drop changes them in the model; 0 when no trip
    // is open.
    auto openStops = [&] {
        for (const auto& trip : model.planner().state().trips)
            if (trip.id == model.planner().state().openTripID) return trip.stops.size();
        return std::size_t{0};
    };
    // A drop shows either as the failure flag or as a changed stop count. This is awaited before
    // planWorking, which may still be false just after the drop.
    ScriptedRun::poll(
        [&] { return model.planner().state().lineDragFailed || openStops() != stopsBefore; }, 300,
        std::chrono::milliseconds(20));
    ScriptedRun::poll([&] { return !planWorking(model); }, 600, std::chrono::milliseconds(20));
}

}  // namespace

// A name that no condition knows gives the plain case: the sample map, three trips, and the first
// one open on day 2.
void samplePlan(AppModel& model, const std::string& state) {
    const fs::path scratch =
        fs::temp_directory_path() / ("pathwright-snapshot-plan-" + Uuid::random().text());
    // The lines, trips and maps all move to the scratch folder before anything is calculated or
    // stored, so the sample stays apart from the user's own files.
    kit::LineStore::setDirectoryOverride(scratch / "Lines");
    model.planner().edit([&](PlanState& s) {
        s.tripStore = std::make_shared<kit::TripStore>(scratch / "Trips");
        s.planningMaps = std::make_shared<kit::PlanningMaps>(scratch / "Maps");
    });
    model.setConnection(Connection::Unplugged{});
    model.setTab(Tab::plan);

    // The program's own small map of the sample's roads, the same on every computer, so that
    // each state draws and plans what its name says.
    const fs::path bundle = sampleMapFile(scratch);
    std::error_code ignored;
    const bool installed = !bundle.empty();
    kit::PlanningMap sample;
    sample.id = Uuid::random();
    sample.name = sampleMapName;
    sample.bytes = 448000000;
    sample.keepAnswered = state != "plan-keep" && state != "keepmap";
    // plan-keep gets a folder made for it in the scratch folder, and the usual states get the
    // laid-out map. plan-gone, keepmap and a map that could not be laid out get a path in the home
    // folder that is not created here.
    if (state == "plan-keep") {
        sample.path = (scratch / "Downloads" / "DNW_8020.gmapi").string();
        fs::create_directories(sample.path, ignored);
    } else if (installed && state != "plan-gone" && state != "keepmap") {
        sample.path = bundle.string();
    } else {
        sample.path =
            (kit::AppFolders::home() / "Downloads/DNW_Mac_Installers/DNW_8020.gmapi").string();
    }
    if (state == "plan-nomap") {
        model.planner().setPlanMapID(std::nullopt);
    } else {
        // The map goes into the list first, so that the id chosen next belongs to a map in it.
        model.planner().edit([&](PlanState& s) { s.planMaps = {sample}; });
        model.planner().setPlanMapID(sample.id);
    }

    std::unique_ptr<kit::RoadMap> roads;
    if (installed && state != "plan-nomap" && state != "plan-gone") roads = openRoads(bundle);

    const auto now = model.now();
    Trip first = westCoast(now);
    work(first, roads.get());
    // The first trip gets road legs although its map is gone, as if planned while the map was
    // there. The straight legs from the call above are cleared first; the second trip keeps its
    // own.
    if (state == "plan-gone" && installed)
        if (auto again = openRoads(bundle)) {
            first.legs.clear();
            work(first, again.get());
        }
    Trip second = cederberg(now);
    work(second, roads.get());
    const Trip third = kaokoland(now);
    // The model gets copies with the same ids, so first.id and third.id below still find their
    // trips.
    model.planner().edit([&](PlanState& s) { s.trips = {first, second, third}; });

    model.planner().edit([&](PlanState& s) {
        if (state == "plan-trips") {
            s.openTripID.reset();
        } else if (state == "plan-first") {
            s.openTripID = third.id;
        } else {
            s.openTripID = first.id;
            s.planDay = 2;
        }
        // The fourth stop of the open trip.
        if (state == "plan-stop" && first.stops.size() > 3) s.planStop = first.stops[3].id;
    });

    // Comes after a trip has been opened, because places() closes it again through the hook.
    if (state.starts_with("plan-places")) places(model, state, scratch);

    if (state == "plan-ongps" || state == "plan-ongps-nomap") {
        const auto items = unitRoutes(first.days());
        model.setItems(items);
        model.setConnection(sampleUnitReady());
        model.setTab(Tab::onGPS);
        // The map choice is taken away only now, after the legs were calculated, so the routes
        // keep the lines they have.
        if (state == "plan-ongps-nomap") model.planner().setPlanMapID(std::nullopt);
        if (!items.empty()) model.select(Selection::item(items.front().id));
    }

    // The stop count comes from the local copy, which the drop does not touch.
    if (state == "plan-handle" || state == "plan-dragging" || state == "plan-dropped" ||
        state == "plan-noroad")
        lineDrag(model, state, first.stops.size());

    model.planner().setPlanEnlarged(state == "plan-enlarged");
    if (state == "tripsettings")
        model.planner().edit([](PlanState& s) { s.showTripSettings = true; });

    // Fills the other tabs too: the walks, 152 maps with the ids 1 to 152, and a planned day on
    // the list to send.
    if (state == "plan-tabs") {
        sampleHistory(model);
        std::vector<DeviceFile> maps;
        for (std::uint32_t n = 1; n <= 152; ++n)
            maps.push_back({n, "Map " + std::to_string(n) + ".img", 1000000, 1, 0});
        model.setMaps(std::move(maps));
        model.setConnection(sampleUnitReady());
        // A trip the core gives no days leaves the list to send empty; the step never fails.
        const auto days = first.days();
        if (!days.empty() && features().stagePlannedDay) {
            Track day;
            day.name = "Day 1";
            for (const auto& at : days.front().line) day.points.push_back({at, {}, {}});
            features().stagePlannedDay(model, day, {}, "Day 1", "snapshot");
        }
    }
}

}  // namespace pathwright::app::Snapshot
