// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/storage_tree.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "base/utf8.h"
#include "device/name_order.h"

namespace pathwright::kit {

namespace {

// DeviceRules::lowerCased(name).ends_with(ending), without a lowered copy of an ASCII name: a
// listing asks it of every file.
bool endsLowered(std::string_view name, std::string_view ending) {
    // A name with other bytes goes through DeviceRules for its lowering; the loop below changes
    // only A to Z, one byte at a time.
    if (!base::utf8::isAscii(name)) return DeviceRules::lowerCased(name).ends_with(ending);
    if (name.size() < ending.size()) return false;
    // Just the last bytes matter: "Route.GPX" is 9 bytes and ".gpx" 4, so the tail starts at 5 and
    // is ".GPX".
    const std::string_view tail = name.substr(name.size() - ending.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const char c = tail[i];
        // Only the name is lowered, so `ending` must be passed in lower case; an ending with a
        // capital A to Z would match no name.
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != ending[i])
            return false;
    }
    return true;
}

}  // namespace

// Reads one storage into a local record and appends it at the very end, so a failed listing leaves
// the tree as it was. No layout is given to findFolders yet: which storage is primary is settled
// in finish, once all of them are known.
Result<void> StorageTree::add(std::uint32_t id, std::string name, std::uint64_t freeBytes,
                              std::uint64_t totalBytes) {
    Storage storage{id, std::move(name), freeBytes, totalBytes, {}, {}};
    auto top = source_.entries(id, 0);
    if (!top) return top.error();
    storage.top = std::move(*top);
    // findFolders starts from storage.top, so the top has to be stored before this call.
    auto folders = findFolders(storage, std::nullopt);
    if (!folders) return folders.error();
    storage.folders = std::move(*folders);
    storages_.push_back(std::move(storage));
    return {};
}

// Call it once the storages are added. It makes a second pass because the first one looked at each
// storage by itself: the primary's layout, if one was recognised, is now handed to findFolders for
// the others.
Result<void> StorageTree::finish(const DeviceLog& log,
                                 const std::function<std::string(const Storage&)>& where) {
    const bool anyGPX = std::any_of(storages_.begin(), storages_.end(), [](const Storage& storage) {
        return storage.folders.gpx.has_value();
    });
    // This also catches a tree with no storages, for which any_of gives false, so storages_[first]
    // below has an element to refer to. It has to come before primary(), whose 0 can also mean
    // that no storage has a GPX folder.
    if (!anyGPX) {
        for (const Storage& storage : storages_)
            log.error("GPS: no GPX folder: " + where(storage) + ": " + describe(storage));
        return DeviceError::noGPXFolder();
    }
    const std::size_t first = primary();
    if (const std::optional<DeviceLayout> hint = storages_[first].folders.layout) {
        for (std::size_t at = 0; at < storages_.size(); ++at) {
            if (at == first) continue;
            // The top read in add is used again; only folders below it may be listed anew. The
            // result replaces the whole folder record of that storage.
            auto folders = findFolders(storages_[at], hint);
            if (!folders) return folders.error();
            storages_[at].folders = std::move(*folders);
        }
    }
    return {};
}

// Hands DeviceFolders::find the folders at the storage's top, which are already in memory, and a
// function that lists a deeper folder when asked. Nothing is stored here: add and finish put the
// result into the storage.
Result<DeviceFolders> StorageTree::findFolders(const Storage& storage,
                                               std::optional<DeviceLayout> layout) {
    std::vector<DeviceFolders::Entry> top;
    for (const TreeEntry& entry : storage.top)
        if (entry.isFolder) top.push_back({entry.id, entry.name});
    const std::uint32_t id = storage.id;
    // Goes to the unit on each call and drops plain files, as the top list above does. A failed
    // listing is returned to find as an error, not as an empty folder.
    auto inside = [this, id](std::uint32_t folder) -> Result<std::vector<DeviceFolders::Entry>> {
        auto listed = source_.entries(id, folder);
        if (!listed) return listed.error();
        std::vector<DeviceFolders::Entry> folders;
        for (const TreeEntry& entry : *listed)
            if (entry.isFolder) folders.push_back({entry.id, entry.name});
        return folders;
    };
    return DeviceFolders::find(top, inside, layout);
}

// Worked out anew on each call, so it follows the folders as they change: with a GPX folder only
// on storage 1 the answer is 1, and once gpxFolder has made one on storage 0 it is 0. The fallback
// of 0 is returned for an empty tree too, so a caller that indexes with it needs at least one
// storage.
std::size_t StorageTree::primary() const {
    for (std::size_t at = 0; at < storages_.size(); ++at)
        if (storages_[at].folders.gpx) return at;
    return 0;
}

Result<std::size_t> StorageTree::index(std::optional<std::uint32_t> storage) const {
    if (!storage) return primary();
    for (std::size_t at = 0; at < storages_.size(); ++at)
        if (storages_[at].id == *storage) return at;
    return DeviceError::storageGone();
}

// The pointer goes into storages_, so it holds only until the next add, which may move the
// elements. An unknown id gives null.
const StorageTree::Storage* StorageTree::find(std::uint32_t storage) const {
    for (const Storage& each : storages_)
        if (each.id == storage) return &each;
    return nullptr;
}

// An unknown id gives an empty string, so the error texts built with it still read well.
std::string StorageTree::suffix(std::uint32_t storage) const {
    const Storage* found = find(storage);
    return found ? storageSuffix(found->name, storages_.size()) : std::string();
}

std::string StorageTree::describe(const Storage& storage) const {
    std::vector<std::string> names;
    // Folders get a trailing "/" to tell them from files in the log line.
    for (const TreeEntry& entry : storage.top)
        names.push_back(entry.name + (entry.isFolder ? "/" : ""));
    return storage.folders.summary(std::move(names));
}

DeviceLayout StorageTree::layout() const {
    // primary() answers 0 for an empty tree, where there is no element to read.
    if (storages_.empty()) return DeviceLayout::automotive;
    return storages_[primary()].folders.layout.value_or(DeviceLayout::automotive);
}

std::vector<DeviceStorage> StorageTree::records() const {
    const std::size_t first = primary();
    std::vector<DeviceStorage> answer;
    for (std::size_t at = 0; at < storages_.size(); ++at) {
        const Storage& storage = storages_[at];
        // The values are matched to the fields of DeviceStorage by position, so their order here
        // must follow that record.
        answer.push_back({storage.id, storage.name, storage.freeBytes, storage.totalBytes,
                          storage.folders.gpxPath, storage.folders.mapPath, at == first,
                          storage.folders.layout});
    }
    return answer;
}

// Takes the storage's index, not its id, because the remembered top of that storage may need the
// new folder.
Result<DeviceFolder> StorageTree::makeFolder(const std::string& name,
                                             const std::optional<DeviceFolder>& parent,
                                             std::size_t at) {
    const std::uint32_t storage = storages_[at].id;
    auto made = source_.makeFolder(name, parent, storage);
    if (!made) return made;
    // The top was read in add and isn't read again, so a folder made there is entered by hand.
    // garminFolder and describe rely on finding it. A folder inside a parent isn't part of the top
    // and is left out.
    if (!parent) storages_[at].top.push_back({made->id, name, 0, true, storage, 0});
    return made;
}

Result<DeviceFolder> StorageTree::garminFolder(std::size_t at) {
    const Storage& storage = storages_[at];
    if (const auto garmin = storage.folders.garmin) {
        // The folder record holds only the id; the name comes from the top list, spelled as the
        // unit has it. An id that isn't in the list falls through to making the folder.
        for (const TreeEntry& entry : storage.top)
            if (entry.id == *garmin) return DeviceFolder{storage.id, entry.id, entry.name};
    }
    auto made = makeFolder(std::string(DeviceFolders::garminFolderName), std::nullopt, at);
    // With the id kept here and the entry added by makeFolder, the next call finds this folder and
    // makes no second one.
    if (made) storages_[at].folders.garmin = made->id;
    return made;
}

// Answers from the remembered folders without asking the unit; only a missing folder with `create`
// set leads to a write. The new folder is then recorded, so a second call takes the short way.
Result<DeviceFolder> StorageTree::gpxFolder(std::optional<std::uint32_t> storage, bool create) {
    auto found = index(storage);
    if (!found) return found.error();
    const std::size_t at = *found;
    if (const DeviceFolders& folders = storages_[at].folders; folders.gpx)
        return DeviceFolder{storages_[at].id, *folders.gpx, folders.gpxPath.value_or("GPX")};
    if (!create) return DeviceError::noGPXFolderOn(suffix(storages_[at].id));

    // The session's layout decides, not the storage's own: a blank card gets its folder where the
    // primary storage's layout puts it.
    const DeviceLayout sessionLayout = layout();
    const DeviceFolders::ToMake toMake = DeviceFolders::gpxFolderToMake(sessionLayout);
    std::optional<DeviceFolder> parent;
    if (toMake.place != DeviceFolders::Place::top) {
        // The Garmin folder may itself have to be made first. If the next step then fails, it
        // stays on the unit and is remembered, so a later try goes on from there.
        auto garmin = garminFolder(at);
        if (!garmin) return garmin.error();
        parent = *garmin;
    }
    auto made = makeFolder(std::string(toMake.name), parent, at);
    if (!made) return made;
    DeviceFolders& folders = storages_[at].folders;
    folders.gpx = made->id;
    folders.gpxPath = made->path;
    // A storage without a recognised layout takes on the one its folder was just made for, since
    // fileSuffix and records are read from this storage's own record. A layout already found is
    // kept.
    if (!folders.layout) folders.layout = sessionLayout;
    return made;
}

Result<DeviceFolder> StorageTree::mapFolder(std::optional<std::uint32_t> storage, bool create) {
    auto found = index(storage);
    if (!found) return found.error();
    const std::size_t at = *found;
    if (const DeviceFolders& folders = storages_[at].folders; folders.map)
        return DeviceFolder{storages_[at].id, *folders.map, folders.mapPath.value_or("Map")};
    if (!create) return DeviceError::noMapFolderOn(suffix(storages_[at].id));

    const DeviceLayout sessionLayout = layout();
    // The layout may allow no map folder to be made; that error comes back before anything is
    // written to the unit.
    auto toMake = DeviceFolders::mapFolderToMake(sessionLayout);
    if (!toMake) return toMake.error();
    // For garminItself the Garmin folder is the map folder, so one id ends up in both `garmin` and
    // `map`. Otherwise the folder is made at the top of the storage.
    Result<DeviceFolder> made = toMake->place == DeviceFolders::Place::garminItself
                                    ? garminFolder(at)
                                    : makeFolder(std::string(toMake->name), std::nullopt, at);
    if (!made) return made;
    DeviceFolders& folders = storages_[at].folders;
    folders.map = made->id;
    folders.mapPath = made->path;
    if (!folders.layout) folders.layout = sessionLayout;
    return made;
}

// Unlike mapFolder without `create`, a missing folder is an empty optional here, so an error means
// that the storage wasn't found.
Result<std::optional<DeviceFolder>> StorageTree::existingMapFolder(
    std::optional<std::uint32_t> storage) {
    auto found = index(storage);
    if (!found) return found.error();
    const Storage& each = storages_[*found];
    if (!each.folders.map) return std::optional<DeviceFolder>();
    return std::optional<DeviceFolder>(
        DeviceFolder{each.id, *each.folders.map, each.folders.mapPath.value_or("Map")});
}

std::optional<std::string> StorageTree::rolePath(const DeviceFile& file) const {
    const Storage* storage = find(file.storageID);
    if (storage == nullptr) return std::nullopt;
    // An empty optional is unequal to any id, so a storage lacking the folder can't match. GPX is
    // tested first and wins should both roles have the same folder.
    if (storage->folders.gpx == file.parentID) return storage->folders.gpxPath.value_or("GPX");
    if (storage->folders.map == file.parentID) return storage->folders.mapPath.value_or("Map");
    return std::nullopt;
}

// Shows what the unit reports, folders and hidden files included; the filters are in files(). No
// parent means id 0, the top of the storage.
Result<std::vector<DeviceListing>> StorageTree::list(std::optional<std::uint32_t> parent,
                                                     std::uint32_t storage) {
    auto listed = source_.entries(storage, parent.value_or(0));
    if (!listed) return listed.error();
    std::vector<DeviceListing> answer;
    for (const TreeEntry& entry : *listed)
        answer.push_back({entry.id, entry.name, entry.size, entry.isFolder});
    sortByName(answer);
    return answer;
}

Result<std::vector<DeviceFile>> StorageTree::files(std::uint32_t folder, std::uint32_t storage,
                                                   std::string_view ending) {
    auto listed = source_.entries(storage, folder);
    if (!listed) return listed.error();
    std::vector<DeviceFile> answer;
    answer.reserve(listed->size());
    for (TreeEntry& entry : *listed) {
        // The tests need the name, which is moved out of the entry below, so they must come first.
        if (entry.isFolder || source_.hidesFile(entry.name)) continue;
        if (!endsLowered(entry.name, ending)) continue;
        answer.push_back(
            {entry.id, std::move(entry.name), entry.size, entry.storageID, entry.parentID});
    }
    sortByName(answer);
    return answer;
}

// Storages follow each other in the order they were added, and names are sorted within one storage
// only. One folder that can't be listed fails the whole call, so a partial list isn't taken for a
// full one.
Result<std::vector<DeviceFile>> StorageTree::gpxFiles() {
    std::vector<DeviceFile> answer;
    for (const Storage& storage : storages_) {
        const DeviceFolders folders = storage.folders;
        const std::string_view ending = folders.fileSuffix();
        std::vector<DeviceFile> own;
        // Each folder's files come sorted: only files of several folders are sorted again.
        int sources = 0;
        auto take = [&](std::uint32_t folder, std::string_view suffix) -> Result<void> {
            auto found = files(folder, storage.id, suffix);
            if (!found) return found.error();
            // Empty folders don't count: five files in the GPX folder and none in courses make one
            // source, and the second sort is skipped.
            if (!found->empty()) ++sources;
            own.insert(own.end(), std::make_move_iterator(found->begin()),
                       std::make_move_iterator(found->end()));
            return {};
        };
        for (auto folder : {folders.gpx, folders.courses}) {
            if (!folder) continue;
            if (auto taken = take(*folder, ending); !taken) return std::move(taken).error();
        }
        // A GPX file put into a watch's NewFiles is read as on any other unit.
        if (folders.gpx && ending != ".gpx")
            if (auto taken = take(*folders.gpx, ".gpx"); !taken) return std::move(taken).error();
        if (folders.current) {
            // The unit's own current track, listed for the user; never a route file to touch.
            auto found = files(*folders.current, storage.id, ".gpx");
            if (!found) return found.error();
            const std::size_t before = own.size();
            // Only protected names are taken from this folder; other GPX files in it are left out.
            for (DeviceFile& file : *found)
                if (file.isProtected()) own.push_back(std::move(file));
            if (own.size() > before) ++sources;
        }
        if (sources > 1) sortByName(own);
        answer.insert(answer.end(), std::make_move_iterator(own.begin()),
                      std::make_move_iterator(own.end()));
    }
    return answer;
}

// The ending goes by the primary storage's layout, as layout() gives it.
Result<std::vector<DeviceFile>> StorageTree::gpxFiles(const DeviceFolder& folder) {
    return files(folder.id, folder.storageID, layout() == DeviceLayout::watch ? ".fit" : ".gpx");
}

// Storages without an archive are skipped, so an empty answer can mean no archive or an empty one.
// Names are sorted within each storage, not across them.
Result<std::vector<DeviceFile>> StorageTree::archiveFiles() {
    std::vector<DeviceFile> answer;
    for (const Storage& storage : storages_) {
        if (!storage.folders.archive) continue;
        auto found = files(*storage.folders.archive, storage.id, storage.folders.fileSuffix());
        if (!found) return found.error();
        answer.insert(answer.end(), found->begin(), found->end());
    }
    return answer;
}

Result<std::vector<DeviceFile>> StorageTree::mapFiles() {
    std::vector<DeviceFile> answer;
    for (const Storage& storage : storages_) {
        if (!storage.folders.map) continue;
        auto found = files(*storage.folders.map, storage.id, ".img");
        if (!found) return found.error();
        answer.insert(answer.end(), found->begin(), found->end());
    }
    return answer;
}

Result<std::vector<DeviceFile>> StorageTree::mapFiles(const DeviceFolder& folder) {
    return files(folder.id, folder.storageID, ".img");
}

}  // namespace pathwright::kit
