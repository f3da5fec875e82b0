// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "device/device_identity.h"
#include "device/device_records.h"
#include "drive/drive_session.h"
#include "support/parallel_work.h"

namespace pathwright::kit {

namespace {}  // namespace

// Turns the ids of a listed file back into a path on its volume. The index it returns is the
// position in places_, which callers pass on to rereadSpace() and fileID(). An unknown storage, an
// unknown folder or a name that is not plain all end in the same error, changed().
Result<DriveSession::Location> DriveSession::location(const DeviceFile& file) const {
    for (std::size_t index = 0; index < places_.size(); ++index) {
        if (places_[index].id != file.storageID) continue;
        auto folder = folderPath(file.parentID, file.storageID);
        // A name no listing could give would reach outside its folder; it is not a file we read.
        if (!folder || !DeviceRules::isPlainName(file.name)) return DeviceError::changed();
        // The top folder's path is empty, and joining it with a slash would give "/a.gpx", which
        // std::filesystem takes as absolute. A file in "Garmin/GPX" becomes "Garmin/GPX/a.gpx".
        const std::string relative = folder->empty() ? file.name : *folder + "/" + file.name;
        return Location{urlOf(places_[index], relative), *folder, index};
    }
    return DeviceError::changed();
}

// Tells whether a file of that many bytes fits, counting the files in `freed` as already gone.
// With 100 bytes free and a file of 50 to be replaced, 120 bytes pass here. send() makes its own
// check against the free bytes alone.
Result<void> DriveSession::checkRoom(std::uint64_t bytes, const std::string& name,
                                     std::optional<std::uint32_t> storage,
                                     const std::vector<DeviceFile>& freed) {
    auto at = index(storage);
    if (!at) return at.error();
    // Our own leftovers of a killed run take room a retry needs; none of them is anyone's file.
    for (auto folder :
         {places_[*at].folders.gpx, places_[*at].folders.map, places_[*at].folders.courses}) {
        if (!folder) continue;
        if (auto relative = folderPath(*folder, places_[*at].id))
            removeLeftovers(urlOf(places_[*at], *relative), *relative);
    }
    // Read after the sweep, so that the room the leftovers gave back is counted.
    if (!rereadSpace(*at)) return volumeUnreachable(*at, name);
    const Place& place = places_[*at];
    std::uint64_t room = place.freeBytes;
    for (const DeviceFile& file : freed) room = addBytes(room, file.size);
    // The comparison is strict: with 500 bytes of room, 499 pass and 500 are refused. send() draws
    // the same line.
    if (bytes < room) return {};

    std::string line = "not writing " + name + placeWords(place.id) + ": " +
                       DeviceIdentity::bytes(bytes) + " and there is " +
                       DeviceIdentity::bytes(place.freeBytes) + " free";
    if (!freed.empty()) line += ", " + DeviceIdentity::bytes(room) + " counting what it replaces";
    log_.error(line);
    // The storage is named only when the unit has more than one to choose from.
    std::optional<std::string_view> storageName;
    if (places_.size() > 1) storageName = place.name;
    return DeviceError::notEnoughRoom(name, bytes, room, storageName);
}

// Deletes what DriveFiles::isTemporary() recognises in one folder. Failures are logged and not
// returned, so a leftover that stays does not stop the caller. `folder` is the place worked on;
// `path` serves the log lines only.
void DriveSession::removeLeftovers(const std::filesystem::path& folder, const std::string& path) {
    auto names = files_.names(folder);
    if (!names) {
        log_.error("could not list " + (path.empty() ? std::string("the top") : path) +
                   " to look for leftovers of a write that did not finish: " +
                   names.error().errorDescription());
        return;
    }
    for (const std::string& name : *names) {
        if (!DriveFiles::isTemporary(name)) continue;
        if (auto removed = files_.remove(folder / name, log_); !removed)
            log_.error("could not delete the leftover " + name + ": " +
                       removed.error().errorDescription());
        else
            log_.note("deleted " + (path.empty() ? std::string() : path + "/") + name +
                      ", left by a write that did not finish");
    }
}

// Runs the checks first, then the write, then a look at the result. Storage, folder, name, source
// and free space must all pass before anything changes on the drive. The id returned describes the
// new file as the drive holds it; 0 means the file was written but could not be looked at, which
// is still a success.
Result<std::uint32_t> DriveSession::send(const std::filesystem::path& from, const std::string& name,
                                         const DeviceFolder& into, const Progress& progress) {
    // The size of places_ stands for "not found", as it is one past the last valid index.
    std::size_t at = places_.size();
    for (std::size_t index = 0; index < places_.size(); ++index)
        if (places_[index].id == into.storageID) at = index;
    if (at == places_.size()) return DeviceError::storageGone();

    auto known = folderPaths_.find(into.id);
    auto folderRelative = folderPath(into.id, into.storageID);
    if (!folderRelative)
        return DeviceError::failed("The folder " + into.path + " is not on the GPS any more.");
    if (known != folderPaths_.end() && known->second.ambiguous)
        return DeviceError::failed("The folder " + into.path +
                                   " cannot be told apart from another folder on the GPS, so "
                                   "nothing was sent into it.");
    if (auto allowed = DriveFiles::checkWritable(name, *folderRelative); !allowed)
        return allowed.error();

    // stat() follows a link, so this is the size of the file the link leads to. The new file is
    // looked at with lstat() further down, which does not follow one.
    struct stat source {};
    if (sys_.stat(from.c_str(), &source) != 0)
        return DeviceError::failed(
            DriveFileError::posix("could not read the size of " + from.filename().string(), errno)
                .errorDescription());
    // st_size is signed; a negative value cast directly would turn into a huge size.
    const std::uint64_t size = source.st_size < 0 ? 0 : static_cast<std::uint64_t>(source.st_size);

    const Place& place = places_[at];
    const std::string words = placeWords(place.id);
    const std::string shown = into.path + "/" + name + words;

    // Other programs can write to a mounted drive, so the figure kept from an earlier read may be
    // out of date.
    if (!rereadSpace(at)) return volumeUnreachable(at, name);
    if (!(size < places_[at].freeBytes)) {
        log_.error("not writing " + shown + ": " + DeviceIdentity::bytes(size) + " and there is " +
                   DeviceIdentity::bytes(places_[at].freeBytes) + " free");
        return DeviceError::failed(places_.size() > 1
                                       ? "The " + place.name + " does not have enough free space."
                                       : std::string("The GPS does not have enough free space."));
    }

    const std::filesystem::path folderURL = urlOf(place, *folderRelative);
    // Swept before the write begins, so only names left by earlier writes can match.
    removeLeftovers(folderURL, *folderRelative);

    const auto started = std::chrono::steady_clock::now();
    const std::filesystem::path target = folderURL / name;
    auto written = files_.write(from, target, progress, log_);
    // Done whether the write succeeded or failed, since either can change the free space. Its
    // result is ignored because the outcome of the write decides what is returned.
    rereadSpace(at);
    if (!written) {
        const std::string error = written.error().errorDescription();
        log_.error("writing " + shown + " (" + DeviceIdentity::bytes(size) + ") failed: " + error +
                   "; nothing was left under its name");
        return DeviceError::failed("Could not write " + name + " to the GPS. " + error);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    log_.note(fmt::format("wrote {} ({}) to the GPS in {:.1f} s", shown,
                          DeviceIdentity::bytes(size), took.count()));

    struct stat made {};
    if (sys_.lstat(target.c_str(), &made) != 0) {
        log_.error("could not look at " + shown +
                   " just after writing it: " + systemMessage(errno) + "; its id is not known");
        return std::uint32_t{0};
    }
    // Size and time are taken from the drive, not from the source, because a file system may store
    // times more coarsely than the source had them. A later listing that sees the same figures
    // arrives at the same id.
    const std::string relative = folderRelative->empty() ? name : *folderRelative + "/" + name;
    const std::uint64_t madeSize = made.st_size < 0 ? 0 : static_cast<std::uint64_t>(made.st_size);
    return fileID(at, relative, madeSize, made.st_mtim.tv_sec);
}

// A file the session cannot place fails before anything is read. A failed read is logged with the
// file's path on the unit and returned as a sentence with the reason.
Result<void> DriveSession::download(const DeviceFile& file, const std::filesystem::path& to,
                                    const Progress& progress) {
    auto where = location(file);
    if (!where) return where.error();
    if (auto read = files_.read(where->url, to, progress, log_); !read) {
        const std::string error = read.error().errorDescription();
        log_.error("reading " + path(file) + " from the GPS failed: " + error);
        return DeviceError::failed("Could not read a file from the GPS. " + error);
    }
    return {};
}

// Gives the bytes from readAhead() when it has them for this file and limit, and reads the drive
// otherwise. An entry read with limit 100 is not used for a call with limit 200; it stays until
// the next readAhead(). The outer optional is filled on every return here, so failure shows only
// in the inner Result.
std::optional<Result<std::vector<std::uint8_t>>> DriveSession::readInPlace(const DeviceFile& file,
                                                                           std::uint64_t limit) {
    std::optional<kit::Result<std::vector<std::uint8_t>, DriveFileError>> read;
    // A file read ahead had its place then, and the session's folders have not moved since.
    if (auto ahead = ahead_.find(aheadKey(file));
        ahead != ahead_.end() && ahead->second.limit == limit) {
        // The lines kept during the early read are logged now, in their order, so the log has them
        // next to the use of the file.
        for (const auto& [failed, line] : ahead->second.lines) {
            if (failed)
                log_.error(line);
            else
                log_.note(line);
        }
        // An entry is used once: its bytes are moved out, and a second call for the same file goes
        // to the drive.
        read = std::move(ahead->second.read);
        ahead_.erase(ahead);
    } else {
        auto where = location(file);
        if (!where) return Result<std::vector<std::uint8_t>>(where.error());
        read.emplace(files_.readBytes(where->url, limit, log_));
    }
    // The star opens the optional, which both branches have filled; the test is on the Result
    // inside.
    if (!*read) {
        const std::string error = read->error().errorDescription();
        log_.error("reading " + path(file) + " from the GPS failed: " + error);
        return Result<std::vector<std::uint8_t>>(
            DeviceError::failed("Could not read a file from the GPS. " + error));
    }
    return Result<std::vector<std::uint8_t>>(std::move(*read).value());
}

// Storage 65537, folder 42 and "a.gpx" give "65537/42/a.gpx". The ids are plain digits, so the
// first two slashes separate the parts whatever the name holds. Size and time are not part of the
// key.
std::string DriveSession::aheadKey(const DeviceFile& file) {
    return std::to_string(file.storageID) + '/' + std::to_string(file.parentID) + '/' + file.name;
}

// Places the files on the calling thread, reads them in parallel, then stores the results on the
// calling thread again, so ahead_ is not touched by the helpers. Failed reads are stored too, for
// readInPlace() to report. Whatever an earlier call read and nobody took is dropped first.
void DriveSession::readAhead(const std::vector<DeviceFile>& files, std::uint64_t limit) {
    ahead_.clear();
    std::vector<std::filesystem::path> urls;
    std::vector<std::string> keys;
    std::vector<std::vector<std::uint8_t>> rooms;
    for (const DeviceFile& file : files) {
        // A file the session cannot place is left to readInPlace(), which says why.
        auto where = location(file);
        // Skipped before any of the three lists grows, so one index means the same file in urls,
        // keys and rooms.
        if (!where) continue;
        urls.push_back(std::move(where->url));
        keys.push_back(aheadKey(file));
        // Reserved here, filled there: a block a helper thread allocated came from its own
        // arena, which gives its pages back when the snapshot is freed and faults them in anew
        // on the next read.
        rooms.emplace_back().reserve(static_cast<std::size_t>(
            std::min(file.size + 1, limit == UINT64_MAX ? limit : limit + 1)));
    }
    // Sized before the threads start and not resized afterwards: each call fills its own element,
    // and the references into it stay valid.
    std::vector<ReadAhead> read(urls.size());
    // On a drive most of a read is the system's: opening, looking and copying out of its cache,
    // which several cores do at once. Calls handed in by a test keep one thread, in order.
    constexpr std::size_t mostThreads = 8;
    const std::size_t threads = &sys_ == &base::SystemCalls::real() ? workThreads(mostThreads) : 1;
    parallelWork(urls.size(), threads, [&](std::size_t index) {
        ReadAhead& ahead = read[index];
        // The session's log is not called from the helper threads. Each file collects its own
        // lines, which also keeps those of different files from mixing.
        const DeviceLog lines(
            [&ahead](const std::string& line) { ahead.lines.emplace_back(false, line); },
            [&ahead](const std::string& line) { ahead.lines.emplace_back(true, line); });
        ahead.limit = limit;
        ahead.read.emplace(files_.readBytes(urls[index], limit, lines, std::move(rooms[index])));
    });
    // Runs after the parallel part, as it moves out what the threads filled in. When a file was
    // listed twice, the later entry replaces the earlier one.
    for (std::size_t index = 0; index < urls.size(); ++index)
        ahead_.insert_or_assign(std::move(keys[index]), std::move(read[index]));
}

// Gives a file a new name in the folder it is in. The name is part of what the id is hashed from,
// so the caller must go on with the id returned here; 0 means the rename worked but the file could
// not be looked at.
Result<std::uint32_t> DriveSession::rename(const DeviceFile& file, const std::string& name,
                                           bool replacing) {
    auto where = location(file);
    if (!where) return where.error();
    if (auto allowed = DriveFiles::checkWritable(name, where->folder); !allowed)
        return allowed.error();
    // Built from the old file's own folder, so a rename does not move a file elsewhere.
    const std::filesystem::path target = where->url.parent_path() / name;
    if (auto renamed = files_.rename(where->url, target, replacing, log_); !renamed) {
        const std::string error = renamed.error().errorDescription();
        log_.error("renaming " + path(file) + " to " + name + " failed: " + error);
        return DeviceError::failed("Could not put " + name + " in place on the GPS. " + error);
    }
    log_.note("renamed " + path(file) + " to " + name);
    struct stat made {};
    if (sys_.lstat(target.c_str(), &made) != 0) return std::uint32_t{0};
    const std::string relative = where->folder.empty() ? name : where->folder + "/" + name;
    const std::uint64_t madeSize = made.st_size < 0 ? 0 : static_cast<std::uint64_t>(made.st_size);
    return fileID(where->index, relative, madeSize, made.st_mtim.tv_sec);
}

// Makes no copy itself: `backup` only adds to the error sentence where a copy lies when the delete
// fails.
Result<void> DriveSession::deleteFile(const DeviceFile& file,
                                      const std::optional<std::filesystem::path>& backup) {
    auto where = location(file);
    if (!where) return where.error();
    if (auto allowed = DriveFiles::checkDeletable(file.name, where->folder); !allowed)
        return allowed.error();
    if (auto removed = files_.remove(where->url, log_); !removed) {
        const std::string error = removed.error().errorDescription();
        log_.error("deleting " + path(file) + " on the GPS failed: " + error);
        std::string sentence = "Could not delete " + file.name + " on the GPS. " + error;
        if (backup) sentence += " A copy is in Backups: " + backup->string();
        return DeviceError::failed(sentence);
    }
    // Brings the stored free space up to date. The file is gone whatever this returns, so the
    // result is not looked at.
    rereadSpace(where->index);
    log_.note("deleted " + path(file) + " (" + DeviceIdentity::bytes(file.size) + ") from the GPS");
    return {};
}

}  // namespace pathwright::kit
