// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <system_error>

#include "device/device_records.h"
#include "mtp/mtp_session.h"

namespace pathwright::kit {

// Files of no particular kind: libmtp sends them as MTP's undefined object format.
static_assert(LIBMTP_FILETYPE_UNKNOWN == 44);

namespace {

std::string bytesText(std::uint64_t count) { return DeviceIdentity::bytes(count); }

// Taking an error_code keeps remove() from throwing over a failed deletion, so the caller can go
// on to report the transfer's own error.
void removeCopy(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace

int MtpProgress::thunk(std::uint64_t sent, std::uint64_t total, void const* data) {
    if (!data) return 0;
    // libmtp passes the pointer back as const. The box that send() and fetch() pass is a non-const
    // local, so it may be written through.
    auto* box = const_cast<MtpProgress*>(static_cast<MtpProgress const*>(data));
    std::uint64_t percent = 100;
    // The preset 100 covers a total of 0 as well, so nothing is divided by zero. Multiplying first
    // is exact, as in 50 of 200 giving 25, but would overflow for huge counts; there total is
    // divided first, and it is large enough that total / 100 is not 0.
    if (sent < total) {
        percent = sent <= std::numeric_limits<std::uint64_t>::max() / 100 ? sent * 100 / total
                                                                          : sent / (total / 100);
    }
    int const whole = static_cast<int>(std::min<std::uint64_t>(percent, 100));
    if (whole <= box->lastPercent_) return 0;
    // Stored before the report is made, so a report that throws is not repeated for the same
    // percent. The starting value of -1 lets 0 percent through.
    box->lastPercent_ = whole;
    // An exception must not cross libmtp's C frames.
    try {
        if (box->report_) box->report_(whole / 100.0);
    } catch (...) {
    }
    return 0;
}

Result<void> MTPSession::checkRoom(std::uint64_t bytes, const std::string& name,
                                   std::optional<std::uint32_t> storage,
                                   const std::vector<DeviceFile>& freed) {
    auto found = index(storage);
    if (!found) return found.error();
    // Leftovers go before the free space is read, because each one deleted adds its size to
    // place.freeBytes.
    removeLeftovers(*found);
    auto const& place = places()[*found];
    std::uint64_t available = place.freeBytes;
    // Files that the write will replace count as room. With 100 bytes free and 30 to be freed, 129
    // bytes fit and 130 do not, as the comparison is strict.
    for (auto const& file : freed) available = addBytes(available, file.size);
    if (bytes < available) return {};
    std::string line = "not writing " + name + suffix(place.id) + ": " + bytesText(bytes) +
                       " and there is " + bytesText(place.freeBytes) + " free";
    if (!freed.empty()) line += ", " + bytesText(available) + " counting what it replaces";
    log_.error(line);
    return DeviceError::notEnoughRoom(
        name, bytes, available,
        places().size() > 1 ? std::optional<std::string_view>(place.name) : std::nullopt);
}

// Checks the name, the local file's size and the recorded free space before anything is sent, then
// lists the folder, sends, and lists it again to compare the size. Returns the new object's id. A
// transfer that fails or comes up short is reported as an error after an attempt to delete what it
// left.
Result<std::uint32_t> MTPSession::send(const std::filesystem::path& from, const std::string& name,
                                       const DeviceFolder& into, const Progress& progress) {
    std::string const label = into.path + "/" + name + suffix(into.storageID);
    if (!DeviceRules::isPlainName(name)) {
        log_.error("not writing " + label + ": not a name a file can have");
        return DeviceError::failed(name + " is not a name the app can write on the GPS.");
    }
    std::error_code problem;
    std::uint64_t const size = std::filesystem::file_size(from, problem);
    if (problem) {
        log_.error("not writing " + label + ": could not read " + from.string() + ": " +
                   problem.message());
        return DeviceError::failed("Could not read " + from.filename().string() +
                                   " on this computer: " + problem.message() + ".");
    }
    Place* place = nullptr;
    for (auto& candidate : places()) {
        if (candidate.id == into.storageID) {
            place = &candidate;
            break;
        }
    }
    // An unknown storage counts as having no room, so even an empty file is refused. From here on
    // a null place has already led to a return.
    std::uint64_t const freeBytes = place ? place->freeBytes : 0;
    if (!(size < freeBytes)) {
        log_.error("not writing " + label + ": " + bytesText(size) + " and there is " +
                   bytesText(freeBytes) + " free");
        if (places().size() == 1 || !place) {
            return DeviceError::failed("The GPS does not have enough free space.");
        }
        return DeviceError::failed("The " + place->name + " does not have enough free space.");
    }
    LIBMTP_file_t* record = calls_.newFile();
    if (!record) {
        log_.error("not writing " + label + ": LIBMTP_new_file_t gave nothing (out of memory)");
        return DeviceError::failed("Out of memory.");
    }
    // The name is copied with strdup because the record owns it and destroyFile() releases it
    // along with the record.
    record->filename = strdup(name.c_str());
    record->filesize = size;
    record->filetype = LIBMTP_FILETYPE_UNKNOWN;
    record->parent_id = into.id;
    record->storage_id = into.storageID;
    record->modificationdate = std::time(nullptr);

    // The ids in the folder before the transfer let removePartial() tell a new object from an
    // older one of the same name. If the listing fails this stays empty, and the cleanup then
    // deletes nothing.
    std::optional<std::vector<std::uint32_t>> before;
    if (auto listed = entries(into.storageID, into.id)) {
        before.emplace();
        for (auto const& object : *listed) before->push_back(object.id);
    }

    auto const start = std::chrono::steady_clock::now();
    // The box lives on the stack, which is enough because the send call returns only when the
    // transfer has ended. Without a progress function libmtp gets no callback at all.
    MtpProgress box(progress);
    int const result = calls_.sendFileFromFile(device_, from.c_str(), record,
                                               progress ? &MtpProgress::thunk : nullptr,
                                               progress ? &box : nullptr);
    if (result != 0) {
        // The reason is collected before removePartial(), whose listing clears libmtp's error
        // stack.
        std::string const text = errors();
        log_.error("writing " + label + " (" + bytesText(size) +
                   ") failed: LIBMTP_Send_File_From_File returned " + std::to_string(result) +
                   ": " + text);
        calls_.destroyFile(record);
        removePartial(name, into, before);
        return DeviceError::failed("Could not write " + name + " to the GPS. " + text);
    }
    // libmtp writes the new object's id into the record, so it has to be read before the record is
    // freed.
    std::uint32_t const id = record->item_id;
    calls_.destroyFile(record);
    // A unit can answer "done" for a transfer that stopped short; what it holds is what counts.
    if (auto listed = entries(into.storageID, into.id)) {
        // The object is matched by id rather than name, since the folder may hold another file
        // with the same name.
        auto const made = std::find_if(listed->begin(), listed->end(),
                                       [&](Object const& object) { return object.id == id; });
        if (made == listed->end() || made->size != size) {
            std::string const what =
                made == listed->end() ? std::string("no file") : bytesText(made->size);
            log_.error("writing " + label + " (" + bytesText(size) + ") left " + what +
                       " on the GPS though the unit said it was done");
            if (made != listed->end() && calls_.deleteObject(device_, id) != 0)
                log_.error("could not delete the short " + label + ": " + errors());
            return DeviceError::failed("Could not write " + name +
                                       " to the GPS. It came across as " + what + " instead of " +
                                       bytesText(size) + ".");
        }
    } else {
        // A listing that fails here does not fail the write: the unit reported success, so the
        // unchecked size is only logged.
        log_.error("could not list " + into.path + " to check the size of " + label +
                   " just written: " + listed.error().errorDescription());
    }
    // Keeps the recorded free space in step, so a later checkRoom() or send() sees it without
    // asking the unit: 1000 free less a file of 300 leaves 700. The min keeps the unsigned value
    // from wrapping below zero.
    if (place) place->freeBytes -= std::min(size, place->freeBytes);
    double const seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char timing[64];
    std::snprintf(timing, sizeof timing, " to the GPS in %.1f s", seconds);
    log_.note("wrote " + label + " (" + bytesText(size) + ")" + timing);
    return id;
}

void MTPSession::removeLeftovers(std::size_t at) {
    Place& place = places()[at];
    std::vector<std::uint32_t> folders;
    // Two roles can share one folder, and a role may have none. Each folder id is kept once, so no
    // folder is listed twice.
    for (auto folder : {place.folders.gpx, place.folders.map, place.folders.courses})
        if (folder && std::find(folders.begin(), folders.end(), *folder) == folders.end())
            folders.push_back(*folder);
    for (std::uint32_t folder : folders) {
        auto listed = entries(place.id, folder);
        // The cleanup is best effort: a folder that cannot be listed is passed over, and the
        // caller goes on with the space it has.
        if (!listed) continue;
        for (auto const& object : *listed) {
            if (object.isFolder || !DeviceRules::isTemporaryName(object.name)) continue;
            if (calls_.deleteObject(device_, object.id) != 0) {
                log_.error("could not delete the leftover " + object.name + ": " + errors());
                continue;
            }
            // The sum is capped at the storage's size: with 1000 in total and 990 free, deleting
            // 20 bytes gives 1000. If the unit reports a total below its free space, the free
            // figure becomes the cap, so a deletion never lowers it.
            place.freeBytes = std::min(std::max(place.totalBytes, place.freeBytes),
                                       addBytes(place.freeBytes, object.size));
            log_.note("deleted " + object.name + " (" + bytesText(object.size) +
                      "), left by a write that did not finish");
        }
    }
}

void MTPSession::removePartial(const std::string& name, const DeviceFolder& into,
                               const std::optional<std::vector<std::uint32_t>>& before) {
    // Without the earlier ids a new object cannot be told from the user's own file, so nothing is
    // touched. Reserved names are left alone too.
    if (!before || DeviceRules::isReservedName(name)) return;
    auto listed = entries(into.storageID, into.id);
    if (!listed) {
        log_.error("could not list " + into.path + " after the failed write, so a part-written " +
                   name + " may be left on the GPS");
        return;
    }
    for (auto const& object : *listed) {
        // An object is deleted only if it is a file, carries the name being written and was not
        // there before. If the folder held ids 5 and 9 and now also holds 12 under that name, just
        // 12 goes.
        if (object.isFolder || !DeviceRules::sameName(object.name, name) ||
            std::find(before->begin(), before->end(), object.id) != before->end()) {
            continue;
        }
        if (calls_.deleteObject(device_, object.id) == 0) {
            log_.note("deleted the part-written " + into.path + "/" + object.name + " (" +
                      bytesText(object.size) + ") the failed write left");
        } else {
            log_.error("could not delete the part-written " + into.path + "/" + object.name +
                       " (id " + std::to_string(object.id) + "): " + errors());
        }
    }
}

Result<void> MTPSession::fetch(const DeviceFile& file, const std::filesystem::path& to,
                               const Progress* progress) {
    // The pointer may be null or may point to an empty function; either way libmtp gets no
    // callback.
    bool const reporting = progress && *progress;
    MtpProgress box(reporting ? *progress : Progress());
    int const result =
        calls_.getFileToFile(device_, file.id, to.c_str(),
                             reporting ? &MtpProgress::thunk : nullptr, reporting ? &box : nullptr);
    if (result != 0) {
        std::string const text = errors();
        log_.error("reading " + file.name + " (id " + std::to_string(file.id) +
                   ") from the GPS failed: LIBMTP_Get_File_To_File returned " +
                   std::to_string(result) + ": " + text);
        // A failed transfer may leave part of a file on the computer, so it is removed before the
        // error goes back.
        removeCopy(to);
        return DeviceError::failed("Could not read a file from the GPS. " + text);
    }
    // A copy that came across short must never stand in for the file, as a backup least of all.
    std::error_code problem;
    std::uint64_t const got = std::filesystem::file_size(to, problem);
    // Success from libmtp is not enough: the copy must exist and have exactly the size the file
    // was listed with. If 800 of 1000 bytes arrived, the copy is deleted and the message gives
    // both sizes.
    if (problem || got != file.size) {
        std::string const what = problem ? "no file" : bytesText(got);
        log_.error("reading " + file.name + " (id " + std::to_string(file.id) +
                   ") from the GPS gave " + what + " of " + bytesText(file.size) +
                   "; the copy is not kept");
        removeCopy(to);
        return DeviceError::failed("Could not read a file from the GPS. " + file.name +
                                   " came across as " + what + " instead of " +
                                   bytesText(file.size) + ".");
    }
    return {};
}

Result<void> MTPSession::download(const DeviceFile& file, const std::filesystem::path& to,
                                  const Progress& progress) {
    return fetch(file, to, &progress);
}

Result<DeviceFile> MTPSession::verify(const DeviceFile& file) {
    std::vector<Object> listed;
    // A storage the tree does not know leaves the list empty, so the file ends up reported as
    // changed. A listing that fails returns its own error instead, because it says nothing about
    // the file.
    if (tree_.find(file.storageID)) {
        auto found = entries(file.storageID, file.parentID);
        if (!found) return found.error();
        listed = std::move(*found);
    }
    for (auto const& object : listed) {
        // The id alone is not enough: name, size and storage must match as well, so a file
        // replaced or rewritten since it was listed is not taken for the same one.
        if (!object.isFolder && object.id == file.id && object.name == file.name &&
            object.size == file.size && object.storageID == file.storageID) {
            return DeviceFile{object.id, object.name, object.size, object.storageID,
                              object.parentID};
        }
    }
    log_.error(file.name + " (id " + std::to_string(file.id) + ", storage " +
               std::to_string(file.storageID) +
               ") is not on the GPS as it was read; it has changed since");
    return DeviceError::changed();
}

// The last argument is ignored, so the same call is made whether or not the new name replaces a
// file.
Result<std::uint32_t> MTPSession::rename(const DeviceFile& file, const std::string& name, bool) {
    std::string const label = folder(file).path + "/" + file.name + suffix(file.storageID);
    if (!DeviceRules::isPlainName(name)) {
        log_.error("not renaming " + label + ": not a name a file can have");
        return DeviceError::failed(name + " is not a name the app can write on the GPS.");
    }
    LIBMTP_file_t* record = calls_.newFile();
    if (!record) return DeviceError::failed("Out of memory.");
    // libmtp takes a whole file record for the object being renamed, so one is filled with the
    // file's known values, including its old name. The new name goes in as a separate argument.
    record->item_id = file.id;
    record->parent_id = file.parentID;
    record->storage_id = file.storageID;
    record->filename = strdup(file.name.c_str());
    record->filesize = file.size;
    record->filetype = LIBMTP_FILETYPE_UNKNOWN;
    int const result = calls_.setFileName(device_, record, name.c_str());
    // The record is freed before the result is looked at, so both outcomes release it.
    calls_.destroyFile(record);
    if (result != 0) {
        std::string const text = errors();
        log_.error("renaming " + label + " to " + name + " failed: LIBMTP_Set_File_Name returned " +
                   std::to_string(result) + ": " + text);
        return DeviceError::failed("The GPS did not rename " + file.name + ". " + text);
    }
    log_.note("renamed " + label + " to " + name);
    // The object keeps its id under the new name, so the caller gets back the one it passed in.
    return file.id;
}

// Deletes by object id alone, without first checking that the id still belongs to this file;
// verify() is the method that compares them. The backup path is not read or written here, it only
// tells the user where a copy is when the deletion fails.
Result<void> MTPSession::deleteFile(const DeviceFile& file,
                                    const std::optional<std::filesystem::path>& backup) {
    int const result = calls_.deleteObject(device_, file.id);
    if (result != 0) {
        std::string const text = errors();
        log_.error("deleting " + file.name + " (id " + std::to_string(file.id) +
                   ") on the GPS failed: LIBMTP_Delete_Object returned " + std::to_string(result) +
                   ": " + text);
        std::string sentence = "Could not delete " + file.name + " on the GPS. " + text;
        if (backup) sentence += " A copy is in Backups: " + backup->string();
        return DeviceError::failed(sentence);
    }
    // The freed bytes go back to the file's storage under the same cap as in removeLeftovers(), so
    // room checks that follow can use them. If no storage has that id, no figure changes.
    for (auto& place : places()) {
        if (place.id != file.storageID) continue;
        place.freeBytes = std::min(std::max(place.totalBytes, place.freeBytes),
                                   addBytes(place.freeBytes, file.size));
        break;
    }
    log_.note("deleted " + folder(file).path + "/" + file.name + suffix(file.storageID) + " (" +
              bytesText(file.size) + ") from the GPS");
    return {};
}

}  // namespace pathwright::kit
