// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive/drive_session.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>

#include "base/utf8.h"
#include "device/device_records.h"
#include "device/name_order.h"

namespace pathwright::kit {

namespace {

// Presents a mounted GPS and its memory cards as numbered storages, folders and files with 32-bit
// ids. open() puts the unit and then the cards into volumes_ and adds each to tree_, which asks
// back through entries() while it does so. entries() reads a folder through files_, hashes an id
// for each folder and file it lists and records the folders in folderPaths_. An id other than 0
// leads back to a path only once entries() or makeFolder() has recorded it. Requests for GPX,
// archive and map files pass straight to tree_.
std::string placeName(std::size_t index) {
    if (index == 0) return "Internal Storage";
    if (index == 1) return "Memory Card";
    return "Memory Card " + std::to_string(index);
}

// The FNV-1a hash stableID makes, fed one part at a time.
struct PartsHash {
    std::uint32_t hash = 0x811C9DC5u;
    bool first = true;
    void add(std::string_view part) {
        // A zero byte goes in between two parts. The XOR with 0 changes nothing, but the extra
        // multiplication marks the border, so "ab", "c" and "a", "bc" are hashed as different
        // input.
        if (!first) hash = (hash ^ 0u) * 0x01000193u;
        first = false;
        for (unsigned char byte : part) hash = (hash ^ byte) * 0x01000193u;
    }
    // The path of a name in a folder ("" for the top), lower-cased as DeviceRules::lowerCased
    // lowers it; a listing makes one for every file, so an ASCII path is lowered byte by byte
    // as it is hashed, without being built.
    void addLoweredPath(std::string_view folder, std::string_view name) {
        // Both ways must give the same hash for the same path, or a file's id would depend on
        // which one was taken. Text outside ASCII needs the full lower-casing, so there the path
        // is built after all.
        if (!base::utf8::isAscii(folder) || !base::utf8::isAscii(name)) {
            add(DeviceRules::lowerCased(folder.empty()
                                            ? std::string(name)
                                            : std::string(folder) + "/" + std::string(name)));
            return;
        }
        // Folder, slash and name count as one part, so the border byte of add() goes in once here
        // and not between them.
        if (!first) hash = (hash ^ 0u) * 0x01000193u;
        first = false;
        const auto addLowered = [this](std::string_view part) {
            for (char c : part) {
                const auto byte =
                    static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
                hash = (hash ^ byte) * 0x01000193u;
            }
        };
        // Without a folder there is no slash either. "Garmin" with "A.gpx" therefore hashes like
        // the single part "garmin/a.gpx", and an empty folder with "Garmin/A.gpx" gives the same.
        if (!folder.empty()) {
            addLowered(folder);
            hash = (hash ^ static_cast<unsigned char>('/')) * 0x01000193u;
        }
        addLowered(name);
    }
    template <typename Number>
    void addNumber(Number value) {
        // The longest 64-bit number takes 20 characters, sign included, so the conversion cannot
        // run out of room. to_chars writes no terminator, hence the length is taken from the end
        // pointer.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        add(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    // 0 stands for the top of a volume in folderID() and entries(), so no hash may come out as 0;
    // it becomes 1, as does the highest value.
    std::uint32_t id() const { return hash == 0 || hash == 0xFFFFFFFFu ? 1 : hash; }
};

// Multiplies but stops at the largest value instead of wrapping: 2^60 blocks of 4096 bytes would
// wrap to 0 and look like a full volume.
std::uint64_t times(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

}  // namespace

DriveSession::DriveSession(const DeviceLog& log, DriveSystem& system)
    : log_(log), sys_(system), files_(system) {}

// The order of the parts and the borders between them count. An id made here agrees with one from
// PartsHash fed the same parts, which fileID() uses directly.
std::uint32_t DriveSession::stableID(const std::vector<std::string>& parts) {
    PartsHash hash;
    for (const std::string& part : parts) hash.add(part);
    return hash.id();
}

// Gives free and total bytes, in that order. On failure the answer is empty and the callers take
// the reason from errno.
std::optional<std::pair<std::uint64_t, std::uint64_t>> DriveSession::readSpace(
    const std::filesystem::path& path, DriveSystem& system) {
    struct statvfs info {};
    if (system.statvfs(path.c_str(), &info) != 0) return std::nullopt;
    // f_frsize is the unit of the block counts on Linux; f_bsize is only the preferred I/O size.
    std::uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    // f_bavail counts the blocks open to ordinary users, which can be fewer than the blocks that
    // are free.
    return std::pair{times(info.f_bavail, unit), times(info.f_blocks, unit)};
}

// Used while opening, where a volume whose space cannot be read still gets its place, with 0 free
// and 0 total bytes. rereadSpace() instead keeps the old numbers.
std::pair<std::uint64_t, std::uint64_t> DriveSession::space(const std::filesystem::path& path,
                                                            const DeviceLog& log,
                                                            DriveSystem& system) {
    if (auto read = readSpace(path, system)) return *read;
    log.error("could not read the free space of " + path.string() +
              ": statvfs: " + systemMessage(errno) + "; taking it as none");
    return {0, 0};
}

Result<std::unique_ptr<DriveSession>> DriveSession::open(const DriveVolume& unit,
                                                         const std::vector<DriveVolume>& cards,
                                                         const DeviceLog& log,
                                                         DriveSystem& system) {
    std::unique_ptr<DriveSession> session(new DriveSession(log, system));
    // The unit must come first: index 0 is named "Internal Storage", and model() and identity()
    // read the first volume as the GPS itself. volumes_ is filled before the loop because the tree
    // lists a storage while adding it, and entries() finds the volume here.
    session->volumes_.push_back(unit);
    session->volumes_.insert(session->volumes_.end(), cards.begin(), cards.end());
    for (std::size_t index = 0; index < session->volumes_.size(); ++index) {
        auto [freeBytes, totalBytes] = space(session->volumes_[index].url, log, system);
        auto added =
            session->tree_.add(storageIDOf(index), placeName(index), freeBytes, totalBytes);
        if (!added) return added.error();
    }
    auto finished = session->tree_.finish(
        log, [&](const Place& place) { return session->volumeOf(place).url.string(); });
    if (!finished) return finished.error();
    return session;
}

// Turns a storage id back into an index: 65537 gives 65536 / 65536 - 1 = 0, and 131073 gives 1. An
// id of 1 wraps below zero to a huge index, which the bounds check turns away.
std::optional<std::size_t> DriveSession::volumeIndex(std::uint32_t storage) const {
    if (storage == 0 || (storage - 1) % 65536 != 0) return std::nullopt;
    const std::size_t index = (storage - 1) / 65536 - 1;
    if (index >= volumes_.size()) return std::nullopt;
    return index;
}

const DriveVolume& DriveSession::volumeOf(const Place& place) const {
    // An unknown id becomes an index one past the end, so at() throws std::out_of_range instead of
    // returning a wrong volume.
    return volumes_.at(volumeIndex(place.id).value_or(volumes_.size()));
}

std::filesystem::path DriveSession::urlOf(const Place& place, const std::string& path) const {
    const std::filesystem::path& url = volumeOf(place).url;
    // Appending an empty path would add a trailing slash. The path must be relative, since an
    // absolute one would replace the volume's path.
    return path.empty() ? url : url / path;
}

// The volume's key keeps equal paths on the unit and a card apart. Lower-casing gives "GPX" and
// "gpx" one id.
std::uint32_t DriveSession::folderID(std::size_t index, const std::string& path) const {
    if (path.empty()) return 0;
    return stableID({volumes_[index].key, DeviceRules::lowerCased(path)});
}

std::uint32_t DriveSession::fileID(std::size_t index, const std::string& path, std::uint64_t size,
                                   long long modified) const {
    return fileID(index, {}, path, size, modified);
}

// Size and modification time are part of the id, so a file changed in place gets a new one, and
// verify() no longer finds the old. The time is in whole seconds: a rewrite to the same size
// within the same second keeps the id.
std::uint32_t DriveSession::fileID(std::size_t index, std::string_view folder,
                                   std::string_view name, std::uint64_t size,
                                   long long modified) const {
    // Hashed part by part: a listing makes one for every file.
    PartsHash hash;
    hash.add(volumes_[index].key);
    hash.addLoweredPath(folder, name);
    hash.addNumber(size);
    hash.addNumber(modified);
    return hash.id();
}

// Remembers which path an id stands for. Listing the same folder again changes nothing; a
// different path under the same id takes over the entry and marks it ambiguous, a mark that later
// calls do not clear.
void DriveSession::recordFolder(std::uint32_t id, std::uint32_t storage, const std::string& path) {
    auto [found, added] = folderPaths_.try_emplace(id, FolderPath{storage, path, false});
    if (added) return;
    FolderPath& known = found->second;
    if (known.storage == storage && known.path == path) return;
    // Only the first clash on an id is logged, so repeated listings do not fill the log.
    if (!known.ambiguous)
        log_.error("GPS: the folders " + known.path + " and " + path + " get the same id " +
                   std::to_string(id) + "; nothing is sent into " + path);
    known = FolderPath{storage, path, true};
}

// Besides returning the entries, a listing records each subfolder's path and replaces this
// folder's AppleDouble count. One item that cannot be looked at is logged and left out; a folder
// that cannot be listed fails the whole call.
Result<std::vector<DriveSession::Entry>> DriveSession::entries(std::size_t index,
                                                               const std::string& path) {
    const DriveVolume& volume = volumes_[index];
    // AppleDouble files are only counted, so they are not looked at.
    auto names = files_.lookAt(path.empty() ? volume.url : volume.url / path,
                               [](std::string_view name) { return !name.starts_with("._"); });
    if (!names) {
        const std::string error = names.error().errorDescription();
        log_.error("listing " + (path.empty() ? std::string("the top") : path) + " of " +
                   volume.url.string() + " failed: " + error);
        return DeviceError::failed(
            "The GPS did not list its files. Unplug it, plug it back in, and try again. " + error);
    }

    const std::uint32_t parent = folderID(index, path);
    const std::uint32_t storage = storageIDOf(index);
    std::vector<Entry> listed;
    int appleDouble = 0;
    for (const DriveFiles::Looked& entry : *names) {
        const std::string& name = entry.name;
        if (!entry.looked) {
            ++appleDouble;
            continue;
        }
        // Built on demand, since only folders and error messages need the full path and a folder
        // may hold many files.
        const auto relative = [&] { return path.empty() ? name : path + "/" + name; };
        const struct stat& info = entry.info;
        if (entry.error != 0) {
            log_.error("could not look at " + relative() + " on " + volume.url.string() + ": " +
                       systemMessage(entry.error) + "; left out of the list");
            continue;
        }
        // lstat describes a link itself and not its target, so links match neither branch and stay
        // out of the list, as do devices and pipes.
        if (S_ISDIR(info.st_mode)) {
            const std::string folder = relative();
            const std::uint32_t id = folderID(index, folder);
            // Must happen before anyone asks for the folder's contents, because entries() by id
            // finds the path through this record.
            recordFolder(id, storage, folder);
            listed.push_back({id, name, 0, true, storage, parent});
        } else if (S_ISREG(info.st_mode)) {
            // A negative size would turn into an enormous one in the cast.
            const std::uint64_t size =
                info.st_size < 0 ? 0 : static_cast<std::uint64_t>(info.st_size);
            listed.push_back({fileID(index, path, name, size, info.st_mtim.tv_sec), name, size,
                              false, storage, parent});
        }
    }
    // Assigned, not added to, so listing a folder again does not double its count.
    appleDouble_[std::to_string(storage) + "/" + path] = appleDouble;
    return listed;
}

Result<std::vector<DriveSession::Entry>> DriveSession::entries(std::uint32_t storage,
                                                               std::uint32_t parent) {
    // Asked by the tree while it adds the storage, so found by the volume, not the tree.
    const auto index = volumeIndex(storage);
    // An unknown storage gives an empty list, while an unknown folder on a known storage is an
    // error.
    if (!index) return std::vector<Entry>{};
    if (parent == 0) return entries(*index, "");
    auto path = folderPath(parent, storage);
    if (!path) return DeviceError::failed("That folder is not on the GPS any more.");
    return entries(*index, *path);
}

// The id 0 is the top of any storage and gives an empty path, which is why callers test for a
// value and not for text. An id recorded for another storage counts as unknown.
std::optional<std::string> DriveSession::folderPath(std::uint32_t id, std::uint32_t storage) const {
    if (id == 0) return std::string();
    auto found = folderPaths_.find(id);
    if (found == folderPaths_.end() || found->second.storage != storage) return std::nullopt;
    return found->second.path;
}

bool DriveSession::rereadSpace(std::size_t index) {
    const auto read = readSpace(volumes_[index].url, sys_);
    if (!read) {
        // Not "no room": a volume whose space cannot be read is gone or not answering.
        log_.error("could not read the free space of " + volumes_[index].url.string() +
                   ": statvfs: " + systemMessage(errno));
        return false;
    }
    // Both numbers change together, and only after a successful read.
    places_[index].freeBytes = read->first;
    places_[index].totalBytes = read->second;
    return true;
}

DeviceError DriveSession::volumeUnreachable(std::size_t index, const std::string& name) const {
    return DeviceError::failed("Could not write " + name + ": the GPS's " +
                               (places_.size() > 1 ? places_[index].name : std::string("memory")) +
                               " at " + volumes_[index].url.string() + " cannot be reached.");
}

// Asks each volume for its space as a sign of life, stopping at the first that fails; a missing
// card counts as much as a missing unit.
bool DriveSession::lostStorage() const {
    for (const DriveVolume& volume : volumes_)
        if (!readSpace(volume.url, sys_)) return true;
    return false;
}

Result<DeviceFolder> DriveSession::makeFolder(const std::string& name,
                                              const std::optional<DeviceFolder>& parent,
                                              std::uint32_t storage) {
    const auto found = volumeIndex(storage);
    if (!found) return DeviceError::storageGone();
    const std::size_t index = *found;
    std::string parentPath;
    if (parent) parentPath = folderPath(parent->id, storage).value_or("");
    const std::string relative = parentPath.empty() ? name : parentPath + "/" + name;

    // The name is checked before anything on the volume is touched.
    if (auto allowed = DriveFiles::checkWritable(name, parentPath); !allowed)
        return allowed.error();
    const std::string words = placeWords(storage);
    if (auto made = files_.makeFolder(volumes_[index].url / relative, log_); !made) {
        const std::string error = made.error().errorDescription();
        log_.error("could not make the folder " + relative + words + ": " + error);
        return DeviceError::failed("Could not make the folder " + relative + " on the GPS. " +
                                   error);
    }
    log_.note("made the folder " + relative + words);
    // Recording the folder at once lets it be listed by id without listing its parent again. The
    // result of the space reading is ignored, since the folder exists either way.
    const std::uint32_t id = folderID(index, relative);
    recordFolder(id, storage, relative);
    rereadSpace(index);
    return DeviceFolder{storage, id, relative};
}

Result<DeviceFolder> DriveSession::gpxFolder(std::optional<std::uint32_t> storage, bool create) {
    return tree_.gpxFolder(storage, create);
}

Result<DeviceFolder> DriveSession::mapFolder(std::optional<std::uint32_t> storage, bool create) {
    return tree_.mapFolder(storage, create);
}

Result<std::optional<DeviceFolder>> DriveSession::existingMapFolder(
    std::optional<std::uint32_t> storage) {
    return tree_.existingMapFolder(storage);
}

// Always answers, for use in messages: the tree's role path comes first, then the recorded path,
// and failing both the text "folder" with the parent's id.
DeviceFolder DriveSession::folder(const DeviceFile& file) const {
    DeviceFolder answer{file.storageID, file.parentID, "folder " + std::to_string(file.parentID)};
    if (placeWithID(file.storageID) == nullptr) return answer;
    if (auto known = tree_.rolePath(file))
        answer.path = *known;
    else if (auto recorded = folderPath(file.parentID, file.storageID))
        answer.path = *recorded;
    return answer;
}

std::vector<DeviceStorage> DriveSession::storages() const { return tree_.records(); }

DeviceLayout DriveSession::layout() const { return tree_.layout(); }

std::string DriveSession::model() const {
    const auto& info = volumes_.front().info;
    if (!info || !info->description) return "Garmin GPS";
    // Keeps the maker's name from appearing twice when the description already starts with it.
    if (info->description->starts_with("Garmin")) return *info->description;
    return "Garmin " + *info->description;
}

std::vector<std::filesystem::path> DriveSession::volumes() const {
    std::vector<std::filesystem::path> answer;
    for (const DriveVolume& volume : volumes_) answer.push_back(volume.url);
    return answer;
}

std::string DriveSession::path(const DeviceFile& file) const {
    const std::string folderPath = folder(file).path;
    return folderPath + (folderPath.empty() ? "" : "/") + file.name + placeWords(file.storageID);
}

// Lists the file's folder afresh and looks for the same id, name and size. The id ignores letter
// case, so comparing the name catches a rename that only changes case. An unknown storage or
// folder leaves the list empty and ends as "changed", while a failed listing returns its own
// error.
Result<DeviceFile> DriveSession::verify(const DeviceFile& file) {
    std::vector<Entry> listed;
    if (placeWithID(file.storageID) != nullptr && folderPath(file.parentID, file.storageID)) {
        auto fresh = entries(file.storageID, file.parentID);
        if (!fresh) return fresh.error();
        listed = std::move(*fresh);
    }
    for (const Entry& entry : listed)
        if (!entry.isFolder && entry.id == file.id && entry.name == file.name &&
            entry.size == file.size)
            return DeviceFile{entry.id, entry.name, entry.size, entry.storageID, entry.parentID};
    log_.error(file.name + " (id " + std::to_string(file.id) + ", storage " +
               std::to_string(file.storageID) +
               ") is not on the GPS as it was read; it has changed since");
    return DeviceError::changed();
}

Result<std::vector<DeviceListing>> DriveSession::list(std::optional<std::uint32_t> parent,
                                                      std::uint32_t storage) {
    return tree_.list(parent, storage);
}

Result<std::vector<DeviceFile>> DriveSession::gpxFiles() { return tree_.gpxFiles(); }

Result<std::vector<DeviceFile>> DriveSession::gpxFiles(const DeviceFolder& folder) {
    return tree_.gpxFiles(folder);
}

Result<std::vector<DeviceFile>> DriveSession::archiveFiles() { return tree_.archiveFiles(); }

Result<std::vector<DeviceFile>> DriveSession::mapFiles() { return tree_.mapFiles(); }

Result<std::vector<DeviceFile>> DriveSession::mapFiles(const DeviceFolder& folder) {
    return tree_.mapFiles(folder);
}

}  // namespace pathwright::kit
