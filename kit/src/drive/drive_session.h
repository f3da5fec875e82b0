// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "device/device_folders.h"
#include "device/device_log.h"
#include "device/drive_pairing.h"
#include "device/gps_session.h"
#include "device/storage_tree.h"
#include "drive/drive_files.h"
#include "drive/drive_system.h"

namespace pathwright::kit {

/// The session of a unit mounted as one or more drives: its own volume first, then its cards.
/// Storage ids follow MTP's pattern (0x00010001, 0x00020001, ...); object ids are hashes of the
/// volume's key and the path (and, for files, size and modification time), so they are the same
/// in every session as long as the file does not change.
class DriveSession final : public GPSSession, private TreeSource {
  public:
    /// Opens the unit: lists the top of every volume and finds its folders; fails with
    /// DeviceError::noGPXFolder when no volume has a GPX folder.
    static Result<std::unique_ptr<DriveSession>> open(const DriveVolume& unit,
                                                      const std::vector<DriveVolume>& cards,
                                                      const DeviceLog& log,
                                                      DriveSystem& system = base::systemCalls());

    /// 32-bit FNV-1a of the parts joined with NUL; 0 and 0xFFFFFFFF become 1.
    static std::uint32_t stableID(const std::vector<std::string>& parts);
    /// Free and total bytes of the volume holding the path; (0, 0) with an error line when unknown.
    static std::pair<std::uint64_t, std::uint64_t> space(const std::filesystem::path& path,
                                                         const DeviceLog& log,
                                                         DriveSystem& system = base::systemCalls());
    /// The same, or none (errno set) when statvfs fails.
    static std::optional<std::pair<std::uint64_t, std::uint64_t>> readSpace(
        const std::filesystem::path& path, DriveSystem& system);

    std::vector<DeviceStorage> storages() const override;
    DeviceLayout layout() const override;
    std::string model() const override;
    std::vector<std::filesystem::path> volumes() const override;
    DeviceIdentity identity(const std::filesystem::path& scratch) override;

    Result<DeviceFolder> gpxFolder(std::optional<std::uint32_t> storage, bool create) override;
    Result<DeviceFolder> mapFolder(std::optional<std::uint32_t> storage, bool create) override;
    Result<std::optional<DeviceFolder>> existingMapFolder(
        std::optional<std::uint32_t> storage) override;
    DeviceFolder folder(const DeviceFile& file) const override;
    std::string path(const DeviceFile& file) const override;

    Result<void> checkRoom(std::uint64_t bytes, const std::string& name,
                           std::optional<std::uint32_t> storage,
                           const std::vector<DeviceFile>& freed = {}) override;
    Result<DeviceFile> verify(const DeviceFile& file) override;

    Result<std::vector<DeviceListing>> list(std::optional<std::uint32_t> parent,
                                            std::uint32_t storage) override;
    Result<std::vector<DeviceFile>> gpxFiles() override;
    Result<std::vector<DeviceFile>> gpxFiles(const DeviceFolder& folder) override;
    Result<std::vector<DeviceFile>> archiveFiles() override;
    Result<std::vector<DeviceFile>> mapFiles() override;
    Result<std::vector<DeviceFile>> mapFiles(const DeviceFolder& folder) override;

    Result<void> download(const DeviceFile& file, const std::filesystem::path& to,
                          const Progress& progress = {}) override;
    std::optional<Result<std::vector<std::uint8_t>>> readInPlace(const DeviceFile& file,
                                                                 std::uint64_t limit) override;
    void readAhead(const std::vector<DeviceFile>& files, std::uint64_t limit) override;
    Result<std::uint32_t> send(const std::filesystem::path& from, const std::string& name,
                               const DeviceFolder& into, const Progress& progress = {}) override;
    Result<void> deleteFile(const DeviceFile& file,
                            const std::optional<std::filesystem::path>& backup = {}) override;
    Result<std::uint32_t> rename(const DeviceFile& file, const std::string& name,
                                 bool replacing) override;
    bool renamesOver() const override { return true; }
    bool sendsWhole() const override { return true; }

  private:
    using Entry = TreeEntry;
    using Place = StorageTree::Storage;
    /// Where a folder id leads. Two different folders can hash to one id; such an id is marked
    /// and nothing is sent into it, since the file could land in the other folder.
    struct FolderPath {
        std::uint32_t storage = 0;
        std::string path;
        bool ambiguous = false;
    };
    /// A file read ahead, with the lines its read logged (true for an error line).
    struct ReadAhead {
        std::uint64_t limit = 0;
        std::optional<kit::Result<std::vector<std::uint8_t>, DriveFileError>> read;
        std::vector<std::pair<bool, std::string>> lines;
    };
    struct Location {
        std::filesystem::path url;
        std::string folder;
        std::size_t index = 0;
    };

    DriveSession(const DeviceLog& log, DriveSystem& system);

    Result<std::vector<Entry>> entries(std::size_t index, const std::string& path);
    Result<std::vector<Entry>> entries(std::uint32_t storage, std::uint32_t parent) override;
    /// Dot files (a Mac's and the system's own) are no files of the unit's.
    bool hidesFile(std::string_view name) const override { return name.starts_with("."); }
    const DriveVolume& volumeOf(const Place& place) const;
    /// Storage ids follow MTP's pattern: 0x00010001 for the unit, 0x00020001 for a first card.
    static std::uint32_t storageIDOf(std::size_t index) {
        return static_cast<std::uint32_t>((index + 1) * 65536 + 1);
    }
    std::optional<std::size_t> volumeIndex(std::uint32_t storage) const;
    void recordFolder(std::uint32_t id, std::uint32_t storage, const std::string& path);
    std::uint32_t folderID(std::size_t index, const std::string& path) const;
    std::uint32_t fileID(std::size_t index, const std::string& path, std::uint64_t size,
                         long long modified) const;
    /// The id of the file `name` in the folder of that path ("" at the top).
    std::uint32_t fileID(std::size_t index, std::string_view folder, std::string_view name,
                         std::uint64_t size, long long modified) const;
    std::optional<std::string> folderPath(std::uint32_t id, std::uint32_t storage) const;
    const Place* placeWithID(std::uint32_t storage) const { return tree_.find(storage); }
    std::size_t primaryIndex() const { return tree_.primary(); }
    Result<std::size_t> index(std::optional<std::uint32_t> storage) const {
        return tree_.index(storage);
    }
    std::string placeWords(std::uint32_t storage) const { return tree_.suffix(storage); }
    Result<DeviceFolder> makeFolder(const std::string& name,
                                    const std::optional<DeviceFolder>& parent,
                                    std::uint32_t storage) override;
    /// False, the figures left as they were, when the volume's space cannot be read: it is gone.
    bool rereadSpace(std::size_t index);
    /// The failure of a write to a volume that cannot be reached any more.
    DeviceError volumeUnreachable(std::size_t index, const std::string& name) const;
    bool lostStorage() const override;
    std::filesystem::path urlOf(const Place& place, const std::string& path) const;

    Result<Location> location(const DeviceFile& file) const;
    /// The storage, folder and name of a file: one file of the session for each.
    static std::string aheadKey(const DeviceFile& file);
    void removeLeftovers(const std::filesystem::path& folder, const std::string& path);

    /// The unit's volume, then its cards, in the order of the tree's storages.
    std::vector<DriveVolume> volumes_;
    StorageTree tree_{*this};
    /// The tree's storages, read and given their new free space here.
    std::vector<Place>& places_ = tree_.storages();
    std::map<std::uint32_t, FolderPath> folderPaths_;
    std::map<std::string, int> appleDouble_;
    DeviceLog log_;
    DriveSystem& sys_;
    DriveFiles files_;
    /// What readAhead() read, by aheadKey(), until readInPlace() takes it.
    std::unordered_map<std::string, ReadAhead> ahead_;
};

}  // namespace pathwright::kit
