// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "base/stored_file.h"
#include "cli/cli.h"
#include "device/byte_count.h"
#include "device/device_folders.h"
#include "device/name_order.h"
#include "gpx/garmin_gpx_writer.h"
#include "gpx/gpx_reader.h"
#include "maps/garmin_image.h"
#include "operations/leftovers.h"
#include "operations/pulled_files.h"
#include "service/device_service.h"
#include "service/watch_files.h"
#include "support/atomic_file.h"
#include "support/file_read.h"
#include "support/text.h"

namespace pathwright::app {
namespace fs = std::filesystem;
using kit::DeviceError;
using kit::DeviceFile;
using kit::DeviceService;
using kit::GPSSession;
using kit::joined;
using kit::Result;
using kit::shownName;

namespace {

// Checks only that some argument was given. An argument that is an empty string passes here, which
// is why the commands that take a file also go through givenFile().
void need(const CLI::Args& args) {
    if (args.empty()) throw CLI::UsageError();
}

// A missing argument and an empty one stay distinct: with one argument, index 1 gives nullopt,
// while an empty second argument comes back as an empty string. storage() and sendCourse() rely on
// the nullopt to fall back to their defaults.
std::optional<std::string> argument(const CLI::Args& args, std::size_t index) {
    if (index < args.size()) return args[index];
    return std::nullopt;
}

/// Lines carry names and texts of the unit: none may steer the terminal.
void print(std::string_view text) { std::cout << shownName(text) << '\n'; }

/// The program's device service; a run that has to wait for another one's lock says so.
DeviceService& service() {
    // The initialiser of a function-local static runs once, so the waiting callback is registered
    // on the first use of the service and not again on later calls. Reach the service through this
    // function, or a wait may pass without the notice.
    static DeviceService& shared = []() -> DeviceService& {
        DeviceService& made = DeviceService::shared();
        // The progress line is ended and standard output flushed first, so that what was already
        // printed appears before the notice, which goes to standard error.
        made.onWaiting([] {
            CLI::endProgress();
            std::cout.flush();
            const std::string_view line =
                "waiting for another Pathwright run to finish with the GPS\u2026\n";
            // write() may take only part of the line, so the loop goes on from the bytes already
            // put. An interrupted call is tried again; any other failure drops the rest, since the
            // notice is no reason to stop the command.
            for (std::size_t done = 0; done < line.size();) {
                const ssize_t put = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
                if (put < 0 && errno == EINTR) continue;
                if (put <= 0) break;
                done += static_cast<std::size_t>(put);
            }
        });
        return made;
    }();
    return shared;
}

// Gives a sentence of this program the same exception type as a failure reported by the unit.
// Being noreturn, it can end a function that has to return a value, as in storage().
[[noreturn]] void fail(std::string sentence) {
    throw CLI::DeviceFailure(DeviceError::failed(std::move(sentence)));
}

// Clamps before scaling and then cuts off the decimals: 0.999 shows as 99, so 100 appears only
// once the fraction reaches 1.0, and 1.2 still shows as 100.
int percent(double fraction) { return static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100); }

/// A file of this computer that could not be used, as a sentence naming it.
[[noreturn]] void localFailure(std::string_view doing, const fs::path& path,
                               const std::error_code& error) {
    // A plain runtime_error, not the DeviceFailure that fail() throws, so a caller can tell the
    // two apart by type.
    throw std::runtime_error(
        fmt::format("Could not {} {}: {}.", doing, path.string(), error.message()));
}

// Reads errno, so call it straight after the system call that failed, before anything else can
// overwrite the value.
std::error_code lastError() { return {errno, std::generic_category()}; }

std::string shownPath(const fs::path& path) { return shownName(path.string()); }

/// The file a command was given; an empty argument names none, and says so.
fs::path givenFile(const std::string& argument) {
    if (argument.empty()) fail("The file given is an empty name, which names no file here.");
    return argument;
}

// The whole file is held in memory. The bytes are moved out of the local result explicitly,
// because returning a member of a local object would copy it otherwise.
std::vector<std::uint8_t> readLocalFile(const fs::path& path) {
    kit::FileRead file = kit::readWholeFile(path);
    if (!file) fail("Could not read " + shownPath(path) + ": " + file.reason() + ".");
    return std::move(file.bytes);
}

/// Fails with the sentence when the file cannot be opened for reading or is no regular file
/// (a FIFO or a device would hang the read or never end).
void checkReadable(const fs::path& path) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would already hang here, before its
    // type could be looked at.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) localFailure("read", path, lastError());
    // The type is asked of the open descriptor rather than the path, so the answer is about the
    // very file that was opened. A failing fstat counts as not regular, and the mode is read only
    // after it succeeded.
    struct stat kind {};
    const bool regular = ::fstat(fd, &kind) == 0 && S_ISREG(kind.st_mode);
    ::close(fd);
    // Thrown only after the descriptor is closed, since fail() does not return and would leak it.
    if (!regular) fail("Could not read " + shownPath(path) + ": it is not a regular file.");
}

// A folder that already exists is no error. The error_code overload is used so that a failure
// carries the sentence of localFailure() instead of the library's own exception text.
void makeFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) localFailure("make the folder", folder, error);
}

// Turns a parse failure into nullopt and drops its reason, so that resendWaiting() can pass over a
// file it cannot read instead of ending the command.
std::optional<kit::GPXFile> readableGPX(const std::vector<std::uint8_t>& bytes) {
    auto gpx = kit::GPXReader::read(bytes);
    if (!gpx) return std::nullopt;
    return std::move(gpx).value();
}

kit::DeviceSnapshot snapshot() { return CLI::blocking(service().snapshot()); }

std::string summary(const kit::GPXResult<kit::GPXCounts>& counts) {
    if (!counts) return "not readable";
    return fmt::format("{} routes, {} tracks, {} stops", counts->routes, counts->tracks,
                       counts->waypoints);
}

/// Every route, track and course file of the snapshot with what --device says of it, storage
/// by storage in name order: the files read, those too big to read and those the unit would
/// not give.
std::vector<std::pair<DeviceFile, std::string>> listedFiles(const kit::DeviceSnapshot& unit) {
    // The spans point into the snapshot's own bytes, so nothing is copied, but the snapshot must
    // stay alive and unchanged until the counting is done. Results are matched to files by index,
    // which needs one result for each span, in the same order.
    std::vector<std::pair<DeviceFile, std::string>> all;
    std::vector<std::span<const std::uint8_t>> data;
    for (const auto& read : unit.files) data.emplace_back(read.data);
    const auto counts = kit::GPXReader::countsOfEach(data);
    for (std::size_t i = 0; i < unit.files.size(); ++i)
        all.emplace_back(unit.files[i].file, summary(counts[i]));
    for (const auto& file : unit.tooBig) all.emplace_back(file, "too big to read");
    for (const auto& file : unit.unreadable) all.emplace_back(file, "not readable");
    // Gives the position of a storage in the unit's own list. An ID that is not in the list gets
    // the list's size, so with two storages the ranks are 0 and 1, and files of an unknown storage
    // sort last with 2.
    auto rank = [&](std::uint32_t storage) {
        for (std::size_t i = 0; i < unit.storages.size(); ++i)
            if (unit.storages[i].id == storage) return i;
        return unit.storages.size();
    };
    kit::sortByName(all, [](const auto& entry) -> std::string_view { return entry.first.name; });
    // The sort by storage must come second and must be stable: it keeps the name order made just
    // before within each storage. An ordinary sort could shuffle the names again.
    std::stable_sort(all.begin(), all.end(), [&](const auto& a, const auto& b) {
        return rank(a.first.storageID) < rank(b.first.storageID);
    });
    return all;
}

// Prints a folder depth first, each subfolder's line before its contents. The depth counts the
// levels still to open below this one: called with 3, it lists four levels, and folders found on
// the last are named but not opened. The first listing that fails ends the whole walk, and the
// lines already printed stay.
Result<void> walk(GPSSession& session, std::uint32_t folder, std::uint32_t storage,
                  const std::string& indent, int depth) {
    auto entries = session.list(folder, storage);
    if (!entries) return std::move(entries).error();
    for (const auto& entry : *entries) {
        if (!entry.isFolder) {
            print(fmt::format("{}{}  {} bytes", indent, entry.name, entry.size));
            continue;
        }
        print(indent + entry.name + "/");
        if (depth > 0)
            if (auto walked = walk(session, entry.id, storage, indent + "    ", depth - 1); !walked)
                return walked;
    }
    return {};
}

// Holds what maps() prints about a file, worked out while the session is at hand, so that the
// printing can happen after the session's work is over.
struct MapLine {
    std::string path;
    std::string name;
    std::uint64_t size = 0;
};

}  // namespace

// The base class is initialised before the member, so the description is read from the error
// before the error is moved away.
CLI::DeviceFailure::DeviceFailure(kit::DeviceError error)
    : std::runtime_error(error.errorDescription()), error_(std::move(error)) {}

// Without a name it returns at once and does not ask the unit; the callers pass that nullopt on as
// no particular storage. A name that matches nothing does not fall back to a default but fails,
// listing the names that exist.
std::optional<std::uint32_t> CLI::storage(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    const auto storages = blocking(service().perform<std::vector<kit::DeviceStorage>>(
        [](GPSSession& session) -> Result<std::vector<kit::DeviceStorage>> {
            return session.storages();
        }));
    // Filled as the search goes, so when no storage matches it holds the quoted names of all of
    // them for the sentence below.
    std::vector<std::string> names;
    for (const auto& storage : storages) {
        if (kit::DeviceRules::sameName(storage.name, *name)) return storage.id;
        names.push_back("\"" + storage.name + "\"");
    }
    fail("The GPS has no storage called " + *name + "; it has " + joined(names, ", ") + ".");
}

void CLI::showDevice() {
    const kit::DeviceSnapshot unit = snapshot();
    std::string heading = unit.model;
    if (!unit.volumes.empty()) {
        std::vector<std::string> paths;
        for (const auto& volume : unit.volumes) paths.push_back(volume.string());
        heading += ", mounted as a USB drive: " + joined(paths, ", ");
    }
    print(heading);
    for (const auto& storage : unit.storages) {
        print(fmt::format("  \"{}\"{}: {} free; routes in {}, maps in {}", storage.name,
                          storage.primary ? " (routes go here unless told)" : "",
                          kit::formatByteCount(storage.freeBytes),
                          storage.gpxPath.value_or("no GPX folder"),
                          storage.mapPath.value_or("no Map folder")));
    }
    for (const auto& [file, said] : listedFiles(unit)) {
        std::string tag;
        // The storage is named only when there are two or more to tell apart. A file whose storage
        // ID is not in the list shows as [?].
        if (unit.storages.size() >= 2) {
            std::string name = "?";
            for (const auto& storage : unit.storages)
                if (storage.id == file.storageID) {
                    name = storage.name;
                    break;
                }
            tag = "  [" + name + "]";
        }
        // The widths are minimums: an ID or a size with more digits is printed in full and pushes
        // the rest of its line to the right.
        print(fmt::format("  {:6}  {:8} bytes  {}  ({}){}", file.id, file.size, file.name, said,
                          tag));
    }
}

// Works in two passes: the files whose bytes the snapshot holds are written from memory, then the
// others are downloaded in one session. A refused file is reported and counted on the spot, and
// the count makes the command fail at the end, after the rest has been pulled.
void CLI::pull(const Args& args) {
    need(args);
    const fs::path folder = args[0];
    makeFolder(folder);
    kit::removeStalePulls(folder);
    const kit::DeviceSnapshot unit = snapshot();
    // One object names the files of both passes, so it has seen the names of the first pass when
    // it names those of the second.
    kit::PullNames names;
    int refused = 0;
    // An empty result means that the refusal has already been printed and counted, so the caller
    // only has to go on to the next file.
    auto nameFor = [&](const DeviceFile& file, bool gpxContent) -> std::optional<std::string> {
        std::string storageName;
        for (const auto& storage : unit.storages)
            if (storage.id == file.storageID) storageName = storage.name;
        auto name = names.next(file.name, storageName, gpxContent);
        if (!name) {
            printError("the GPS has a file named \"" + shownName(file.name) +
                       "\", which cannot be a file name here; it was not pulled");
            ++refused;
        }
        return name;
    };
    // Called only after the copy succeeded. It shows both names when the local one had to differ
    // from the unit's.
    auto pulled = [](const DeviceFile& file, const std::string& name) {
        print(name == file.name ? "pulled " + file.name : "pulled " + file.name + " as " + name);
    };
    // One file that cannot be written here is refused alone; the others still come.
    auto attempt = [&](const DeviceFile& file, const std::function<Result<void>()>& copy) {
        // Takes failures that come back as a Result. An exception thrown while copying is not
        // caught here and ends the whole pull.
        if (auto copied = copy(); !copied) {
            printError(shownName(file.name) +
                       " was not pulled: " + shownName(copied.error().errorDescription()));
            ++refused;
        }
    };
    for (const auto& content : unit.files) {
        // Named apart, not bound: the copy below captures them.
        const DeviceFile& file = content.file;
        const auto& data = content.data;
        const auto name = nameFor(file, true);
        if (!name) continue;
        attempt(file, [&]() -> Result<void> {
            auto copy = kit::PulledFile::beside(folder / *name);
            if (!copy) return std::move(copy).error();
            if (auto written = copy->write(data); !written) return written;
            pulled(file, *name);
            return {};
        });
    }
    // The snapshot leaves out files too big to hold in memory, such as long track logs, and
    // those the unit would not give; they are copied straight from the unit instead of being
    // left behind without a word.
    std::vector<DeviceFile> direct = unit.tooBig;
    direct.insert(direct.end(), unit.unreadable.begin(), unit.unreadable.end());
    if (!direct.empty()) {
        blocking(service().perform<void>([&](GPSSession& session) -> Result<void> {
            for (const auto& file : direct) {
                // The bytes of these files are not in the snapshot, so the naming is not told that
                // they hold GPX, unlike in the first pass.
                const bool gpxContent = false;
                const auto name = nameFor(file, gpxContent);
                if (!name) continue;
                attempt(file, [&]() -> Result<void> {
                    auto copy = kit::PulledFile::beside(fs::absolute(folder / *name));
                    if (!copy) return std::move(copy).error();
                    // The download goes to the copy's own path, and putInPlace() runs only after
                    // it succeeded, so a broken transfer is not put under the final name.
                    if (auto got = session.download(file, copy->path()); !got) return got;
                    if (auto placed = copy->putInPlace(); !placed) return placed;
                    pulled(file, *name);
                    return {};
                });
            }
            // Success even when files were refused: attempt() has counted them, and returning an
            // error from inside the loop would have left the remaining files behind.
            return {};
        }));
    }
    // Reads "1 file was not pulled" or "3 files were not pulled", and is thrown last so that it
    // cannot cut the pull short.
    if (refused > 0)
        throw std::runtime_error(fmt::format("{} {} not pulled; the others are in {}", refused,
                                             refused == 1 ? "file was" : "files were",
                                             folder.string()));
}

// The file is read and parsed before the unit is asked for anything. The parsed result is thrown
// away: the bytes are sent as they were read, not rewritten.
void CLI::send(const Args& args) {
    need(args);
    const fs::path file = givenFile(args[0]);
    std::vector<std::uint8_t> bytes = readLocalFile(file);
    (void)value(kit::GPXReader::read(bytes));
    const auto storageID = storage(argument(args, 1));
    // Only the last part of the path goes to the unit: rides/loop.gpx is sent as loop.gpx.
    const std::string name = file.filename().string();
    // Taken before the upload, because the bytes are moved into it and the vector can no longer
    // tell its size.
    const std::size_t size = bytes.size();
    blocking(service().upload({{name, std::move(bytes)}}, {}, storageID));
    print(fmt::format("sent {} ({} bytes)", name, size));
}

// Sends one course from the first track or, in a file without tracks, from the first route;
// further ones are not sent. The name is chosen separately: the argument, then the first track's
// name, then the first route's, then the file's name without its extension. So a line from an
// unnamed track can carry a route's name.
void CLI::sendCourse(const Args& args) {
    need(args);
    const fs::path file = givenFile(args[0]);
    const kit::GPXFile gpx = value(kit::GPXReader::read(readLocalFile(file)));
    std::vector<kit::Coordinate> line;
    if (!gpx.tracks.empty())
        line = gpx.tracks.front().path();
    else if (!gpx.routes.empty())
        line = gpx.routes.front().path();
    // An empty name would give the watch a course it cannot show, so the next choice is taken.
    std::string name;
    if (const auto given = argument(args, 1); given && !given->empty())
        name = *given;
    else if (!gpx.tracks.empty() && !gpx.tracks.front().name.empty())
        name = gpx.tracks.front().name;
    else if (!gpx.routes.empty() && !gpx.routes.front().name.empty())
        name = gpx.routes.front().name;
    else
        name = file.stem().string();
    // The name goes into the course file as text; bytes that are no UTF-8 cannot.
    if (kit::repairedUtf8(name) != name)
        fail("The course name \"" + shownName(kit::repairedUtf8(name)) +
             "\" is not UTF-8 text, so the watch could not show it. Give a name with "
             "--device-send-course FILE NAME.");

    // The layout is asked before the course is built and uploaded, so a unit that is not a watch
    // gets nothing written to it.
    const auto layout = blocking(service().perform<kit::DeviceLayout>(
        [](GPSSession& session) -> Result<kit::DeviceLayout> { return session.layout(); }));
    if (layout != kit::DeviceLayout::watch)
        fail("This GPS is not a watch: send routes with --device-send.");
    kit::WatchFiles::Course course = value(kit::WatchFiles::course(name, line));
    // The size is noted before the data is moved into the upload. The file name is copied there,
    // not moved, because the closing sentence still needs it.
    const std::size_t size = course.data.size();
    blocking(service().upload({{course.fileName, std::move(course.data)}}, {}, std::nullopt));
    print(fmt::format(
        "sent the course {} as {} ({} points, {} bytes); unplug the watch to have it taken in",
        name, course.fileName, course.points, size));
}

void CLI::remove(const Args& args) {
    need(args);
    const kit::DeviceSnapshot unit = snapshot();
    const auto storageID = storage(argument(args, 1));
    // The name as the unit spells it; failing that, as --device shows it, when that is one file.
    std::vector<DeviceFile> exact, shown;
    // Each file is held against the argument twice: by its raw name and by the form that --device
    // prints. A name with characters the terminal is not shown can thus be typed as it was listed.
    for (const auto& [file, said] : listedFiles(unit)) {
        if (storageID && file.storageID != *storageID) continue;
        if (file.name == args[0]) exact.push_back(file);
        if (shownName(file.name) == args[0]) shown.push_back(file);
    }
    // A raw match settles the choice before this matters. Without one, two files that look alike
    // when printed are refused with their count, because deleting either would be a guess.
    if (exact.empty() && shown.size() > 1)
        fail(fmt::format("{} names {} files on the GPS; name the storage or the file's own bytes.",
                         args[0], shown.size()));
    if (exact.empty() && shown.empty()) fail(args[0] + " is not on the GPS.");
    const DeviceFile file = exact.empty() ? shown.front() : exact.front();
    blocking(service().deleteFiles({file}));
    print("deleted " + file.name + "; a copy is in " + DeviceService::backupDirectory().string());
}

// For each storage it prints the folders at the top, leaving out plain files, and then the GPX
// folder in depth. A storage whose GPX folder is not found is passed over, while a listing that
// fails ends the command.
void CLI::tree() {
    blocking(service().perform<void>([](GPSSession& session) -> Result<void> {
        for (const auto& storage : session.storages()) {
            print("[" + storage.name + "] / (folders)");
            auto top = session.list(std::nullopt, storage.id);
            if (!top) return std::move(top).error();
            for (const auto& entry : *top)
                if (entry.isFolder) print("    " + entry.name + "/");
            auto gpx = session.gpxFolder(storage.id, false);
            if (!gpx) continue;
            print("[" + storage.name + "] " + gpx->path + "/");
            if (auto walked = walk(session, gpx->id, storage.id, "    ", 3); !walked) return walked;
        }
        return {};
    }));
    std::cout.flush();
}

void CLI::maps() {
    const auto lines = blocking(service().perform<std::vector<MapLine>>(
        [](GPSSession& session) -> Result<std::vector<MapLine>> {
            auto files = session.mapFiles();
            if (!files) return std::move(files).error();
            std::vector<MapLine> found;
            for (const auto& file : *files)
                found.push_back({session.path(file), file.name, file.size});
            return found;
        }));
    // Having no map files is an ordinary answer, not a failure, so the command ends normally.
    if (lines.empty()) {
        print("no .img files on the GPS");
        return;
    }
    for (const auto& line : lines)
        print(fmt::format("{}  {} bytes{}", line.path, line.size,
                          kit::DeviceFolders::isGarminsOwnMap(line.name)
                              ? "  (Garmin's own, never changed)"
                              : ""));
}

// checkReadable() must come before the image check, which would otherwise be the first to open a
// FIFO or a device. Both come before storage(), so an unusable file is refused before the unit is
// asked for anything.
void CLI::sendMap(const Args& args) {
    need(args);
    const fs::path file = fs::absolute(givenFile(args[0]));
    checkReadable(file);
    const kit::GarminImage image = value(kit::GarminImage::check(file));
    print(fmt::format("{}: {}, {} bytes", image.title(), image.fileName, image.bytes));
    const auto storageID = storage(argument(args, 1));
    blocking(service().sendMap(file, image.fileName, storageID,
                               [](const std::string& stage, double fraction) {
                                   progress(fmt::format("{} {}%   ", stage, percent(fraction)));
                               }));
    if (!endProgress()) std::cout << '\n';
    print("sent " + image.fileName +
          ". Unplug the GPS and let it restart, then tick the map in Settings \u2192 Map & Vehicle "
          "\u2192 myMaps.");
}

void CLI::pullMap(const Args& args) {
    need(args);
    const std::string wanted = args[0];
    // The unit's own name becomes the file's name here, so it must stay one plain name in the
    // folder, by the rule the pull follows.
    if (!kit::DeviceRules::isPlainName(wanted))
        fail("the GPS has a file named \"" + shownName(wanted) +
             "\", which cannot be a file name here; it was not pulled");
    // Without a second argument the map goes into the current folder.
    const fs::path folder = args.size() > 1 ? fs::path(args[1]) : fs::current_path();
    makeFolder(folder);
    kit::removeStalePulls(folder);
    const fs::path destination = fs::absolute(folder / args[0]);
    blocking(service().perform<void>([&](GPSSession& session) -> Result<void> {
        auto files = session.mapFiles();
        if (!files) return std::move(files).error();
        // Compared exactly, so the name has to be given as the unit spells it, upper and lower
        // case included. The shown form that remove() also accepts does not count here.
        const auto found = std::find_if(files->begin(), files->end(), [&](const DeviceFile& file) {
            return file.name == wanted;
        });
        // Settled before the local copy is begun, so a wrong name starts no download.
        if (found == files->end()) return DeviceError::failed(wanted + " is not on the GPS.");
        auto copy = kit::PulledFile::beside(destination);
        if (!copy) return std::move(copy).error();
        if (auto got = session.download(
                *found, copy->path(),
                [](double fraction) { progress(fmt::format("{}%   ", percent(fraction))); });
            !got)
            return got;
        return copy->putInPlace();
    }));
    if (!endProgress()) std::cout << '\n';
    print("pulled " + wanted + " to " + destination.string());
}

// Finds route files the unit has not taken in yet and uploads the same bytes under new names,
// handing over the old files in the same call. A file counts as waiting when it is not protected,
// has one of this program's creators, holds exactly one route and no track, and its route's name
// is in no current.gpx. All of current.gpx must be read first, hence the separate loops.
void CLI::resendWaiting() {
    const kit::DeviceSnapshot unit = snapshot();
    // Every current.gpx counts (a unit may keep one per storage): a route named in any of them
    // has been taken in.
    std::set<std::string> imported;
    for (const auto& [file, data] : unit.files) {
        if (!kit::DeviceRules::sameName(file.name, "current.gpx")) continue;
        if (const auto gpx = readableGPX(data))
            for (const auto& route : gpx->routes) imported.insert(route.name);
    }
    // Read once, so the names of all files in this run are made from the same moment.
    const auto now = kit::Instant(std::chrono::system_clock::now());
    const auto& own = kit::GarminGPXWriter::ownCreators();
    std::vector<DeviceService::NamedData> fresh;
    std::vector<DeviceFile> old;
    // Two routes of one name get one name from the clock; each new name must be free of the
    // names chosen before it and of the files that stay on the unit.
    std::set<std::string> taken;
    // Keys are lower-cased, so Loop.gpx and loop.gpx count as the same name.
    for (const auto& [file, data] : unit.files)
        taken.insert(kit::DeviceRules::lowerCased(file.name));
    // Strips a .gpx ending in either case, then tries numbered endings until a name is free. With
    // loop.gpx taken, the proposal Loop.gpx gives the stem Loop, fails at n = 1 and becomes "Loop
    // 2.gpx". The stem's limit shrinks by the length of the ending, 4 for ".gpx" and 6 for "
    // 2.gpx", to leave room for it.
    auto freshName = [&](const std::string& proposed, const std::string& current) {
        std::string stem = proposed;
        if (kit::DeviceRules::lowerCased(stem).ends_with(".gpx")) stem.resize(stem.size() - 4);
        for (int n = 1;; ++n) {
            const std::string tail = n == 1 ? ".gpx" : fmt::format(" {}.gpx", n);
            std::string name =
                kit::DeviceRules::fitted(stem, kit::DeviceRules::longestName - tail.size()) + tail;
            const std::string key = kit::DeviceRules::lowerCased(name);
            // The file's current name is itself among the taken ones, so it has to be compared
            // first; otherwise the file would be numbered to 2 merely for clashing with itself.
            // The insert both tests a name and reserves it for this run.
            if (name == current || taken.insert(key).second) return name;
        }
    };
    for (const auto& [file, data] : unit.files) {
        if (file.isProtected() || kit::DeviceRules::sameName(file.name, "current.gpx")) continue;
        const auto gpx = readableGPX(data);
        if (!gpx || !own.count(gpx->creator.value_or(""))) continue;
        // With a single route and nothing else, the file is either taken in or waiting as a whole,
        // and one name is enough to decide it.
        if (gpx->routes.size() != 1 || !gpx->tracks.empty()) continue;
        const std::string& route = gpx->routes.front().name;
        if (imported.count(route)) continue;
        std::string name = freshName(kit::GarminGPXWriter::uniqueFileName(route, now), file.name);
        // Re-sent moments ago: the name is as fresh as this minute makes it, and sending the file
        // over itself would show the unit nothing new.
        if (name == file.name) continue;
        // Printed before the next line moves the name away. This announces the plan; the upload
        // follows once all files have been looked at.
        print(file.name + "  ->  " + name);
        fresh.push_back({std::move(name), data});
        old.push_back(file);
    }
    if (fresh.empty()) {
        print("nothing is waiting");
        return;
    }
    // Counted before the upload, which takes the list over by move.
    const std::size_t count = fresh.size();
    blocking(service().upload(std::move(fresh), std::move(old), std::nullopt));
    print(fmt::format("re-sent {} routes under fresh names", count));
}

}  // namespace pathwright::app
