// SPDX-License-Identifier: GPL-3.0-or-later
#include "mtp/mtp_session.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "device/device_records.h"
#include "device/name_order.h"

namespace pathwright::kit {

namespace {

// Opens a session on an MTP device by loading its storages into a storage tree, then answers
// folder and file questions through that tree. open() hands out a session only after readPlaces()
// has filled and finished the tree, so the other methods can count on it. The tree is built with
// the session as its source: entries() and makeFolder() make the libmtp calls, while the folder
// and list methods simply forward to the tree. Failures are worded from libmtp's error stack,
// which errors() both reads and empties, so it has to be called once per failure.
constexpr std::uint32_t topOfStorage = 0xFFFFFFFFu;

// Text made up wholly of blanks gives an empty string; the early return matters because substr()
// throws when it starts at npos. Otherwise both ends are cut and inner blanks stay: for " GPS "
// first is 1 and last is 3, so three characters are kept.
std::string trimmed(std::string_view text, std::string_view blanks) {
    auto const first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    auto const last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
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
    // The constructor is private, which rules out make_unique. If readPlaces() fails, the session
    // is destroyed here, but the device handle stays with the caller.
    std::unique_ptr<MTPSession> session(
        new MTPSession(calls, device, vendorID, productID, std::move(log)));
    if (auto read = session->readPlaces(); !read) return read.error();
    return session;
}

Result<void> MTPSession::readPlaces() {
    // An opened device may already carry its storage list, so libmtp is asked only when there is
    // none. A nonzero result is just logged, since the check on the list below decides whether
    // opening fails.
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
        std::string name =
            trimmed(storage->StorageDescription ? storage->StorageDescription : "", " \t");
        // The number comes from the storages already in the tree, so a nameless storage that
        // follows one other is called "storage 2".
        if (name.empty()) name = "storage " + std::to_string(tree_.storages().size() + 1);
        auto added = tree_.add(storage->id, std::move(name), storage->FreeSpaceInBytes,
                               storage->MaxCapacity);
        if (!added) return added;
    }
    return tree_.finish(log_, [](const Place& place) { return "storage \"" + place.name + "\""; });
}

std::string MTPSession::errors() {
    std::string text;
    // The texts are copied and joined with spaces before the stack is cleared, because clearing
    // frees the nodes being walked. Entries without text are skipped, and a fallback phrase keeps
    // messages from ending in nothing.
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
    // Both spellings of the top become one value here, so the libmtp call and the "/" in the log
    // agree.
    if (parent == 0) parent = topOfStorage;
    // A null list can mean an empty folder or a failure, and only the error stack tells them
    // apart. An error left from an earlier call would make an empty folder look like a failed
    // listing, so the stack is emptied first.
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
        // An object that names no storage gets the one that was asked for, since verify() compares
        // storage ids.
        object.storageID = node->storage_id != 0 ? node->storage_id : storage;
        object.parentID = node->parent_id;
        objects.push_back(std::move(object));
        // Each node is freed as soon as it is copied, so its successor has to be read first.
        LIBMTP_file_t* next = node->next;
        calls_.destroyFile(node);
        node = next;
    }
    return objects;
}

std::vector<DeviceStorage> MTPSession::storages() const { return tree_.records(); }

DeviceLayout MTPSession::layout() const { return tree_.layout(); }

std::string MTPSession::model() const {
    // libmtp hands over a heap string that the caller frees; trimmed() makes its own copy, so
    // freeing comes after it.
    char* name = calls_.modelName(device_);
    if (!name) return "Garmin GPS";
    // Units pad the string; blanks at either end are no part of the name.
    std::string text = trimmed(name, " \t\r\n\v\f");
    std::free(name);
    return text.empty() ? "Garmin GPS" : text;
}

std::vector<std::filesystem::path> MTPSession::volumes() const { return {}; }

Result<DeviceFolder> MTPSession::gpxFolder(std::optional<std::uint32_t> storage, bool create) {
    return tree_.gpxFolder(storage, create);
}

Result<DeviceFolder> MTPSession::mapFolder(std::optional<std::uint32_t> storage, bool create) {
    return tree_.mapFolder(storage, create);
}

Result<std::optional<DeviceFolder>> MTPSession::existingMapFolder(
    std::optional<std::uint32_t> storage) {
    return tree_.existingMapFolder(storage);
}

Result<DeviceFolder> MTPSession::makeFolder(const std::string& name,
                                            const std::optional<DeviceFolder>& parent,
                                            std::uint32_t storage) {
    std::string const path = parent ? parent->path + "/" + name : name;
    // The call takes a writable char*, so it gets a copy instead of the caller's string. If the
    // copy cannot be made, the id stays 0 and takes the same path as a refusal by the unit.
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
    return DeviceFolder{storage, made, path};
}

DeviceFolder MTPSession::folder(const DeviceFile& file) const {
    // The path starts as a plain label, such as "folder 12" for parent 12, and is replaced when
    // the tree knows the folder's role or when it is the storage's Current folder. With a GPX path
    // of "Garmin/GPX" the latter gives "Garmin/GPX/Current". Nothing is asked of the unit.
    DeviceFolder result{file.storageID, file.parentID, "folder " + std::to_string(file.parentID)};
    if (auto known = tree_.rolePath(file)) {
        result.path = *known;
    } else if (auto const* place = tree_.find(file.storageID);
               place && place->folders.current == file.parentID) {
        result.path = place->folders.gpxPath.value_or("GPX") + "/Current";
    }
    return result;
}

std::string MTPSession::path(const DeviceFile& file) const {
    return folder(file).path + "/" + file.name + suffix(file.storageID);
}

Result<std::vector<DeviceListing>> MTPSession::list(std::optional<std::uint32_t> parent,
                                                    std::uint32_t storage) {
    return tree_.list(parent, storage);
}

Result<std::vector<DeviceFile>> MTPSession::gpxFiles() { return tree_.gpxFiles(); }

Result<std::vector<DeviceFile>> MTPSession::gpxFiles(const DeviceFolder& folder) {
    return tree_.gpxFiles(folder);
}

Result<std::vector<DeviceFile>> MTPSession::archiveFiles() { return tree_.archiveFiles(); }

Result<std::vector<DeviceFile>> MTPSession::mapFiles() { return tree_.mapFiles(); }

Result<std::vector<DeviceFile>> MTPSession::mapFiles(const DeviceFolder& folder) {
    return tree_.mapFiles(folder);
}

}  // namespace pathwright::kit
