// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_error.h"
#include "device/device_log.h"
#include "drive/drive_file_error.h"
#include "drive/drive_system.h"

namespace pathwright::kit {

/// File work on a unit mounted as a drive. A write never overwrites: the data goes into an
/// exclusively created temporary file beside the destination, is synced, and only then takes
/// the destination's name through a rename that refuses to replace.
class DriveFiles {
  public:
    using Result = kit::Result<void, DriveFileError>;
    using Progress = std::function<void(double)>;

    static constexpr std::size_t chunkBytes = 1048576;
    /// Lower-cased names of the folders the desktop keeps on volumes; nothing goes into them.
    static const std::array<std::string_view, 6> systemFolders;

    explicit DriveFiles(DriveSystem& system = base::systemCalls()) : sys_(system) {}

    /// Copies a file of the computer to a new file on the volume.
    Result write(const std::filesystem::path& source, const std::filesystem::path& destination,
                 const Progress& progress, const DeviceLog& log) const;
    /// Copies a file of the volume to the computer, replacing what is there.
    Result read(const std::filesystem::path& source, const std::filesystem::path& destination,
                const Progress& progress, const DeviceLog& log) const;
    /// The bytes of a file of the volume, read in place; at most `limit` + 1 of them, so that a
    /// file grown past the limit shows as longer than it. They go into `room` where it has the
    /// capacity, so a caller can reserve the blocks on a thread of its choice.
    kit::Result<std::vector<std::uint8_t>, DriveFileError> readBytes(
        const std::filesystem::path& source, std::uint64_t limit, const DeviceLog& log,
        std::vector<std::uint8_t> room = {}) const;
    /// Deletes a regular file and flushes its folder.
    Result remove(const std::filesystem::path& file, const DeviceLog& log) const;
    /// Makes one folder (the parent must exist) and flushes the parent.
    Result makeFolder(const std::filesystem::path& folder, const DeviceLog& log) const;
    /// Every name in a folder but "." and "..", in the file system's order, byte for byte.
    kit::Result<std::vector<std::string>, DriveFileError> names(
        const std::filesystem::path& folder) const;
    /// A name of a folder, with what lstat says of it unless it was left alone.
    struct Looked {
        std::string name;
        bool looked = false;
        int error = 0;  ///< the errno when lstat failed
        struct stat info {};
    };
    /// The names as names() gives them, each that `look` chooses looked at in the open folder.
    kit::Result<std::vector<Looked>, DriveFileError> lookAt(
        const std::filesystem::path& folder,
        const std::function<bool(std::string_view)>& look) const;
    /// Removes the "._" AppleDouble file of a file or folder when it really is one; never fails.
    void removeAppleDouble(const std::filesystem::path& item, const DeviceLog& log) const;

    /// Refuses a name that may not be written into the folder (a path relative to the
    /// volume's top, "/"-separated, empty for the top).
    static kit::Result<void> checkWritable(const std::string& name, const std::string& folder);
    /// Refuses a name that may not be deleted from the folder.
    static kit::Result<void> checkDeletable(const std::string& name, const std::string& folder);
    /// Whether a name is exactly of our temporary form (DeviceRules::isTemporaryName).
    static bool isTemporary(std::string_view name);
    static std::string temporaryName();
    /// Renames a file of the volume within its folder; with `replace`, a file of the new name
    /// gives way in the same step (one rename), otherwise the name must be free.
    Result rename(const std::filesystem::path& from, const std::filesystem::path& to, bool replace,
                  const DeviceLog& log) const;

  private:
    /// Calls `each` with every name in the folder but "." and "..", then `done` once the whole
    /// folder was listed, the folder still open for both.
    kit::Result<void, DriveFileError> eachName(
        const std::filesystem::path& folder,
        const std::function<void(DIR*, std::string_view)>& each,
        const std::function<void(DIR*)>& done = {}) const;
    struct Source {
        int fd;
        std::uint64_t size;
    };
    /// Opens a file of the volume to read it; a link or a file of another kind is refused.
    kit::Result<Source, DriveFileError> openSource(const std::filesystem::path& source,
                                                   const DeviceLog& log) const;
    static kit::Result<void> checkPlace(const std::string& name, const std::string& folder);
    void flushFolder(const std::filesystem::path& folder, const DeviceLog& log) const;
    /// The open file's size; `regular`, when given, says whether it is a regular file (a kind
    /// that cannot be read counts as one, and the copy ends at its real end).
    std::uint64_t size(int fd, const std::filesystem::path& file, const DeviceLog& log,
                       bool* regular = nullptr) const;
    /// Reads up to `count` bytes, stopping early only at the end; -1 with errno set.
    ssize_t readChunk(int fd, char* bytes, std::size_t count) const;
    Result copy(int from, int to, const std::filesystem::path& source, std::uint64_t size,
                const Progress& progress) const;

    /// The buffer of `chunkBytes` every copy and read of the session goes through.
    char* chunk() const;

    DriveSystem& sys_;
    // One buffer for all the files of a session, left uninitialised, since a fresh or zeroed one
    // costs as much as reading a small file.
    mutable std::unique_ptr<char[]> chunk_;
};

}  // namespace pathwright::kit
