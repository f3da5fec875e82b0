// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/device_error.h"
#include "device/device_identity.h"
#include "device/device_layout.h"
#include "device/device_records.h"

namespace pathwright::kit {

/// One open conversation with a connected unit, over MTP or as a mounted drive. A session lives
/// for one operation and is used by one thread at a time. An absent storage means the primary
/// one; an absent parent means the top of the storage. Failures come back as DeviceError values
/// with the user's sentence (an error of a file on this computer as failed() with its own text).
/// The defaults of the last arguments are the shorthands; call through a GPSSession reference,
/// or repeat them in the implementation, to use them.
class GPSSession {
  public:
    /// Called with fractions from 0 to 1 as a copy proceeds, on the calling thread.
    using Progress = std::function<void(double)>;

    virtual ~GPSSession() = default;

    /// Every storage in the session's order; exactly one is primary.
    virtual std::vector<DeviceStorage> storages() const = 0;
    /// The primary storage's layout; automotive when it was not recognised.
    virtual DeviceLayout layout() const = 0;
    /// The model name for the user; "Garmin GPS" when the unit gives none.
    virtual std::string model() const = 0;
    /// The mounted volumes of a drive, unit first then cards; empty over MTP.
    virtual std::vector<std::filesystem::path> volumes() const = 0;
    /// Who the unit is; never fails. scratch is an empty folder of the caller's for temporary
    /// copies.
    virtual DeviceIdentity identity(const std::filesystem::path& scratch) = 0;

    /// The storage's GPX folder; made where the layout puts it when missing and create is true.
    virtual Result<DeviceFolder> gpxFolder(std::optional<std::uint32_t> storage, bool create) = 0;
    /// The storage's map folder; made when missing and create is true (refused on a watch).
    virtual Result<DeviceFolder> mapFolder(std::optional<std::uint32_t> storage, bool create) = 0;
    /// The storage's map folder or nothing; fails only for an unknown storage.
    virtual Result<std::optional<DeviceFolder>> existingMapFolder(
        std::optional<std::uint32_t> storage) = 0;

    /// The folder holding the file; one the session knows by no role is named "folder " + id.
    virtual DeviceFolder folder(const DeviceFile& file) const = 0;
    /// The file's place for messages: folder path + "/" + name (+ " on the " + storage).
    virtual std::string path(const DeviceFile& file) const = 0;

    /// Succeeds when bytes < free space + sizes of the freed files; otherwise the room sentence.
    virtual Result<void> checkRoom(std::uint64_t bytes, const std::string& name,
                                   std::optional<std::uint32_t> storage,
                                   const std::vector<DeviceFile>& freed = {}) = 0;
    /// The file as the unit has it now (same id, exact name, storage), or DeviceError::changed.
    virtual Result<DeviceFile> verify(const DeviceFile& file) = 0;

    /// Files and folders of one folder together, in natural name order.
    virtual Result<std::vector<DeviceListing>> list(std::optional<std::uint32_t> parent,
                                                    std::uint32_t storage) = 0;
    /// Route, track and course files of every storage, each storage's sorted by name.
    virtual Result<std::vector<DeviceFile>> gpxFiles() = 0;
    /// The files of the folder ending in the layout's suffix, sorted by name.
    virtual Result<std::vector<DeviceFile>> gpxFiles(const DeviceFolder& folder) = 0;
    /// The files of every storage's archive folder ending in the layout's suffix.
    virtual Result<std::vector<DeviceFile>> archiveFiles() = 0;
    /// The ".img" files of every storage's map folder.
    virtual Result<std::vector<DeviceFile>> mapFiles() = 0;
    /// The ".img" files of the folder, sorted by name.
    virtual Result<std::vector<DeviceFile>> mapFiles(const DeviceFolder& folder) = 0;

    /// Writes the file's bytes into the file at `to` on this computer, replacing what is there.
    virtual Result<void> download(const DeviceFile& file, const std::filesystem::path& to,
                                  const Progress& progress = {}) = 0;
    /// The file's bytes read in place, at most `limit` + 1 of them (more than `limit` means it
    /// grew past it); none when the session can only copy files out, through download().
    virtual std::optional<Result<std::vector<std::uint8_t>>> readInPlace(const DeviceFile& file,
                                                                         std::uint64_t limit) {
        (void)file;
        (void)limit;
        return std::nullopt;
    }
    /// Reads the files in place ahead of their readInPlace(), several at once where the session
    /// can; each then gives what it read and logs as it would have. Drops what an earlier call read
    /// and nobody took: an empty call only frees it.
    virtual void readAhead(const std::vector<DeviceFile>& files, std::uint64_t limit) {
        (void)files;
        (void)limit;
    }
    /// Writes the local file into the folder under the name; gives the new file's id.
    virtual Result<std::uint32_t> send(const std::filesystem::path& from, const std::string& name,
                                       const DeviceFolder& into, const Progress& progress = {}) = 0;
    /// Gives a file a new name in its folder; gives its id. With `replacing`, a file of exactly
    /// that name gives way in the same step where renamesOver() holds; otherwise the name must be
    /// free. A unit that cannot rename fails and leaves the file as it was.
    virtual Result<std::uint32_t> rename(const DeviceFile& file, const std::string& name,
                                         bool replacing) = 0;
    /// Whether rename() takes the place of an existing file in one step (a drive's rename).
    virtual bool renamesOver() const = 0;
    /// Whether send() makes the file appear under its name only once it is whole (a drive
    /// writes a temporary file and renames it); otherwise a cut transfer leaves a part under it.
    virtual bool sendsWhole() const { return false; }
    /// Deletes the file; backup is where the caller keeps a copy (named in the failure sentence).
    virtual Result<void> deleteFile(const DeviceFile& file,
                                    const std::optional<std::filesystem::path>& backup = {}) = 0;

    /// Whether the unit went away while the session was open: a volume of it can no longer be
    /// reached, or it left USB. A failure is then the unplug's, not its own sentence's.
    bool gone() const { return lostStorage() || (leftUsb_ && leftUsb_()); }
    /// How gone() asks whether the unit left USB; set by whoever opened the session.
    void watchUsb(std::function<bool()> leftUsb) { leftUsb_ = std::move(leftUsb); }

    GPSSession(const GPSSession&) = delete;
    GPSSession& operator=(const GPSSession&) = delete;

  protected:
    GPSSession() = default;
    /// A storage of the unit can no longer be reached.
    virtual bool lostStorage() const { return false; }

  private:
    std::function<bool()> leftUsb_;
};

}  // namespace pathwright::kit
