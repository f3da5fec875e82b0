// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

#include "base/stored_file.h"
#include "device/device_identity.h"
#include "device/device_records.h"
#include "operations/device_operations.h"
#include "operations/leftovers.h"

namespace pathwright::kit {
namespace fs = std::filesystem;

// Local time in a fixed width, such as "20240305-141502", so that names sort by time. The fallback
// has the same shape, which keeps the length of the prefix in backupName the same.
std::string DeviceOperations::timeStamp(std::chrono::system_clock::time_point moment) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    if (std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local) == 0) return "00000000-000000";
    return text;
}

// The first try has no number: "20240305-141502 track.gpx". Number 2 gives "20240305-141502 2
// track.gpx".
std::string DeviceOperations::backupName(const std::string& stamp, int number,
                                         const std::string& fileName) {
    std::string safe = fileName;
    // A slash would make the name point into another folder, and a NUL would cut it short in
    // system calls.
    for (char& c : safe)
        if (c == '/' || c == '\0') c = '-';
    const std::string prefix = number <= 1 ? stamp + " " : fmt::format("{} {} ", stamp, number);
    // A legal name on the unit plus the stamp can pass what a file name may hold here.
    const std::size_t room =
        DeviceRules::longestName > prefix.size() ? DeviceRules::longestName - prefix.size() : 0;
    return prefix + DeviceRules::fitted(safe, room);
}

// An empty result means that the name may be used. It looks at the name alone and does not touch
// the unit, so callers run it before their first change.
std::optional<DeviceError> DeviceOperations::refusedName(const std::string& name) {
    if (name.empty())
        return DeviceError::failed(
            "A file cannot be sent to the GPS without a name. Nothing was changed.");
    if (!DeviceRules::isPlainName(name)) {
        // The NULs are replaced in the shown copy only, so the message is not cut off at the first
        // one.
        std::string shown = name;
        for (char& c : shown)
            if (c == '\0') c = '-';
        return DeviceError::failed("A file cannot be sent to the GPS under the name \"" + shown +
                                   "\". Nothing was changed.");
    }
    if (DeviceRules::looksTemporary(name))
        return DeviceError::failed("A file cannot be sent to the GPS under the name \"" + name +
                                   "\": Pathwright keeps that form of name for its unfinished "
                                   "copies and removes them. Nothing was changed.");
    return std::nullopt;
}

Result<fs::path> DeviceOperations::backUp(const DeviceFile& file, const Progress& progress) {
    const std::string sizeText = DeviceIdentity::bytes(file.size);
    std::error_code error;
    // A folder that already exists is not an error here.
    fs::create_directories(backups_, error);
    if (error) {
        log_.error("could not make the Backups folder " + backups_.string() + ", so " + file.name +
                   " was not backed up and stays on the GPS: " + error.message());
        return DeviceError::failed("Could not make the Backups folder " + backups_.string() + ": " +
                                   error.message() + ".");
    }

    // The copy is written under a hidden name and takes its own name only once it is whole.
    // A run killed while copying left its part; this one is held until it is done.
    removeLeftovers(backups_, DeviceRules::isTemporaryName, "an unfinished copy", log_,
                    LeftoverKind::files);
    HeldPath held;
    if (auto problem = HeldPath::makeFile(backups_, held)) {
        log_.error("could not start the copy of " + file.name + " in Backups, so it stays on " +
                   "the GPS as it is: " + *problem);
        return DeviceError::failed("Could not save a copy of " + file.name + " in Backups: " +
                                   *problem + ". Nothing was changed on the GPS.");
    }
    const fs::path partial = held.path();
    // Shared exit for failures once the hidden file exists: it removes the part, logs and passes
    // the failure on. An error from the removal is dropped so that it does not hide the real
    // cause.
    auto failedBackup = [&](DeviceError failure) -> Result<fs::path> {
        std::error_code ignored;
        fs::remove(partial, ignored);
        log_.error("backing up " + file.name + " (" + sizeText +
                   ") failed: " + failure.errorDescription());
        return failure;
    };

    if (auto got = session_.download(file, partial, progress); !got)
        return failedBackup(got.error());
    const auto copied = fs::file_size(partial, error);
    if (error)
        return failedBackup(DeviceError::failed("Could not read the copy of " + file.name +
                                                " in Backups: " + error.message() +
                                                ". Nothing was changed on the GPS."));
    // A download can report success and still be short, so the length on disk is compared with the
    // size the unit listed.
    if (copied != file.size)
        return failedBackup(DeviceError::failed(
            "The copy of " + file.name + " came out at " + DeviceIdentity::bytes(copied) +
            " instead of " + sizeText + ", so it was not kept. Nothing was changed on the GPS."));
    // The contents are flushed before the rename. In the other order a power cut could leave the
    // final name on an empty or partial file.
    if (!base::syncFile(partial))
        return failedBackup(DeviceError::failed("Could not save the copy of " + file.name +
                                                " in Backups: " + std::strerror(errno) +
                                                ". Nothing was changed on the GPS."));

    // Copies of equally named files made within the same second collide, and the number sets them
    // apart. The stamp is taken anew on each try.
    for (int number = 1; number < 100000; ++number) {
        const fs::path candidate = backups_ / backupName(timeStamp(clock_()), number, file.name);
        // symlink_status does not follow links, so a dangling link also counts as a taken name.
        if (fs::exists(fs::symlink_status(candidate, error))) continue;
        // The real guard against overwriting: a name taken since the check above gives EEXIST and
        // the next number is tried. The reason comes back as the return value, not through errno.
        const int failure = base::renameNoReplace(partial, candidate);
        if (failure == EEXIST) continue;
        if (failure != 0)
            return failedBackup(DeviceError::failed("Could not save the copy of " + file.name +
                                                    " in Backups: " + std::strerror(failure) +
                                                    ". Nothing was changed on the GPS."));
        // The new name lives in the folder, so the folder is flushed too before a caller goes on
        // to delete the original.
        base::syncFolder(backups_);
        log_.note("backed up " + file.name + " (" + sizeText + ") to " + candidate.string());
        return candidate;
    }
    return failedBackup(DeviceError::failed("Could not find a free name for the copy of " +
                                            file.name +
                                            " in Backups. Nothing was changed on the GPS."));
}

}  // namespace pathwright::kit
