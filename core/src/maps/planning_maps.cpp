// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/planning_maps.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

#include "base/leftovers.h"
#include "base/stored_file.h"
#include "base/stored_read.h"
#include "base/trash.h"
#include "base/utf8.h"
#include "img_build/bundle_reader.h"
#include "img_build/zip_bundle.h"
#include "logging/logging.h"
#include "maps/map_files.h"
#include "text/utf8.h"
#include "trip/trip.h"

namespace pathwright::core::maps {
namespace fs = std::filesystem;
using model::Json;

namespace {

// Every change reads the list, changes it and writes it back; one lock keeps two callers of the
// process from writing over each other's change, and a lock file beside the list keeps a window
// and the command line from doing so.
std::mutex& listLock() {
    static std::mutex lock;
    return lock;
}

struct ListHold {
    // Only a change makes the library's folder; a look leaves a missing one missing.
    explicit ListHold(const fs::path& list, bool change = true)
        : inProcess(listLock()), acrossProcesses(list, change) {}
    std::lock_guard<std::mutex> inProcess;
    base::ListLock acrossProcesses;
};

const std::array<model::Field<PlanningMap>, 6> fields{{
    {"id", model::Presence::required,
     [](const Json& v, PlanningMap& m) { return model::store(model::readText(v), m.id); }},
    {"name", model::Presence::required,
     [](const Json& v, PlanningMap& m) { return model::store(model::readText(v), m.name); }},
    {"path", model::Presence::required,
     [](const Json& v, PlanningMap& m) { return model::store(model::readText(v), m.path); }},
    {"bytes", model::Presence::required,
     [](const Json& v, PlanningMap& m) {
         return model::store(model::readWholeNumber(v), m.bytes);
     }},
    {"inAppFolder", model::Presence::required,
     [](const Json& v, PlanningMap& m) { return model::store(model::readFlag(v), m.inAppFolder); }},
    {"keepAnswered", model::Presence::required,
     [](const Json& v, PlanningMap& m) {
         return model::store(model::readFlag(v), m.keepAnswered);
     }},
}};

// The canonical form, or the path itself when it cannot be resolved.
fs::path canonicalOr(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::canonical(path, error);
    return error ? path : resolved;
}

std::optional<fs::path> canonical(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::canonical(path, error);
    if (error) return std::nullopt;
    return resolved;
}

// Ten thousand maps take a few megabytes; a larger list is taken for damage, before a reader
// spends seconds and gigabytes on it.
constexpr std::uint64_t kMostListBytes = 16u << 20;

fs::path asidePath(const fs::path& list) { return list.string() + ".unreadable"; }

// Copies an unreadable list aside unless a copy is there already: "kept" when this call made
// it, "there" when one was, otherwise the text of the failed copy.
struct Aside {
    enum { kept, there, failed } state;
    std::string why;
};

Aside keepAside(const fs::path& list) {
    const fs::path aside = asidePath(list);
    struct stat facts {};
    if (base::systemCalls().lstat(aside.c_str(), &facts) == 0) return {Aside::there, {}};
    base::StoreOptions options;
    options.noReplace = true;
    auto copied = base::storeCopy(list, aside, options);
    if (copied) return {Aside::kept, {}};
    if (copied.error().number == EEXIST) return {Aside::there, {}};
    return {Aside::failed, copied.error().systemText()};
}

std::string asideNote(const fs::path& list) {
    const Aside aside = keepAside(list);
    if (aside.state == Aside::kept) return "kept as " + asidePath(list).string();
    if (aside.state == Aside::there) return "a copy is kept";
    return fmt::format("could not keep a copy as {}: {}", asidePath(list).string(), aside.why);
}

// Why the bytes are no list of maps, or none with the maps in `maps`.
std::optional<std::string> listFault(const std::string& bytes, std::vector<PlanningMap>& maps) {
    if (bytes.size() > kMostListBytes) return fmt::format("larger than {} bytes", kMostListBytes);
    if (const auto fault = base::utf8::firstFault(bytes))
        return fmt::format("invalid UTF-8 at byte {}", fault->index);
    auto parsed = model::parseJson(bytes, model::Duplicates::refused);
    if (const auto* syntax = std::get_if<model::JsonSyntaxError>(&parsed)) return syntax->text();
    auto read = model::readList(std::get<Json>(parsed), &readPlanningMap);
    if (!read) return read.reason();
    maps = *std::move(read);
    return std::nullopt;
}

std::vector<PlanningMap> parsedList(const fs::path& list, const std::string& bytes) {
    std::vector<PlanningMap> maps;
    const std::optional<std::string> why = listFault(bytes, maps);
    if (!why) {
        for (PlanningMap& map : maps) map.path = plainPath(map.path);
        return maps;
    }
    logging::errorRepeated(
        fmt::format("planning: {} is not readable: {}; {}; no maps to plan on until one is added",
                    list.string(), *why, asideNote(list)));
    return {};
}

std::string extensionOf(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

bool isMapExtension(std::string extension) {
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "img" || extension == "gmap" || extension == "gmapi";
}

// A folder name from the map's name: the characters no file manager takes become hyphens.
std::string baseFromName(std::string name) {
    for (char& c : name) {
        if (std::string_view(R"(/\:*?"<>|)").find(c) != std::string_view::npos) c = '-';
    }
    const auto first = name.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string::npos) return "Map";
    const auto last = name.find_last_not_of(" \t\n\r\f\v");
    return name.substr(first, last - first + 1);
}

bool somethingAt(const fs::path& path) {
    struct stat facts {};
    return base::systemCalls().lstat(path.c_str(), &facts) == 0;
}

bool isFolder(const fs::path& path) {
    struct stat facts {};
    return base::systemCalls().stat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

std::string moveFailed(const fs::path& from, const fs::path& to, int number) {
    return fmt::format("could not move {} to {}: {}", from.string(), to.string(),
                       files::systemText(number));
}

// A map folder being copied into the planning-map folder from another file system: a hidden
// folder, held under flock while it fills so that another process's sweep leaves it alone, and
// removed again unless it was renamed to the map's name.
constexpr std::string_view stagingPrefix = ".moving-";

bool isStagingName(std::string_view name) {
    return name.starts_with(stagingPrefix) && name.size() == stagingPrefix.size() + 6;
}

class StagedCopy {
  public:
    StagedCopy(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
    StagedCopy(StagedCopy&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)),
          path_(std::move(other.path_)),
          placed_(std::exchange(other.placed_, true)) {}
    StagedCopy& operator=(StagedCopy&&) = delete;
    ~StagedCopy() {
        if (!placed_) {
            std::error_code ignored;
            fs::remove_all(path_, ignored);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    const fs::path& path() const { return path_; }
    void placed() { placed_ = true; }

  private:
    int fd_;
    fs::path path_;
    bool placed_ = false;
};

// A fresh staging folder inside `folder`, held; why not, for making it to hold `what`.
Outcome<StagedCopy> makeStaging(const fs::path& folder, const fs::path& what) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string pattern = (folder / (std::string(stagingPrefix) + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return fmt::format("could not make a folder in {} to copy {} into: {}", folder.string(),
                               what.string(), files::systemText(errno));
        const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Made private by mkdtemp; once renamed it is a map folder like any other.
        if (fd >= 0 && base::lockMade(fd, pattern) && ::fchmod(fd, 0755) == 0)
            return StagedCopy(fd, pattern);
        if (fd >= 0) ::close(fd);  // a sweep took it between its making and its lock
    }
    return fmt::format("could not make a folder in {} to copy {} into", folder.string(),
                       what.string());
}

// The folder copied whole into a fresh staging folder inside `folder`, or why not.
Outcome<StagedCopy> stageCopy(const fs::path& source, const fs::path& folder) {
    auto staged = makeStaging(folder, source);
    if (!staged) return staged;
    if (auto failed = copyFolder(source, staged->path())) return *std::move(failed);
    const std::uint64_t before = sizeOf(source);
    const std::uint64_t after = sizeOf(staged->path());
    if (before != after)
        return fmt::format("the copy of {} in {} holds {} bytes of {}; the map stays where it is",
                           source.string(), folder.string(), after, before);
    return staged;
}

// A zipped bundle is no map the planner can open: it is unpacked into the folder, checked as
// any download is, and the bundle it holds takes its place under the zip's name. Where it is
// now, or why not.
Outcome<fs::path> unpackInto(const fs::path& zip, const fs::path& folder,
                             const std::function<void(double)>& progress) {
    std::error_code made;
    fs::create_directories(folder, made);
    if (made) return fmt::format("could not make {}: {}", folder.string(), made.message());
    auto staged = makeStaging(folder, zip);
    if (!staged) return staged.error();
    auto unpacked = img_build::unpackZip(zip.string(), staged->path().string(), progress);
    if (!unpacked) return unpacked.error().text();
    img_build::releaseUnpacking(unpacked.value());
    fs::path at = unpacked.value();
    if (!img_build::findGmap(at.string())) {
        const std::vector<std::string> inside = img_build::list(at.string());
        if (inside.size() == 1) at = inside.front();
    }
    std::string extension = extensionOf(at);
    std::string stem = isMapExtension(extension) ? at.stem().string() : zip.stem().string();
    if (!isMapExtension(extension)) extension = "gmapi";
    if (stem.empty()) stem = "Map";
    for (int n = 1; n < 1000; ++n) {
        const fs::path target = folder / (n == 1 ? stem + "." + extension
                                                 : fmt::format("{} {}.{}", stem, n, extension));
        if (somethingAt(target)) continue;
        const int placed = base::renameNoReplace(at, target);
        if (placed == EEXIST) continue;
        if (placed != 0) return moveFailed(at, target, placed);
        return target;
    }
    return fmt::format("could not find a free name in {} for {}", folder.string(), zip.string());
}

// Copies a killed process left half made are swept at the first look at the folder in a run.
void sweepStagedCopies(const fs::path& folder) {
    static std::mutex lock;
    static std::set<std::string> swept;
    {
        const std::lock_guard hold(lock);
        if (!swept.insert(canonicalOr(folder).string()).second) return;
    }
    base::removeUnheld(
        folder, isStagingName, true, [](const fs::path& path, const std::error_code& error) {
            if (error)
                logging::error(
                    fmt::format("planning: could not remove {}, a copy a run left unfinished: {}",
                                path.string(), error.message()));
            else
                logging::note(fmt::format("planning: removed {}, a copy a run left unfinished",
                                          path.string()));
        });
}

// The source of a map moved across file systems goes once the copy is listed; a failure to remove
// it leaves a second copy, never a lost map.
void removeSource(const fs::path& source) {
    std::error_code error;
    fs::remove_all(source, error);
    if (error)
        logging::error(fmt::format("planning: could not remove {} after copying it: {}",
                                   source.string(), error.message()));
}

// The first entry with the id, or the end.
std::vector<PlanningMap>::iterator withId(std::vector<PlanningMap>& maps, const std::string& id) {
    return std::find_if(maps.begin(), maps.end(), [&](const PlanningMap& m) { return m.id == id; });
}

}  // namespace

Json toJson(const PlanningMap& map) {
    return {{"id", map.id},
            {"name", map.name},
            {"path", map.path},
            {"bytes", map.bytes},
            {"inAppFolder", map.inAppFolder},
            {"keepAnswered", map.keepAnswered}};
}

model::Read<PlanningMap> readPlanningMap(const Json& value) {
    return model::readRecord(value, "PlanningMap", fields);
}

std::vector<PlanningMap> PlanningMaps::all() const {
    sweepStagedCopies(folder_);
    const ListHold hold(listFile(), false);
    return allLocked();
}

std::vector<PlanningMap> PlanningMaps::allLocked() const {
    const fs::path list = listFile();
    // A pipe or a device under the list's name never holds up or floods the reader.
    const base::StoredRead read = base::readStoredFile(list);
    if (read.found != base::StoredRead::Found::read) {
        if (read.found == base::StoredRead::Found::failed)
            logging::errorRepeated(
                fmt::format("planning: could not read {}: {}; no maps to plan on", list.string(),
                            read.problem()));
        return {};
    }
    return parsedList(list, read.bytes);
}

bool PlanningMaps::isPresent(const PlanningMap& map) {
    struct stat facts {};
    return base::systemCalls().stat(map.path.c_str(), &facts) == 0;
}

base::Result<void, std::string> PlanningMaps::save(const std::vector<PlanningMap>& maps) const {
    const ListHold hold(listFile());
    return saveLocked(maps);
}

base::Result<void, std::string> PlanningMaps::saveLocked(
    const std::vector<PlanningMap>& maps) const {
    const fs::path list = listFile();
    // A list that exists but cannot be read may hold maps; it is never written over blind.
    const base::StoredRead read = base::readStoredFile(list);
    if (read.found == base::StoredRead::Found::failed) {
        return fmt::format("{} could not be read, so it is not written over: {}", list.string(),
                           read.problem());
    } else if (std::vector<PlanningMap> unused;
               read.found == base::StoredRead::Found::read && listFault(read.bytes, unused)) {
        // A list that does not parse may still hold maps a person can mend by hand; it is
        // written over only once a copy of it is kept aside.
        if (const Aside aside = keepAside(list); aside.state == Aside::failed)
            return fmt::format(
                "{} is not readable and no copy of it could be kept as {}, so it is not written "
                "over: {}",
                list.string(), asidePath(list).string(), aside.why);
    }
    base::StoreOptions options;
    options.makeFolders = true;
    auto stored = base::storeFile(list, listText(maps), options);
    if (!stored)
        return fmt::format("could not write {}: {}", list.string(), stored.error().systemText());
    return {};
}

Outcome<PlanningMap> PlanningMaps::add(const fs::path& given, const MapReader& reader,
                                       const std::function<void(double)>& progress) const {
    std::error_code ignored;
    fs::path path = given.is_absolute() ? given : fs::absolute(given, ignored);
    std::optional<fs::path> unpacked;
    if (img_build::isZipArchive(path.string())) {
        sweepStagedCopies(folder_);
        auto into = unpackInto(path, folder_, progress);
        if (!into) return into.error();
        path = *into;
        unpacked = path;
    }
    if (auto failed = reader.openError(path)) {
        if (unpacked) fs::remove_all(*unpacked, ignored);
        return *std::move(failed);
    }

    const ListHold hold(listFile());
    std::vector<PlanningMap> maps = allLocked();
    const fs::path resolved = canonicalOr(path);
    const std::string plain = plainPath(path);
    for (const PlanningMap& map : maps) {
        const auto stored = canonical(map.path);
        if (stored ? *stored == resolved : map.path == plain) return map;
    }

    std::string name;
    if (auto bundle = img_build::inspect(path.string())) {
        name = bundle->name;
    } else {
        name = text::utf8::lenient(path.stem().native());
        struct stat facts {};
        if (base::systemCalls().stat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode))
            logging::note(
                fmt::format("planning: the name of the map at {} could not be read ({}); "
                            "it is named after its file",
                            path.string(), bundle.error().text()));
    }
    const bool inside = inFolder(folder_, path);
    const auto bytes = static_cast<std::int64_t>(sizeOf(path));

    PlanningMap* answer = nullptr;
    for (PlanningMap& map : maps) {
        if (map.name == name && !isPresent(map)) {
            map.path = plain;
            map.bytes = bytes;
            map.inAppFolder = inside;
            answer = &map;
            break;
        }
    }
    if (!answer) {
        maps.push_back({trip::newId(), name, plain, bytes, inside, inside});
        answer = &maps.back();
    }
    const PlanningMap added = *answer;
    if (auto saved = saveLocked(maps); !saved) return saved.error();
    return added;
}

Outcome<PlanningMap> PlanningMaps::moveIntoFolder(const PlanningMap& given) const {
    sweepStagedCopies(folder_);
    const ListHold hold(listFile());
    std::vector<PlanningMap> maps = allLocked();
    const auto found = withId(maps, given.id);
    if (found == maps.end()) return given;
    PlanningMap& map = *found;

    std::optional<fs::path> copiedFrom;
    std::optional<fs::path> renamedFrom;
    std::optional<StagedCopy> staged;
    if (!map.inAppFolder) {
        std::error_code made;
        fs::create_directories(folder_, made);
        if (made) return fmt::format("could not make {}: {}", folder_.string(), made.message());
        const fs::path source = map.path;
        std::string stem;
        std::string extension = extensionOf(source);
        if (isMapExtension(extension)) {
            stem = source.stem().string();
        } else {
            stem = baseFromName(map.name);
            extension = "gmap";
        }
        const bool isTree = isFolder(source);
        // A folder holding the planning-map folder would be copied into itself without end.
        if (isTree && (canonicalOr(source) == canonicalOr(folder_) || inFolder(source, folder_)))
            return fmt::format("{} holds the planning-map folder {}, so it cannot be moved into it",
                               source.string(), folder_.string());
        fs::path target;
        for (int n = 1;; ++n) {
            target = folder_ / (n == 1 ? stem + "." + extension
                                       : fmt::format("{} {}.{}", stem, n, extension));
            if (somethingAt(target)) continue;
            const int renamed = base::renameNoReplace(source, target);
            if (renamed == 0) {
                renamedFrom = source;
                break;
            }
            if (renamed == EEXIST) continue;
            // Another file system: copy under a name taken without replacing anything, and
            // remove the source only once the list points at the copy.
            if (isTree) {
                // The copy fills a hidden folder, held while it fills, and takes the map's name
                // only once whole: a killed copy never looks like a map, and the next look at the
                // folder sweeps it.
                if (!staged) {
                    auto copied = stageCopy(source, folder_);
                    if (!copied) return copied.error();
                    staged.emplace(std::move(*copied));
                }
                const int placed = base::renameNoReplace(staged->path(), target);
                if (placed == EEXIST) continue;
                if (placed != 0) return moveFailed(source, target, placed);
                staged->placed();
                if (!base::syncFolder(folder_)) return moveFailed(source, target, errno);
            } else {
                base::StoreOptions options;
                options.noReplace = true;
                auto copied = base::storeCopy(source, target, options);
                if (!copied && copied.error().number == EEXIST &&
                    copied.error().step == base::StoreStep::rename)
                    continue;
                if (!copied) return moveFailed(source, target, copied.error().number);
            }
            const std::uint64_t before = sizeOf(source);
            const std::uint64_t after = isTree ? before : sizeOf(target);
            if (before != after)
                return fmt::format(
                    "the copy of {} in {} holds {} bytes of {}; the map stays where "
                    "it is",
                    source.string(), target.string(), after, before);
            copiedFrom = source;
            break;
        }
        map.path = plainPath(target);
        map.inAppFolder = true;
    }
    map.keepAnswered = true;
    const PlanningMap moved = map;
    if (auto saved = saveLocked(maps); !saved) {
        // The list still names the old path, so the map goes back there.
        if (renamedFrom && base::renameNoReplace(moved.path, *renamedFrom) != 0) {
            logging::error(fmt::format("planning: could not put {} back as {}: {}", moved.path,
                                       renamedFrom->string(), files::systemText(errno)));
            return fmt::format("{}; the map is now at {}", saved.error(), moved.path);
        }
        return saved.error();
    }
    if (copiedFrom) removeSource(*copiedFrom);
    return moved;
}

Outcome<PlanningMap> PlanningMaps::leaveInPlace(const PlanningMap& given) const {
    const ListHold hold(listFile());
    std::vector<PlanningMap> maps = allLocked();
    const auto found = withId(maps, given.id);
    if (found == maps.end()) return given;
    found->keepAnswered = true;
    const PlanningMap left = *found;
    if (auto saved = saveLocked(maps); !saved) return saved.error();
    return left;
}

Outcome<bool> PlanningMaps::remove(const PlanningMap& map) const {
    const ListHold hold(listFile());
    std::vector<PlanningMap> maps = allLocked();
    // Only what the list itself holds goes to the Trash: a path that comes with the call could
    // name maps.json or another map of the folder.
    const auto found = withId(maps, map.id);
    const std::optional<PlanningMap> stored =
        found == maps.end() ? std::nullopt : std::optional<PlanningMap>(*found);
    const std::vector<PlanningMap> before = maps;
    std::erase_if(maps, [&](const PlanningMap& m) { return m.id == map.id; });
    if (auto saved = saveLocked(maps); !saved) return saved.error();
    // A map the user keeps elsewhere is never touched.
    if (!stored || !stored->inAppFolder || !somethingAt(stored->path) ||
        !inFolder(folder_, stored->path))
        return false;
    if (auto failed = base::toTrash(stored->path)) {
        // The map is still in the folder: keep it listed, so that it can be removed again
        // rather than lie there unseen.
        if (auto restored = saveLocked(before); !restored)
            logging::error(fmt::format("planning: {} stays in {} but is no longer listed: {}",
                                       stored->path, folder_.string(), restored.error()));
        return *std::move(failed);
    }
    return true;
}

bool PlanningMaps::inFolder(const fs::path& container, const fs::path& path) {
    const fs::path outer = canonicalOr(container).lexically_normal();
    const fs::path inner = canonicalOr(path).lexically_normal();
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        // A trailing slash leaves an empty last component; it names the folder itself.
        if (o->empty() && std::next(o) == outer.end()) break;
        if (i == inner.end() || *o != *i) return false;
    }
    for (; i != inner.end(); ++i) {
        if (!i->empty()) return true;
    }
    return false;
}

std::string listText(const std::vector<PlanningMap>& maps) {
    if (maps.empty()) return "[]";
    std::string out = "[";
    for (std::size_t i = 0; i < maps.size(); ++i) {
        const PlanningMap& map = maps[i];
        out += i == 0 ? "\n  {\n" : ",\n  {\n";
        out += "    \"bytes\": " + std::to_string(map.bytes) + ",\n    \"id\": ";
        model::appendJsonString(map.id, out);
        out += ",\n    \"inAppFolder\": ";
        out += map.inAppFolder ? "true" : "false";
        out += ",\n    \"keepAnswered\": ";
        out += map.keepAnswered ? "true" : "false";
        out += ",\n    \"name\": ";
        model::appendJsonString(map.name, out);
        out += ",\n    \"path\": ";
        model::appendJsonString(map.path, out);
        out += "\n  }";
    }
    out += "\n]";
    return out;
}

}  // namespace pathwright::core::maps
