// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "mtp/fake/fake_mtp.h"

namespace pathwright::kit {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The operand is 64 bits wide before the shift, since 8 << 30 (8,589,934,592 bytes, or 8 GiB) does
// not fit a 32-bit int. load() uses it for a storage entry without "totalBytes".
constexpr uint64_t defaultTotal = uint64_t{8} << 30;

// The match is exact, case included. An unknown name gives nullopt, which load() turns into a
// message that names the call.
std::optional<FakeCall> callNamed(std::string const& name) {
    static std::pair<char const*, FakeCall> const names[] = {
        {"detectRawDevices", FakeCall::detectRawDevices},
        {"openRawDevice", FakeCall::openRawDevice},
        {"getStorage", FakeCall::getStorage},
        {"getFilesAndFolders", FakeCall::getFilesAndFolders},
        {"newFile", FakeCall::newFile},
        {"createFolder", FakeCall::createFolder},
        {"sendFile", FakeCall::sendFile},
        {"getFile", FakeCall::getFile},
        {"deleteObject", FakeCall::deleteObject},
        {"setFileName", FakeCall::setFileName},
    };
    for (auto const& [text, call] : names) {
        if (name == text) return call;
    }
    return std::nullopt;
}

// Tells three cases apart: a missing key keeps the fallback, an explicit null gives nullopt, and a
// string replaces the fallback. So {"serial": null} makes a unit without a serial, while {} leaves
// the serial as it was. A value of another type throws, and load() catches it.
std::optional<std::string> text(json const& unit, char const* key,
                                std::optional<std::string> fallback) {
    if (!unit.contains(key)) return fallback;
    if (unit[key].is_null()) return std::nullopt;
    return unit[key].get<std::string>();
}

// A directory iterator promises no order. Sorting makes loadTree() hand out the same new ids for
// the same folder on each run.
std::vector<fs::path> sorted(fs::path const& folder) {
    std::vector<fs::path> entries;
    for (auto const& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

constexpr char const* indexName = "objects.json";

/// A name a file of the fixture folder can have as it stands.
bool plainOnDisk(std::string const& name) {
    // "." and ".." would name a folder that exists already, and loadTree() skips a file called
    // ".gitkeep", so the object would be gone at the next load. A slash would point into another
    // folder, and a NUL would end the path early in the system call.
    return !name.empty() && name != "." && name != ".." && name != ".gitkeep" &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string.
std::string readAll(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// Walks the folder depth first. `relative` is the path below the storage folder, empty at its top,
// where `parent` is 0. `used` is one running sum shared by the whole recursion. load() holds
// mutex_ around the outermost call.
void FakeMtp::loadTree(uint32_t storage, uint32_t parent, std::string const& folderName,
                       std::string const& relative, uint64_t& used) {
    fs::path const here = fs::path(fixtureRoot_) / folderName / relative;
    for (auto const& path : sorted(here)) {
        // The status is that of the entry itself, not of a link's target. A symbolic link is
        // therefore neither folder nor regular file and is skipped below, so a link back to a
        // parent cannot make the walk endless.
        auto const status = fs::symlink_status(path);
        std::string const name = path.filename().string();
        std::string const inside = relative.empty() ? name : relative + "/" + name;
        bool const directory = fs::is_directory(status);
        // Only a file named ".gitkeep" is skipped; a folder of that name is loaded.
        if (!directory && (!fs::is_regular_file(status) || name == ".gitkeep")) continue;
        // The index keeps the id and the unit's own name of what an earlier run made.
        auto const known = indexed_.find(folderName + "/" + inside);
        // An id from the index is reused only while no loaded object has it; otherwise the object
        // gets a fresh one, so nothing in objects_ is overwritten.
        uint32_t const id = known != indexed_.end() && !objects_.count(known->second.first)
                                ? known->second.first
                                : nextID_++;
        // The two names differ where the disk could not take the object's own, for example a file
        // ".fake-mtp-300" that stands for a second "a.txt".
        std::string const shownName = known != indexed_.end() ? known->second.second : name;
        Object object;
        object.id = id;
        object.storage = storage;
        object.parent = parent;
        object.name = shownName;
        object.folder = directory;
        if (directory) {
            object.type = LIBMTP_FILETYPE_FOLDER;
        } else {
            object.data = readAll(path);
            // Taken from the bytes just read, so size and data agree.
            object.size = object.data.size();
            used += object.size;
        }
        objects_[id] = std::move(object);
        // The path leaves out the storage folder's name. The write methods join live folder,
        // storage folder and this path again.
        diskPath_[id] = inside;
        if (directory) loadTree(storage, id, folderName, inside, used);
    }
}

// Returns nullopt on success, otherwise a sentence that says what was wrong; whatever was loaded
// before the problem stays in the maps. The order matters: the index comes before the trees,
// because loadTree() looks up ids and names in it, and the trees come before "names", which
// renames loaded objects.
std::optional<std::string> FakeMtp::load(std::string const& folder) {
    fs::path const root(folder);
    std::error_code error;
    // The error_code form answers false for a folder that is missing or out of reach. The throwing
    // form would escape, as this line stands before the try.
    if (!fs::is_directory(root, error)) return folder + " is not a folder";
    fixtureRoot_ = folder;
    try {
        json index = json::object();
        // Cleared even when no index is read, so entries of an earlier load cannot lend their ids
        // to this one.
        indexed_.clear();
        if (live_ && fs::exists(root / indexName)) {
            std::ifstream in(root / indexName, std::ios::binary);
            index = json::parse(in);
            // The counter only moves up here: after reload() sets it to 256, a stored 300 makes
            // the next new id 300. The id of an object deleted in an earlier run is thus not given
            // out again.
            nextID_ = std::max(nextID_, index.value("nextID", nextID_));
            // The key has the form "storage folder/path inside it", the same that loadTree()
            // builds and that "names" uses in unit.json.
            for (auto const& entry : index.value("objects", json::array()))
                indexed_[entry.at("storage").get<std::string>() + "/" +
                         entry.at("path").get<std::string>()] = {
                    entry.at("id").get<uint32_t>(), entry.at("name").get<std::string>()};
        }
        // Counted at the first load alone, so later reloads belong to the same run: a stored 2
        // makes this run 3. It has to come before faultsLoaded_ is set further down.
        if (!faultsLoaded_) run_ = index.value("runs", 0) + 1;
        json unit = json::object();
        if (fs::exists(root / "unit.json")) {
            std::ifstream in(root / "unit.json", std::ios::binary);
            unit = json::parse(in);
            if (!unit.is_object()) return "unit.json is not a JSON object";
        }
        // Without unit.json the unit counts as attached, and the fields below keep the values they
        // have.
        attached = unit.value("attached", true);
        vendorID = unit.value("vendorID", vendorID);
        productID = unit.value("productID", productID);
        chunkBytes = unit.value("chunkBytes", chunkBytes);
        model = text(unit, "model", model);
        manufacturer = text(unit, "manufacturer", manufacturer);
        serial = text(unit, "serial", serial);
        version = text(unit, "deviceVersion", version);
        friendly = text(unit, "friendlyName", friendly);

        json storages = json::array();
        // An explicit list decides alone, even an empty one, which gives a unit without storages.
        // Without the key, each real folder directly in the root becomes a storage.
        if (unit.contains("storages")) {
            storages = unit["storages"];
        } else {
            for (auto const& path : sorted(root)) {
                if (fs::is_directory(fs::symlink_status(path))) {
                    storages.push_back({{"folder", path.filename().string()}});
                }
            }
        }
        for (auto const& entry : storages) {
            auto const name = entry.at("folder").get<std::string>();
            // The name must be one step below the root, or the fake would read and write outside
            // its folder.
            if (name.empty() || name.find('/') != std::string::npos || name == "." ||
                name == "..") {
                return "storage folder " + name + " is not a plain name";
            }
            if (!fs::is_directory(root / name)) return "no storage folder " + name;
            auto const total = entry.value("totalBytes", defaultTotal);
            std::optional<uint32_t> id;
            if (entry.contains("id")) id = entry["id"].get<uint32_t>();
            // The storage comes before its tree because each object records the storage's id. Its
            // free space is set further down, once loadTree() has summed the file sizes.
            uint32_t const storage = addStorage(text(entry, "description", name), total, 0, id);
            storageFolders_[storage] = name;
            uint64_t used = 0;
            {
                std::lock_guard lock(mutex_);
                loadTree(storage, 0, name, "", used);
            }
            // With 1000 bytes in total and 300 used, 700 are free. With 1200 used the answer is 0,
            // since the unsigned subtraction would wrap to a huge number.
            uint64_t free = entry.contains("freeBytes") ? entry["freeBytes"].get<uint64_t>()
                                                        : (used < total ? total - used : 0);
            // What earlier runs used of a declared free space stays used.
            auto const kept = index.value("storages", json::object()).value(name, json::object());
            if (entry.contains("freeBytes")) {
                declaredFree_[storage] = free;
                // The saved value counts only while unit.json declares the same figure as when it
                // was saved. Declared 500 with 200 left gives 200; if the declaration is changed
                // to 800, the saved 200 is dropped and 800 holds.
                if (kept.value("declared", free) == free) free = kept.value("freeBytes", free);
            }
            std::lock_guard lock(mutex_);
            for (auto& candidate : storages_) {
                if (candidate.id == storage) candidate.freeBytes = free;
            }
        }

        json const names = unit.value("names", json::object());
        // Each key is a path such as "Internal/a.txt", whose first part picks the storage and
        // whose rest picks the object. A key without a slash matches no storage.
        for (auto const& [path, name] : names.items()) {
            auto const slash = path.find('/');
            std::optional<uint32_t> storage;
            for (auto const& [id, folderName] : storageFolders_)
                if (slash != std::string::npos && folderName == path.substr(0, slash)) storage = id;
            auto const found = storage ? find(*storage, path.substr(slash + 1)) : std::nullopt;
            if (!found) {
                // An earlier run may have renamed it already: the index knows it by its file.
                if (indexed_.count(path)) continue;
                return "names: no object " + path;
            }
            // For an indexed object loadTree() has already taken the name from the index. Renaming
            // it again would undo a rename made by an earlier run.
            if (indexed_.count(path)) continue;
            rename(found->id, name.get<std::string>());
        }
        // Faults are taken at the first load only; a reload in the same run would otherwise arm
        // the used ones again. The old value is kept here because the flag is set before the loop.
        bool const takeFaults = !faultsLoaded_;
        bool countsRuns = false;
        faultsLoaded_ = true;
        for (auto const& entry : unit.value("faults", json::array())) {
            if (!takeFaults) break;
            FakeFault fault;
            auto const call = callNamed(entry.at("call").get<std::string>());
            if (!call) return "no fake call " + entry.at("call").get<std::string>();
            fault.call = *call;
            fault.errors = entry.value("errors", std::vector<std::string>{});
            fault.code = entry.value("code", fault.code);
            fault.afterBytes = entry.value("afterBytes", fault.afterBytes);
            fault.leavesObject = entry.value("leavesObject", fault.leavesObject);
            fault.skip = entry.value("skip", fault.skip);
            fault.kills = entry.value("kills", fault.kills);
            if (entry.contains("target")) fault.target = entry["target"].get<uint32_t>();
            if (entry.contains("runs")) fault.runs = entry["runs"].get<int>();
            // Stands before the skip below, so a fault that has run out still keeps the count
            // going. With "runs": 2 the fault is armed in runs 1 and 2 and skipped from run 3 on.
            if (fault.runs) countsRuns = true;
            if (fault.runs && run_ > *fault.runs) continue;
            fail(std::move(fault));
        }
        // Saves the new run count at once. Otherwise a run that changes no object would not be
        // counted, and the fault would outlast its runs.
        if (live_ && countsRuns) writeIndex();
        // Unlike the faults, these go in at every load.
        for (auto const& standing : unit.value("errors", std::vector<std::string>{})) {
            pushError(standing);
        }
    } catch (std::exception const& fault) {
        // Whatever std::exception the block throws ends here, from the index and the folder walk
        // too, and gets the same prefix.
        return std::string("unit.json: ") + fault.what();
    }
    return std::nullopt;
}

// Only records the folder; reload() reads it. From then on the write methods change files there.
void FakeMtp::live(std::string folder) {
    std::lock_guard lock(mutex_);
    live_ = std::move(folder);
    attached = true;
}

// Needs live() to have been called, as live_ is read without a check. Everything that came from
// the folder is dropped and built anew, while the run count and the armed faults stay.
void FakeMtp::reload() {
    for (auto* device : open_) freeStorageList(device);
    storages_.clear();
    objects_.clear();
    storageFolders_.clear();
    diskPath_.clear();
    declaredFree_.clear();
    standingErrors_.clear();
    // Starting from fixed values gives unindexed objects the same ids as in a fresh start; load()
    // then raises the counter from the index.
    nextID_ = 0x100;
    nextStorage_ = 1;
    if (auto problem = load(*live_)) {
        std::fprintf(stderr, "fake libmtp: %s; no unit attached\n", problem->c_str());
        // Has to follow load(), which may have set attached to true before it failed.
        attached = false;
    }
}

// Goes from object to storage to folder. Nullopt means an unknown object, or a storage that did
// not come from a folder; the write methods then leave the disk alone.
std::optional<std::string> FakeMtp::storageFolderOf(uint32_t id) const {
    auto const it = objects_.find(id);
    if (it == objects_.end()) return std::nullopt;
    auto const folder = storageFolders_.find(it->second.storage);
    if (folder == storageFolders_.end()) return std::nullopt;
    return folder->second;
}

// Every step goes to the folder at once and the index is replaced whole by a rename, so a run
// killed at any moment leaves the unit as a real one would be: each object whole or cut short.
void FakeMtp::writeIndex() {
    // A fixture that is only loaded, not live, is never written to.
    if (!live_) return;
    json objects = json::array();
    for (auto const& [id, object] : objects_) {
        auto const path = diskPath_.find(id);
        auto const folder = storageFolderOf(id);
        if (path == diskPath_.end() || !folder) continue;
        objects.push_back(
            {{"id", id}, {"storage", *folder}, {"path", path->second}, {"name", object.name}});
    }
    json storages = json::object();
    for (auto const& storage : storages_) {
        auto const folder = storageFolders_.find(storage.id);
        auto const declared = declaredFree_.find(storage.id);
        // Only a declared free space is saved. For other storages load() works it out from the
        // file sizes.
        if (folder != storageFolders_.end() && declared != declaredFree_.end())
            storages[folder->second] = {{"freeBytes", storage.freeBytes},
                                        {"declared", declared->second}};
    }
    json const index = {
        {"runs", run_}, {"nextID", nextID_}, {"storages", storages}, {"objects", objects}};
    fs::path const root(*live_);
    // The temporary file lies in the same folder, so the rename stays within one file system and
    // can replace the index in one step.
    fs::path const temporary = root / (std::string(indexName) + ".new");
    {
        // The inner block closes the stream, and so flushes it, before the rename puts the file in
        // place.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << index.dump(1) << '\n';
    }
    std::error_code ignored;
    // If the rename fails, the previous index stays.
    fs::rename(temporary, root / indexName, ignored);
}

// The object must be in objects_ already, with the bytes it has so far; writeAppended() adds later
// ones. The file is written before the index, so the index does not list an object whose file was
// never begun.
void FakeMtp::writeCreated(uint32_t id) {
    auto const folder = storageFolderOf(id);
    if (!live_ || !folder) return;
    Object const& object = objects_.at(id);
    std::string parentPath;
    if (object.parent != 0) {
        auto const parent = diskPath_.find(object.parent);
        // A parent without a path on disk leaves no place for the child, so nothing is written.
        if (parent == diskPath_.end()) return;
        parentPath = parent->second + "/";
    }
    fs::path const storageRoot = fs::path(*live_) / *folder;
    // Two objects of one name cannot share a file: the second gets a file of its own.
    std::string name = object.name;
    // The link itself is checked, so even a dangling one counts as taken. Object 300 then becomes
    // ".fake-mtp-300", and the index keeps its real name for the next load.
    if (!plainOnDisk(name) || fs::exists(fs::symlink_status(storageRoot / (parentPath + name))))
        name = ".fake-mtp-" + std::to_string(id);
    // Must be set before writeIndex(), which leaves out objects without a disk path.
    diskPath_[id] = parentPath + name;
    fs::path const path = storageRoot / diskPath_[id];
    std::error_code ignored;
    if (object.folder) {
        fs::create_directory(path, ignored);
    } else {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(object.data.data(), static_cast<std::streamsize>(object.data.size()));
    }
    writeIndex();
}

// Adds only the new bytes to the end of the file. The index is not rewritten, as its object
// entries hold no size.
void FakeMtp::writeAppended(uint32_t id, std::string const& bytes) {
    auto const folder = storageFolderOf(id);
    auto const path = diskPath_.find(id);
    if (!live_ || !folder || path == diskPath_.end()) return;
    std::ofstream out(fs::path(*live_) / *folder / path->second, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Call it while the object is still in objects_, since its storage folder is found through it. A
// folder goes with all it holds. diskPath_ and the index are left as they are.
void FakeMtp::writeRemoved(uint32_t id) {
    auto const folder = storageFolderOf(id);
    auto const path = diskPath_.find(id);
    if (!live_ || !folder || path == diskPath_.end()) return;
    std::error_code ignored;
    fs::remove_all(fs::path(*live_) / *folder / path->second, ignored);
}

// Expects object.name to be the new name already, while diskPath_ still holds the old path:
// "Garmin/a.txt" renamed to "b.txt" gives "Garmin/b.txt".
void FakeMtp::writeRenamed(uint32_t id) {
    auto const folder = storageFolderOf(id);
    auto const path = diskPath_.find(id);
    if (!live_ || !folder || path == diskPath_.end()) return;
    Object const& object = objects_.at(id);
    fs::path const storageRoot = fs::path(*live_) / *folder;
    fs::path const now(path->second);
    fs::path const wanted = now.parent_path() / object.name;
    std::error_code failed;
    // The file takes the new name where it can; otherwise the index alone knows it.
    if (plainOnDisk(object.name) && !fs::exists(fs::symlink_status(storageRoot / wanted))) {
        fs::rename(storageRoot / now, storageRoot / wanted, failed);
        // Updated only after the rename worked, so the path still points to the real file when it
        // failed. The generic form keeps the forward slashes that the index keys use.
        if (!failed) path->second = wanted.generic_string();
    }
    writeIndex();
}

}  // namespace pathwright::kit
