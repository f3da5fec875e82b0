// SPDX-License-Identifier: GPL-3.0-or-later
#include "operations/device_operations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "base/stored_file.h"
#include "device/device_folders.h"
#include "device/device_identity.h"
#include "operations/leftovers.h"

namespace pathwright::kit {
namespace fs = std::filesystem;

namespace {

// Can return several files, since sameName may match more than one spelling. The result holds
// copies, so the caller can change the listing afterwards.
std::vector<DeviceFile> named(const std::vector<DeviceFile>& files, const std::string& name) {
    std::vector<DeviceFile> out;
    for (const auto& file : files)
        if (DeviceRules::sameName(file.name, name)) out.push_back(file);
    return out;
}

}  // namespace

// Without a temporary folder the system's is used, and without a clock the system clock. The clock
// supplies the stamps in the names of the backups.
DeviceOperations::DeviceOperations(GPSSession& session, fs::path backups, DeviceLog log,
                                   std::optional<fs::path> temporary, Clock clock)
    : session_(session),
      backups_(std::move(backups)),
      log_(std::move(log)),
      temporary_(temporary ? std::move(*temporary) : fs::temp_directory_path()),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); })) {}

// A failure does not stop the caller: it is logged and counted as 0, so a 0 here does not prove
// that the file is empty.
std::uint64_t DeviceOperations::size(const fs::path& url) {
    std::error_code error;
    const auto bytes = fs::file_size(url, error);
    if (error) {
        log_.error("could not read the size of " + url.filename().string() +
                   " before sending it: " + error.message() + "; taking it as 0");
        return 0;
    }
    return bytes;
}

// The caller supplies held and must keep it alive while it uses the folder: a scratch folder that
// nobody holds counts as a leftover, and another run may sweep it away.
Result<fs::path> DeviceOperations::scratchFolder(HeldPath& held) {
    // Runs that were killed left theirs; a living run holds its own, which stays.
    removeLeftovers(temporary_, isScratchName, "a scratch folder", log_);
    std::error_code error;
    // Both ways to fail end up in problem, so they share one log line and one message.
    fs::create_directories(temporary_, error);
    std::optional<std::string> problem;
    if (error)
        problem = "could not make " + temporary_.string() + ": " + error.message();
    else
        problem = HeldPath::makeScratch(temporary_, held);
    if (problem) {
        log_.error("could not make a scratch folder in " + temporary_.string() +
                   " for the files to send: " + *problem + "; nothing was changed on the GPS");
        return DeviceError::failed("Could not make a scratch folder in " + temporary_.string() +
                                   ": " + *problem + ". Nothing was changed on the GPS.");
    }
    return held.path();
}

// A failure is only noted, because the outcome of the send is already settled and a later
// scratchFolder call sweeps up what stayed.
void DeviceOperations::removeScratch(const fs::path& url) {
    std::error_code error;
    fs::remove_all(url, error);
    if (error) log_.note("could not remove the scratch " + url.string() + ": " + error.message());
}

Result<void> DeviceOperations::writeScratch(const fs::path& file, const std::string& name,
                                            const std::vector<std::uint8_t>& data) {
    // A fresh file in our own held scratch folder: nobody reads it before it is whole, so it is
    // written in place, without a temporary name or a flush.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Holds the first errno of the three steps. Later steps run only if they still make sense, and
    // do not overwrite it.
    int failure = fd < 0 ? errno : 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    if (failure == 0 && !base::writeAll(fd, bytes)) failure = errno;
    // The descriptor is closed even after a failed write. close() can itself report a write error
    // that was delayed until then, so its result counts as well.
    if (fd >= 0 && ::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0) return {};
    const std::string reason = std::strerror(failure);
    log_.error("could not write " + name + " (" + DeviceIdentity::bytes(data.size()) + ") to " +
               file.string() + " on this computer before sending it: " + reason);
    return DeviceError::failed("Could not write " + name + " to " + file.string() +
                               " on this computer: " + reason +
                               ". Nothing was changed on the GPS.");
}

// Sends the copies from Backups to the unit under their old names and adds one sentence per file
// to text. It goes on after a failure, so the user learns for each file whether it is back or
// where its copy lies. The list must hold only files that are really gone from the unit.
std::string DeviceOperations::putBack(const std::vector<Deleted>& deleted, const DeviceFolder& into,
                                      std::string text) {
    for (const auto& [file, copy] : deleted) {
        if (auto sent = session_.send(copy, file.name, into); sent) {
            log_.note("put " + file.name + " back on the GPS from " + copy.string());
            text += " The old " + file.name + " was put back.";
        } else {
            log_.error("could not put " + file.name + " back on the GPS: " +
                       sent.error().errorDescription() + "; the copy is " + copy.string());
            text += " The old " + file.name +
                    " is no longer on the GPS; a copy is in Backups: " + copy.string();
        }
    }
    return text;
}

// Compares device and inode numbers instead of paths, so the same file is recognised through a
// link or a different mount path. A unit without mounted volumes gives false, as does a source
// that cannot be read.
bool DeviceOperations::isOnTheUnit(const fs::path& url, const std::vector<DeviceFile>& files) {
    struct stat source {};
    if (::stat(url.c_str(), &source) != 0) return false;
    for (const auto& file : files) {
        const std::string folderPath = session_.folder(file).path;
        for (const auto& volume : session_.volumes()) {
            struct stat there {};
            const fs::path candidate = volume / folderPath / file.name;
            // An inode number is unique only within one file system, hence the device number
            // beside it.
            if (::stat(candidate.c_str(), &there) == 0 && there.st_dev == source.st_dev &&
                there.st_ino == source.st_ino)
                return true;
        }
    }
    return false;
}

// Strictly less, so a file that would fill the storage to the last byte does not count as fitting.
// An unknown storage also gives false, which leads send() to the route that deletes first.
bool DeviceOperations::roomBeside(std::uint64_t bytes, std::uint32_t storage) const {
    for (const auto& candidate : session_.storages())
        if (candidate.id == storage) return bytes < candidate.freeBytes;
    return false;
}

// Used on paths that already have an outcome to report, so a failed delete is logged and does not
// replace that outcome.
void DeviceOperations::discard(const DeviceFile& staged) {
    if (auto gone = session_.deleteFile(staged); !gone)
        log_.error("could not delete the unfinished " + staged.name + " on the GPS: " +
                   gone.error().errorDescription() + "; the next send into that folder removes it");
}

// Chooses between four routes. With nothing to replace, the file goes through sendNew, or straight
// under its name if the session sends whole files itself or a rename was refused before. With
// files to replace, it goes beside them if there is room and renames work, and otherwise after
// deleting them. Each route that replaces files backs them up before it deletes or overwrites one.
Result<void> DeviceOperations::send(const fs::path& url, const std::string& name,
                                    const DeviceFolder& into,
                                    const std::vector<DeviceFile>& replacing,
                                    const Progress& backingUp, const Progress& sending) {
    if (auto refused = refusedName(name)) return *refused;
    if (replacing.empty()) {
        // A unit lists a file while it arrives: cut short under its own name (an unplug, a
        // kill), a part would stay there as if it were whole.
        if (!session_.sendsWhole() && !renameRefused_) return sendNew(url, name, into, sending);
        return sendUnderName(url, name, into, sending);
    }
    // The new file is whole on the unit before the old one goes, so a kill or an unplug at any
    // moment leaves one of the two under the name. Only where there is no room for both does
    // the old one go first (its copy in Backups is whole by then).
    if (!renameRefused_ && roomBeside(size(url), into.storageID))
        return sendBeside(url, name, into, replacing, backingUp, sending);
    return sendAfterDeleting(url, name, into, replacing, backingUp, sending);
}

// The plain route, with no temporary name and no putting back. It fits only where no old file has
// been removed for this send.
Result<void> DeviceOperations::sendUnderName(const fs::path& url, const std::string& name,
                                             const DeviceFolder& into, const Progress& sending) {
    if (auto sent = session_.send(url, name, into, sending); !sent) {
        log_.error("sending " + name + " into " + into.path +
                   " failed: " + sent.error().errorDescription());
        return std::move(sent).error();
    }
    return {};
}

// Turns a failed staged send into an error for the user. It may only be used while the old files
// are untouched, because it says that nothing was changed.
DeviceError DeviceOperations::stagingFailed(const DeviceError& error, const std::string& name,
                                            const std::string& temporary,
                                            const DeviceFolder& into) {
    log_.error("sending " + name + " into " + into.path + " failed: " + error.errorDescription() +
               "; nothing was changed on the GPS");
    // Other kinds, such as an unplugged unit, carry their own meaning and text, so they pass
    // through unaltered.
    if (error.kind() != DeviceError::Kind::failed) return error;
    // The user knows the file by its own name, not by the one it travelled under.
    std::string text = error.errorDescription();
    for (auto at = text.find(temporary); at != std::string::npos; at = text.find(temporary))
        text.replace(at, temporary.size(), name);
    return DeviceError::failed(text + " Nothing was changed on the GPS.");
}

// The file arrives under a temporary name and gets its own by a rename, so a send that is cut
// short leaves a part that looksTemporary can recognise.
Result<void> DeviceOperations::sendNew(const fs::path& url, const std::string& name,
                                       const DeviceFolder& into, const Progress& sending) {
    const std::string temporary = DeviceRules::temporaryName();
    auto staged = session_.send(url, temporary, into, sending);
    if (!staged) return stagingFailed(staged.error(), name, temporary, into);
    // Built by hand from the id that send() returned, which spares a new listing of the folder
    // just to rename or delete the staged file.
    const DeviceFile stagedFile{*staged, temporary, size(url), into.storageID, into.id};
    if (auto renamed = session_.rename(stagedFile, name, false); renamed) return {};
    // Some units refuse renames: send under the name itself, as before there was a rename.
    renameRefused_ = true;
    log_.note("the GPS did not rename " + temporary + " to " + name + "; sending " + name +
              " again under its own name");
    // Deleted before the second send, so the unit does not have to hold the file twice.
    discard(stagedFile);
    return sendUnderName(url, name, into, sending);
}

// The order is staging, then backups of all the old files, then the first change to an old one. A
// failure in the first two steps therefore leaves the old files as they were.
Result<void> DeviceOperations::sendBeside(const fs::path& url, const std::string& name,
                                          const DeviceFolder& into,
                                          const std::vector<DeviceFile>& replacing,
                                          const Progress& backingUp, const Progress& sending) {
    const std::string temporary = DeviceRules::temporaryName();
    auto staged = session_.send(url, temporary, into, sending);
    if (!staged) return stagingFailed(staged.error(), name, temporary, into);
    const DeviceFile stagedFile{*staged, temporary, size(url), into.storageID, into.id};

    std::vector<Deleted> copies;
    // All copies are made before anything is deleted. If the second of three backups fails, the
    // first file is still on the unit as well.
    for (const auto& file : replacing) {
        auto copy = backUp(file, backingUp);
        if (!copy) {
            discard(stagedFile);
            return std::move(copy).error();
        }
        copies.push_back({file, *copy});
    }

    // Here the rename itself replaces the old file, so there is no moment without a file under the
    // name.
    if (session_.renamesOver()) {
        // Tells the rename whether it has to replace something. The copies in Backups are complete
        // by now, so the old contents are kept.
        const bool over = std::any_of(replacing.begin(), replacing.end(), [&](const auto& file) {
            return DeviceRules::sameName(file.name, name);
        });
        if (auto renamed = session_.rename(stagedFile, name, over); !renamed) {
            // Nothing has been deleted on this path, so removing the staged file is enough and
            // putBack is not needed.
            discard(stagedFile);
            return std::move(renamed).error();
        }
        // A name differing only in letter case was taken over by the rename on a card that
        // ignores case; only one still listed as it was is a second file to delete.
        for (const auto& [file, copy] : copies) {
            // The old file with exactly this name was replaced by the rename. Deleting it now
            // would remove the new file.
            if (file.name == name) continue;
            // With "Track.gpx" sent over "track.gpx", a card that ignores case no longer lists the
            // old spelling and there is nothing left to do. On a card that keeps both, verify
            // still finds the old one and it is deleted.
            auto still = session_.verify(file);
            if (!still) continue;
            if (auto gone = session_.deleteFile(*still, copy); !gone)
                return std::move(gone).error();
        }
        return {};
    }

    // The unit renames only to a free name: the old files go first.
    std::vector<Deleted> deleted;
    for (const auto& pair : copies) {
        if (auto gone = session_.deleteFile(pair.file, pair.copy); !gone) {
            const std::string error = gone.error().errorDescription();
            log_.error("sending " + name + " into " + into.path + " stopped: deleting the old " +
                       pair.file.name + " failed: " + error +
                       (deleted.empty() ? std::string("; nothing was changed on the GPS")
                                        : "; putting back the " + std::to_string(deleted.size()) +
                                              " already deleted"));
            // Done before putBack, so the room of the staged copy is free again for the old files.
            discard(stagedFile);
            return DeviceError::failed(putBack(deleted, into,
                                               "Could not replace " + name + ": the old " +
                                                   pair.file.name + " could not be deleted (" +
                                                   error + ")."));
        }
        deleted.push_back(pair);
    }
    // The old files are gone by now, so the name is free and the rename is told not to replace
    // anything.
    if (auto renamed = session_.rename(stagedFile, name, false); renamed) return {};
    // Some units refuse renames: send under the name itself, as before there was a rename.
    renameRefused_ = true;
    log_.note("the GPS did not rename " + temporary + " to " + name + "; sending " + name +
              " again under its own name");
    discard(stagedFile);
    // The last resort sends under the real name with the old files already deleted. If it fails
    // too, they are sent back from their copies.
    if (auto sent = session_.send(url, name, into, sending); !sent) {
        const std::string error = sent.error().errorDescription();
        log_.error("sending " + name + " into " + into.path + " failed: " + error +
                   "; putting back the files it was to replace");
        return DeviceError::failed(putBack(deleted, into, error));
    }
    return {};
}

// For units without room for both files or without renames. Between the first delete and the end
// of the send the unit may hold neither version, and the copies in Backups bridge that gap. A
// failed delete or send puts back what was already removed.
Result<void> DeviceOperations::sendAfterDeleting(const fs::path& url, const std::string& name,
                                                 const DeviceFolder& into,
                                                 const std::vector<DeviceFile>& replacing,
                                                 const Progress& backingUp,
                                                 const Progress& sending) {
    std::vector<Deleted> copies;
    // As long as this loop runs nothing has been changed, so a failed backup can return without
    // putting anything back.
    for (const auto& file : replacing) {
        auto copy = backUp(file, backingUp);
        if (!copy) return std::move(copy).error();
        copies.push_back({file, *copy});
    }
    std::vector<Deleted> deleted;
    for (const auto& pair : copies) {
        if (auto gone = session_.deleteFile(pair.file, pair.copy); !gone) {
            const std::string error = gone.error().errorDescription();
            log_.error("sending " + name + " into " + into.path + " stopped: deleting the old " +
                       pair.file.name + " failed: " + error +
                       (deleted.empty() ? std::string("; nothing was changed on the GPS")
                                        : "; putting back the " + std::to_string(deleted.size()) +
                                              " already deleted"));
            return DeviceError::failed(putBack(deleted, into,
                                               "Could not replace " + name + ": the old " +
                                                   pair.file.name + " could not be deleted (" +
                                                   error + ")."));
        }
        // Recorded only after the delete succeeded. If the third of three deletes fails, putBack
        // restores the first two.
        deleted.push_back(pair);
    }
    if (auto sent = session_.send(url, name, into, sending); !sent) {
        const std::string error = sent.error().errorDescription();
        std::string line = "sending " + name + " into " + into.path + " failed: " + error;
        // With an empty list there is nothing to restore, and the log line does not claim
        // otherwise.
        if (!deleted.empty())
            line += "; putting back the " + std::to_string(deleted.size()) + " file" +
                    (deleted.size() == 1 ? "" : "s") + " it was to replace";
        log_.error(line);
        return DeviceError::failed(putBack(deleted, into, error));
    }
    return {};
}

// Keeps the error as it is while the unit is still there. Once it has gone, the low-level cause
// goes to the log and the user is told how far things got and what doing it again will do.
DeviceError DeviceOperations::unlessGone(DeviceError error, const std::string& onTheGPS,
                                         const std::string& again) const {
    if (!session_.gone()) return error;
    log_.error("the GPS went away: " + onTheGPS +
               " (the step that failed: " + error.errorDescription() + ")");
    return DeviceError::unplugged(onTheGPS, again);
}

// Checks all names and verifies the files to delete before the first send, then sends, and deletes
// the remaining old files last. A bad name in the list thus stops the upload before anything has
// been sent.
Result<void> DeviceOperations::upload(const std::vector<NamedData>& files,
                                      const std::vector<DeviceFile>& replacing,
                                      std::optional<std::uint32_t> storage) {
    // Declared first, so the scratch folder stays held until after the last use of its files.
    HeldPath held;
    auto scratch = scratchFolder(held);
    if (!scratch) return std::move(scratch).error();
    std::size_t sentFiles = 0;
    // Common exit for failures from here on: it removes the scratch folder and words the progress
    // in case the unit has gone. With 3 files and a failure at the second, sentFiles is 1. If it
    // equals the size of the list, all have arrived and only the deletes at the end were left.
    auto fail = [&](DeviceError error) -> Result<void> {
        removeScratch(*scratch);
        const std::string what =
            sentFiles == files.size() && !files.empty()
                ? std::string("at the end of the send: ") +
                      (files.size() == 1 ? "the file was written to it, but an older version"
                                         : "all the files were written to it, but older versions") +
                      " may still be there"
                : "during the send: " +
                      DeviceError::howFar(sentFiles, files.size(), "written to it");
        return unlessGone(std::move(error), what, "sending again replaces them");
    };

    // A file the unit's folder is not listed for could never be seen or deleted from here.
    const std::string suffix = session_.layout() == DeviceLayout::watch ? ".fit" : ".gpx";
    for (const auto& file : files) {
        if (auto refused = refusedName(file.name)) return fail(*refused);
        if (DeviceRules::isReservedName(file.name))
            return fail(DeviceError::protectedName(file.name));
        if (file.name.starts_with("."))
            return fail(DeviceError::failed(
                file.name +
                " cannot be sent: a name starting with \".\" is hidden on the GPS, so "
                "the file could never be seen or deleted from here. Nothing was "
                "changed."));
        if (!DeviceRules::lowerCased(file.name).ends_with(suffix) || file.name.size() == 4)
            return fail(DeviceError::failed(
                file.name + " cannot be sent: this GPS lists only files ending in " + suffix +
                " there, so it could never be seen or deleted from here. Nothing was changed."));
    }

    // Left out are protected files, which are skipped without an error, and those that share a
    // name with a file being sent, because send() replaces these itself.
    std::vector<DeviceFile> deleteAfter;
    for (const auto& file : replacing) {
        const bool sentOver = std::any_of(files.begin(), files.end(), [&](const NamedData& data) {
            return DeviceRules::sameName(data.name, file.name);
        });
        if (!DeviceRules::isProtectedName(file.name) && !sentOver) deleteAfter.push_back(file);
    }
    // Refreshes each entry from the unit before anything is sent. A file that can no longer be
    // verified ends the upload here, with the unit unchanged.
    for (auto& file : deleteAfter) {
        auto current = session_.verify(file);
        if (!current) return fail(std::move(current).error());
        file = *current;
    }

    auto folder = session_.gpxFolder(storage, true);
    if (!folder) return fail(std::move(folder).error());
    // Read once for the whole upload. The loop keeps it up to date by hand instead of listing the
    // folder again after each file.
    auto listing = session_.gpxFiles(*folder);
    if (!listing) return fail(std::move(listing).error());

    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& file = files[i];
        // Numbered names keep the unit's file names out of the local path, where their length or
        // letter case could matter. The name on the unit is passed to send() separately, so the
        // ending here has no influence on it.
        const fs::path scratchFile = *scratch / (std::to_string(i) + ".gpx");
        if (auto written = writeScratch(scratchFile, file.name, file.data); !written)
            return fail(std::move(written).error());
        const auto same = named(*listing, file.name);
        // The files about to be replaced are passed along, so that the room they free can be
        // counted.
        if (auto room = session_.checkRoom(file.data.size(), file.name, folder->storageID, same);
            !room)
            return fail(std::move(room).error());
        if (auto sent = send(scratchFile, file.name, *folder, same); !sent)
            return fail(std::move(sent).error());
        // These entries have just been replaced on the unit, so they no longer describe files that
        // exist there.
        std::erase_if(*listing, [&](const DeviceFile& entry) {
            return DeviceRules::sameName(entry.name, file.name);
        });
        // Counted only after the send is complete, because fail() reports this number as files
        // written.
        ++sentFiles;
    }

    // Reached only when all the new files have arrived. Each old file is copied just before its
    // own delete, so a failure leaves the ones after it untouched.
    for (const auto& file : deleteAfter) {
        auto copy = backUp(file);
        if (!copy) return fail(std::move(copy).error());
        if (auto gone = session_.deleteFile(file, *copy); !gone)
            return fail(std::move(gone).error());
    }
    removeScratch(*scratch);
    return {};
}

// Under the same name this is a send that replaces the current file. Under a new name the new file
// is sent first and the old one deleted last, so an interruption can leave both but not neither.
Result<void> DeviceOperations::replace(const DeviceFile& file, const std::string& name,
                                       const std::vector<std::uint8_t>& data) {
    if (DeviceRules::isProtectedName(file.name)) return DeviceError::protectedName(file.name);
    if (auto refused = refusedName(name)) return *refused;
    if (DeviceRules::isReservedName(name)) return DeviceError::protectedName(name);
    const bool renaming = !DeviceRules::sameName(name, file.name);
    // Defined before the first contact with the unit, hence it compares with the name the caller
    // gave and not the verified one. The wording differs for a rename and for a rewrite in place.
    auto cut = [&](DeviceError error) {
        return unlessGone(std::move(error),
                          renaming ? "during the rename of " + file.name + " to " + name
                                   : "while " + name + " was being written again",
                          std::string("every file taken off it has its copy in Backups, and ") +
                              (renaming ? "renaming" : "doing it") +
                              " again once the GPS is back finishes it");
    };
    // From here on the verified entry is used, since the caller's may date from an older listing.
    auto verified = session_.verify(file);
    if (!verified) return cut(std::move(verified).error());
    const DeviceFile current = *verified;
    const DeviceFolder folder = session_.folder(current);

    const bool sameName = DeviceRules::sameName(name, current.name);
    // Files that already have the new name. send() backs them up and replaces them like any
    // others. The current file is excluded by its id, as it has its own backup and delete at the
    // end.
    std::vector<DeviceFile> others;
    if (!sameName) {
        auto listing = session_.gpxFiles(folder);
        if (!listing) return std::move(listing).error();
        for (const auto& entry : named(*listing, name))
            if (entry.id != current.id) others.push_back(entry);
    }
    // Under a new name the current file stays until the new one is there, so its room is not freed.
    const std::vector<DeviceFile> freed = sameName ? std::vector<DeviceFile>{current} : others;
    if (auto room = session_.checkRoom(data.size(), name, current.storageID, freed); !room)
        return std::move(room).error();

    HeldPath held;
    auto scratch = scratchFolder(held);
    if (!scratch) return std::move(scratch).error();
    const fs::path scratchFile = *scratch / "0.gpx";
    // Exit for success and failure once the scratch folder exists, so it is removed in both cases
    // before the error is worded.
    auto finish = [&](Result<void> outcome) -> Result<void> {
        removeScratch(*scratch);
        if (!outcome) return cut(std::move(outcome).error());
        return outcome;
    };
    if (auto written = writeScratch(scratchFile, name, data); !written)
        return finish(std::move(written).error());
    // send() makes the backup itself here. On the other path the current file is not among the
    // replaced ones, so it needs its own backUp.
    if (sameName) return finish(send(scratchFile, name, folder, {current}));
    // Backed up before the send, so a copy that fails ends the rename while the unit is still
    // unchanged.
    auto copy = backUp(current);
    if (!copy) return finish(std::move(copy).error());
    if (auto sent = send(scratchFile, name, folder, others); !sent)
        return finish(std::move(sent).error());
    // The old name goes only after the new file is in place. If this delete fails, both names
    // remain.
    return finish(session_.deleteFile(current, *copy));
}

// One protected name refuses the whole list before anything is touched. After that all files are
// verified, and only then are they copied and deleted one at a time. An empty list succeeds.
Result<void> DeviceOperations::deleteFiles(const std::vector<DeviceFile>& files) {
    for (const auto& file : files)
        if (DeviceRules::isProtectedName(file.name)) return DeviceError::protectedName(file.name);
    std::size_t deleted = 0;
    // Words the error from the count of finished deletes: if the unit goes away at the third of 5
    // files, it reports 2 of 5.
    auto cut = [&](DeviceError error) {
        if (!session_.gone()) return error;
        log_.error("the GPS went away during the delete (the step that failed: " +
                   error.errorDescription() + ")");
        return DeviceError::unpluggedDeleting(deleted, files.size());
    };
    // A separate pass, so an outdated entry at the end of the list is found before the first file
    // has been deleted.
    std::vector<DeviceFile> verified;
    for (const auto& file : files) {
        auto current = session_.verify(file);
        if (!current) return cut(std::move(current).error());
        verified.push_back(*current);
    }
    for (const auto& file : verified) {
        auto copy = backUp(file);
        if (!copy) return cut(std::move(copy).error());
        if (auto gone = session_.deleteFile(file, *copy); !gone)
            return cut(std::move(gone).error());
        ++deleted;
    }
    return {};
}

// Checks the name, the source and the room before it makes a folder or sends anything, so a
// refusal leaves the unit as it was.
Result<void> DeviceOperations::sendMap(const fs::path& url, const std::string& name,
                                       std::optional<std::uint32_t> storage,
                                       const MapProgress& progress) {
    if (DeviceFolders::isGarminsOwnMap(name)) return DeviceError::protectedName(name);
    if (auto refused = refusedName(name)) return *refused;
    auto cut = [&](DeviceError error) -> Result<void> {
        return unlessGone(std::move(error),
                          "while the map " + name + " was being sent, so it is not whole there",
                          "sending the map again replaces it");
    };
    // The outer result is the success of the query, the optional inside it tells whether there is
    // a map folder. No folder is not an error: there are then no maps to replace, and the folder
    // is made further down.
    auto existing = session_.existingMapFolder(storage);
    if (!existing) return cut(std::move(existing).error());
    std::vector<DeviceFile> same;
    if (*existing) {
        auto maps = session_.mapFiles(**existing);
        if (!maps) return cut(std::move(maps).error());
        same = named(*maps, name);
    }
    // The source would be the very file that is to be replaced, and the route that deletes first
    // would remove it before it could be sent.
    if (isOnTheUnit(url, same))
        return DeviceError::failed(url.string() + " is already on the GPS: it is the map " + name +
                                   " there. Nothing was changed.");
    if (auto room = session_.checkRoom(size(url), name, storage, same); !room)
        return cut(std::move(room).error());
    DeviceFolder folder;
    if (*existing) {
        folder = **existing;
    } else {
        // Only now, after the room check, is the folder made, so a map that does not fit leaves no
        // empty folder behind.
        auto made = session_.mapFolder(storage, true);
        if (!made) return cut(std::move(made).error());
        folder = *made;
    }
    // Both stay empty when the caller wants no progress. Otherwise they label the two phases, and
    // each fraction runs separately for its phase.
    Progress backingUp, sending;
    if (progress) {
        backingUp = [progress](double fraction) { progress("Backing up the old map", fraction); };
        sending = [progress](double fraction) { progress("Sending the map", fraction); };
    }
    if (auto sent = send(url, name, folder, same, backingUp, sending); !sent)
        return cut(std::move(sent).error());
    return {};
}

// Verified first, because backUp compares the copy with the listed size and an old entry could
// fail a good copy. Protected maps are not refused here, since nothing on the unit changes.
Result<fs::path> DeviceOperations::backUpMap(const DeviceFile& file, const Progress& progress) {
    auto current = session_.verify(file);
    if (!current) return std::move(current).error();
    return backUp(*current, progress);
}

// Deletes only after backUp has returned a complete copy, and hands back its path so the caller
// can tell the user where it is. If the delete fails, the copy stays in Backups.
Result<fs::path> DeviceOperations::deleteMap(const DeviceFile& file, const Progress& progress) {
    if (file.isGarminsMap()) return DeviceError::protectedName(file.name);
    auto current = session_.verify(file);
    if (!current) return std::move(current).error();
    auto copy = backUp(*current, progress);
    if (!copy) return copy;
    if (auto gone = session_.deleteFile(*current, *copy); !gone) return std::move(gone).error();
    return copy;
}

}  // namespace pathwright::kit
