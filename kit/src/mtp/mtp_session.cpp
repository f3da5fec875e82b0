#include "mtp/mtp_session.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "device/device_records.h"
#include "device/name_order.h"

namespace pathwright::kit {

namespace {

constexpr std::uint32_t topOfStorage = 0xFFFFFFFFu;

std::string trimmed(std::string_view text, std::string_view blanks) {
    auto const first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    auto const last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

bool endsWith(std::string_view name, std::string_view ending) {
    return DeviceRules::lowerCased(name).ends_with(ending);
}

}  // namespace

MTPSession::MTPSession(MtpCalls& calls, LIBMTP_mtpdevice_t* device, std::uint16_t vendorID,
                       std::uint16_t productID, DeviceLog log)
    : calls_(calls),
      device_(device),
      vendorID_(vendorID),
      productID_(productID),
      log_(std::move(log)) {}

Result<std::unique_ptr<MTPSession>> MTPSession::open(MtpCalls& calls, LIBMTP_mtpdevice_t* device,
                                                     std::uint16_t vendorID,
                                                     std::uint16_t productID, DeviceLog log) {
    std::unique_ptr<MTPSession> session(
        new MTPSession(calls, device, vendorID, productID, std::move(log)));
    if (auto read = session->readPlaces(); !read) return read.error();
    return session;
}

Result<void> MTPSession::readPlaces() {
    if (!device_->storage) {
        int const result = calls_.getStorage(device_, 0);
        if (result != 0) {
            log_.error("LIBMTP_Get_Storage returned " + std::to_string(result) + ": " + errors());
        }
    }
    if (!device_->storage) {
        log_.error("GPS: libmtp reports no storage on it");
        return DeviceError::failed("The GPS did not report any storage.");
    }
    for (auto* storage = device_->storage; storage; storage = storage->next) {
        Place place;
        place.id = storage->id;
        place.name = trimmed(storage->StorageDescription ? storage->StorageDescription : "", " \t");
        place.freeBytes = storage->FreeSpaceInBytes;
        place.totalBytes = storage->MaxCapacity;
        auto root = entries(place.id, topOfStorage);
        if (!root) return root.error();
        place.root = std::move(*root);
        auto folders = findFolders(place.id, place.root, std::nullopt);
        if (!folders) return folders.error();
        place.folders = std::move(*folders);
        if (place.name.empty()) place.name = "storage " + std::to_string(places_.size() + 1);
        places_.push_back(std::move(place));
    }
    auto const withGPX = std::find_if(places_.begin(), places_.end(),
                                      [](Place const& place) { return place.folders.gpx; });
    if (withGPX == places_.end()) {
        for (auto const& place : places_) {
            log_.error("GPS: no GPX folder: storage \"" + place.name + "\": " + describe(place));
        }
        return DeviceError::noGPXFolder();
    }
    if (auto const hint = withGPX->folders.layout) {
        for (auto& place : places_) {
            if (&place == &*withGPX) continue;
            auto folders = findFolders(place.id, place.root, hint);
            if (!folders) return folders.error();
            place.folders = std::move(*folders);
        }
    }
    return {};
}

std::size_t MTPSession::primary() const {
    for (std::size_t index = 0; index < places_.size(); ++index) {
        if (places_[index].folders.gpx) return index;
    }
    return 0;
}

Result<std::size_t> MTPSession::index(std::optional<std::uint32_t> storage) const {
    if (!storage) return primary();
    for (std::size_t index = 0; index < places_.size(); ++index) {
        if (places_[index].id == *storage) return index;
    }
    return DeviceError::storageGone();
}

const MTPSession::Place* MTPSession::placeWith(std::uint32_t storage) const {
    for (auto const& place : places_) {
        if (place.id == storage) return &place;
    }
    return nullptr;
}

std::string MTPSession::suffix(std::uint32_t storage) const {
    auto const* place = placeWith(storage);
    return place ? storageSuffix(place->name, places_.size()) : std::string();
}

std::string MTPSession::errors() {
    std::string text;
    for (auto* error = calls_.errorStack(device_); error; error = error->next) {
        if (!error->error_text) continue;
        if (!text.empty()) text += ' ';
        text += error->error_text;
    }
    calls_.clearErrorStack(device_);
    return text.empty() ? "(libmtp gave no reason)" : text;
}

Result<std::vector<MTPSession::Object>> MTPSession::entries(std::uint32_t storage,
                                                            std::uint32_t parent) {
    if (parent == 0) parent = topOfStorage;
    calls_.clearErrorStack(device_);
    LIBMTP_file_t* node = calls_.getFilesAndFolders(device_, storage, parent);
    if (!node) {
        if (!calls_.errorStack(device_)) return std::vector<Object>{};
        std::string const text = errors();
        log_.error("listing folder " +
                   (parent == topOfStorage ? std::string("/") : std::to_string(parent)) +
                   " on storage " + std::to_string(storage) + " failed: " + text);
        return DeviceError::failed(
            "The GPS did not list its files. Unplug it, plug it back in, and try again. " + text);
    }
    std::vector<Object> objects;
    while (node) {
        Object object;
        object.id = node->item_id;
        object.name = node->filename ? node->filename : "";
        object.size = node->filesize;
        object.isFolder = node->filetype == LIBMTP_FILETYPE_FOLDER;
        object.storageID = node->storage_id != 0 ? node->storage_id : storage;
        object.parentID = node->parent_id;
        objects.push_back(std::move(object));
        LIBMTP_file_t* next = node->next;
        calls_.destroyFile(node);
        node = next;
    }
    return objects;
}

Result<DeviceFolders> MTPSession::findFolders(std::uint32_t storage,
                                              const std::vector<Object>& root,
                                              std::optional<DeviceLayout> layout) {
    std::vector<DeviceFolders::Entry> top;
    for (auto const& object : root) {
        if (object.isFolder) top.push_back({object.id, object.name});
    }
    auto inside = [&](std::uint32_t folder) -> Result<std::vector<DeviceFolders::Entry>> {
        auto listed = entries(storage, folder);
        if (!listed) return listed.error();
        std::vector<DeviceFolders::Entry> folders;
        for (auto const& object : *listed) {
            if (object.isFolder) folders.push_back({object.id, object.name});
        }
        return folders;
    };
    return DeviceFolders::find(top, inside, layout);
}

std::vector<DeviceStorage> MTPSession::storages() const {
    std::vector<DeviceStorage> result;
    std::size_t const first = primary();
    for (std::size_t index = 0; index < places_.size(); ++index) {
        auto const& place = places_[index];
        DeviceStorage storage;
        storage.id = place.id;
        storage.name = place.name;
        storage.freeBytes = place.freeBytes;
        storage.totalBytes = place.totalBytes;
        storage.gpxPath = place.folders.gpxPath;
        storage.mapPath = place.folders.mapPath;
        storage.primary = index == first;
        storage.layout = place.folders.layout;
        result.push_back(std::move(storage));
    }
    return result;
}

DeviceLayout MTPSession::layout() const {
    if (places_.empty()) return DeviceLayout::automotive;
    return places_[primary()].folders.layout.value_or(DeviceLayout::automotive);
}

std::string MTPSession::model() const {
    char* name = calls_.modelName(device_);
    if (!name) return "Garmin GPS";
    // Units pad the string; blanks at either end are no part of the name.
    std::string text = trimmed(name, " \t\r\n\v\f");
    std::free(name);
    return text.empty() ? "Garmin GPS" : text;
}

std::vector<std::filesystem::path> MTPSession::volumes() const { return {}; }

Result<DeviceFolder> MTPSession::gpxFolder(std::optional<std::uint32_t> storage, bool create) {
    auto found = index(storage);
    if (!found) return found.error();
    std::size_t const at = *found;
    auto const& folders = places_[at].folders;
    if (folders.gpx)
        return DeviceFolder{places_[at].id, *folders.gpx, folders.gpxPath.value_or("GPX")};
    if (!create) return DeviceError::noGPXFolderOn(suffix(places_[at].id));
    auto const toMake = DeviceFolders::gpxFolderToMake(layout());
    std::optional<DeviceFolder> parent;
    if (toMake.place != DeviceFolders::Place::top) {
        auto garmin = garminFolder(at);
        if (!garmin) return garmin.error();
        parent = *garmin;
    }
    auto made = makeFolder(std::string(toMake.name), parent, at);
    if (!made) return made.error();
    places_[at].folders.gpx = made->id;
    places_[at].folders.gpxPath = made->path;
    takeLayout(at);
    return made;
}

Result<DeviceFolder> MTPSession::mapFolder(std::optional<std::uint32_t> storage, bool create) {
    auto found = index(storage);
    if (!found) return found.error();
    std::size_t const at = *found;
    auto const& folders = places_[at].folders;
    if (folders.map)
        return DeviceFolder{places_[at].id, *folders.map, folders.mapPath.value_or("Map")};
    if (!create) return DeviceError::noMapFolderOn(suffix(places_[at].id));
    auto const toMake = DeviceFolders::mapFolderToMake(layout());
    if (!toMake) return toMake.error();
    Result<DeviceFolder> made = toMake->place == DeviceFolders::Place::garminItself
                                    ? garminFolder(at)
                                    : makeFolder(std::string(toMake->name), std::nullopt, at);
    if (!made) return made.error();
    places_[at].folders.map = made->id;
    places_[at].folders.mapPath = made->path;
    takeLayout(at);
    return made;
}

void MTPSession::takeLayout(std::size_t place) {
    if (!places_[place].folders.layout) places_[place].folders.layout = layout();
}

Result<std::optional<DeviceFolder>> MTPSession::existingMapFolder(
    std::optional<std::uint32_t> storage) {
    auto found = index(storage);
    if (!found) return found.error();
    auto const& place = places_[*found];
    if (!place.folders.map) return std::optional<DeviceFolder>();
    return std::optional<DeviceFolder>(
        DeviceFolder{place.id, *place.folders.map, place.folders.mapPath.value_or("Map")});
}

Result<DeviceFolder> MTPSession::garminFolder(std::size_t at) {
    auto& place = places_[at];
    if (auto const garmin = place.folders.garmin) {
        for (auto const& object : place.root) {
            if (object.id == *garmin) return DeviceFolder{place.id, object.id, object.name};
        }
    }
    auto made = makeFolder(std::string(DeviceFolders::garminFolderName), std::nullopt, at);
    if (!made) return made.error();
    places_[at].folders.garmin = made->id;
    return made;
}

Result<DeviceFolder> MTPSession::makeFolder(const std::string& name,
                                            const std::optional<DeviceFolder>& parent,
                                            std::size_t at) {
    std::uint32_t const storage = places_[at].id;
    std::string const path = parent ? parent->path + "/" + name : name;
    char* copy = strdup(name.c_str());
    std::uint32_t const made =
        copy ? calls_.createFolder(device_, copy, parent ? parent->id : topOfStorage, storage) : 0;
    std::free(copy);
    if (made == 0) {
        std::string const text = errors();
        log_.error("could not make the folder " + path + suffix(storage) +
                   ": LIBMTP_Create_Folder failed: " + text);
        return DeviceError::failed("Could not make the folder " + path + " on the GPS. " + text);
    }
    log_.note("made the folder " + path + suffix(storage));
    if (!parent) places_[at].root.push_back(Object{made, name, 0, true, storage, 0});
    return DeviceFolder{storage, made, path};
}

DeviceFolder MTPSession::folder(const DeviceFile& file) const {
    DeviceFolder result{file.storageID, file.parentID, "folder " + std::to_string(file.parentID)};
    auto const* place = placeWith(file.storageID);
    if (!place) return result;
    auto const& folders = place->folders;
    if (folders.gpx == file.parentID) {
        result.path = folders.gpxPath.value_or("GPX");
    } else if (folders.map == file.parentID) {
        result.path = folders.mapPath.value_or("Map");
    } else if (folders.current == file.parentID) {
        result.path = folders.gpxPath.value_or("GPX") + "/Current";
    }
    return result;
}

std::string MTPSession::path(const DeviceFile& file) const {
    return folder(file).path + "/" + file.name + suffix(file.storageID);
}

Result<std::vector<DeviceListing>> MTPSession::list(std::optional<std::uint32_t> parent,
                                                    std::uint32_t storage) {
    auto listed = entries(storage, parent.value_or(topOfStorage));
    if (!listed) return listed.error();
    std::vector<DeviceListing> result;
    for (auto const& object : *listed) {
        result.push_back({object.id, object.name, object.size, object.isFolder});
    }
    sortByName(result);
    return result;
}

Result<std::vector<DeviceFile>> MTPSession::files(std::uint32_t folder, std::uint32_t storage,
                                                  std::string_view ending) {
    auto listed = entries(storage, folder);
    if (!listed) return listed.error();
    std::vector<DeviceFile> result;
    for (auto const& object : *listed) {
        if (object.isFolder || !endsWith(object.name, ending)) continue;
        result.push_back({object.id, object.name, object.size, object.storageID, object.parentID});
    }
    sortByName(result);
    return result;
}

Result<std::vector<DeviceFile>> MTPSession::gpxFiles() {
    std::vector<DeviceFile> result;
    for (auto const& place : places_) {
        std::string_view const ending = place.folders.fileSuffix();
        std::vector<DeviceFile> own;
        for (auto const folder : {place.folders.gpx, place.folders.courses}) {
            if (!folder) continue;
            auto listed = files(*folder, place.id, ending);
            if (!listed) return listed.error();
            own.insert(own.end(), listed->begin(), listed->end());
        }
        if (place.folders.current) {
            auto listed = files(*place.folders.current, place.id, ".gpx");
            if (!listed) return listed.error();
            for (auto const& file : *listed) {
                if (file.isProtected()) own.push_back(file);
            }
        }
        sortByName(own);
        result.insert(result.end(), own.begin(), own.end());
    }
    return result;
}

Result<std::vector<DeviceFile>> MTPSession::gpxFiles(const DeviceFolder& folder) {
    return files(folder.id, folder.storageID, layout() == DeviceLayout::watch ? ".fit" : ".gpx");
}

Result<std::vector<DeviceFile>> MTPSession::archiveFiles() {
    std::vector<DeviceFile> result;
    for (auto const& place : places_) {
        if (!place.folders.archive) continue;
        auto listed = files(*place.folders.archive, place.id, place.folders.fileSuffix());
        if (!listed) return listed.error();
        result.insert(result.end(), listed->begin(), listed->end());
    }
    return result;
}

Result<std::vector<DeviceFile>> MTPSession::mapFiles() {
    std::vector<DeviceFile> result;
    for (auto const& place : places_) {
        if (!place.folders.map) continue;
        auto listed = files(*place.folders.map, place.id, ".img");
        if (!listed) return listed.error();
        result.insert(result.end(), listed->begin(), listed->end());
    }
    return result;
}

Result<std::vector<DeviceFile>> MTPSession::mapFiles(const DeviceFolder& folder) {
    return files(folder.id, folder.storageID, ".img");
}

}  // namespace pathwright::kit
