// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripted/plan_test.h"

#include <fmt/format.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "cli/cli.h"
#include "finder/drive_finder.h"
#include "finder/usb_owner.h"
#include "lines/line_store.h"
#include "log/app_log.h"
#include "maps/road_map.h"
#include "platform/system_events.h"
#include "platform/timers.h"
#include "service/device_service.h"
#include "state/app_model.h"
#include "state/planner/planner.h"
#include "state/planner/trip_saving.h"
#include "state/send_list.h"
#include "support/app_folders.h"
#include "support/settings.h"
#include "support/uuid.h"
#include "trip/trip_store.h"
#include "trip/trip_words.h"
#include "update/app_location.h"

namespace pathwright::app::PlanTest {
namespace {

namespace fs = std::filesystem;
using kit::Trip;

// Drives the planner through a scripted trip on a map the user gives, printing a check for each
// step. The run first turns away a map that does not cover the trip, then links the map into a
// scratch folder as if downloaded and builds an AppModel whose trips, maps and settings lie there.
// Walk then takes the map, moves it, clicks the trip, splits it into days, puts them on the list
// to send and at last removes the map's file. The order is fixed: each stage works on the trip,
// the length and the day count left by the one before.
struct Place {
    const char* name;
    Coordinate at;
};

// The order here is the order of the clicks. The checks in Walk repeat these names and take the
// second and third stop by index for the stay and the night, so a change here must be carried
// through there, and through the ranges for length and driving time.
const Place places[] = {
    {"Cape Town", {-33.9249, 18.4241}},  {"Paternoster", {-32.809, 17.889}},
    {"Lambertsbaai", {-32.089, 18.308}}, {"Clanwilliam", {-32.18, 18.889}},
    {"Springbok", {-29.664, 17.886}},
};
constexpr Coordinate lastClick{-28.748, 17.622};

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// byte outside ASCII can be as a plain char.
std::string lowerText(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string joinedBy(const std::vector<std::string>& parts, std::string_view between) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) text += between;
        text += parts[i];
    }
    return text;
}

// The given map as a download: links to the user's own files, which nothing here changes.
fs::path offerAsDownload(const fs::path& given, const fs::path& downloads) {
    // A symlink with a relative target is resolved from the link's own folder, so the target has
    // to be absolute.
    fs::path source = fs::absolute(given);
    // A path with a trailing slash has an empty filename: "/maps/Cape/" becomes "/maps/Cape" here,
    // so that the stem and the extension below are found.
    if (source.filename().empty()) source = source.parent_path();
    const std::string extension = lowerText(source.extension().string());
    fs::create_directories(downloads);
    if (extension == ".img") {
        const fs::path link = downloads / source.filename();
        fs::create_symlink(source, link);
        return link;
    }
    const fs::path bundle = downloads / (source.stem().string() + ".gmapi");
    fs::create_directory(bundle);
    // A .gmap bundle is one link, as a download holds it, when its description lies in it; one
    // that holds its map a folder deeper (as --route finds it) is laid out as a map folder.
    std::error_code ignored;
    if (extension == ".gmap" && fs::is_regular_file(source / "Info.xml", ignored)) {
        fs::create_symlink(source, bundle / source.filename());
        return bundle;
    }
    // The bundle is a real folder holding one link for each entry, so moving or deleting it
    // touches the links and leaves the files they point to.
    for (const auto& entry : fs::directory_iterator(source))
        fs::create_symlink(entry.path(), bundle / entry.path().filename());
    return bundle;
}

// Counts the legs that carry a time. The run takes these as worked out along the roads, since a
// straight line has no seconds.
std::int64_t timedLegs(const Trip& trip) {
    return std::count_if(trip.legs.begin(), trip.legs.end(),
                         [](const kit::TripLeg& leg) { return leg.seconds.has_value(); });
}

class Walk {
  public:
    Walk(AppModel& model, fs::path scratch, fs::path download)
        : model_(model), scratch_(std::move(scratch)), download_(std::move(download)) {
        copy_.id = Uuid::random();
        copy_.changed = std::chrono::system_clock::now();
    }

    int go() {
        model_.planner().addPlanMap(download_);
        const kit::PlanningMap* map = model_.planner().planMap();
        // When no map was taken, the check's line shows the notice the app gave instead, so the
        // output tells why.
        std::string taken =
            map ? map->name : (model_.notice() ? model_.notice()->text : std::string("nothing"));
        check(map && model_.planner().planMapPresent(), "the map is taken for planning: " + taken);
        check(model_.planner().state().keepingMap.has_value(),
              "and the app asks about keeping its file");
        // Everything below needs a map, and the next call dereferences it.
        if (!model_.planner().planMap()) return 1;

        // The map is handed over as a copy and the pointer is fetched again after settling, so
        // nothing relies on a pointer into state that the move may change.
        model_.planner().moveMapIntoAppFolder(kit::PlanningMap(*model_.planner().planMap()));
        settle();
        map = model_.planner().planMap();
        const std::string shown = map ? kit::AppLocation::logText(map->path, std::nullopt,
                                                                  kit::AppFolders::home().string())
                                      : std::string();
        check(map && map->inAppFolder && model_.planner().planMapPresent(),
              "moved into the app's Maps folder: " + shown);
        std::error_code error;
        // symlink_status looks at the link itself. For an .img the download is a symlink, and a
        // status that follows links would also answer not_found for a link left behind with its
        // target gone.
        check(fs::symlink_status(download_, error).type() == fs::file_type::not_found,
              "and no longer in Downloads");
        check(!model_.planner().state().keepingMap && map && map->keepAnswered,
              "the question is not asked again");

        clickTheTrip();
        splitAndSend();
        theEnd();
        if (checks_.failures() == 0) {
            checks_.info("the planner passed");
            return 0;
        }
        checks_.info(std::to_string(checks_.failures()) + " checks failed");
        return 1;
    }

    std::int64_t failures() const { return checks_.failures(); }

  private:
    // Waits until the planner no longer reports work. Roads and times are read only after this,
    // and refresh must follow it for copy_ to hold the result.
    void settle() {
        ScriptedRun::settle(
            model_, [this] { return !model_.planner().state().planWorking; },
            "the planner to finish");
    }
    bool check(bool ok, std::string_view text) { return checks_.check(ok, text); }
    void refresh() {
        if (const Trip* open = model_.planner().openTrip()) copy_ = *open;
    }

    void clickTheTrip() {
        model_.planner().newTrip("Plan test", std::nullopt, 450);
        for (const auto& place : places) {
            model_.planner().addStop(place.at);
            // Relies on planStop being the stop just added; if it were another one, the check of
            // the names below would fail.
            if (const auto stop = model_.planner().state().planStop)
                model_.planner().renameStop(*stop, place.name);
        }
        settle();
        refresh();
        std::vector<std::string> names;
        for (const auto& stop : copy_.stops) names.push_back(stop.name);
        check(names == std::vector<std::string>{"Cape Town", "Paternoster", "Lambertsbaai",
                                                "Clanwilliam", "Springbok"},
              "five places in the order clicked");
        check(copy_.missingLegs().empty() &&
                  timedLegs(copy_) == static_cast<std::int64_t>(copy_.legs.size()),
              "every stretch is worked out along the roads");
        check(copy_.days().size() == 1, "one day until a night is set");
        const auto driving = copy_.drivingSeconds();
        kmAll_ = copy_.metres() / 1000;
        // The 0 only fills the printed text: without a driving time the check below fails whatever
        // the length.
        const double hoursAll = driving.value_or(0) / 3600;
        // Ranges and not exact figures, since maps may differ in their roads and speeds: 700 km in
        // 8 hours passes, 640 km does not.
        check(driving && kmAll_ >= 650 && kmAll_ <= 780 && hoursAll >= 7 && hoursAll <= 10,
              fmt::format("{:.0f} km and {:.1f} hours of driving in all", kmAll_, hoursAll));

        // Fewer than three stops leave nothing to set a night or a stay on.
        const bool enough = copy_.stops.size() >= 3;
        if (enough) {
            const Uuid third = copy_.stops[2].id, second = copy_.stops[1].id;
            model_.planner().toggleNight(third);
            model_.planner().setStay(60, second);
            settle();
            refresh();
        }
        std::vector<std::string> titles;
        const auto days = copy_.days();
        for (const auto& day : days) titles.push_back(day.title());
        check(enough && titles == std::vector<std::string>{"Cape Town → Lambertsbaai",
                                                           "Lambertsbaai → Springbok"},
              "a night at Lambertsbaai makes two days");

        const kit::TripDay* first = days.empty() ? nullptr : &days.front();
        // Each value dereferenced below is tested here first, so a day without visits or times is
        // a failed check and not a crash.
        if (!first || first->visits.empty() || !first->visits.front().leave ||
            !first->visits.back().arrive || !first->drivingSeconds) {
            checks_.fail("day 1 has its times");
        } else {
            const auto leave = *first->visits.front().leave;
            const auto arrive = *first->visits.back().arrive;
            check(dayOneArrives(leave, arrive, *first->drivingSeconds),
                  "day 1 leaves " + kit::TripWords::clock(leave) +
                      ", stays an hour in Paternoster, arrives " + kit::TripWords::clock(arrive));
        }
        const auto preview = model_.planner().planPreview();
        check(preview && preview->driving && preview->members.size() == 1,
              "the map shows the day, its driving time and the other day");
    }

    void splitAndSend() {
        model_.planner().splitIntoDays(3);
        settle();
        refresh();
        const auto days = copy_.days();
        daysSplit_ = static_cast<std::int64_t>(days.size());
        double longest = 0;
        for (const auto& day : days)
            if (day.drivingSeconds) longest = std::max(longest, *day.drivingSeconds);
        check(splitHolds(daysSplit_, longest),
              "at most 3 hours a day gives " + std::to_string(daysSplit_) + " days, the longest " +
                  kit::TripWords::hours(longest));
        // kmAll_ was measured before the split. Setting nights must not change the road, so the
        // totals may differ by less than 2 km.
        check(std::abs(copy_.metres() / 1000 - kmAll_) < 2, "and the same road in all");

        model_.planner().putDaysInToSend();
        const auto& stages = model_.sendList().stages();
        std::vector<std::string> names;
        for (const auto& stage : stages) names.push_back(stage.name);
        check(static_cast<std::int64_t>(stages.size()) == daysSplit_ && model_.tab() == Tab::toSend,
              std::to_string(stages.size()) +
                  " routes on the list to send: " + joinedBy(names, ", "));
        // A pass on no stages at all would report nothing as success.
        check(!stages.empty() &&
                  std::all_of(stages.begin(), stages.end(),
                              [](const Stage& stage) {
                                  const auto& points = stage.route.points;
                                  // Tested first, because front() and back() are undefined on an
                                  // empty list.
                                  return !points.empty() &&
                                         points.front().kind == kit::RoutePointKind::via &&
                                         points.back().kind == kit::RoutePointKind::via &&
                                         stage.lengthKm > 1;
                              }),
              "each from its start to its end, with pins between");
        // Gathered over all the stages, since the split decides on which day a stop falls. The set
        // keeps one entry for a stop that both ends a day and starts the next.
        std::set<std::string> announced;
        for (const auto& stage : stages)
            for (const auto& point : stage.route.points)
                if (point.kind == kit::RoutePointKind::via) announced.insert(point.name);
        check(announced.contains("Paternoster") && announced.contains("Clanwilliam"),
              "the stops on the way are announced: " +
                  joinedBy(std::vector<std::string>(announced.begin(), announced.end()), ", "));
        model_.planner().putDaysInToSend();
        // The list is fetched anew and counted: with 4 days, a second call that appended would
        // leave 8 routes.
        check(static_cast<std::int64_t>(model_.sendList().stages().size()) == daysSplit_,
              "putting them in again replaces them");
    }

    void theEnd() {
        // Trip files are written after the edits are shown: the last write first.
        if (model_.planner().state().tripSaving) model_.planner().state().tripSaving->finish();
        // A new store on the same folder reads the trip back, so the comparison is with what was
        // written and not with what the model holds in memory.
        const auto kept = kit::TripStore(scratch_ / "Trips").all();
        const Trip* open = model_.planner().openTrip();
        const Trip* first = kept && !kept->empty() ? &kept->front() : nullptr;
        check(first && open && first->id == open->id && first->stops == open->stops &&
                  first->legs == open->legs && first->name == "Plan test",
              "the trip is kept, roads and all");

        model_.setTab(Tab::plan);
        if (const kit::PlanningMap* map = model_.planner().planMap()) {
            // Only what this run made: the map in the Maps folder is links to the user's files.
            const fs::path path = map->path;
            // The path comes from the model's state, so it is tested against the scratch folder
            // before anything is deleted. remove_all deletes a symlink and not what it points to,
            // which keeps the user's map whole.
            if (removableInside(scratch_, path)) {
                std::error_code ignored;
                fs::remove_all(path, ignored);
            }
        }
        model_.planner().refreshMapFiles();
        // Looking at the map files has a counter of its own, apart from planWorking, so it is
        // waited for separately.
        ScriptedRun::settle(
            model_, [this] { return model_.planner().state().mapFilesAsking == 0; },
            "the map files to be looked at");
        settle();
        check(model_.planner().planMapMissing().has_value(),
              "the map's file is gone: the planner says so");

        open = model_.planner().openTrip();
        // Counted before the last stop is added, to show afterwards that losing the map's file
        // took no road from the legs already worked out.
        const std::int64_t counted = open ? timedLegs(*open) : 0;
        // With the last day selected the new stop is to come at the trip's end, which is why the
        // check below looks at the last leg.
        model_.planner().selectDay(open ? static_cast<std::int64_t>(open->days().size()) : 1);
        model_.planner().addStop(lastClick);
        settle();
        refresh();
        check(timedLegs(copy_) == counted, "the days worked out keep their roads");
        // One leg without a time is expected to leave the whole trip without a driving time, not
        // with a sum that is too small.
        check(!copy_.legs.empty() && !copy_.legs.back().seconds && !copy_.drivingSeconds(),
              "a new stretch is a straight line, with no time");
    }

    AppModel& model_;
    fs::path scratch_;
    fs::path download_;
    ScriptedRun::Checks checks_{std::cout};
    // The trip as refresh last copied it. It does not follow the planner's edits, and it stays as
    // it was when no trip is open.
    Trip copy_;
    double kmAll_ = 0;
    std::int64_t daysSplit_ = 0;
};

// Has to run before the QApplication is made, as Qt reads these variables while starting. Without
// the scale settings the run does not depend on the user's desktop.
void offscreenOnly() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* name :
         {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_SCALE_FACTOR_ROUNDING_POLICY"})
        qunsetenv(name);
}

// Where every place the run clicks lies, with the box around them (rounded outwards).
struct Reach {
    bool covered = true;
    // Each edge starts at the opposite extreme, so the first place replaces it: after Cape Town
    // south and north are both -33.9249.
    double south = 90, west = 180, north = -90, east = -180;
};

Reach reachOf(kit::RoadMap& map) {
    Reach reach;
    auto take = [&](Coordinate at) {
        // After the first place that is not covered the map is no longer asked, but the box goes
        // on growing, so the message can name the whole area needed.
        reach.covered = reach.covered && map.covers(at);
        reach.south = std::min(reach.south, at.lat);
        reach.north = std::max(reach.north, at.lat);
        reach.west = std::min(reach.west, at.lon);
        reach.east = std::max(reach.east, at.lon);
    };
    // The last click comes after the map's file is gone: it is a straight line anywhere.
    for (const auto& place : places) take(place.at);
    return reach;
}

std::string shownName(const fs::path& given) {
    const fs::path plain = given.filename().empty() ? given.parent_path() : given;
    return plain.filename().string();
}

// The run drives a trip on South Africa's west coast: on a map of somewhere else every check
// would fail and blame a sound map. The line that says so, or none when the map covers the trip
// (or cannot be opened as a road map, which the first check then reports).
std::optional<std::string> outsideTheMap(const fs::path& given) {
    auto opened = kit::RoadMap::open(given);
    // No message here, so the run goes on and the check that the map is taken reports the failure.
    if (!opened) return std::nullopt;
    kit::RoadMap& map = **opened;
    const Reach reach = reachOf(map);
    if (reach.covered) return std::nullopt;
    // Rounds to two decimals away from the box's middle, so the printed box leaves no place out:
    // south -33.9249 becomes -33.93, north -29.664 becomes -29.66, west 17.886 becomes 17.88 and
    // east 18.889 becomes 18.89.
    const auto down = [](double v) { return std::floor(v * 100) / 100; };
    const auto up = [](double v) { return std::ceil(v * 100) / 100; };
    return fmt::format(
        "{} covers {:.2f},{:.2f} to {:.2f},{:.2f}, not the places the planner test drives "
        "through: it needs a map that covers {:.2f},{:.2f} to {:.2f},{:.2f} (South Africa's west "
        "coast, from Cape Town to Springbok). Nothing is wrong with this map; the test was not "
        "run.",
        shownName(given), map.southWest().lat, map.southWest().lon, map.northEast().lat,
        map.northEast().lon, down(reach.south), down(reach.west), up(reach.north), up(reach.east));
}

// The run's own lines go to a log in its scratch folder: the user's log, which SEND LOG mails,
// says only that a test ran and how it ended.
class OwnLog {
  public:
    OwnLog(const fs::path& scratch, const std::string& map) : map_(map) {
        // Written before the folder is switched, so this line still reaches the user's log; the
        // destructor switches back before it writes the last one.
        kit::AppLog::note("plantest: the planner test on " + map_ +
                          " starts; its own lines are kept out of this log");
        kit::AppLog::useFolder(scratch / "Log");
    }
    ~OwnLog() {
        kit::AppLog::useFolder(kit::AppFolders::state());
        kit::AppLog::note("plantest: the planner test on " + map_ + " ended" + ending_);
    }
    // Sets the words for the closing line. When an exception skips this call, the default of
    // ending_ stands and the destructor still writes the line.
    void ended(int status, std::int64_t failures) {
        ending_ = status == 0    ? ": every check passed"
                  : failures > 0 ? ": " + std::to_string(failures) + " checks failed"
                                 : " before its checks";
    }
    // A copy would switch the log folder back and write the closing line a second time.
    OwnLog(const OwnLog&) = delete;
    OwnLog& operator=(const OwnLog&) = delete;

  private:
    std::string map_;
    std::string ending_ = " before its checks";
};

}  // namespace

// Tests whether the arrival is the start plus the driving time plus the hour's stay, all in
// minutes. With a start at 480 and 9030 seconds of driving, 150.5 minutes round to 151 and 691 is
// met exactly; failing that, the driving time is cut to 150 and anything from 688 to 692 passes,
// while 693 does not.
bool dayOneArrives(std::int64_t leave, std::int64_t arrive, double drivingSeconds) {
    const double minutes = drivingSeconds / 60;
    if (arrive == leave + static_cast<std::int64_t>(std::round(minutes)) + 60) return true;
    return std::abs(static_cast<double>(
               arrive - (leave + static_cast<std::int64_t>(std::trunc(minutes)) + 60))) < 3;
}

// The trip check asks for at least 7 hours of driving, which at 3 hours a day cannot fit in two
// days. The limit of 10920 seconds is 3 hours and 2 minutes, a little slack over the 10800 asked
// for.
bool splitHolds(std::int64_t days, double longestSeconds) {
    return days >= 3 && longestSeconds <= 10920;
}

// True only for a path strictly below the folder that is reached through real folders. The first
// part compares the text of the paths: for the folder /tmp/run, /tmp/other gives "../other" and
// /tmp/run itself gives ".", and both are refused. An empty result means that no relative path
// exists between the two.
bool removableInside(const fs::path& folder, const fs::path& path) {
    const fs::path base = folder.lexically_normal();
    const fs::path target = path.lexically_normal();
    const fs::path rest = target.lexically_relative(base);
    if (rest.empty() || *rest.begin() == ".." || *rest.begin() == "." || rest.is_absolute())
        return false;
    fs::path at = base;
    auto part = rest.begin();
    // part stays one step behind next, so the last name is not tested: for Maps/Cape.gmapi only
    // Maps is. A link or a missing folder on the way gives false, since a link could lead a
    // deletion out of the folder.
    for (auto next = std::next(part); next != rest.end(); ++part, ++next) {
        at /= *part;
        std::error_code error;
        if (fs::symlink_status(at, error).type() != fs::file_type::directory) return false;
    }
    return true;
}

int run(const ScriptedRun::Args& args) {
    if (args.empty()) {
        std::cout << "usage: --plantest <map.gmapi|.gmap|.img|map folder>\n" << std::flush;
        return 1;
    }
    if (const auto outside = outsideTheMap(args[0])) {
        std::cout << *outside << '\n' << std::flush;
        return 1;
    }
    // Declared ahead of the timers and the model, so it is destroyed after them. When the process
    // already has an application, that one is used and the pointer stays null.
    std::unique_ptr<QApplication> application;
    if (!QCoreApplication::instance()) {
        offscreenOnly();
        // Static because QApplication keeps referring to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "pathwright";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
    }
    std::string id = Uuid::random().text();
    std::transform(id.begin(), id.end(), id.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The random id keeps two runs at the same time out of each other's folder.
    const fs::path scratch = fs::temp_directory_path() / ("pathwright-plantest-" + id);
    ScriptedRun::Deferred deferred;
    // Registered before anything is put in the folder, so the early return below is covered too.
    deferred.remove(scratch);
    fs::path download;
    try {
        download = offerAsDownload(args[0], scratch / "Downloads");
    } catch (const fs::filesystem_error& error) {
        CLI::printError(error.code().message() + ": " + error.path1().string());
        return 1;
    }
    // Set before the model is made, so that the lines it keeps go to the scratch folder from the
    // start.
    kit::LineStore::setDirectoryOverride(scratch / "Lines");
    // A store of its own: the scratch map, gone after the run, never becomes the user's choice.
    kit::Settings settings(scratch / "Settings" / "com.pathwright.mac.json");
    QtTimers timers;
    // The base class raises no signal by itself, so a real sleep or mount does not reach the model
    // during the run.
    SystemEvents events;
    AppModel::Parts parts{kit::DeviceService::shared(),
                          settings,
                          timers,
                          [] { return std::chrono::system_clock::now(); },
                          events,
                          [] { return kit::UsbOwner::probe(); },
                          [] { return kit::DriveFinder::scan(); },
                          {},
                          static_cast<std::int32_t>(::getpid()),
                          // The run's model makes no history: a planner test has no business
                          // with the user's tracks.
                          [](AppModel&) { return std::shared_ptr<kit::TrackHistory>(); }};
    // Made before the model and after the removal of the scratch folder is registered. The model
    // is therefore destroyed while its lines still go to the scratch log, and the log leaves that
    // folder before the folder is removed.
    OwnLog log(scratch, shownName(args[0]));
    try {
        auto model = std::make_unique<AppModel>(parts, false);
        // The stores are exchanged before a map is added or a trip made, so the run's trips and
        // maps land in the scratch folder and not among the user's.
        model->planner().edit([&](PlanState& s) {
            s.tripStore = std::make_shared<kit::TripStore>(scratch / "Trips");
            s.planningMaps = std::make_shared<kit::PlanningMaps>(scratch / "Maps");
        });
        // Starts with no map chosen, so the first check is about the map given to this run.
        model->planner().setPlanMapID(std::nullopt);
        model->setTab(Tab::plan);
        Walk walk(*model, scratch, download);
        const int status = walk.go();
        log.ended(status, walk.failures());
        return status;
    } catch (const std::exception& error) {
        // Flushed first, so the checks already printed come out ahead of the error.
        std::cout << std::flush;
        CLI::printError(error.what());
    }
    return 1;
}

}  // namespace pathwright::app::PlanTest
