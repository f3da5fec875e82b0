// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/device_error.h"
#include "device/device_log.h"
#include "device/device_records.h"
#include "device/gps_session.h"
#include "operations/leftovers.h"

namespace pathwright::kit {

/// The only way files on a unit are changed: names and files are checked before anything
/// changes, every file replaced or deleted is first copied whole into Backups on this computer,
/// and a failed send puts back what it had deleted. Written once for both kinds of session.
class DeviceOperations {
  public:
    using Progress = GPSSession::Progress;
    /// Gets a phase text ("Backing up the old map", "Sending the map") and a fraction.
    using MapProgress = std::function<void(const std::string& phase, double fraction)>;
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    /// A file to send: its name on the unit and its bytes.
    struct NamedData {
        std::string name;
        std::vector<std::uint8_t> data;
    };

    /// `backups` receives the copies; scratch files go into `temporary` (the system's
    /// temporary folder unless given); time stamps of copies come from `clock`.
    DeviceOperations(GPSSession& session, std::filesystem::path backups, DeviceLog log,
                     std::optional<std::filesystem::path> temporary = std::nullopt,
                     Clock clock = {});

    /// Writes the files into the GPX folder of the storage (the session's primary when absent),
    /// each replacing the files of the same name, then deletes the other files of `replacing`
    /// (protected ones are left alone).
    Result<void> upload(const std::vector<NamedData>& files,
                        const std::vector<DeviceFile>& replacing,
                        std::optional<std::uint32_t> storage);
    /// Puts new content in place of one file, under the same or a new name.
    Result<void> replace(const DeviceFile& file, const std::string& name,
                         const std::vector<std::uint8_t>& data);
    /// Deletes the files, each just after its copy is made; an empty list does nothing.
    Result<void> deleteFiles(const std::vector<DeviceFile>& files);
    /// Sends an IMG map into the map folder, replacing a map of the same name.
    Result<void> sendMap(const std::filesystem::path& url, const std::string& name,
                         std::optional<std::uint32_t> storage, const MapProgress& progress);
    /// Copies a map into Backups (Garmin's own maps too); gives the copy.
    Result<std::filesystem::path> backUpMap(const DeviceFile& file, const Progress& progress);
    /// Copies a map into Backups, then deletes it from the unit; gives the copy.
    Result<std::filesystem::path> deleteMap(const DeviceFile& file, const Progress& progress);
    /// Copies one file into Backups; the copy is whole (its size checked) or there is none.
    Result<std::filesystem::path> backUp(const DeviceFile& file, const Progress& progress = {});
    /// Sends the file in place of `replacing`: under a temporary name first, then backs the old
    /// files up and renames the new one over them, so the unit always holds the old file or the
    /// new one. With no room for both, or on a unit that cannot rename, the old files are backed
    /// up and deleted first, and put back from their copies when the send fails.
    Result<void> send(const std::filesystem::path& url, const std::string& name,
                      const DeviceFolder& into, const std::vector<DeviceFile>& replacing,
                      const Progress& backingUp = {}, const Progress& sending = {});

    /// The copy's name for a file of the unit: stamp + " " (+ number + " ") + the name with
    /// "/" and NUL made "-", its stem cut so the whole fits 255 bytes.
    static std::string backupName(const std::string& stamp, int number,
                                  const std::string& fileName);
    /// "yyyyMMdd-HHmmss" in this computer's time zone.
    static std::string timeStamp(std::chrono::system_clock::time_point moment);
    /// Refuses a name no file can have on either transport: empty, ".", "..", or holding "/" or
    /// NUL.
    static std::optional<DeviceError> refusedName(const std::string& name);

  private:
    /// The error as it stands while the unit is there; once it went away meanwhile, the unplug's
    /// sentence: what happened on the GPS, then that nothing here was lost and what to do.
    DeviceError unlessGone(DeviceError error, const std::string& onTheGPS,
                           const std::string& again) const;
    struct Deleted {
        DeviceFile file;
        std::filesystem::path copy;
    };

    std::uint64_t size(const std::filesystem::path& url);
    bool roomBeside(std::uint64_t bytes, std::uint32_t storage) const;
    /// Whether the local file is one of the unit's own files (a drive's volume is a folder here).
    bool isOnTheUnit(const std::filesystem::path& url, const std::vector<DeviceFile>& files);
    void discard(const DeviceFile& staged);
    Result<void> sendUnderName(const std::filesystem::path& url, const std::string& name,
                               const DeviceFolder& into, const Progress& sending);
    /// A new file: under a temporary name, then renamed once whole.
    Result<void> sendNew(const std::filesystem::path& url, const std::string& name,
                         const DeviceFolder& into, const Progress& sending);
    /// The error of a send under a temporary name, told with the file's own name.
    DeviceError stagingFailed(const DeviceError& error, const std::string& name,
                              const std::string& temporary, const DeviceFolder& into);
    Result<void> sendBeside(const std::filesystem::path& url, const std::string& name,
                            const DeviceFolder& into, const std::vector<DeviceFile>& replacing,
                            const Progress& backingUp, const Progress& sending);
    Result<void> sendAfterDeleting(const std::filesystem::path& url, const std::string& name,
                                   const DeviceFolder& into,
                                   const std::vector<DeviceFile>& replacing,
                                   const Progress& backingUp, const Progress& sending);
    /// A fresh scratch folder, held in `held` while it is used.
    Result<std::filesystem::path> scratchFolder(HeldPath& held);
    std::string putBack(const std::vector<Deleted>& deleted, const DeviceFolder& into,
                        std::string text);
    void removeScratch(const std::filesystem::path& url);
    Result<void> writeScratch(const std::filesystem::path& file, const std::string& name,
                              const std::vector<std::uint8_t>& data);

    GPSSession& session_;
    std::filesystem::path backups_;
    DeviceLog log_;
    std::filesystem::path temporary_;
    Clock clock_;
    /// Set once the unit refused a rename, so later sends do not go across twice.
    bool renameRefused_ = false;
};

}  // namespace pathwright::kit
