// SPDX-License-Identifier: GPL-3.0-or-later
#include "mtp/fake/fake_mtp.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace pathwright::kit {

namespace {

// Answers libmtp calls from an MTP unit held in memory, so callers can be run against scripted
// failures. Objects sit in one flat map keyed by id and form a tree through their parent ids, with
// 0 as the parent at the top of a storage. A faultable call asks takeFault whether it must fail,
// checks its arguments, changes the maps and passes the change to the write functions of a live
// unit. Failures leave texts on the device's error stack. One recursive mutex guards the shared
// state, since locked methods call each other. Opened devices belong to open_ until they are
// released or the fake is destroyed.
constexpr uint32_t top = 0xFFFFFFFFu;

// The copy comes from strdup, so whoever receives it frees it with free. An absent text gives
// null, while an empty one gives an allocated empty string.
char* copy(std::optional<std::string> const& text) {
    return text ? strdup(text->c_str()) : nullptr;
}

// Pads to eight digits, so 0x100 becomes "0x00000100"; ten characters and the terminator fit the
// buffer.
std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// Writable arrays, because libmtp's device entry holds plain char pointers. Being static, they
// outlive the raw device list that points at them.
char fakeVendor[] = "Garmin";
char fakeProduct[] = "Fake Garmin";

}  // namespace

FakeMtp::FakeMtp() = default;

// Frees devices nobody released. It does not go through releaseDevice, which erases from open_ and
// would upset this loop.
FakeMtp::~FakeMtp() {
    for (auto* device : open_) {
        freeStorageList(device);
        clearErrorStack(device);
        std::free(device);
    }
}

uint32_t FakeMtp::addStorage(std::optional<std::string> description, uint64_t totalBytes,
                             uint64_t freeBytes, std::optional<uint32_t> id) {
    std::lock_guard lock(mutex_);
    Storage storage;
    // An id made here has the counter in the upper 16 bits and 1 in the lower, so the first is
    // 0x00010001 and the second 0x00020001. An id that was passed in is used as it is and does not
    // advance the counter.
    storage.id = id ? *id : (nextStorage_++ << 16) | 1u;
    storage.description = std::move(description);
    storage.totalBytes = totalBytes;
    storage.freeBytes = freeBytes;
    storages_.push_back(storage);
    return storage.id;
}

void FakeMtp::removeStorage(uint32_t id) {
    std::lock_guard lock(mutex_);
    std::erase_if(storages_, [&](Storage const& storage) { return storage.id == id; });
    // Matching on the storage id takes nested objects too, with no walk through the tree.
    std::erase_if(objects_, [&](auto const& entry) { return entry.second.storage == id; });
}

// Shared by the test helpers and the libmtp calls, which lock before calling it. It neither checks
// the parent nor charges free space; sendFileFromFile does both itself.
uint32_t FakeMtp::add(uint32_t storage, uint32_t parent, std::string name, bool folder,
                      std::string data) {
    Object object;
    object.id = nextID_++;
    object.storage = storage;
    object.parent = parent;
    object.name = std::move(name);
    object.folder = folder;
    // Taken before the move on the next line, after which data no longer has a dependable size.
    object.size = data.size();
    object.data = std::move(data);
    if (folder) object.type = LIBMTP_FILETYPE_FOLDER;
    objects_[object.id] = object;
    return object.id;
}

uint32_t FakeMtp::addFolder(uint32_t storage, uint32_t parent, std::string name) {
    std::lock_guard lock(mutex_);
    return add(storage, parent, std::move(name), true, {});
}

uint32_t FakeMtp::addFile(uint32_t storage, uint32_t parent, std::string name, std::string data) {
    std::lock_guard lock(mutex_);
    return add(storage, parent, std::move(name), false, std::move(data));
}

// Resolves one name at a time, each match becoming the parent for the next: "GPX/a.gpx" looks for
// GPX under 0, then a.gpx under the id of GPX. Empty parts are skipped, so "/GPX//a.gpx" finds the
// same object, and an empty path finds nothing. Among objects of one name the lowest id wins.
std::optional<FakeMtp::Object> FakeMtp::find(uint32_t storage, std::string const& path) const {
    std::lock_guard lock(mutex_);
    uint32_t parent = 0;
    std::optional<Object> found;
    std::istringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty()) continue;
        // Without this, a missing name would leave the previous match in place and the parent
        // folder would be returned for it.
        found.reset();
        for (auto const& [id, object] : objects_) {
            if (object.storage == storage && object.parent == parent && object.name == part) {
                found = object;
                break;
            }
        }
        if (!found) return std::nullopt;
        parent = found->id;
    }
    return found;
}

std::optional<FakeMtp::Object> FakeMtp::object(uint32_t id) const {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(id);
    if (it == objects_.end()) return std::nullopt;
    return it->second;
}

std::vector<FakeMtp::Object> FakeMtp::children(uint32_t storage, uint32_t parent) const {
    std::lock_guard lock(mutex_);
    std::vector<Object> result;
    for (auto const& [id, object] : objects_) {
        // The storage has to match as well, because the top of each storage shares the parent id
        // 0.
        if (object.storage == storage && object.parent == parent) result.push_back(object);
    }
    return result;
}

void FakeMtp::rename(uint32_t id, std::string name) {
    std::lock_guard lock(mutex_);
    if (auto it = objects_.find(id); it != objects_.end()) it->second.name = std::move(name);
}

void FakeMtp::setData(uint32_t id, std::string data) {
    std::lock_guard lock(mutex_);
    if (auto it = objects_.find(id); it != objects_.end()) {
        // The reported size follows the new data; the storage's free space stays as it was.
        it->second.size = data.size();
        it->second.data = std::move(data);
    }
}

std::optional<FakeMtp::Storage> FakeMtp::storage(uint32_t id) const {
    std::lock_guard lock(mutex_);
    for (auto const& storage : storages_) {
        if (storage.id == id) return storage;
    }
    return std::nullopt;
}

std::vector<FakeMtp::Storage> FakeMtp::storages() const {
    std::lock_guard lock(mutex_);
    return storages_;
}

void FakeMtp::fail(FakeFault fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

void FakeMtp::pushError(std::string text) {
    std::lock_guard lock(mutex_);
    // The open devices are served first, since the text is moved away afterwards. The standing
    // copy survives clearErrorStack and reaches each device opened later.
    for (auto* device : open_) push(device, text);
    standingErrors_.push_back(std::move(text));
}

int FakeMtp::count(FakeCall call) const {
    std::lock_guard lock(mutex_);
    auto it = counts_.find(call);
    return it == counts_.end() ? 0 : it->second;
}

int FakeMtp::openDevices() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(open_.size());
}

// Counts the call, whether or not it fails, then looks for the first scripted fault that fits. A
// fault is used up when it is returned: with skip 2, the first two matching calls pass, the third
// fails and the fourth passes again. Callers must hold the mutex.
std::optional<FakeFault> FakeMtp::takeFault(FakeCall call, std::optional<uint32_t> target) {
    ++counts_[call];
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        // A fault with a target never fits a call that passes none, while a fault without one fits
        // whatever the call passes.
        if (it->call != call || (it->target && it->target != target)) continue;
        if (it->skip > 0) {
            // The search ends here, so a later fault that also fits is not reached by this call.
            // Two faults with skip 1 each therefore fail the second and the fourth matching call.
            --it->skip;
            return std::nullopt;
        }
        // Copied out first, because erasing destroys the fault in the list.
        FakeFault fault = *it;
        faults_.erase(it);
        return fault;
    }
    return std::nullopt;
}

void FakeMtp::push(LIBMTP_mtpdevice_t* device, std::string const& text) {
    auto* error = static_cast<LIBMTP_error_t*>(std::calloc(1, sizeof(LIBMTP_error_t)));
    error->errornumber = LIBMTP_ERROR_GENERAL;
    error->error_text = text.empty() ? nullptr : strdup(text.c_str());
    // Walking the links rather than the nodes lets an empty stack and a filled one take the same
    // path, and keeps errors in the order they were pushed.
    LIBMTP_error_t** end = &device->errorstack;
    while (*end) end = &(*end)->next;
    *end = error;
}

void FakeMtp::pushAll(LIBMTP_mtpdevice_t* device, std::vector<std::string> const& texts) {
    for (auto const& text : texts) push(device, text);
}

bool FakeMtp::knownStorage(uint32_t id) const {
    return std::any_of(storages_.begin(), storages_.end(),
                       [&](Storage const& storage) { return storage.id == id; });
}

// Gives a reference into storages_, good only until that list changes. An unknown id gets a shared
// dummy, set back to 0 on each such call, so it reads as a full storage and what is written to it
// is lost.
uint64_t& FakeMtp::freeOf(uint32_t storage) {
    for (auto& candidate : storages_) {
        if (candidate.id == storage) return candidate.freeBytes;
    }
    static uint64_t none = 0;
    none = 0;
    return none;
}

void FakeMtp::freeStorageList(LIBMTP_mtpdevice_t* device) {
    auto* storage = device->storage;
    while (storage) {
        // Read before the node is freed, as the link goes with it.
        auto* next = storage->next;
        std::free(storage->StorageDescription);
        std::free(storage->VolumeIdentifier);
        std::free(storage);
        storage = next;
    }
    // Leaves the device with an empty list, so getStorage can build a new one and a later call
    // here finds nothing to free twice.
    device->storage = nullptr;
}

void FakeMtp::removeTree(uint32_t id) {
    // The ids are gathered first because the recursion erases from objects_, which must not happen
    // while the loop above walks it.
    std::vector<uint32_t> inside;
    for (auto const& [childID, object] : objects_) {
        if (object.parent == id) inside.push_back(childID);
    }
    for (auto childID : inside) removeTree(childID);
    objects_.erase(id);
}

void FakeMtp::init() {}

LIBMTP_error_number_t FakeMtp::detectRawDevices(LIBMTP_raw_device_t** devices, int* count) {
    std::lock_guard lock(mutex_);
    *devices = nullptr;
    *count = 0;
    // A run looks for the unit once it holds the device lock: what it finds is the unit as the
    // last run left it.
    if (live_) reload();
    // Asked after the reload, which can bring in the faults of a live folder. No device is open
    // yet, so the fault's error texts have nowhere to go and only its code counts.
    if (auto fault = takeFault(FakeCall::detectRawDevices, std::nullopt)) {
        return static_cast<LIBMTP_error_number_t>(fault->code);
    }
    if (!attached) return LIBMTP_ERROR_NO_DEVICE_ATTACHED;
    // Allocated for the caller, who frees it with free as with libmtp's own list.
    auto* raw = static_cast<LIBMTP_raw_device_t*>(std::calloc(1, sizeof(LIBMTP_raw_device_t)));
    raw->device_entry.vendor = fakeVendor;
    raw->device_entry.vendor_id = vendorID;
    raw->device_entry.product = fakeProduct;
    raw->device_entry.product_id = productID;
    raw->bus_location = 1;
    raw->devnum = 2;
    *devices = raw;
    *count = 1;
    return LIBMTP_ERROR_NONE;
}

LIBMTP_mtpdevice_t* FakeMtp::openRawDeviceUncached(LIBMTP_raw_device_t* raw) {
    std::lock_guard lock(mutex_);
    // Any fault here gives null; its code and texts are not used, as there is no device to carry
    // them.
    if (takeFault(FakeCall::openRawDevice, std::nullopt)) return nullptr;
    if (!attached || !raw || raw->device_entry.vendor_id != vendorID ||
        raw->device_entry.product_id != productID) {
        return nullptr;
    }
    auto* device = static_cast<LIBMTP_mtpdevice_t*>(std::calloc(1, sizeof(LIBMTP_mtpdevice_t)));
    device->object_bitsize = 32;
    pushAll(device, standingErrors_);
    open_.push_back(device);
    return device;
}

void FakeMtp::releaseDevice(LIBMTP_mtpdevice_t* device) {
    std::lock_guard lock(mutex_);
    // Only the address is compared, so releasing a device a second time, or one this fake did not
    // open, does nothing.
    auto it = std::find(open_.begin(), open_.end(), device);
    if (it == open_.end()) return;
    open_.erase(it);
    freeStorageList(device);
    clearErrorStack(device);
    std::free(device);
}

// Rebuilds the device's storage list from storages_, in the order held there; the sort argument is
// ignored. A scripted fault returns before the old list is freed, so the device keeps what it last
// had, even when the fault's code is 0.
int FakeMtp::getStorage(LIBMTP_mtpdevice_t* device, int) {
    std::lock_guard lock(mutex_);
    if (auto fault = takeFault(FakeCall::getStorage, std::nullopt)) {
        pushAll(device, fault->errors);
        return fault->code;
    }
    freeStorageList(device);
    LIBMTP_devicestorage_t* previous = nullptr;
    for (auto const& storage : storages_) {
        auto* node =
            static_cast<LIBMTP_devicestorage_t*>(std::calloc(1, sizeof(LIBMTP_devicestorage_t)));
        node->id = storage.id;
        node->StorageType = 3;
        node->AccessCapability = 0;
        node->MaxCapacity = storage.totalBytes;
        node->FreeSpaceInBytes = storage.freeBytes;
        node->StorageDescription = copy(storage.description);
        node->prev = previous;
        if (previous) {
            previous->next = node;
        } else {
            device->storage = node;
        }
        previous = node;
    }
    return 0;
}

LIBMTP_file_t* FakeMtp::getFilesAndFolders(LIBMTP_mtpdevice_t* device, uint32_t storage,
                                           uint32_t parent) {
    std::lock_guard lock(mutex_);
    // The target is compared with the parent as the caller gave it, before the top is turned into
    // 0.
    if (auto fault = takeFault(FakeCall::getFilesAndFolders, parent)) {
        pushAll(device, fault->errors);
        return nullptr;
    }
    if (!knownStorage(storage)) {
        push(device, "PTP: the storage " + hex(storage) + " is not on the device");
        return nullptr;
    }
    // Callers name the top 0xFFFFFFFF while objects_ stores 0; either is accepted here.
    uint32_t const within = parent == top ? 0 : parent;
    if (within != 0) {
        auto it = objects_.find(within);
        if (it == objects_.end() || !it->second.folder || it->second.storage != storage) {
            push(device, "PTP: no folder " + hex(parent) + " on the storage");
            return nullptr;
        }
    }
    // Stays null for an empty folder, the same result as a failure, so callers have to look at the
    // error stack to tell the two apart.
    LIBMTP_file_t* first = nullptr;
    LIBMTP_file_t** end = &first;
    for (auto const& [id, object] : objects_) {
        if (object.storage != storage || object.parent != within) continue;
        auto* node = static_cast<LIBMTP_file_t*>(std::calloc(1, sizeof(LIBMTP_file_t)));
        node->item_id = object.id;
        node->parent_id = object.parent;
        node->storage_id = object.storage;
        node->filename = strdup(object.name.c_str());
        node->filesize = object.folder ? 0 : object.size;
        // Files are listed as unknown whatever type they were sent with; the sent type is kept
        // only in the object.
        node->filetype = object.folder ? LIBMTP_FILETYPE_FOLDER : LIBMTP_FILETYPE_UNKNOWN;
        *end = node;
        end = &node->next;
    }
    return first;
}

LIBMTP_file_t* FakeMtp::newFile() {
    std::lock_guard lock(mutex_);
    if (takeFault(FakeCall::newFile, std::nullopt)) return nullptr;
    auto* file = static_cast<LIBMTP_file_t*>(std::calloc(1, sizeof(LIBMTP_file_t)));
    file->filetype = LIBMTP_FILETYPE_UNKNOWN;
    return file;
}

// Frees this one node and does not follow next, so a caller walking a listing must read next
// beforehand. It needs no lock, as it touches nothing of the fake's own.
void FakeMtp::destroyFile(LIBMTP_file_t* file) {
    if (!file) return;
    std::free(file->filename);
    std::free(file);
}

// Returns the new folder's id, or 0 on failure, which no object gets because ids start above it. A
// name already present is no obstacle: the second folder gets its own id.
uint32_t FakeMtp::createFolder(LIBMTP_mtpdevice_t* device, char* name, uint32_t parent,
                               uint32_t storage) {
    std::lock_guard lock(mutex_);
    if (auto fault = takeFault(FakeCall::createFolder, parent)) {
        if (fault->kills) std::raise(SIGKILL);
        pushAll(device, fault->errors);
        return 0;
    }
    if (!name || !*name || !knownStorage(storage)) {
        push(device, "PTP: the folder could not be made there");
        return 0;
    }
    uint32_t const within = parent == top ? 0 : parent;
    if (within != 0) {
        auto it = objects_.find(within);
        if (it == objects_.end() || !it->second.folder || it->second.storage != storage) {
            push(device, "PTP: no folder " + hex(parent) + " to make a folder in");
            return 0;
        }
    }
    uint32_t const made = add(storage, within, name, true, {});
    writeCreated(made);
    return made;
}

int FakeMtp::sendFileFromFile(LIBMTP_mtpdevice_t* device, char const* path, LIBMTP_file_t* file,
                              LIBMTP_progressfunc_t progress, void const* data) {
    std::lock_guard lock(mutex_);
    // Taken before the checks below, so a send that fails for another reason still uses the fault
    // up.
    auto fault =
        takeFault(FakeCall::sendFile, file ? std::optional(file->parent_id) : std::nullopt);
    std::ifstream in(path ? path : "", std::ios::binary);
    if (!in) {
        push(device, std::string("could not open ") + (path ? path : "(no path)"));
        return -1;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!file || !file->filename || !knownStorage(file->storage_id)) {
        push(device, "PTP: the object could not be made there");
        return -1;
    }
    uint32_t const within = file->parent_id == top ? 0 : file->parent_id;
    if (within != 0) {
        auto it = objects_.find(within);
        if (it == objects_.end() || !it->second.folder || it->second.storage != file->storage_id) {
            push(device, "PTP: no folder " + hex(file->parent_id) + " to send into");
            return -1;
        }
    }
    uint64_t& freeBytes = freeOf(file->storage_id);
    // What counts is the size the caller announced, not the length of the local file.
    if (file->filesize > freeBytes) {
        push(device, "PTP: Store Full");
        return -1;
    }
    uint64_t const total = file->filesize;
    uint64_t moved = std::min<uint64_t>(bytes.size(), total);
    bool failing = false;
    if (fault) {
        // With 100 bytes announced and 80 in the file, 80 would move; a fault with afterBytes 30
        // lowers that to 30.
        moved = std::min(moved, fault->afterBytes);
        failing = true;
    }
    // Stays 0 when no object is made, which the steps below test before touching one.
    uint32_t id = 0;
    // An ordinary fault with a nonzero code leaves nothing on the unit. Success, leavesObject, a
    // code of 0 or a kill all make the object.
    if (!failing || fault->leavesObject || fault->code == 0 || fault->kills) {
        // MTP makes the object first and fills it as the data comes.
        id = add(file->storage_id, within, file->filename, false, {});
        // A transfer that stops short yet reports success leaves what came across.
        objects_[id].size = failing && fault->code == 0 ? moved : total;
        objects_[id].type = file->filetype;
        // Charged in full before data moves, by the reported size. If 30 of 100 bytes cross, a
        // fault with code 0 charges 30, but one with leavesObject and a nonzero code charges 100.
        freeBytes -= objects_[id].size;
        writeCreated(id);
    }
    uint64_t sent = 0;
    while (true) {
        // Called before the first chunk and after each one, so 150000 bytes in chunks of 65536
        // report 0, 65536, 131072 and 150000. A nonzero answer cancels, even at the last report.
        if (progress && progress(sent, total, data) != 0) {
            push(device, "transfer cancelled");
            if (id) {
                // Must come before removeTree: looking the id up afterwards would create an empty
                // object in the map and give back 0 bytes.
                freeBytes += objects_[id].size;
                writeRemoved(id);
                removeTree(id);
                writeIndex();
            }
            return -1;
        }
        if (sent >= moved) break;
        // A chunk size of 0 counts as 1; otherwise sent would never grow and the loop would not
        // end.
        uint64_t const next = std::min(moved, sent + std::max<uint64_t>(chunkBytes, 1));
        if (id) {
            std::string const chunk = bytes.substr(sent, next - sent);
            objects_[id].data += chunk;
            writeAppended(id, chunk);
        }
        sent = next;
    }
    // Comes after the loop, so the chunks up to afterBytes have already been handed to
    // writeAppended when the process dies.
    if (failing && fault->kills) std::raise(SIGKILL);
    if (failing) {
        pushAll(device, fault->errors);
        // The caller learns the id only when success is reported. After any other fault, an object
        // left behind has to be found by listing its folder.
        if (fault->code == 0) file->item_id = id;
        return fault->code;
    }
    file->item_id = id;
    return 0;
}

int FakeMtp::getFileToFile(LIBMTP_mtpdevice_t* device, uint32_t id, char const* path,
                           LIBMTP_progressfunc_t progress, void const* data) {
    std::lock_guard lock(mutex_);
    auto fault = takeFault(FakeCall::getFile, id);
    auto it = objects_.find(id);
    if (it == objects_.end() || it->second.folder) {
        push(device, "PTP: no file " + hex(id));
        return -1;
    }
    // Created or emptied before any data moves, and not removed on a cancel or a fault, so the
    // caller has to deal with a partial file.
    std::ofstream out(path ? path : "", std::ios::binary | std::ios::trunc);
    if (!out) {
        push(device, std::string("could not create ") + (path ? path : "(no path)"));
        return -1;
    }
    std::string const& bytes = it->second.data;
    uint64_t const total = bytes.size();
    uint64_t const moved = fault ? std::min(total, fault->afterBytes) : total;
    uint64_t sent = 0;
    while (true) {
        if (progress && progress(sent, total, data) != 0) {
            push(device, "transfer cancelled");
            return -1;
        }
        if (sent >= moved) break;
        uint64_t const next = std::min(moved, sent + std::max<uint64_t>(chunkBytes, 1));
        out.write(bytes.data() + sent, static_cast<std::streamsize>(next - sent));
        sent = next;
    }
    // Closing flushes the stream's buffer; a kill before that could lose bytes that were counted
    // as moved.
    out.close();
    if (fault && fault->kills) std::raise(SIGKILL);
    if (fault) {
        pushAll(device, fault->errors);
        return fault->code;
    }
    return 0;
}

int FakeMtp::deleteObject(LIBMTP_mtpdevice_t* device, uint32_t id) {
    std::lock_guard lock(mutex_);
    if (auto fault = takeFault(FakeCall::deleteObject, id)) {
        if (fault->kills) std::raise(SIGKILL);
        pushAll(device, fault->errors);
        return fault->code;
    }
    auto it = objects_.find(id);
    if (it == objects_.end()) {
        push(device, "PTP: no object " + hex(id));
        return -1;
    }
    // Storage and size are copied now because removeTree erases the object and leaves the iterator
    // invalid.
    uint32_t const storage = it->second.storage;
    uint64_t const size = it->second.folder ? 0 : it->second.size;
    writeRemoved(id);
    removeTree(id);
    for (auto& candidate : storages_) {
        if (candidate.id == storage) {
            // Capped at the capacity, since files placed with addFile were never charged: with 90
            // of 100 free, deleting a 20-byte file gives 100, not 110.
            candidate.freeBytes = std::min(candidate.totalBytes, candidate.freeBytes + size);
        }
    }
    writeIndex();
    return 0;
}

int FakeMtp::setFileName(LIBMTP_mtpdevice_t* device, LIBMTP_file_t* file, char const* name) {
    std::lock_guard lock(mutex_);
    // Checked ahead of the fault, whose target is read from the file; a call without file or name
    // is therefore not counted.
    if (!file || !name) {
        push(device, "PTP: no object to rename");
        return -1;
    }
    if (auto fault = takeFault(FakeCall::setFileName, file->item_id)) {
        if (fault->kills) std::raise(SIGKILL);
        pushAll(device, fault->errors);
        return fault->code;
    }
    auto it = objects_.find(file->item_id);
    if (it == objects_.end()) {
        push(device, "PTP: no object " + hex(file->item_id));
        return -1;
    }
    it->second.name = name;
    writeRenamed(it->first);
    std::free(file->filename);
    // The caller's own struct takes the new name too, as a separate copy it frees through
    // destroyFile.
    file->filename = strdup(name);
    return 0;
}

// The name strings belong to the fake, not to a device, so the argument is ignored here and in the
// four calls below. The caller frees the copy; null means the unit has no such string.
char* FakeMtp::modelName(LIBMTP_mtpdevice_t*) {
    std::lock_guard lock(mutex_);
    return copy(model);
}

char* FakeMtp::manufacturerName(LIBMTP_mtpdevice_t*) {
    std::lock_guard lock(mutex_);
    return copy(manufacturer);
}

char* FakeMtp::serialNumber(LIBMTP_mtpdevice_t*) {
    std::lock_guard lock(mutex_);
    return copy(serial);
}

char* FakeMtp::deviceVersion(LIBMTP_mtpdevice_t*) {
    std::lock_guard lock(mutex_);
    return copy(version);
}

char* FakeMtp::friendlyName(LIBMTP_mtpdevice_t*) {
    std::lock_guard lock(mutex_);
    return copy(friendly);
}

// Hands out the device's own list, not a copy. Its nodes are gone after clearErrorStack or
// releaseDevice, and the lock covers only the reading of the pointer.
LIBMTP_error_t* FakeMtp::errorStack(LIBMTP_mtpdevice_t* device) {
    std::lock_guard lock(mutex_);
    return device->errorstack;
}

void FakeMtp::clearErrorStack(LIBMTP_mtpdevice_t* device) {
    // releaseDevice already holds the mutex when it calls this, which works only because the mutex
    // is recursive.
    std::lock_guard lock(mutex_);
    auto* error = device->errorstack;
    while (error) {
        auto* next = error->next;
        std::free(error->error_text);
        std::free(error);
        error = next;
    }
    device->errorstack = nullptr;
}

}  // namespace pathwright::kit
