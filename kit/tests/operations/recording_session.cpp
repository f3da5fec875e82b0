// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording_session.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "device/device_records.h"

namespace pathwright::kit::testing {
namespace fs = std::filesystem;

// Models a unit entirely in memory: one map from file id to record and bytes stands for its
// storage, and freeBytes for its room. Tests fill it with add, plan errors with fail, run the code
// under test against the session interface, then read calls, names and content. Most operations
// first pass through failing, which logs and counts the call and may hand back a planned error
// before any state changes. After that, send, rename and deleteFile change the map and keep
// freeBytes in step with it.
RecordingSession::RecordingSession() = default;

DeviceFile RecordingSession::add(const std::string& name, const std::string& bytes,
                                 std::uint32_t folder) {
    // Ids rise from 1 and are not given again after a deletion, so an old record cannot match a
    // newer file. A name already in the folder is no obstacle: both files stay, under different
    // ids. freeBytes is left alone, so setting up files costs no room; send subtracts for itself.
    DeviceFile file{nextID_++, name, bytes.size(), storageID, folder};
    files_[file.id] = {file, bytes};
    return file;
}

std::optional<std::string> RecordingSession::content(const std::string& name,
                                                     std::uint32_t folder) const {
    // The map runs in id order, so of two files with the same name the one added first answers. An
    // empty file gives an empty string, which differs from no file at all.
    for (const auto& [id, stored] : files_)
        if (stored.file.parentID == folder && stored.file.name == name) return stored.bytes;
    return std::nullopt;
}

std::vector<std::string> RecordingSession::names(std::uint32_t folder) const {
    std::vector<std::string> out;
    for (const auto& file : filesIn(folder)) out.push_back(file.name);
    std::sort(out.begin(), out.end());
    return out;
}

void RecordingSession::fail(const std::string& operation, const std::string& name,
                            DeviceError error, int occurrence) {
    // The name must be spelled as failing will build it. fail("send", "(temporary)", error, 2)
    // hits the second send of a temporary file, whatever its random name. Occurrences count from
    // the start of the session, not from this call, so earlier calls with the same key use up
    // numbers.
    failures_.push_back({operation + " " + name, std::move(error), occurrence});
}

std::optional<DeviceError> RecordingSession::failing(const std::string& operation,
                                                     const std::string& name) {
    // Temporary names are random; tests name them by their role.
    const std::string key =
        operation + " " + (DeviceRules::isTemporaryName(name) ? std::string("(temporary)") : name);
    // Logged before the failure is looked up, so calls also lists the operations that were made to
    // fail.
    calls.push_back(key);
    // A new key starts at 0 in the map, so its first call counts as 1.
    const int count = ++seen_[key];
    // The count must match exactly, so a failure strikes once and a retry of the same call goes
    // through. To fail twice, plan occurrences 1 and 2.
    for (const auto& failure : failures_)
        if (failure.key == key && failure.occurrence == count) return failure.error;
    return std::nullopt;
}

std::vector<DeviceFile> RecordingSession::filesIn(std::uint32_t folder) const {
    std::vector<DeviceFile> out;
    for (const auto& [id, stored] : files_)
        if (stored.file.parentID == folder) out.push_back(stored.file);
    std::sort(out.begin(), out.end(),
              [](const DeviceFile& a, const DeviceFile& b) { return a.name < b.name; });
    return out;
}

std::vector<DeviceStorage> RecordingSession::storages() const {
    // Built anew at each call, so the free space shown follows what was sent and deleted before.
    return {DeviceStorage{storageID, "Internal Storage", freeBytes, 2000000, "GPX", "Map", true,
                          DeviceLayout::automotive}};
}

Result<DeviceFolder> RecordingSession::gpxFolder(std::optional<std::uint32_t>, bool create) {
    // There is only one storage, so the storage argument is ignored. The log tells the two uses
    // apart as "gpxFolder create" and "gpxFolder find", and each has its own count.
    if (auto error = failing("gpxFolder", create ? "create" : "find")) return *error;
    if (!hasGPXFolder && !create) return DeviceError::noGPXFolderOn("");
    // Creating the folder is remembered, so a later call that only looks for it succeeds.
    hasGPXFolder = true;
    return DeviceFolder{storageID, gpxFolderID, "GPX"};
}

Result<DeviceFolder> RecordingSession::mapFolder(std::optional<std::uint32_t>, bool create) {
    if (auto error = failing("mapFolder", create ? "create" : "find")) return *error;
    if (!hasMapFolder && !create) return DeviceError::noMapFolderOn("");
    hasMapFolder = true;
    return DeviceFolder{storageID, mapFolderID, "Map"};
}

Result<std::optional<DeviceFolder>> RecordingSession::existingMapFolder(
    std::optional<std::uint32_t>) {
    // Written straight to the log without going through failing, so fail has no effect on this
    // call.
    calls.push_back("existingMapFolder");
    // A missing folder is a success with an empty value here, where mapFolder without create gives
    // an error.
    if (!hasMapFolder) return std::optional<DeviceFolder>();
    return std::optional<DeviceFolder>(DeviceFolder{storageID, mapFolderID, "Map"});
}

DeviceFolder RecordingSession::folder(const DeviceFile& file) const {
    if (file.parentID == gpxFolderID) return {storageID, gpxFolderID, "GPX"};
    if (file.parentID == mapFolderID) return {storageID, mapFolderID, "Map"};
    // A file in any other folder still gets a path: parent 300 and name A.gpx give "folder
    // 300/A.gpx".
    return {storageID, file.parentID, "folder " + std::to_string(file.parentID)};
}

std::string RecordingSession::path(const DeviceFile& file) const {
    return folder(file).path + "/" + file.name;
}

Result<void> RecordingSession::checkRoom(std::uint64_t bytes, const std::string& name,
                                         std::optional<std::uint32_t>,
                                         const std::vector<DeviceFile>& freed) {
    // The key holds everything asked: 500 bytes for New.gpx in place of Old.gpx reads "checkRoom
    // New.gpx 500 -Old.gpx". A planned failure has to give all of it after the operation.
    std::string key = name + " " + std::to_string(bytes);
    for (const auto& file : freed) key += " -" + file.name;
    if (auto error = failing("checkRoom", key)) return *error;
    std::uint64_t room = freeBytes;
    for (const auto& file : freed) room += file.size;
    // The sizes of files about to go count as room already. An exact fit is refused: with 1000
    // free and 200 to be freed, 1199 bytes pass and 1200 do not.
    if (bytes >= room) return DeviceError::notEnoughRoom(name, bytes, room, std::nullopt);
    return {};
}

Result<DeviceFile> RecordingSession::verify(const DeviceFile& file) {
    if (auto error = failing("verify", file.name)) return *error;
    // The id finds the file, then name and storage must still agree, so a record taken before a
    // rename or deletion gives the changed error. Size and folder are not compared; the caller
    // receives the current record.
    auto found = files_.find(file.id);
    if (found == files_.end() || found->second.file.name != file.name ||
        found->second.file.storageID != file.storageID)
        return DeviceError::changed();
    return found->second.file;
}

// The form without a folder is neither logged nor open to planned failures; the form with one is
// both.
Result<std::vector<DeviceFile>> RecordingSession::gpxFiles() { return filesIn(gpxFolderID); }

Result<std::vector<DeviceFile>> RecordingSession::gpxFiles(const DeviceFolder& folder) {
    if (auto error = failing("gpxFiles", folder.path)) return *error;
    return filesIn(folder.id);
}

Result<std::vector<DeviceFile>> RecordingSession::mapFiles() { return filesIn(mapFolderID); }

Result<std::vector<DeviceFile>> RecordingSession::mapFiles(const DeviceFolder& folder) {
    if (auto error = failing("mapFiles", folder.path)) return *error;
    return filesIn(folder.id);
}

Result<void> RecordingSession::download(const DeviceFile& file, const fs::path& to,
                                        const Progress& progress) {
    if (auto error = failing("download", file.name)) return *error;
    auto found = files_.find(file.id);
    if (found == files_.end())
        return DeviceError::failed("Could not read a file from the GPS. It is gone.");
    // Cut on a copy, so the stored file stays whole and content still gives all its bytes.
    std::string bytes = found->second.bytes;
    // A cut download still reports success and full progress. Of 5 bytes 2 arrive, of 1 byte none,
    // so only the size or content of the result betrays it.
    if (std::find(cut_.begin(), cut_.end(), file.name) != cut_.end())
        bytes.resize(bytes.size() / 2);
    // The stream is a temporary that closes at the end of this statement, so the file is on disk
    // before progress is reported.
    std::ofstream(to, std::ios::binary | std::ios::trunc) << bytes;
    if (progress) {
        progress(0.5);
        progress(1.0);
    }
    return {};
}

Result<std::uint32_t> RecordingSession::send(const fs::path& from, const std::string& name,
                                             const DeviceFolder& into, const Progress& progress) {
    if (auto error = failing("send", name)) return *error;
    std::ifstream in(from, std::ios::binary);
    if (!in) return DeviceError::failed("Could not write " + name + ": the file to send is gone.");
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (progress) {
        progress(0.5);
        progress(1.0);
    }
    // A file of the same name in the folder is not replaced; the new one is added beside it under
    // its own id.
    const DeviceFile file = add(name, bytes, into.id);
    // Room is not checked here, that is for checkRoom. The minimum stops the unsigned value from
    // wrapping: with 100 free, sending 150 bytes leaves 0.
    freeBytes -= std::min<std::uint64_t>(freeBytes, bytes.size());
    return file.id;
}

Result<std::uint32_t> RecordingSession::rename(const DeviceFile& file, const std::string& name,
                                               bool replacing) {
    // The key uses the new name, not the one the file has now.
    if (auto error = failing("rename", name)) return *error;
    auto found = files_.find(file.id);
    if (found == files_.end())
        return DeviceError::failed("Could not rename " + file.name + ": it is gone.");
    for (auto it = files_.begin(); it != files_.end(); ++it) {
        // The file itself is passed over, so renaming it to its present name is no conflict, and
        // the same name in another folder does not count.
        if (it->first == file.id || it->second.file.parentID != file.parentID ||
            it->second.file.name != name)
            continue;
        // Taking another file's place needs both the caller's wish and a unit that can do it. A
        // refusal leaves both files as they were.
        if (!replacing || !renamesOverFiles)
            return DeviceError::failed("Could not rename " + file.name + ": " + name +
                                       " is there.");
        freeBytes += it->second.file.size;
        // Erasing ends the life of this iterator, so the loop must stop at once.
        files_.erase(it);
        break;
    }
    found = files_.find(file.id);
    found->second.file.name = name;
    return file.id;
}

Result<void> RecordingSession::deleteFile(const DeviceFile& file,
                                          const std::optional<fs::path>& backup) {
    if (auto error = failing("delete", file.name)) return *error;
    // Enforces the rule that a file leaves the unit only once a copy exists on the computer;
    // temporary files are exempt. Only the existence of the copy is tested, not its content.
    if (!DeviceRules::isTemporaryName(file.name) && (!backup || !fs::exists(*backup)))
        return DeviceError::failed("test: " + file.name +
                                   " deleted without a copy on the computer");
    auto found = files_.find(file.id);
    if (found == files_.end())
        return DeviceError::failed("Could not delete " + file.name + ": it is gone.");
    // Credits the size in the store, not the one in the caller's record, and must read it before
    // the entry is erased.
    freeBytes += found->second.file.size;
    files_.erase(found);
    return {};
}

}  // namespace pathwright::kit::testing
