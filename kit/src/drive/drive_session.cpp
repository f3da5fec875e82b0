#include "drive/drive_session.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "device/device_records.h"
#include "device/name_order.h"

namespace pathwright::kit {

namespace {

std::string placeName(std::size_t index) {
    if (index == 0) return "Internal Storage";
    if (index == 1) return "Memory Card";
    return "Memory Card " + std::to_string(index);
}

std::uint64_t times(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

}  // namespace

DriveSession::DriveSession(const DeviceLog& log, DriveSystem& system)
    : log_(log), sys_(system), files_(system) {}

std::uint32_t DriveSession::stableID(const std::vector<std::string>& parts) {
    std::uint32_t hash = 0x811C9DC5u;
    bool first = true;
    for (const std::string& part : parts) {
        if (!first) hash = (hash ^ 0u) * 0x01000193u;
        first = false;
        for (unsigned char byte : part) hash = (hash ^ byte) * 0x01000193u;
    }
    return hash == 0 || hash == 0xFFFFFFFFu ? 1 : hash;
}

std::pair<std::uint64_t, std::uint64_t> DriveSession::space(const std::filesystem::path& path,
                                                            const DeviceLog& log,
                                                            DriveSystem& system) {
    struct statvfs info {};
    if (system.statvfs(path.c_str(), &info) != 0) {
        log.error("could not read the free space of " + path.string() +
                  ": statvfs: " + systemMessage(errno) + "; taking it as none");
        return {0, 0};
    }
    // f_frsize is the unit of the block counts on Linux; f_bsize is only the preferred I/O size.
    std::uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    return {times(info.f_bavail, unit), times(info.f_blocks, unit)};
}

Result<std::unique_ptr<DriveSession>> DriveSession::open(const DriveVolume& unit,
                                                         const std::vector<DriveVolume>& cards,
                                                         const DeviceLog& log,
                                                         DriveSystem& system) {
    std::unique_ptr<DriveSession> session(new DriveSession(log, system));
    std::vector<DriveVolume> volumes{unit};
    volumes.insert(volumes.end(), cards.begin(), cards.end());

    for (std::size_t index = 0; index < volumes.size(); ++index) {
        auto [freeBytes, totalBytes] = space(volumes[index].url, log, system);
        Place place;
        place.id = static_cast<std::uint32_t>((index + 1) * 65536 + 1);
        place.name = placeName(index);
        place.volume = volumes[index];
        place.freeBytes = freeBytes;
        place.totalBytes = totalBytes;
        session->places_.push_back(std::move(place));

        auto root = session->entries(index, "");
        if (!root) return root.error();
        session->places_[index].root = std::move(*root);
        auto folders = session->findFolders(index, std::nullopt);
        if (!folders) return folders.error();
        session->places_[index].folders = std::move(*folders);
    }

    auto& places = session->places_;
    bool anyGPX = std::any_of(places.begin(), places.end(),
                              [](const Place& place) { return place.folders.gpx.has_value(); });
    if (!anyGPX) {
        for (const Place& place : places)
            log.error("GPS: no GPX folder: " + place.volume.url.string() + ": " +
                      session->describe(place));
        return DeviceError::noGPXFolder();
    }

    const std::size_t primary = session->primaryIndex();
    if (std::optional<DeviceLayout> layout = places[primary].folders.layout) {
        // A card is read in its unit's arrangement: a handheld's card through its Garmin folder.
        for (std::size_t index = 0; index < places.size(); ++index) {
            if (index == primary) continue;
            auto folders = session->findFolders(index, layout);
            if (!folders) return folders.error();
            places[index].folders = std::move(*folders);
        }
    }
    return session;
}

std::filesystem::path DriveSession::urlOf(const Place& place, const std::string& path) const {
    return path.empty() ? place.volume.url : place.volume.url / path;
}

std::uint32_t DriveSession::folderID(std::size_t index, const std::string& path) const {
    if (path.empty()) return 0;
    return stableID({places_[index].volume.key, DeviceRules::lowerCased(path)});
}

std::uint32_t DriveSession::fileID(std::size_t index, const std::string& path, std::uint64_t size,
                                   long long modified) const {
    return stableID({places_[index].volume.key, DeviceRules::lowerCased(path), std::to_string(size),
                     std::to_string(modified)});
}

void DriveSession::recordFolder(std::uint32_t id, std::uint32_t storage, const std::string& path) {
    auto [found, added] = folderPaths_.try_emplace(id, FolderPath{storage, path, false});
    if (added) return;
    FolderPath& known = found->second;
    if (known.storage == storage && known.path == path) return;
    if (!known.ambiguous)
        log_.error("GPS: the folders " + known.path + " and " + path + " get the same id " +
                   std::to_string(id) + "; nothing is sent into " + path);
    known = FolderPath{storage, path, true};
}

Result<std::vector<DriveSession::Entry>> DriveSession::entries(std::size_t index,
                                                               const std::string& path) {
    const Place& place = places_[index];
    auto names = files_.names(urlOf(place, path));
    if (!names) {
        const std::string error = names.error().errorDescription();
        log_.error("listing " + (path.empty() ? std::string("the top") : path) + " of " +
                   place.volume.url.string() + " failed: " + error);
        return DeviceError::failed(
            "The GPS did not list its files. Unplug it, plug it back in, and try again. " + error);
    }

    const std::uint32_t parent = folderID(index, path);
    const std::uint32_t storage = place.id;
    std::vector<Entry> listed;
    int appleDouble = 0;
    for (const std::string& name : *names) {
        if (name.starts_with("._")) {
            ++appleDouble;
            continue;
        }
        const std::string relative = path.empty() ? name : path + "/" + name;
        struct stat info {};
        if (sys_.lstat(urlOf(places_[index], relative).c_str(), &info) != 0) {
            log_.error("could not look at " + relative + " on " +
                       places_[index].volume.url.string() + ": " + systemMessage(errno) +
                       "; left out of the list");
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            const std::uint32_t id = folderID(index, relative);
            recordFolder(id, storage, relative);
            listed.push_back({id, name, 0, true, storage, parent});
        } else if (S_ISREG(info.st_mode)) {
            const std::uint64_t size =
                info.st_size < 0 ? 0 : static_cast<std::uint64_t>(info.st_size);
            listed.push_back({fileID(index, relative, size, info.st_mtim.tv_sec), name, size, false,
                              storage, parent});
        }
    }
    appleDouble_[std::to_string(storage) + "/" + path] = appleDouble;
    return listed;
}

Result<std::vector<DriveSession::Entry>> DriveSession::entries(std::uint32_t storage,
                                                               std::uint32_t parent) {
    for (std::size_t index = 0; index < places_.size(); ++index) {
        if (places_[index].id != storage) continue;
        if (parent == 0) return entries(index, "");
        auto path = folderPath(parent, storage);
        if (!path) return DeviceError::failed("That folder is not on the GPS any more.");
        return entries(index, *path);
    }
    return std::vector<Entry>{};
}

std::optional<std::string> DriveSession::folderPath(std::uint32_t id, std::uint32_t storage) const {
    if (id == 0) return std::string();
    auto found = folderPaths_.find(id);
    if (found == folderPaths_.end() || found->second.storage != storage) return std::nullopt;
    return found->second.path;
}

Result<DeviceFolders> DriveSession::findFolders(std::size_t index,
                                                std::optional<DeviceLayout> layout) {
    std::vector<DeviceFolders::Entry> top;
    for (const Entry& entry : places_[index].root)
        if (entry.isFolder) top.push_back({entry.id, entry.name});
    const std::uint32_t storage = places_[index].id;
    DeviceFolders::Inside inside =
        [this, index, storage](std::uint32_t folder) -> Result<std::vector<DeviceFolders::Entry>> {
        auto path = folderPath(folder, storage);
        if (!path || path->empty()) return std::vector<DeviceFolders::Entry>{};
        auto listed = entries(index, *path);
        if (!listed) return listed.error();
        std::vector<DeviceFolders::Entry> folders;
        for (const Entry& entry : *listed)
            if (entry.isFolder) folders.push_back({entry.id, entry.name});
        return folders;
    };
    return DeviceFolders::find(top, inside, layout);
}

const DriveSession::Place* DriveSession::placeWithID(std::uint32_t storage) const {
    for (const Place& place : places_)
        if (place.id == storage) return &place;
    return nullptr;
}

std::size_t DriveSession::primaryIndex() const {
    for (std::size_t index = 0; index < places_.size(); ++index)
        if (places_[index].folders.gpx) return index;
    return 0;
}

Result<std::size_t> DriveSession::index(std::optional<std::uint32_t> storage) const {
    if (!storage) return primaryIndex();
    for (std::size_t index = 0; index < places_.size(); ++index)
        if (places_[index].id == *storage) return index;
    return DeviceError::storageGone();
}

std::string DriveSession::placeWords(std::uint32_t storage) const {
    const Place* place = placeWithID(storage);
    if (places_.size() < 2 || place == nullptr) return {};
    return " on the " + place->name;
}

void DriveSession::rereadSpace(std::size_t index) {
    auto [freeBytes, totalBytes] = space(places_[index].volume.url, log_, sys_);
    places_[index].freeBytes = freeBytes;
    places_[index].totalBytes = totalBytes;
}

std::string DriveSession::describe(const Place& place) const {
    std::vector<std::string> names;
    for (const Entry& entry : place.root) names.push_back(entry.name + (entry.isFolder ? "/" : ""));
    return place.folders.summary(std::move(names));
}

Result<DeviceFolder> DriveSession::makeFolder(const std::string& name,
                                              const std::optional<DeviceFolder>& parent,
                                              std::size_t index) {
    const std::uint32_t storage = places_[index].id;
    std::string parentPath;
    if (parent) parentPath = folderPath(parent->id, storage).value_or("");
    const std::string relative = parentPath.empty() ? name : parentPath + "/" + name;

    if (auto allowed = DriveFiles::checkWritable(name, parentPath); !allowed)
        return allowed.error();
    const std::string words = placeWords(storage);
    if (auto made = files_.makeFolder(urlOf(places_[index], relative), log_); !made) {
        const std::string error = made.error().errorDescription();
        log_.error("could not make the folder " + relative + words + ": " + error);
        return DeviceError::failed("Could not make the folder " + relative + " on the GPS. " +
                                   error);
    }
    log_.note("made the folder " + relative + words);
    const std::uint32_t id = folderID(index, relative);
    recordFolder(id, storage, relative);
    if (!parent) places_[index].root.push_back({id, name, 0, true, storage, 0});
    rereadSpace(index);
    return DeviceFolder{storage, id, relative};
}

Result<DeviceFolder> DriveSession::garminFolder(std::size_t index) {
    Place& place = places_[index];
    if (place.folders.garmin) {
        for (const Entry& entry : place.root)
            if (entry.id == *place.folders.garmin)
                return DeviceFolder{place.id, entry.id, entry.name};
    }
    auto made = makeFolder(std::string(DeviceFolders::garminFolderName), std::nullopt, index);
    if (made) places_[index].folders.garmin = made->id;
    return made;
}

Result<DeviceFolder> DriveSession::gpxFolder(std::optional<std::uint32_t> storage, bool create) {
    auto at = index(storage);
    if (!at) return at.error();
    const std::size_t i = *at;
    if (places_[i].folders.gpx)
        return DeviceFolder{places_[i].id, *places_[i].folders.gpx,
                            places_[i].folders.gpxPath.value_or("GPX")};
    if (!create) return DeviceError::noGPXFolderOn(placeWords(places_[i].id));

    const DeviceLayout sessionLayout = layout();
    const DeviceFolders::ToMake toMake = DeviceFolders::gpxFolderToMake(sessionLayout);
    std::optional<DeviceFolder> parent;
    if (toMake.place != DeviceFolders::Place::top) {
        auto garmin = garminFolder(i);
        if (!garmin) return garmin.error();
        parent = *garmin;
    }
    auto made = makeFolder(std::string(toMake.name), parent, i);
    if (!made) return made;
    DeviceFolders& folders = places_[i].folders;
    folders.gpx = made->id;
    folders.gpxPath = made->path;
    if (!folders.layout) folders.layout = sessionLayout;
    return made;
}

Result<DeviceFolder> DriveSession::mapFolder(std::optional<std::uint32_t> storage, bool create) {
    auto at = index(storage);
    if (!at) return at.error();
    const std::size_t i = *at;
    if (places_[i].folders.map)
        return DeviceFolder{places_[i].id, *places_[i].folders.map,
                            places_[i].folders.mapPath.value_or("Map")};
    if (!create) return DeviceError::noMapFolderOn(placeWords(places_[i].id));

    const DeviceLayout sessionLayout = layout();
    auto toMake = DeviceFolders::mapFolderToMake(sessionLayout);
    if (!toMake) return toMake.error();
    Result<DeviceFolder> made = toMake->place == DeviceFolders::Place::garminItself
                                    ? garminFolder(i)
                                    : makeFolder(std::string(toMake->name), std::nullopt, i);
    if (!made) return made;
    DeviceFolders& folders = places_[i].folders;
    folders.map = made->id;
    folders.mapPath = made->path;
    if (!folders.layout) folders.layout = sessionLayout;
    return made;
}

Result<std::optional<DeviceFolder>> DriveSession::existingMapFolder(
    std::optional<std::uint32_t> storage) {
    auto at = index(storage);
    if (!at) return at.error();
    const Place& place = places_[*at];
    if (!place.folders.map) return std::optional<DeviceFolder>();
    return std::optional<DeviceFolder>(
        DeviceFolder{place.id, *place.folders.map, place.folders.mapPath.value_or("Map")});
}

DeviceFolder DriveSession::folder(const DeviceFile& file) const {
    DeviceFolder answer{file.storageID, file.parentID, "folder " + std::to_string(file.parentID)};
    const Place* place = placeWithID(file.storageID);
    if (place == nullptr) return answer;
    if (place->folders.gpx == file.parentID)
        answer.path = place->folders.gpxPath.value_or("GPX");
    else if (place->folders.map == file.parentID)
        answer.path = place->folders.mapPath.value_or("Map");
    else if (auto recorded = folderPath(file.parentID, file.storageID))
        answer.path = *recorded;
    return answer;
}

std::vector<DeviceStorage> DriveSession::storages() const {
    const std::size_t primary = primaryIndex();
    std::vector<DeviceStorage> answer;
    for (std::size_t index = 0; index < places_.size(); ++index) {
        const Place& place = places_[index];
        answer.push_back({place.id, place.name, place.freeBytes, place.totalBytes,
                          place.folders.gpxPath, place.folders.mapPath, index == primary,
                          place.folders.layout});
    }
    return answer;
}

DeviceLayout DriveSession::layout() const {
    if (places_.empty()) return DeviceLayout::automotive;
    return places_[primaryIndex()].folders.layout.value_or(DeviceLayout::automotive);
}

std::string DriveSession::model() const {
    const auto& info = places_.front().volume.info;
    if (!info || !info->description) return "Garmin GPS";
    if (info->description->starts_with("Garmin")) return *info->description;
    return "Garmin " + *info->description;
}

std::vector<std::filesystem::path> DriveSession::volumes() const {
    std::vector<std::filesystem::path> answer;
    for (const Place& place : places_) answer.push_back(place.volume.url);
    return answer;
}

std::string DriveSession::path(const DeviceFile& file) const {
    const std::string folderPath = folder(file).path;
    return folderPath + (folderPath.empty() ? "" : "/") + file.name + placeWords(file.storageID);
}

Result<DeviceFile> DriveSession::verify(const DeviceFile& file) {
    std::vector<Entry> listed;
    if (placeWithID(file.storageID) != nullptr && folderPath(file.parentID, file.storageID)) {
        auto fresh = entries(file.storageID, file.parentID);
        if (!fresh) return fresh.error();
        listed = std::move(*fresh);
    }
    for (const Entry& entry : listed)
        if (!entry.isFolder && entry.id == file.id && entry.name == file.name)
            return DeviceFile{entry.id, entry.name, entry.size, entry.storageID, entry.parentID};
    log_.error(file.name + " (id " + std::to_string(file.id) + ", storage " +
               std::to_string(file.storageID) +
               ") is not on the GPS as it was read; it has changed since");
    return DeviceError::changed();
}

Result<std::vector<DeviceListing>> DriveSession::list(std::optional<std::uint32_t> parent,
                                                      std::uint32_t storage) {
    auto listed = entries(storage, parent.value_or(0));
    if (!listed) return listed.error();
    std::vector<DeviceListing> answer;
    for (const Entry& entry : *listed)
        answer.push_back({entry.id, entry.name, entry.size, entry.isFolder});
    sortByName(answer);
    return answer;
}

Result<std::vector<DeviceFile>> DriveSession::files(std::uint32_t folder, std::uint32_t storage,
                                                    std::string_view ending) {
    auto listed = entries(storage, folder);
    if (!listed) return listed.error();
    std::vector<DeviceFile> answer;
    for (const Entry& entry : *listed) {
        if (entry.isFolder || entry.name.starts_with(".")) continue;
        if (!DeviceRules::lowerCased(entry.name).ends_with(ending)) continue;
        answer.push_back({entry.id, entry.name, entry.size, entry.storageID, entry.parentID});
    }
    sortByName(answer);
    return answer;
}

Result<std::vector<DeviceFile>> DriveSession::gpxFiles() {
    std::vector<DeviceFile> answer;
    for (const Place& place : places_) {
        const DeviceFolders folders = place.folders;
        const std::string_view ending = folders.fileSuffix();
        std::vector<DeviceFile> ofPlace;
        for (auto folder : {folders.gpx, folders.courses}) {
            if (!folder) continue;
            auto found = files(*folder, place.id, ending);
            if (!found) return found.error();
            ofPlace.insert(ofPlace.end(), found->begin(), found->end());
        }
        if (folders.current) {
            auto found = files(*folders.current, place.id, ".gpx");
            if (!found) return found.error();
            for (const DeviceFile& file : *found)
                if (DeviceRules::isProtectedName(file.name)) ofPlace.push_back(file);
        }
        sortByName(ofPlace);
        answer.insert(answer.end(), ofPlace.begin(), ofPlace.end());
    }
    return answer;
}

Result<std::vector<DeviceFile>> DriveSession::gpxFiles(const DeviceFolder& folder) {
    return files(folder.id, folder.storageID, layout() == DeviceLayout::watch ? ".fit" : ".gpx");
}

Result<std::vector<DeviceFile>> DriveSession::archiveFiles() {
    std::vector<DeviceFile> answer;
    for (const Place& place : places_) {
        if (!place.folders.archive) continue;
        auto found = files(*place.folders.archive, place.id, place.folders.fileSuffix());
        if (!found) return found.error();
        answer.insert(answer.end(), found->begin(), found->end());
    }
    return answer;
}

Result<std::vector<DeviceFile>> DriveSession::mapFiles() {
    std::vector<DeviceFile> answer;
    for (const Place& place : places_) {
        if (!place.folders.map) continue;
        auto found = files(*place.folders.map, place.id, ".img");
        if (!found) return found.error();
        answer.insert(answer.end(), found->begin(), found->end());
    }
    return answer;
}

Result<std::vector<DeviceFile>> DriveSession::mapFiles(const DeviceFolder& folder) {
    return files(folder.id, folder.storageID, ".img");
}

}  // namespace pathwright::kit
