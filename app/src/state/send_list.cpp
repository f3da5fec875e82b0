// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/send_list.h"

#include <fmt/format.h>
#include <malloc.h>

#include <QString>
#include <algorithm>
#include <cctype>
#include <fstream>

#include "async/background.h"
#include "async/latest_task.h"
#include "async/pending_deliveries.h"
#include "device/device_identity.h"
#include "device/device_records.h"
#include "gpx/gpx_reader.h"
#include "gpx/track_bytes.h"
#include "lines/line_store.h"
#include "log/app_log.h"
#include "maps/garmin_image.h"
#include "maps/garmin_image_builder.h"
#include "platform/file_dialogs.h"
#include "route/route_builder.h"
#include "service/watch_files.h"
#include "state/app_model.h"
#include "state/app_settings.h"
#include "state/history/history_keeper.h"
#include "state/read_lists.h"
#include "support/file_read.h"
#include "track/track_figures.h"

namespace pathwright::app {

using kit::AppLog;
namespace fs = std::filesystem;

namespace {

// Keeps the list of what is to go to the unit: stages, stop sets and maps, with the rules their
// routes are built under. open() has files read side by side on background threads and takes them
// in on the main thread in the order given. A stage holds its origin, from which its route is
// built again when the options or its name change. Derived data sits in stageFacts_ and origins_,
// keyed by stage id and compared with the stage before use. The lists are changed on the main
// thread, and listeners hear of it through sendListChanged.
std::string lowerExtension(const fs::path& url) {
    std::string ext = url.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// The key by which a file opened again is known as the same: absolute, without dots or a trailing
// slash, so /a/./b/../c/ gives /a/c. A lone slash stays. Links are not followed, and if the
// absolute path cannot be had, the given one is used.
std::string standardized(const fs::path& url) {
    std::error_code error;
    const fs::path absolute = fs::absolute(url, error);
    std::string path = (error ? url : absolute).lexically_normal().string();
    while (path.size() > 1 && path.ends_with('/')) path.pop_back();
    return path;
}

// MemAvailable of /proc/meminfo: what the kernel can give without swapping.
std::optional<std::uint64_t> systemAvailableMemory() {
    std::ifstream info("/proc/meminfo");
    std::string key;
    std::uint64_t kilobytes = 0;
    std::string unit;
    // Reads key, number and unit at a time; MemAvailable: 8000000 kB gives 8192000000 bytes. When
    // the file cannot be opened or the key is not reached, the answer is none, and
    // tooLargeToOpen() then lets the file through.
    while (info >> key >> kilobytes >> unit)
        if (key == "MemAvailable:") return kilobytes * 1024;
    return std::nullopt;
}

// Returned by reference so that setAvailableMemory() can put another source in its place for the
// whole program.
AvailableMemory& availableMemory() {
    static AvailableMemory source = systemAvailableMemory;
    return source;
}

// The notice for a track file too large to open with the memory free now, before any of it is
// read; none when it fits or when its size or the memory is not known.
std::optional<std::string> tooLargeToOpen(const fs::path& url) {
    std::error_code error;
    if (!fs::is_regular_file(url, error)) return std::nullopt;
    const std::uint64_t size = fs::file_size(url, error);
    if (error) return std::nullopt;
    const auto free = availableMemory() ? availableMemory()() : std::nullopt;
    // Dividing the free memory avoids the overflow that multiplying the size could bring. With a
    // factor of 10, say, and 2000 MB free, a file of 200 MB still opens and a larger one does not.
    if (!free || size <= *free / openingBytesPerFileByte) return std::nullopt;
    return fmt::format(
        "{} is {}, too large to open with the memory this computer has free now (it takes about "
        "{} times its size). Close other programs, or split the file into smaller ones.",
        url.filename().string(), kit::DeviceIdentity::bytes(size), openingBytesPerFileByte);
}

// The core's lower-case reason as a sentence of its own.
std::string sentenceOf(std::string text) {
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z')
        text.front() = static_cast<char>(text.front() - 'a' + 'A');
    if (!text.empty() && !text.ends_with('.')) text += '.';
    return text;
}

void logTooFewPoints(const std::string& name, std::size_t n) {
    AppLog::note(fmt::format(
        "route: {} has {} point{}, too few for a route; it is left off the list to send", name, n,
        n == 1 ? "" : "s"));
}

void logNoRoute(const std::string& name, std::size_t points) {
    AppLog::note(
        fmt::format("route: no route could be made of the track {} ({} points); it is "
                    "left off the list to send, or keeps the route it had",
                    name, points));
}

// The stray places remembered for the name's base that lie on the track; none on a unit that
// takes its GPX folder as it is, which follows the track instead.
std::vector<Coordinate> heldPlaces(const Track& track, const std::string& name,
                                   const kit::RouteOptions& options) {
    if (options.handheld) return {};
    const auto strays = kit::LineStore::store().strays(kit::RouteNames::split(name).base).strays;
    if (strays.empty()) return {};
    return kit::RouteBuilder::places(strays, track.path());
}

// Pure of the model, so a rebuild can run off the main thread.
std::optional<SendList::BuiltRoute> buildRoute(const Stage::Origin& origin, const std::string& name,
                                               const std::vector<Coordinate>& pinned,
                                               const kit::RouteOptions& options,
                                               const kit::KeptTrack* kept = nullptr) {
    // A route is taken with its own points, so pinned places are not used for it and held is 0.
    // With fewer than two points there is no result, and the caller leaves the stage out or keeps
    // the route it had.
    if (const auto* r = std::get_if<Stage::FromRoute>(&origin)) {
        if (r->route.points.size() < 2) {
            logTooFewPoints(name, r->route.points.size());
            return std::nullopt;
        }
        return SendList::BuiltRoute{kit::RouteBuilder::route(r->route, name, options),
                                    r->route.path(), 0};
    }
    const auto& t = std::get<Stage::FromTrack>(origin);
    auto holding = heldPlaces(t.track, name, options);
    // Counted before the pinned places join, so held is the number of remembered strays alone: 2
    // strays and 3 pins give held 2 and five places handed to the builder.
    const auto held = static_cast<std::int64_t>(holding.size());
    holding.insert(holding.end(), pinned.begin(), pinned.end());
    // The core's kept copy of a track just read spares sending it its points back.
    auto route = kept ? kit::RouteBuilder::route(t.track, *kept, name, t.stops, options, holding)
                      : kit::RouteBuilder::route(t.track, name, t.stops, options, holding);
    if (!route) {
        logNoRoute(name, t.track.points.size());
        return std::nullopt;
    }
    return SendList::BuiltRoute{std::move(*route), t.track.path(), held};
}

// Cheap: an origin is never changed once made, so its size and ends tell a new stage apart.
bool sameOrigin(const Stage::Origin& a, const Stage::Origin& b) {
    if (a.index() != b.index()) return false;
    auto ends = [](const auto& points, const auto& other) {
        return points.size() == other.size() &&
               (points.empty() ||
                (points.front() == other.front() && points.back() == other.back()));
    };
    if (const auto* t = std::get_if<Stage::FromTrack>(&a)) {
        const auto& u = std::get<Stage::FromTrack>(b);
        return t->track.name == u.track.name && ends(t->track.points, u.track.points) &&
               t->stops == u.stops;
    }
    const auto& r = std::get<Stage::FromRoute>(a).route;
    const auto& q = std::get<Stage::FromRoute>(b).route;
    return r.name == q.name && ends(r.points, q.points);
}

// Gives a pointer into the list itself, or null. It holds only until the list grows or shrinks, so
// look the id up again after work that may change the list.
template <class Records>
auto* firstWithID(Records& records, const Uuid& id) {
    auto found = std::find_if(records.begin(), records.end(),
                              [&](const auto& record) { return record.id == id; });
    return found == records.end() ? nullptr : &*found;
}

}  // namespace

SendList::SendList(AppModel& model, const StartSettings& start) : model_(model) {
    options_.spacingKm = start.spacingKm;
    options_.maxPoints = 50;
    options_.handheld = false;
}

SendList::~SendList() = default;

void SendList::setStages(std::vector<Stage> stages) {
    model_.assertMain();
    stages_ = std::move(stages);
    model_.emitGroup(&AppModel::sendListChanged);
}

void SendList::setStopSets(std::vector<StopSet> sets) {
    model_.assertMain();
    stopSets_ = std::move(sets);
    model_.emitGroup(&AppModel::sendListChanged);
}

void SendList::setMapStages(std::vector<MapStage> stages) {
    model_.assertMain();
    mapStages_ = std::move(stages);
    model_.emitGroup(&AppModel::sendListChanged);
}

// Works out what send() needs of a stage, once per state of it. An entry counts as current while
// its options, name and route all equal the stage's, so code that changes a stage need not clear
// it. Null for an id that is not on the list. The pointer leads into the cache and is good only
// until that entry is replaced or erased.
const SendList::StageFacts* SendList::stageFacts(const Uuid& id) const {
    const Stage* stage = nullptr;
    for (const auto& s : stages_)
        if (s.id == id) {
            stage = &s;
            break;
        }
    if (!stage) {
        stageFacts_.erase(id);
        return nullptr;
    }
    const auto options = routeOptions();
    auto found = stageFacts_.find(id);
    if (found != stageFacts_.end() && found->second.options == options &&
        found->second.name == stage->name && found->second.route == stage->route)
        return &found->second;
    StageFacts facts{options,
                     stage->name,
                     stage->route,
                     kit::RouteBuilder::parts(stage->route, options),
                     kit::RouteBuilder::pinWarning(stage->route, options),
                     trackToFollow(*stage)};
    // Entries of stages that went by other ways than remove() are swept now and then: with 3
    // stages, from 20 entries on. The slack of 16 keeps the sweep, which compares each entry with
    // the stages, from running at every miss.
    if (stageFacts_.size() > stages_.size() + 16)
        std::erase_if(stageFacts_, [&](const auto& entry) {
            return std::none_of(stages_.begin(), stages_.end(),
                                [&](const Stage& s) { return s.id == entry.first; });
        });
    return &(stageFacts_[id] = std::move(facts));
}

void SendList::chooseFiles() {
    FileRequest request;
    request.kind = FileRequest::Kind::filesAndFolders;
    request.title = QStringLiteral("Open");
    request.message = QString::fromUtf8(
        "Choose a GPX file with tracks or routes, or a map for the GPS: a .gmapi or .gmap "
        "(Duneway, OpenStreetMap maps) or the folder a map's Windows installer filled, an .img, "
        "or the zip around one");
    request.nameFilters = {
        QStringLiteral("GPX and FIT files, maps and zips (*.gpx *.GPX *.fit *.FIT "
                       "*.img *.IMG *.zip *.ZIP *.gmap *.gmapi *.xml)"),
        QStringLiteral("All files (*)")};
    FileDialogs::current().ask(request,
                               [model = QPointer<AppModel>(&model_)](const QStringList& paths) {
                                   // The model may be gone by the time the dialog answers, which
                                   // the QPointer tells; no paths means nothing was chosen.
                                   if (!model || paths.isEmpty()) return;
                                   std::vector<fs::path> urls;
                                   for (const auto& p : paths) urls.emplace_back(p.toStdString());
                                   model->sendList().open(urls);
                               });
}

/// One open() call: what it ends with once its last GPX file is in.
struct SendList::OpenBatch {
    // All the paths given, including those refused or staged as maps; only the log line uses it.
    std::size_t files = 0;
    std::size_t left = 0;  ///< GPX files not yet taken in
    std::optional<Uuid> firstNew;
    std::vector<fs::path> activities;  ///< FIT activities, handed to the history at the end
};

/// A GPX file read and its stages built off the main thread, under the rules of when it was
/// given; taken in on the main thread in the order the files were given.
struct SendList::OpeningFile {
    struct Made {
        std::unique_ptr<Stage::Origin> origin;  ///< moved into the stage: one copy of the points
        std::string wanted;                     ///< the name in the file
        std::string name;                       ///< built under: distinct within the file
        bool include = true;
        BuiltRoute built;
        StageFacts facts;
        std::optional<kit::KeptTrack> kept;  ///< the core's copy of a track, for its line
        double lengthKm = 0;                 ///< of built.line
    };
    fs::path url;
    std::shared_ptr<OpenBatch> batch;
    // Compared with the rules in force when the file is taken in; if they differ, the routes are
    // built again.
    kit::RouteOptions options;
    bool done = false;
    bool queued = false;    ///< taken in on a later turn
    bool activity = false;  ///< a recorded FIT activity, for the history
    std::optional<std::vector<kit::TrackFigures>> figures;  ///< of each track of the file
    std::optional<std::string> failure;                     ///< the notice instead of stages
    std::vector<Made> made;
    std::vector<Waypoint> waypoints;
};

// The parse, the routes and what the rows and the preview read of them, off the main thread:
// the track to follow of a long track alone takes a tenth of a second.
void SendList::readOpened(OpeningFile& into) {
    const std::string fileName = into.url.filename().string();
    auto failed = [&](const std::string& sentence) {
        into.failure = "Could not read " + fileName + ". " + sentence;
    };
    kit::FileRead whole = kit::readWholeFile(into.url);
    if (!whole) return failed(kit::GPXReader::failedRead(into.url, whole).sentence());
    std::optional<std::vector<std::uint8_t>> fromFIT;
    // Told by the bytes, not by the extension, so a misnamed GPX or FIT file still opens.
    switch (kit::TrackBytes::of(whole.bytes)) {
        case kit::TrackBytes::Kind::xml:
            break;
        case kit::TrackBytes::Kind::unknown:
            return failed(
                "It holds neither GPX nor FIT data. Open GPX files with tracks, routes or stops, "
                "FIT courses and activities, and maps (.img, .zip, .gmap, .gmapi).");
        case kit::TrackBytes::Kind::fit: {
            // A course goes on the list as its track; an activity into the history.
            auto course = kit::WatchFiles::courseGPX(whole.bytes);
            if (!course) return failed(sentenceOf(course.error().message));
            if (*course) {
                fromFIT = std::move(**course);
                break;
            }
            auto activity = kit::WatchFiles::activityGPX(whole.bytes, "");
            if (!activity) return failed(sentenceOf(activity.error().message));
            if (*activity) {
                // Just the mark is kept; applyOpened() passes on the path, not these bytes, for
                // the history.
                into.activity = true;
                return;
            }
            into.failure = fileName +
                           " is a FIT file with neither a course nor a recorded track in it, so "
                           "there is nothing to open. A course goes on the list to send; an "
                           "activity recorded outdoors goes into the history.";
            return;
        }
    }
    // Only a view of one of the two buffers: after letGo() its bytes are gone and it must not be
    // read.
    const std::span<const std::uint8_t> gpx = fromFIT ? std::span<const std::uint8_t>(*fromFIT)
                                                      : std::span<const std::uint8_t>(whole.bytes);
    // The file goes once the core has answered, before its answer becomes the app's records.
    auto letGo = [&] {
        whole = {};
        fromFIT.reset();
    };
    // The figures of the rows come with the read, worked out by the core in the same pass over
    // the bytes: a pass of their own took longer than the read itself.
    std::vector<kit::KeptTrack> kept;
    auto read = kit::GPXReader::read(gpx, letGo, into.figures, kept);
    letGo();
    if (!read) return failed(read.error().sentence());
    kit::GPXFile& file = *read;
    for (auto& track : file.tracks) track.points.shrink_to_fit();
    const auto& options = into.options;
    std::set<std::string> taken;
    auto make = [&](std::unique_ptr<Stage::Origin> origin, const std::string& wanted, bool include,
                    std::optional<kit::KeptTrack> keptTrack) {
        // The name is booked even if the route then cannot be built. Two tracks called Loop get
        // different names here, and applyOpened() settles the names once more against the list.
        const std::string name = kit::RouteNames::distinct(wanted, taken);
        taken.insert(name);
        auto built = buildRoute(*origin, name, {}, options, keptTrack ? &*keptTrack : nullptr);
        if (!built) return;
        StageFacts facts{options,
                         name,
                         built->route,
                         kit::RouteBuilder::parts(built->route, options),
                         kit::RouteBuilder::pinWarning(built->route, options),
                         std::nullopt};
        // Only a track under handheld rules has one to follow. This reads origin, so it has to
        // come before the move into made.
        if (const auto* t = std::get_if<Stage::FromTrack>(origin.get()); t && options.handheld)
            facts.trackToFollow = kit::RouteBuilder::trackToFollow(
                t->track, name, kit::RouteOptions::handheldTrackMaxPoints());
        // A million points' distances are summed here rather than on the main thread.
        const double lengthKm = kit::Geo::lengthKm(built->line);
        into.made.push_back({std::move(origin), wanted, name, include, std::move(*built),
                             std::move(facts), std::move(keptTrack), lengthKm});
    };
    for (auto& route : file.routes) {
        const std::string name = route.name;
        make(std::make_unique<Stage::Origin>(Stage::FromRoute{std::move(route)}), name, true,
             std::nullopt);
    }
    for (std::size_t i = 0; i < file.tracks.size(); ++i) {
        auto& track = file.tracks[i];
        const std::string name = track.name;
        // Each track gets its own copy of the waypoints as stops. Tracks start unticked when the
        // file has routes: one route and two tracks give one ticked stage and two unticked. Unless
        // it is empty, kept runs beside file.tracks by index.
        make(std::make_unique<Stage::Origin>(Stage::FromTrack{std::move(track), file.waypoints}),
             name, file.routes.empty(),
             kept.empty() ? std::nullopt : std::make_optional(std::move(kept[i])));
    }
    into.waypoints = std::move(file.waypoints);
    // The file, the core's answer and the calls' texts were freed on this pool thread, into an
    // arena of its own that the list to send never uses: handed back, not kept as a peak.
    ::malloc_trim(0);
}

std::size_t SendList::filesOpening() const { return opening_.size(); }

// Sorts each path by what it is, in this order: map kinds refused by name, .img and .zip files,
// map folders, and whatever is left is read as a track file. A refusal shows its notice and the
// other paths go on.
void SendList::open(const std::vector<fs::path>& urls) {
    model_.assertMain();
    auto batch = std::make_shared<OpenBatch>();
    batch->files = urls.size();
    const auto options = routeOptions();
    for (const auto& url : urls) {
        const std::string fileName = url.filename().string();
        switch (kit::MapFileKinds::byName(fileName)) {
            case kit::MapFileKind::raster:
                model_.show(kit::GarminImageError(kit::GarminImageError::Case::raster, fileName)
                                .description(),
                            true, std::nullopt);
                continue;
            case kit::MapFileKind::locked:
                model_.show(kit::GarminImageError(kit::GarminImageError::Case::locked, fileName)
                                .description(),
                            true, std::nullopt);
                continue;
            default:
                break;
        }
        const std::string ext = lowerExtension(url);
        if (ext == "img" || ext == "zip") {
            stageMap(url);
            continue;
        }
        if (kit::GarminImageBuilder::isMapFolder(url)) {
            packMap(url);
            continue;
        }
        if (auto tooLarge = tooLargeToOpen(url)) {
            model_.show(*tooLarge, true, std::nullopt);
            continue;
        }
        // Parsed side by side, taken in in the order given: a drop of many files keeps the
        // window responsive and always ends the same way.
        auto file = std::make_shared<OpeningFile>();
        file->url = url;
        file->batch = batch;
        file->options = options;
        opening_.push_back(file);
        // Counted up before the run is started, since takeOpenedFiles() counts down and ends the
        // batch at zero.
        ++batch->left;
        Background::run(
            &model_, "reading " + fileName,
            [file] {
                readOpened(*file);
                return true;
            },
            [this, file](Background::Value<bool> value) {
                // A run that failed may have left part of made behind; it is dropped, and the file
                // still goes through the queue as a failure, so that those after it are not held
                // up.
                if (!value) {
                    file->made.clear();
                    file->failure = "Could not read " + file->url.filename().string() + ". " +
                                    value.error().message;
                }
                file->done = true;
                takeOpenedFiles();
            });
    }
    // With no track file queued, no callback will end the batch, so it ends here.
    if (batch->left == 0) finishOpen(*batch);
}

// Takes in the first file once it is read. With A, B and C given and B read first, B waits; when A
// is read, A goes in at once and B on a later turn. A file already queued is left to that later
// call, so a callback in between does not bring it in early.
void SendList::takeOpenedFiles() {
    if (opening_.empty() || !opening_.front()->done || opening_.front()->queued) return;
    const auto file = opening_.front();
    opening_.pop_front();
    applyOpened(*file);
    if (--file->batch->left == 0) finishOpen(*file->batch);
    if (opening_.empty() || !opening_.front()->done) return;
    // One file a turn, so the window draws between them however many were read at once.
    auto next = opening_.front();
    next->queued = true;
    // The capture keeps the file alive until the call. If the list was emptied by then, opening_
    // no longer has it and its stages are not taken in.
    QMetaObject::invokeMethod(
        &model_,
        [this, next, mark = PendingDeliveries::start()] {
            next->queued = false;
            takeOpenedFiles();
        },
        Qt::QueuedConnection);
}

// Puts one read file on the list: earlier stages and stop sets of the same path go, the new ones
// are named against what remains, then their lines, figures and the names on the unit are seen to.
// A failure returns before anything is removed, so a file that can no longer be read leaves its
// old stages in place.
void SendList::applyOpened(OpeningFile& file) {
    const std::string fileName = file.url.filename().string();
    if (file.failure) {
        model_.show(*file.failure, true, std::nullopt);
        return;
    }
    if (file.activity) {
        file.batch->activities.push_back(file.url);
        return;
    }
    const auto options = routeOptions();
    const std::string source = file.url.stem().string();
    const std::string path = standardized(file.url);
    std::erase_if(stages_, [&](const Stage& s) { return s.sourcePath == path; });
    std::erase_if(stopSets_, [&](const StopSet& s) { return s.sourcePath == path; });

    // Filled after the old stages of this path went, so a file opened again can have its names
    // back.
    std::set<std::string> taken;
    for (const auto& s : stages_) taken.insert(s.name);
    std::vector<Stage> made;
    std::vector<std::optional<kit::KeptTrack>> kept;  // beside made, for the lines
    for (auto& m : file.made) {
        const std::string name = kit::RouteNames::distinct(m.wanted, taken);
        taken.insert(name);
        // Built for another name or other rules than now: built again, here, as before.
        const bool asBuilt = name == m.name && options == file.options;
        if (!asBuilt) {
            // Needed, for instance, when a track built as Loop must now be told apart from a Loop
            // on the list. The core's copy is not used here, so the points themselves go along. No
            // facts are stored; stageFacts() makes them when asked.
            auto built = buildRoute(*m.origin, name, {}, options);
            if (!built) continue;
            m.built = std::move(*built);
            m.lengthKm = kit::Geo::lengthKm(m.built.line);
        }
        Stage stage;
        stage.id = Uuid::random();
        stage.source = source;
        stage.origin = std::move(*m.origin);
        stage.name = name;
        stage.include = m.include;
        stage.route = std::move(m.built.route);
        stage.line = std::move(m.built.line);
        stage.lengthKm = m.lengthKm;
        stage.held = m.built.held;
        stage.sourcePath = path;
        if (asBuilt) stageFacts_[stage.id] = std::move(m.facts);
        made.push_back(std::move(stage));
        kept.push_back(std::move(m.kept));
    }
    if (made.empty() && file.waypoints.empty()) {
        // Announced even so, as old rows of this path may just have been removed.
        model_.emitGroup(&AppModel::sendListChanged);
        model_.show(fileName + " has no tracks, routes or stops in it.", true, std::nullopt);
        return;
    }
    std::map<std::string, kit::TrackFigures> figures;
    for (std::size_t i = 0; i < made.size(); ++i) {
        const Stage& stage = made[i];
        if (!stage.fromTrack()) continue;
        const auto& fromTrack = std::get<Stage::FromTrack>(stage.origin);
        if (kept[i] && fromTrack.track.points.size() >= 2) {
            // The core holds the points: the line is written off the main thread, and only a
            // copy it no longer holds has them sent, from here.
            Background::run(
                &model_, "remembering the line of " + stage.name,
                [base = kit::RouteNames::split(stage.name).base, stops = fromTrack.stops,
                 copy = std::make_shared<kit::KeptTrack>(std::move(*kept[i]))] {
                    return kit::LineStore::rememberKept(base, std::move(*copy), stops);
                },
                [this, id = stage.id, name = stage.name](const Background::Value<bool>& stored) {
                    if (stored.hasValue() && stored.value()) return;
                    // Looked up anew, as the stage may have been removed or renamed while the line
                    // was being written. rename() remembers the line under the new name itself.
                    const Stage* still = firstWithID(stages_, id);
                    if (still && still->name == name) rememberLine(*still);
                });
        } else if (!kept[i]) {
            rememberLine(stage);
        }
        if (!file.figures || file.figures->empty()) continue;
        const std::string& track = std::get<Stage::FromTrack>(stage.origin).track.name;
        // Matched by the track's own name, not the stage's, which may have been made distinct;
        // without a match the first track's figures stand in.
        const auto named = std::find_if(file.figures->begin(), file.figures->end(),
                                        [&](const auto& f) { return f.name == track; });
        figures[stage.id.text()] = named != file.figures->end() ? *named : file.figures->front();
    }
    if (!figures.empty())
        model_.historyKeeper().edit([&](HistoryState& s) { s.stageFigures.merge(figures); });
    std::vector<Uuid> ids;
    for (auto& stage : made) {
        ids.push_back(stage.id);
        stages_.push_back(std::move(stage));
    }
    // Only once all new stages are on the list, because giveFreeName() finds them there by id and
    // asks namesInUse() which names are taken.
    for (const auto& id : ids) giveFreeName(id);
    if (!file.waypoints.empty())
        stopSets_.push_back(StopSet{Uuid::random(), source, std::move(file.waypoints), true, path});
    if (!file.batch->firstNew && !ids.empty()) file.batch->firstNew = ids.front();
    model_.emitGroup(&AppModel::sendListChanged);
}

// Runs after the last file of a batch, so that selection, tab and unit checks follow the whole
// batch and not each file. The routes and stop sets logged are those of the whole list, not of
// this batch alone.
void SendList::finishOpen(const OpenBatch& batch) {
    AppLog::note(fmt::format("opened {} files: {} routes and {} stop sets to send", batch.files,
                             stages_.size(), stopSets_.size()));
    model_.historyKeeper().readStageFigures();
    if (batch.firstNew) {
        model_.select(Selection::stage(*batch.firstNew));
        model_.setTab(Tab::toSend);
    } else {
        model_.pruneSelection();  // rows of a file opened again may be gone
    }
    std::int64_t addOnMaps = 0;
    for (const auto& m : model_.read_.maps) {
        const std::string lower = kit::DeviceRules::lowerCased(m.name);
        // Passes over the names that isGarminsOwnMap() in the sending code matches: gmapbmap.img
        // is not counted, while gmapsupp.img and topo.img are.
        if (!(lower.starts_with("gmap") && !lower.starts_with("gmapsupp") &&
              lower.ends_with(".img")))
            ++addOnMaps;
    }
    for (auto& planner : model_.read_.plannerRoutes) {
        auto missing = planner.missingMaps;
        planner = ReadLists::checked(std::move(planner), std::move(missing), addOnMaps);
    }
    model_.emitGroup(&AppModel::unitChanged);
    if (!batch.activities.empty()) model_.historyKeeper().addToHistory(batch.activities);
}

// Stores a track's line under the base of the stage's name, so the versions of a name are
// remembered under one base. Does nothing for a stage made from a route.
void SendList::rememberLine(const Stage& stage) const {
    const auto* fromTrack = std::get_if<Stage::FromTrack>(&stage.origin);
    if (!fromTrack) return;
    kit::LineStore::remember(kit::RouteNames::split(stage.name).base, fromTrack->track,
                             fromTrack->stops);
}

std::optional<SendList::BuiltRoute> SendList::build(const Stage::Origin& origin,
                                                    const std::string& name,
                                                    const std::vector<Coordinate>& pinned) const {
    return buildRoute(origin, name, pinned, routeOptions());
}

// Builds now, on this thread, for callers such as send() that need current routes before they go
// on. A background build is cancelled, and clearing rebuildPosted_ makes a call already queued
// return without starting one.
void SendList::rebuildStages() {
    model_.assertMain();
    if (rebuildTask_) rebuildTask_->cancel();
    rebuildPosted_ = false;
    rebuildRunning_ = false;
    rebuildNow();
}

void SendList::rebuildNow() {
    ++rebuilds_;
    const auto options = routeOptions();
    for (std::size_t i = 0, n = stages_.size(); i < n && i < stages_.size(); ++i) {
        auto& stage = stages_[i];
        // When no route can be made, the stage keeps the one it had. Its line is left alone, as it
        // comes from the origin and not from the options.
        if (auto built = buildRoute(stage.origin, stage.name, stage.pinned, options)) {
            stage.route = std::move(built->route);
            stage.held = built->held;
        }
    }
    model_.emitGroup(&AppModel::sendListChanged);
}

// Asks for one background build, however many calls come before the next turn. The posted call
// copies what the build needs, the background thread works from the copies alone, and the main
// thread then takes in the routes whose stage is still as it was.
void SendList::requestRebuild() {
    model_.assertMain();
    if (rebuildPosted_) return;
    rebuildPosted_ = true;
    // A slider drag changes the options many times a turn: build once, with the last value.
    QMetaObject::invokeMethod(
        &model_,
        [this] {
            // rebuildStages() has done the work in the meantime and cleared the flag.
            if (!rebuildPosted_) return;
            rebuildPosted_ = false;
            if (stages_.empty()) return;
            struct Job {
                Uuid id;
                std::shared_ptr<const Stage::Origin> origin;
                std::string name;
                std::vector<Coordinate> pinned;
            };
            std::vector<Job> jobs;
            std::map<Uuid, std::shared_ptr<const Stage::Origin>> kept;
            for (const auto& s : stages_) {
                // The origin holds the points and is costly to copy, so the copy made for an
                // earlier build is used again as long as it matches. Assigning kept below drops
                // the copies of stages that are gone.
                auto found = origins_.find(s.id);
                auto origin = found != origins_.end() && sameOrigin(*found->second, s.origin)
                                  ? found->second
                                  : std::make_shared<const Stage::Origin>(s.origin);
                kept[s.id] = origin;
                jobs.push_back({s.id, std::move(origin), s.name, s.pinned});
            }
            origins_ = std::move(kept);
            const auto options = routeOptions();
            if (!rebuildTask_) rebuildTask_ = std::make_shared<LatestTask>("rebuilding the stages");
            ++rebuilds_;
            rebuildRunning_ = true;
            rebuildTask_->start(
                &model_,
                [jobs = std::move(jobs), options](std::stop_token stop) {
                    std::vector<std::pair<std::size_t, BuiltRoute>> built;
                    // A stop is noticed between routes; the one in hand is finished first.
                    for (std::size_t i = 0; i < jobs.size() && !stop.stop_requested(); ++i)
                        if (auto b = buildRoute(*jobs[i].origin, jobs[i].name, jobs[i].pinned,
                                                options)) {
                            b->line = {};  // the line stays as it was made
                            built.emplace_back(i, std::move(*b));
                        }
                    // built holds indices into jobs, as failed builds leave gaps: if the middle
                    // one of three fails, it has 0 and 2. jobs goes back with it so that the
                    // indices can be turned into ids.
                    return std::make_pair(jobs, std::move(built));
                },
                [this, options](auto value) {
                    rebuildRunning_ = false;
                    // Routes built for rules that have changed since are not kept.
                    if (!value || routeOptions() != options) return;
                    auto& [asked, built] = *value;
                    for (auto& [index, route] : built) {
                        // The list may have changed during the build. A stage removed, renamed or
                        // pinned anew is passed over, so that an outdated route does not take the
                        // place of its current one.
                        auto* stage = firstWithID(stages_, asked[index].id);
                        if (!stage || stage->name != asked[index].name ||
                            stage->pinned != asked[index].pinned)
                            continue;
                        stage->route = std::move(route.route);
                        stage->held = route.held;
                    }
                    model_.emitGroup(&AppModel::sendListChanged);
                });
        },
        Qt::QueuedConnection);
}

// Settles the name against the planner routes read from the unit that have the same base. None
// there: nothing is replaced. Newest there 2 and the stage 3: the name stays and replaces holds
// the older route's name. Newest 3 and the stage 2 or 3: the stage takes the next free name and
// its route is built again under it.
void SendList::giveFreeName(const Uuid& id) {
    auto* stage = firstWithID(stages_, id);
    if (!stage) return;
    const auto split = kit::RouteNames::split(stage->name);
    std::optional<std::string> newest;
    std::int64_t newestVersion = 0;
    for (const auto& r : model_.read_.plannerRoutes) {
        const auto other = kit::RouteNames::split(r.route.name);
        if (other.base != split.base) continue;
        if (!newest || other.version > newestVersion) {
            newest = r.route.name;
            newestVersion = other.version;
        }
    }
    if (!newest) {
        stage->replaces.reset();
        return;
    }
    if (newestVersion < split.version) {
        stage->replaces = newest;
        return;
    }
    const std::string name = kit::RouteNames::next(stage->name, namesInUse(id));
    stage = firstWithID(stages_, id);
    stage->name = name;
    stage->replaces = newest;
    if (auto built = build(stage->origin, name, stage->pinned)) {
        stage->route = std::move(built->route);
        stage->held = built->held;
    }
    model_.emitGroup(&AppModel::sendListChanged);
}

// The route is built and the line remembered under the name typed; only then may giveFreeName()
// move it on to a later version. A blank name changes nothing. If no route can be built, the stage
// keeps its old route under the new name.
void SendList::rename(const Uuid& id, const std::string& name) {
    const auto first = name.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos) return;
    const auto last = name.find_last_not_of(" \t\r\n\v\f");
    const std::string trimmed = name.substr(first, last - first + 1);
    auto* stage = firstWithID(stages_, id);
    if (!stage) return;
    stage->name = trimmed;
    if (auto built = build(stage->origin, trimmed, stage->pinned)) {
        stage->route = std::move(built->route);
        stage->held = built->held;
    }
    rememberLine(*stage);
    stage->replaces.reset();
    giveFreeName(id);
    model_.emitGroup(&AppModel::sendListChanged);
}

void SendList::remove(const Uuid& id) {
    std::erase_if(stages_, [&](const Stage& s) { return s.id == id; });
    stageFacts_.erase(id);
    origins_.erase(id);
    model_.emitGroup(&AppModel::sendListChanged);
    auto selection = model_.selection_;
    if (selection.erase(Selection::stage(id))) model_.setSelection(std::move(selection));
}

void SendList::removeStopSet(const Uuid& id) {
    std::erase_if(stopSets_, [&](const StopSet& s) { return s.id == id; });
    model_.emitGroup(&AppModel::sendListChanged);
}

void SendList::setStageIncluded(const Uuid& id, bool include) {
    if (auto* stage = firstWithID(stages_, id)) {
        stage->include = include;
        model_.emitGroup(&AppModel::sendListChanged);
    }
}

void SendList::setStopSetIncluded(const Uuid& id, bool include) {
    if (auto* set = firstWithID(stopSets_, id)) {
        set->include = include;
        model_.emitGroup(&AppModel::sendListChanged);
    }
}

void SendList::setMapIncluded(const Uuid& id, bool include) {
    if (auto* map = firstWithID(mapStages_, id)) {
        map->include = include;
        model_.emitGroup(&AppModel::sendListChanged);
    }
}

void SendList::clearOutbox() {
    // Files still being read were given before the list was emptied: they do not come back.
    opening_.clear();
    stages_.clear();
    stopSets_.clear();
    stageFacts_.clear();
    origins_.clear();
    std::vector<Uuid> maps;
    // The ids are copied first so that the loop does not walk mapStages_ while removeMapStage()
    // changes it.
    for (const auto& m : mapStages_) maps.push_back(m.id);
    for (const auto& id : maps) removeMapStage(id);
    model_.emitGroup(&AppModel::sendListChanged);
    model_.pruneSelection();
}

// An empty source brings back the reading of /proc/meminfo.
void setAvailableMemory(AvailableMemory source) {
    availableMemory() = source ? std::move(source) : AvailableMemory(systemAvailableMemory);
}

void SendList::setOptions(kit::RouteOptions options) {
    model_.assertMain();
    if (options == options_) return;
    options_ = options;
    storeSpacing();
    // The rebuild asked for next covers this rule too; noting it keeps rebuildIfRulesChanged()
    // from asking for another.
    builtForHandheld_ = routeOptions().handheld;
    requestRebuild();
    model_.emitGroup(&AppModel::sendListChanged);
}

void SendList::storeSpacing() {
    // A slider's steps come faster than the settings file is written: one write at a time, off
    // the main thread, and the last step written after it.
    if (spacingWriting_) {
        spacingPending_ = true;
        return;
    }
    spacingWriting_ = true;
    kit::Settings* settings = &model_.settings();
    const double km = options_.spacingKm;
    Background::run(
        &model_, "storing the pin spacing",
        [settings, km] { settings->set(SettingKeys::spacingKm, km); },
        [this](const Background::Value<void>&) {
            spacingWriting_ = false;
            // With steps 1.0, 1.5 and 2.0 in quick succession, 1.0 is written, the other two only
            // set the flag, and this call then writes 2.0, as options_ is read anew. The flag is
            // cleared first, so a step during that second write is noted again.
            if (std::exchange(spacingPending_, false)) storeSpacing();
        });
}

// Asks for new routes only when the unit's way of reading its GPX folder differs from the one last
// built for.
void SendList::rebuildIfRulesChanged() {
    const bool handheld = model_.readsGPXFolderAsIs();
    if (handheld == builtForHandheld_) return;
    // Recorded even with an empty list, so that stages added later under the same rules do not
    // cause a rebuild.
    builtForHandheld_ = handheld;
    if (stages_.empty()) return;
    requestRebuild();
    model_.emitGroup(&AppModel::sendListChanged);
}

}  // namespace pathwright::app
