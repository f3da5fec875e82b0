// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripted/self_test.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <system_error>

#include "cli/cli.h"
#include "finder/drive_finder.h"
#include "finder/environment_roots.h"
#include "finder/mount_table.h"
#include "finder/usb_owner.h"
#include "gpx/garmin_gpx_writer.h"
#include "maps/garmin_image.h"
#include "platform/system_events.h"
#include "platform/timers.h"
#include "route/route_builder.h"
#include "service/device_service.h"
#include "state/app_model.h"
#include "state/send_list.h"
#include "state/unit_changes.h"
#include "state/unit_delete.h"
#include "support/settings.h"
#include "support/uuid.h"

namespace pathwright::app::SelfTest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;
using Item = DeviceItem;

// Tries the app's sending, renaming and deleting on a connected GPS and prints a line for each
// check. run() builds the model and Run::go() drives it: it chooses the storage, stops early if
// the unit cannot be tested, notes which items are there, and runs the sections that suit the
// unit. Each section puts items with the test's own name on the unit and deletes them again, and
// the next one counts on finding none. Results arrive through the event loop, so settle() has to
// follow each change before the model is read. At the end the items are compared with those noted
// at the start.
constexpr const char* prefix = "Pathwright self-test";
// The earlier product name's test left items under this name.
constexpr const char* earlierPrefix = "Trailhand self-test";

std::string lower(std::string text) {
    // tolower is defined only for values of unsigned char (and EOF), so a byte above 127 must not
    // arrive as a negative char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The separator goes before each part but the first; an empty list gives an empty text.
std::string joined(const std::vector<std::string>& parts, std::string_view between) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) text += between;
        text += parts[i];
    }
    return text;
}

// Opens the gpx element that tracksText() and routeText() close.
const char* header =
    "<?xml version=\"1.0\"?>\n"
    "<gpx version=\"1.1\" creator=\"self-test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";

// Written in place, as a user's own file would be; a failed write shows in the checks after it.
fs::path writeFile(const std::string& text) {
    const fs::path file =
        fs::temp_directory_path() / ("trailhand-selftest-" + upper(Uuid::random().text()) + ".gpx");
    // The stream is closed when the function returns, so the text is written out before the caller
    // opens the file.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    return file;
}

// Keeps the order of the list, so a comparison with a fixed list checks the order as well as the
// names.
std::vector<std::string> names(const std::vector<Item>& items) {
    std::vector<std::string> list;
    for (const auto& i : items) list.push_back(i.name);
    return list;
}

// A set, so its size is the number of different files: two routes in one file give 1.
std::set<std::uint32_t> fileIDs(const std::vector<Item>& items) {
    std::set<std::uint32_t> ids;
    for (const auto& i : items) ids.insert(i.file.id);
    return ids;
}

// Sorted, so that a comparison of before and after does not depend on the order in which the unit
// lists its items.
std::vector<std::string> itemIDs(const AppModel& model) {
    std::vector<std::string> ids;
    for (const auto& i : model.items()) ids.push_back(i.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<std::uint32_t> mapIDs(const AppModel& model) {
    std::vector<std::uint32_t> ids;
    for (const auto& m : model.maps()) ids.push_back(m.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The name must match exactly, so "… renamed" is not found under the plain name. The result is a
// copy and can still be compared after the model has read the unit again.
std::optional<Item> firstRoute(const AppModel& model, const std::string& name) {
    for (const auto& i : model.items())
        if (i.kind == Item::Kind::route && i.name == name) return i;
    return std::nullopt;
}

std::string storagePart(const std::optional<std::string>& path, const char* none) {
    return path ? *path : std::string(none);
}

// A volume is read-only when the mount holding it says so (the mount table the drive finder
// reads) or the file system refuses writes.
bool mountedReadOnly(const fs::path& volume) {
    struct statvfs facts {};
    if (::statvfs(volume.c_str(), &facts) == 0 && (facts.f_flag & ST_RDONLY)) return true;
    std::string reason;
    const auto table =
        kit::mount_table::read(kit::EnvironmentRoots::fromEnvironment().mountInfo, reason);
    // A mount table that cannot be read counts as no sign of a read-only mount, and the run goes
    // on.
    if (!table) return false;
    const kit::MountEntry* holding = nullptr;
    const std::string path = volume.lexically_normal().string();
    for (const auto& entry : *table) {
        const std::string point = entry.mountPoint.lexically_normal().string();
        // The path must be the mount point or go on with a slash: /media/gps holds /media/gps/a
        // but not /media/gps2. The root already ends in a slash. Equal paths are dealt with first,
        // so path[point.size()] lies inside the path.
        const bool below = path == point || (path.starts_with(point) &&
                                             (point.ends_with('/') || path[point.size()] == '/'));
        // The longest mount point wins: for /media/gps/a, the entry /media/gps counts and not the
        // root, which holds it too.
        if (below && (!holding || point.size() > holding->mountPoint.string().size()))
            holding = &entry;
    }
    return holding && holding->readOnly();
}

// One run's state: the model it drives, its checks, and what it kept from the set-up.
class Run {
  public:
    Run(AppModel& model, Arguments given) : model_(model), given_(std::move(given)) {}

    // Returns 1 before anything is written when the unit is not ready, the storage is unknown or
    // read-only, or an earlier run left items. After that, the checks decide the status.
    int go() {
        started_ = Clock::now();
        // The model has to read the unit anew, and settle() waits until it is past the Reading
        // state; only then does the connection say whether the unit is ready.
        model_.refreshDevice();
        settle();
        const auto* ready = model_.connection().as<Connection::Ready>();
        if (!ready) {
            checks_.info("The GPS is not ready: " + connectionText(model_.connection()));
            return 1;
        }
        checks_.info("GPS: " + ready->model + ", " + std::to_string(model_.plannerRoutes().size()) +
                     " imported routes, " + std::to_string(model_.items().size()) +
                     " items in files");
        if (!model_.driveVolumes().empty()) {
            std::vector<std::string> paths;
            for (const auto& v : model_.driveVolumes()) paths.push_back(v.string());
            checks_.info("Mounted as a USB drive: " + joined(paths, ", "));
        }
        std::vector<std::string> storages;
        for (const auto& s : model_.storages())
            storages.push_back("\"" + s.name + "\" (" + storagePart(s.gpxPath, "no GPX folder") +
                               ", " + storagePart(s.mapPath, "no Map folder") + ")");
        checks_.info("Storages: " + joined(storages, ", "));
        // The name is compared without regard to case, and the first match is taken. Without this
        // argument the send list's own destination stays.
        if (given_.storage) {
            const DeviceStorage* chosen = nullptr;
            for (const auto& s : model_.storages())
                if (lower(s.name) == lower(*given_.storage)) {
                    chosen = &s;
                    break;
                }
            if (!chosen) {
                checks_.info("The GPS has no storage called " + *given_.storage + ".");
                return 1;
            }
            // Passes a copy, because chosen points into the model's own list.
            model_.sendList().setDestination(DeviceStorage(*chosen));
        }
        // Kept for the whole run: the sections compare the storage of each sent file with it. It
        // stays empty when there is no destination.
        if (const auto* destination = model_.sendList().destinationStorage())
            destinationID_ = destination->id;
        checks_.info("Sending to: " + destinationName("?"));
        // Every check sends or deletes: on a storage that takes no writes they would all fail
        // without saying why.
        if (const auto mount = readOnlyDestination()) {
            checks_.info("The GPS's storage \"" + destinationName("?") +
                         "\" is mounted read-only (" + mount->string() +
                         "): nothing can be sent to it or deleted from it, so the self-test "
                         "cannot run. Mount it read-write (or unlock its card) and try again.");
            return 1;
        }
        // Noted before the first change; everythingElse() compares the list at the end with this
        // one.
        itemsBefore_ = itemIDs(model_);
        // The sections count what ours() gives, so a single route left over would turn the
        // expected three into four.
        if (!ours().empty() || leftFiles()) {
            checks_.info(
                "Self-test files from an earlier run are still on the GPS; delete them first.");
            return 1;
        }

        // Each section leaves the unit as it found it. The long route is tried only on a unit that
        // reads its GPX folder as it is, since its parts are looked up there as routes.
        if (model_.isWatch()) {
            // A watch takes routes only as courses: one is sent and deleted again.
            oneCourse();
        } else {
            oneRoute();
            severalFiles();
            sharedFile();
            if (model_.readsGPXFolderAsIs()) longRoute();
        }
        if (given_.map) aMap(*given_.map);
        everythingElse();

        checks_.info(checks_.failures() == 0
                         ? "\nAll checks passed."
                         : "\n" + std::to_string(checks_.failures()) + " checks failed.");
        return checks_.status();
    }

  private:
    // To the waits of ScriptedRun::settle this adds that the unit is no longer being read. Past
    // the limit it throws, which ends go() and leads to the error line in run().
    void settle() {
        ScriptedRun::settle(
            model_, [this] { return !model_.connection().is<Connection::Reading>(); },
            "the GPS to finish");
    }
    // Files are read off the main thread; what follows reads the list they make.
    void open(const std::vector<fs::path>& files) {
        model_.sendList().open(files);
        ScriptedRun::settle(
            model_, [this] { return model_.sendList().filesOpening() == 0; },
            "the files to be read");
    }
    bool check(bool ok, std::string_view text) { return checks_.check(ok, text); }

    // Finds items by the start of their names, so the lettered, renamed and split ones count too.
    // Gives copies, which stay valid while a section deletes them from the unit.
    std::vector<Item> ours() const {
        std::vector<Item> found;
        for (const auto& i : model_.items())
            if (i.name.starts_with(prefix) || i.name.starts_with(earlierPrefix)) found.push_back(i);
        return found;
    }
    // A send cut off half way can leave a file that reads as no GPX, so no item shows it.
    bool leftFiles() const {
        // Looks at the names of the files and not of the items, with the same two prefixes as
        // ours().
        return std::any_of(model_.deviceFiles().begin(), model_.deviceFiles().end(),
                           [](const AppModel::GPXFileRead& f) {
                               return f.file.name.starts_with(prefix) ||
                                      f.file.name.starts_with(earlierPrefix);
                           });
    }
    std::vector<Item> ourOfKind(Item::Kind kind) const {
        std::vector<Item> found;
        for (auto& i : ours())
            if (i.kind == kind) found.push_back(i);
        return found;
    }
    std::vector<Item> ourTracks() const { return ourOfKind(Item::Kind::track); }
    std::vector<Item> ourRoutes() const { return ourOfKind(Item::Kind::route); }

    // The destination's volume when it is a drive mounted read-only.
    std::optional<fs::path> readOnlyDestination() const {
        const DeviceStorage* destination = model_.sendList().destinationStorage();
        const auto& storages = model_.storages();
        const auto& volumes = model_.driveVolumes();
        // Volumes and storages are matched by position, which makes sense only when there are
        // equally many. A unit that is not mounted as a drive has no volumes and gives none here.
        if (!destination || volumes.size() != storages.size()) return std::nullopt;
        for (std::size_t i = 0; i < storages.size(); ++i)
            if (storages[i].id == destination->id && mountedReadOnly(volumes[i])) return volumes[i];
        return std::nullopt;
    }

    std::string destinationName(const char* none) const {
        const auto* destination = model_.sendList().destinationStorage();
        return destination ? destination->name : std::string(none);
    }
    // A missing item has no storage; two missing values count as equal.
    bool onDestination(const std::optional<Item>& item) const {
        const std::optional<std::uint32_t> storage =
            item ? std::optional(item->file.storageID) : std::nullopt;
        return storage == destinationID_;
    }
    fs::path tempFile(const std::string& text) {
        const fs::path file = writeFile(text);
        // Removed when the Run is destroyed, so also after a wait that threw.
        deferred_.remove(file);
        return file;
    }

    // Sends one track, sends it again, renames it and deletes it. asIs splits the expectations:
    // such a unit gets the route without shaping points and with its track beside it, while
    // another gets shaping points and has the route waiting for import.
    void oneRoute() {
        checks_.section("One route");
        const bool asIs = model_.readsGPXFolderAsIs();
        const fs::path file = tempFile(tracksText({prefix}));
        open({file});
        check(model_.sendList().stages().size() == 1, "the track became one route to send");
        // Points into the send list, which send() empties; the checks that use it have to stay
        // above that call.
        const Route* route = model_.sendList().stages().empty()
                                 ? nullptr
                                 : &model_.sendList().stages().front().route;
        check(route && !route->points.empty() &&
                  route->points.front().kind == kit::RoutePointKind::via &&
                  route->points.back().kind == kit::RoutePointKind::via,
              "it starts and ends on a stop");
        // Two points are just the start and the end of the 200-point track; its shape travels in
        // the track that goes along.
        if (asIs) {
            check(route && route->points.size() == 2,
                  fmt::format("on this GPS it has no shaping points (one at least every {:.0f} km)",
                              kit::RouteOptions::handheldMinSpacingKm()));
            check(!model_.sendList().stages().empty() &&
                      model_.sendList().trackToFollow(model_.sendList().stages().front()),
                  "and the track goes with it");
        } else {
            check(route && route->points.size() >= 3, "it has shaping points in between");
        }

        model_.sendList().send();
        settle();
        // Kept until after the renaming, where its number of points is compared with that of the
        // renamed route.
        const std::optional<Item> r = firstRoute(model_, prefix);
        if (asIs) {
            check(r && r->status == Item::Status::onGPS,
                  "the route is on the GPS (a handheld, or a GPS mounted as a drive, reads its "
                  "GPX folder as it is)");
            const auto tracks = ourTracks();
            const std::optional<Item> t =
                tracks.empty() ? std::nullopt : std::optional<Item>(tracks.front());
            // The count comes first: t is read only when there is exactly one track, and so is
            // set.
            check(tracks.size() == 1 && t->name == prefix,
                  "its track is on the GPS too, under the route's name");
            check(t && t->file.name.starts_with(std::string(prefix) + " track ") &&
                      destinationID_ && t->file.storageID == *destinationID_,
                  "in a file of its own next to the route: " + (t ? t->file.name : "none"));
            check(t && UnitItems(model_).isTrackToFollow(*t), "the app pairs it with its route");
        } else {
            check(r && r->status == Item::Status::waiting,
                  "the route is on the GPS, waiting to be imported");
        }
        check(onDestination(r), "it went to the " + destinationName("chosen storage"));
        // Empty when the route is missing, so the checks on the name fail instead of reading an
        // absent item. The second sending compares its file name with this one.
        const std::string n = r ? r->file.name : std::string();
        check(n.starts_with(std::string(prefix) + " ") && n.ends_with(".gpx") &&
                  n != std::string(prefix) + ".gpx",
              "its file has a name the GPS has not seen before: " + n);
        check(model_.sendList().stages().empty(), "the sent route left the to-send list");
        check(model_.notice() && !model_.notice()->isError, "the app reported success");

        // The same file once more: the new copy has to take the place of the first, so exactly one
        // route of this name may be left.
        open({file});
        model_.sendList().send();
        settle();
        std::vector<Item> copies;
        for (const auto& i : model_.items())
            if (i.kind == Item::Kind::route && i.name == prefix) copies.push_back(i);
        check(copies.size() == 1, "sending it again left one copy on the GPS, not two");
        if (asIs) check(ourTracks().size() == 1, "and one track");
        const std::string renamed = std::string(prefix) + " renamed";
        if (!copies.empty()) {
            check(copies.front().file.name != n,
                  "and the new copy has a new file name: " + copies.front().file.name);
            model_.unitChanges().rename(copies.front(), renamed);
            settle();
        } else {
            // Without a copy there is nothing to rename; the failed line is printed all the same,
            // so the gap shows.
            check(false, "and the new copy has a new file name: none");
        }

        const std::optional<Item> m = firstRoute(model_, renamed);
        check(m.has_value(), "renaming changed the route on the GPS");
        check(m && m->file.name.starts_with(renamed + " "), "the file name followed the new name");
        check(std::none_of(model_.items().begin(), model_.items().end(),
                           [](const Item& i) { return i.name == prefix; }),
              "the old name is gone");
        // The number of points, or none for a missing item, so that the route before and after the
        // renaming can be compared in one step.
        const auto pins = [](const std::optional<Item>& i) {
            return i ? std::optional(i->points.size()) : std::nullopt;
        };
        check(pins(m) == pins(r), "renaming kept every pin");
        check(onDestination(m), "the renamed file stayed on the same storage");
        if (asIs) {
            const auto tracks = ourTracks();
            // A list of exactly one name: a track left under the old name would fail this as well.
            check(names(tracks) == std::vector<std::string>{renamed},
                  "its track took the new name too");
            check(!tracks.empty() && tracks.front().file.name.starts_with(renamed + " track "),
                  "and its file name");
        }
        if (m) {
            // Only the route is given. ours() counts tracks too, so the next check holds only if
            // the track went with it.
            model_.unitChanges().confirmDelete({*m});
            settle();
        }
        check(ours().empty(), asIs ? "deleting removed it from the GPS, with its track"
                                   : "deleting removed it from the GPS");
    }

    // The short run for a watch: one course is sent and deleted, without sending it twice or
    // renaming it.
    void oneCourse() {
        checks_.section("One route");
        open({tempFile(tracksText({prefix}))});
        check(model_.sendList().stages().size() == 1, "the track became one route to send");
        model_.sendList().send();
        settle();
        std::optional<Item> k;
        // Looked up by name among all kinds of items and not with firstRoute(), which accepts
        // routes only.
        for (const auto& i : ours())
            if (i.name == prefix) {
                k = i;
                break;
            }
        check(k && model_.isWaitingCourse(*k),
              "it is on the watch as a course, waiting to be taken in: " +
                  (k ? k->file.name : std::string("none")));
        check(onDestination(k), "it went to the " + destinationName("chosen storage"));
        check(model_.sendList().stages().empty(), "the sent route left the to-send list");
        check(model_.notice() && !model_.notice()->isError, "the app reported success");
        if (k) {
            model_.unitChanges().confirmDelete({*k});
            settle();
        }
        check(ours().empty(), "deleting removed it from the watch");
    }

    // Sends three tracks of one file at once, deletes two by their ticks and then the rest, to
    // show that a deletion takes what was ticked and nothing else.
    void severalFiles() {
        checks_.section("Several files at once");
        const bool asIs = model_.readsGPXFolderAsIs();
        const std::string a = std::string(prefix) + " A", b = std::string(prefix) + " B",
                          c = std::string(prefix) + " C";
        open({tempFile(tracksText({a, b, c}))});
        check(model_.sendList().stages().size() == 3, "three tracks became three routes");
        model_.sendList().send();
        settle();
        const auto routes = ourRoutes();
        check(routes.size() == 3, "three routes are on the GPS");
        check(routes.size() == 3 && fileIDs(routes).size() == 3, "each route has its own file");
        if (asIs) {
            // Three routes and three tracks, six items in six files; a track in its route's file
            // would give fewer files.
            const auto all = ours();
            check(ourTracks().size() == 3 && all.size() == 6 && fileIDs(all).size() == 6,
                  "and each its track, in a file of its own");
        }
        const auto all = ours();
        // Holds for an empty list too; the count of routes above covers that case.
        check(std::all_of(all.begin(), all.end(),
                          [&](const Item& i) {
                              return destinationID_ && i.file.storageID == *destinationID_;
                          }),
              "all on the chosen storage");
        // Ticks the routes A and B only. Where tracks were sent along they are not ticked, and the
        // checks below expect them to go with their routes.
        for (const auto& i : ourRoutes())
            if (!i.name.ends_with("C")) model_.unitChanges().toggleMark(i);
        check(model_.unitChanges().markedItems().size() == 2, "two of them are ticked");
        model_.unitChanges().confirmDelete(model_.unitChanges().markedItems());
        settle();
        check(names(ourRoutes()) == std::vector<std::string>{c},
              "the two ticked files are gone and the third is still there");
        if (asIs)
            check(names(ourTracks()) == std::vector<std::string>{c},
                  "their tracks went with them; the third's is still there");
        check(model_.unitChanges().marked().empty(), "the ticks were cleared");
        // The number is that of the ticked items; tracks that went along are not part of it.
        check(model_.notice() && model_.notice()->text.starts_with("Deleted 2 items"),
              "the app reported two deletions");
        // Ticks by a rule instead of one by one; it fits route C and, where there is one, its
        // track.
        model_.unitChanges().mark([](const Item& i) { return i.name.starts_with(prefix); });
        model_.unitChanges().confirmDelete(model_.unitChanges().markedItems());
        settle();
        check(ours().empty(), "the third is gone too");
    }

    // The app sends each route in a file of its own, so the section writes a file of two routes
    // itself and uploads it past the send list. Deleting one route must then leave the other, in
    // the same file.
    void sharedFile() {
        checks_.section("One route out of a shared file");
        std::vector<Route> routes;
        for (const char* number : {" pair 1", " pair 2"}) {
            const std::string name = std::string(prefix) + number;
            Route route{name, {}, false};
            route.points.push_back(
                {{-32.95, 17.93}, name + " start", kit::RoutePointKind::via, {}});
            route.points.push_back(
                {{-32.8, 18.1}, name + " middle", kit::RoutePointKind::shaping, {}});
            route.points.push_back({{-32.7, 18.3}, name + " end", kit::RoutePointKind::via, {}});
            routes.push_back(std::move(route));
        }
        const auto data = kit::GarminGPXWriter::gpx(routes, {}, {}, kit::Instant(Clock::now()));
        const std::string fileName = std::string(prefix) + " pair.gpx";
        try {
            DeviceCalls calls(model_.devices());
            const auto storage = destinationID_;
            // The references in the lambda stay valid because the wait returns only after the
            // upload has answered or the limit has passed. An upload error is turned into an
            // exception, which the wait throws here.
            ScriptedRun::wait<void>(
                "the shared file to be written", [&, storage](MainLoop::Completion<void> done) {
                    calls.upload(
                        &model_, {{fileName, data}}, {}, storage, [done](kit::Result<void> result) {
                            if (result)
                                done();
                            else
                                done.fail(std::make_exception_ptr(
                                    std::runtime_error(result.error().errorDescription())));
                        });
                });
        } catch (const ScriptedRun::TimedOut&) {
            // TimedOut is itself a std::exception, so it has to be caught first and passed on to
            // end the run. Any other failure becomes a failed check, and the section goes on.
            throw;
        } catch (const std::exception& error) {
            checks_.fail(std::string("could not write the shared file: ") + error.what());
        }
        // The upload went past the model's own sending, so the model has to be told to read the
        // unit again.
        model_.refreshDevice();
        settle();
        auto all = ours();
        check(all.size() == 2 && fileIDs(all).size() == 1, "two routes share one file on the GPS");
        for (const auto& i : all)
            if (i.name.ends_with("pair 1")) {
                model_.unitChanges().confirmDelete({i});
                settle();
                break;
            }
        all = ours();
        check(names(all) == std::vector<std::string>{std::string(prefix) + " pair 2"},
              "only the chosen route was removed");
        // Three points, as built above: the rewriting of the file must not touch the route that
        // stays.
        check(!all.empty() && all.front().points.size() == 3, "the surviving route kept its pins");
        check(!all.empty() && all.front().file.name == fileName, "the shared file kept its name");
        model_.unitChanges().confirmDelete(all);
        settle();
        check(ours().empty(), "the shared file is gone");
    }

    // A route too long for one part: 55 stops are to go as two parts of at most 50 points in one
    // file. Renaming or deleting one part has to do the same to the other.
    void longRoute() {
        checks_.section("A route of 55 stops");
        const std::string name = std::string(prefix) + " split";
        const fs::path file = tempFile(routeText(name, 55));
        open({file});
        check(model_.sendList().stages().size() == 1 &&
                  kit::RouteBuilder::parts(model_.sendList().stages().front().route,
                                           model_.sendList().routeOptions())
                          .size() == 2,
              "it is to go as 2 routes");
        model_.sendList().send();
        settle();
        const auto parts = ourRoutes();
        check(names(parts) == std::vector<std::string>{name + " (1/2)", name + " (2/2)"},
              "two parts on the GPS: " + joined(names(parts), ", "));
        // An empty list passes here; the check on the two names has failed by then.
        check(fileIDs(parts).size() <= 1, "in one file");
        std::size_t points = 0;
        bool small = true;
        for (const auto& p : parts) {
            points += p.points.size();
            small = small && p.points.size() <= 50;
        }
        // The joint is the last point of one part and the first of the next, so 55 stops make 56
        // points. How they are divided is left open: 50 and 6 would pass, and so would 28 and 28.
        check(small && points == 56, "of at most 50 points each, sharing the joint");
        check(parts.size() == 2 && !parts[0].points.empty() && !parts[1].points.empty() &&
                  parts[0].points.back().coordinate == parts[1].points.front().coordinate,
              "the second starts where the first ends");
        check(ourTracks().empty(), "a route from a file gets no track (there is no drawn line)");
        const std::string again = name + " again";
        if (!parts.empty()) {
            // The new name is given without a part number; the check below expects "(1/2)" and
            // "(2/2)" to be added to it.
            model_.unitChanges().rename(parts.front(), again);
            settle();
        }
        check(names(ourRoutes()) == std::vector<std::string>{again + " (1/2)", again + " (2/2)"},
              "renaming one part renamed both");
        // Takes the last part, where the renaming took the first, so the link between the parts is
        // tried from both ends.
        if (const auto left = ourRoutes(); !left.empty()) {
            model_.unitChanges().confirmDelete({left.back()});
            settle();
        }
        check(ours().empty(), "deleting one part deleted the whole route");
        std::error_code ignored;
        fs::remove(file, ignored);
    }

    // Sends the map, checks its place and size and deletes it again. It runs only when a map was
    // named among the arguments.
    void aMap(const std::string& path) {
        checks_.section("A map");
        const fs::path file(path);
        // The maps are compared by id after the deletion, so a map that was lost or added would
        // show.
        const auto mapsBefore = mapIDs(model_);
        const auto t0 = Clock::now();
        const auto image = kit::GarminImage::check(file);
        // A map of that name on the destination stops the section, since the sent one is found by
        // its name and deleted at the end. Case is ignored: MAP.IMG counts as map.img.
        const bool there =
            image && std::any_of(model_.maps().begin(), model_.maps().end(), [&](const auto& m) {
                return destinationID_ && m.storageID == *destinationID_ &&
                       lower(m.name) == lower(image->fileName);
            });
        if (!image || there) {
            checks_.fail(file.filename().string() +
                         " is not a Garmin map, or one of that name is already there");
            return;
        }
        model_.sendList().stageMap(file);
        settle();
        check(model_.sendList().mapsToSend().size() == 1,
              "the map is staged to send: " + image->fileName);
        model_.sendList().send();
        settle();
        // A copy of the model's entry, needed for the size check and then for the deletion.
        std::optional<DeviceFile> sent;
        for (const auto& m : model_.maps())
            if (m.name == image->fileName && destinationID_ && m.storageID == *destinationID_) {
                sent = m;
                break;
            }
        const auto* destination = model_.sendList().destinationStorage();
        check(sent.has_value(),
              "the map is on the " + destinationName("chosen storage") + " in " +
                  (destination && destination->mapPath ? *destination->mapPath : std::string("?")));
        check(sent && sent->size == image->bytes,
              "all of it: " + std::to_string(sent ? sent->size : 0) + " bytes");
        if (sent) {
            model_.unitChanges().confirmDeleteMap(*sent);
            settle();
            check(mapIDs(model_) == mapsBefore, "deleting it left the maps as they were");
        }
        // The space in front keeps a name that merely ends alike from matching: " map.img" does
        // not fit "citymap.img".
        const std::string ending = " " + image->fileName;
        // The second taken off t0 allows for file times that are a little coarser than the clock.
        const auto copies =
            madeSince(kit::DeviceService::backupDirectory(), t0 - std::chrono::seconds(1),
                      [&](const std::string& name) { return name.ends_with(ending); });
        check(!copies.empty(), "a copy was kept on this computer before it was deleted");
        for (const auto& copy : copies) {
            std::error_code ignored;
            fs::remove(copy, ignored);
        }
    }

    // Closes the run: the items noted at the start must be the ones there now, a protected file
    // must resist a change, and copies must have been kept. The copies found are then removed.
    void everythingElse() {
        checks_.section("Everything else");
        check(itemIDs(model_) == itemsBefore_, "everything else on the GPS is as it was");
        for (const auto& i : model_.items()) {
            // One protected item is enough, so the loop ends after the first; with none on the
            // unit this check is not printed.
            if (!i.file.isProtected()) continue;
            // The window lets such a file be ticked to save it as GPX; it never goes to delete.
            model_.unitChanges().toggleMark(i);
            const auto marked = model_.unitChanges().markedItems();
            const bool left = std::none_of(marked.begin(), marked.end(),
                                           [&](const Item& m) { return m.id == i.id; });
            check(i.file.isProtected() && !i.canRename() && left,
                  "BaseCamp's file cannot be ticked or changed");
            // Takes the tick off again if it was set, so the list of ticks is left as it was.
            if (model_.unitChanges().marked().contains(i.id)) model_.unitChanges().toggleMark(i);
            break;
        }
        // Only this run's copies count: an aborted run's cannot make the check pass.
        const auto copies = madeSince(
            kit::DeviceService::backupDirectory(), started_ - std::chrono::seconds(1),
            [](const std::string& name) { return name.find(prefix) != std::string::npos; });
        // A watch's run makes one change; every other unit's at least seven.
        const std::size_t changes = model_.isWatch() ? 1 : 7;
        // A lower bound and not an exact number, because a run may keep more copies than that.
        check(copies.size() >= changes, "a copy was kept on this computer before every change (" +
                                            std::to_string(copies.size()) + " copies)");
        for (const auto& copy : copies) {
            std::error_code ignored;
            fs::remove(copy, ignored);
        }
    }

    AppModel& model_;
    Arguments given_;
    // Prints each line at once and counts the failures, from which go() takes its status.
    ScriptedRun::Checks checks_{std::cout};
    // Its steps run when the Run is destroyed, whether go() returned or threw.
    ScriptedRun::Deferred deferred_;
    // Set at the start of go(); older copies in the backup folder belong to other runs and are
    // left alone.
    Clock::time_point started_;
    std::optional<std::uint32_t> destinationID_;
    std::vector<std::string> itemsBefore_;
};

// Gives the time the file was created or, where the file system does not record it, that of its
// last status change. None when the file cannot be looked at. A link is taken as itself and not
// followed.
std::optional<Clock::time_point> madeAt(const fs::path& file) {
    struct statx facts {};
    if (::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_CTIME, &facts) !=
        0)
        return std::nullopt;
    // The mask says which fields the kernel has filled in; without the bit for the birth time,
    // that field must not be used.
    const auto stamp = (facts.stx_mask & STATX_BTIME) ? facts.stx_btime : facts.stx_ctime;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
}

}  // namespace

// The first argument ending in .img is the map and the first other one the storage; later ones are
// passed over. "Card a.IMG b.img" gives the storage Card and the map a.IMG, spelled as it was
// typed.
Arguments arguments(const ScriptedRun::Args& args) {
    Arguments found;
    for (const auto& a : args) {
        if (lower(a).ends_with(".img")) {
            if (!found.map) found.map = a;
        } else if (!found.storage) {
            found.storage = a;
        }
    }
    return found;
}

// Each track has 200 points on a straight line to the north-east, and each lies 0.05 degrees north
// of the one before, so no two are the same. The names go into the XML as they are and must not
// hold characters such as & or <.
std::string tracksText(const std::vector<std::string>& names) {
    std::string text = header;
    for (std::size_t k = 0; k < names.size(); ++k) {
        text += "<trk><name>" + names[k] + "</name><trkseg>\n";
        for (int i = 0; i < 200; ++i)
            text += fmt::format("<trkpt lat=\"{:.6f}\" lon=\"{:.6f}\"></trkpt>\n",
                                static_cast<double>(k) * 0.05 + (i * 0.002 - 32.95),
                                i * 0.0022 + 17.93);
        text += "</trkseg></trk>\n";
    }
    return text + "</gpx>\n";
}

// The stops are numbered from 1 with at least two digits: 55 stops run from "stop 01" to "stop
// 55". The name is not escaped here either.
std::string routeText(const std::string& name, int stops) {
    std::string text = header;
    text += "<rte><name>" + name + "</name>\n";
    for (int i = 0; i < stops; ++i)
        text += fmt::format(
            "<rtept lat=\"{:.6f}\" lon=\"{:.6f}\"><name>{} stop {:02d}</name></rtept>\n",
            i * 0.01 - 32.95, i * 0.011 + 17.93, name, i + 1);
    return text + "</rte>\n</gpx>\n";
}

std::string connectionText(const Connection& connection) {
    // The branches are chosen while compiling, so each may read fields that only its own state
    // has. The last one takes whatever state is not named above it, so a state added later would
    // print as "reading".
    return std::visit(
        [](const auto& state) -> std::string {
            using S = std::decay_t<decltype(state)>;
            if constexpr (std::is_same_v<S, Connection::InUse>)
                return "inUse(" + state.app + ", " + std::to_string(state.pid) + ")";
            else if constexpr (std::is_same_v<S, Connection::Ready>)
                return "ready(" + state.model + ", " + std::to_string(state.freeBytes) + ")";
            else if constexpr (std::is_same_v<S, Connection::Failed>)
                return "failed(" + state.text + ")";
            else if constexpr (std::is_same_v<S, Connection::Ejected>)
                return "ejected(" + state.model + ")";
            else if constexpr (std::is_same_v<S, Connection::Unidentified>)
                return state.productID ? "unidentified(" + std::to_string(*state.productID) + ")"
                                       : std::string("unidentified(nil)");
            else if constexpr (std::is_same_v<S, Connection::Searching>)
                return "searching";
            else if constexpr (std::is_same_v<S, Connection::Unplugged>)
                return "unplugged";
            else
                return "reading";
        },
        connection.state);
}

// Looks at the folder itself and not at those below it, and gives the paths sorted, since a
// directory is listed in no fixed order.
std::vector<fs::path> madeSince(const fs::path& folder, Clock::time_point since,
                                const std::function<bool(const std::string& name)>& test) {
    std::vector<fs::path> found;
    std::error_code error;
    // A folder that is missing or cannot be read sets the error, the loop does not start, and the
    // list is empty.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (!entry->is_regular_file(error) || !test(entry->path().filename().string())) continue;
        const auto made = madeAt(entry->path());
        // A file whose time cannot be read is left out, so it is neither counted nor removed by
        // the callers.
        if (made && *made >= since) found.push_back(entry->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Gives the status of the run, and 1 when an exception ended it.
int run(const ScriptedRun::Args& args) {
    std::unique_ptr<QCoreApplication> application;
    // Qt allows only one application object, so one is made only when the caller has none.
    if (!QCoreApplication::instance()) {
        // Static, because QCoreApplication keeps using argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "pathwright";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    // The timers and events are declared before the model that is handed them, so they are
    // destroyed after it.
    QtTimers timers;
    SystemEvents events;
    AppModel::Parts parts{kit::DeviceService::shared(),
                          kit::Settings::shared(),
                          timers,
                          [] { return Clock::now(); },
                          events,
                          [] { return kit::UsbOwner::probe(); },
                          [] { return kit::DriveFinder::scan(); },
                          {},
                          static_cast<std::int32_t>(::getpid())};
    try {
        AppModel model(parts, false);
        // Declared after the model it refers to, so it is destroyed first; its temporary files are
        // removed while the model still exists.
        Run one(model, arguments(args));
        return one.go();
    } catch (const std::exception& error) {
        // A wait past its limit, or a fault: a clear line instead of a run that hangs.
        std::cout << std::flush;
        CLI::printError(error.what());
    }
    return 1;
}

}  // namespace pathwright::app::SelfTest
