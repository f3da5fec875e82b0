// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_error.h"
#include "device/device_folders.h"
#include "device/device_layout.h"
#include "device/device_log.h"
#include "device/device_records.h"

namespace pathwright::kit {

/// One file or folder as a unit's transport lists it.
struct TreeEntry {
    std::uint32_t id = 0;
    std::string name;
    std::uint64_t size = 0;
    bool isFolder = false;
    std::uint32_t storageID = 0;
    std::uint32_t parentID = 0;  ///< 0 at the top of a storage
};

/// What a storage tree asks of the transport under it.
class TreeSource {
  public:
    /// One folder's entries as the unit has them now; parent 0 is the top of the storage.
    virtual Result<std::vector<TreeEntry>> entries(std::uint32_t storage, std::uint32_t parent) = 0;
    /// Makes the folder inside the parent (none: at the top of the storage).
    virtual Result<DeviceFolder> makeFolder(const std::string& name,
                                            const std::optional<DeviceFolder>& parent,
                                            std::uint32_t storage) = 0;
    /// A file the unit lists that the file lists leave out.
    virtual bool hidesFile(std::string_view name) const {
        static_cast<void>(name);
        return false;
    }

  protected:
    ~TreeSource() = default;
};

/// The storages of one session and Garmin's folders on each: which one is primary, the GPX and
/// map folders (made where the layout puts them when asked), and the file lists of those folders.
/// Both transports keep their storages in one of these.
class StorageTree {
  public:
    /// One storage as read at opening.
    struct Storage {
        std::uint32_t id = 0;
        std::string name;
        std::uint64_t freeBytes = 0;
        std::uint64_t totalBytes = 0;
        std::vector<TreeEntry> top;
        DeviceFolders folders;
    };

    explicit StorageTree(TreeSource& source) : source_(source) {}

    /// Reads the storage's top and finds its folders; storages keep the order they are added in.
    Result<void> add(std::uint32_t id, std::string name, std::uint64_t freeBytes,
                     std::uint64_t totalBytes);
    /// After the last add: DeviceError::noGPXFolder when no storage has a GPX folder (logging
    /// each storage's description line after where(storage)); otherwise the other storages are
    /// read again in the primary's layout (a handheld's card through its Garmin folder).
    Result<void> finish(const DeviceLog& log,
                        const std::function<std::string(const Storage&)>& where);

    const std::vector<Storage>& storages() const { return storages_; }
    /// For what the transport itself changes: free bytes after a write or a delete.
    std::vector<Storage>& storages() { return storages_; }
    /// The first storage with a GPX folder (the first one when none has).
    std::size_t primary() const;
    /// The index of the storage; the primary's for none; DeviceError::storageGone when unknown.
    Result<std::size_t> index(std::optional<std::uint32_t> storage) const;
    const Storage* find(std::uint32_t storage) const;
    /// " on the " + the storage's name when there are several storages, nothing otherwise.
    std::string suffix(std::uint32_t storage) const;
    /// The description line of a storage for the log (DeviceFolders::summary of its top).
    std::string describe(const Storage& storage) const;

    /// The primary storage's layout; automotive when none was recognised.
    DeviceLayout layout() const;
    /// The records for GPSSession::storages.
    std::vector<DeviceStorage> records() const;

    Result<DeviceFolder> gpxFolder(std::optional<std::uint32_t> storage, bool create);
    Result<DeviceFolder> mapFolder(std::optional<std::uint32_t> storage, bool create);
    Result<std::optional<DeviceFolder>> existingMapFolder(std::optional<std::uint32_t> storage);
    /// The path of the file's folder when it is its storage's GPX or map folder.
    std::optional<std::string> rolePath(const DeviceFile& file) const;

    Result<std::vector<DeviceListing>> list(std::optional<std::uint32_t> parent,
                                            std::uint32_t storage);
    /// The files of the folder whose names end so (in lower case), sorted by name.
    Result<std::vector<DeviceFile>> files(std::uint32_t folder, std::uint32_t storage,
                                          std::string_view ending);
    Result<std::vector<DeviceFile>> gpxFiles();
    Result<std::vector<DeviceFile>> gpxFiles(const DeviceFolder& folder);
    Result<std::vector<DeviceFile>> archiveFiles();
    Result<std::vector<DeviceFile>> mapFiles();
    Result<std::vector<DeviceFile>> mapFiles(const DeviceFolder& folder);

  private:
    Result<DeviceFolders> findFolders(const Storage& storage, std::optional<DeviceLayout> layout);
    Result<DeviceFolder> makeFolder(const std::string& name,
                                    const std::optional<DeviceFolder>& parent, std::size_t index);
    Result<DeviceFolder> garminFolder(std::size_t index);

    TreeSource& source_;
    std::vector<Storage> storages_;
};

}  // namespace pathwright::kit
