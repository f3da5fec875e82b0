// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/device_folders.h"
#include "device/device_log.h"
#include "device/gps_session.h"
#include "device/storage_tree.h"
#include "mtp/mtp_calls.h"

namespace pathwright::kit {

/// The session of a unit reached over MTP. It borrows a device the caller opened and releases
/// after the operation; at opening it reads every storage's top level and finds Garmin's
/// folders there, and every later list is read fresh from the unit.
class MTPSession final : public GPSSession, private TreeSource {
  public:
    /// Reads the storages of an open device; fails when it reports none, a listing fails, or no
    /// storage has a GPX folder.
    static Result<std::unique_ptr<MTPSession>> open(MtpCalls& calls, LIBMTP_mtpdevice_t* device,
                                                    std::uint16_t vendorID, std::uint16_t productID,
                                                    DeviceLog log);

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
    Result<std::uint32_t> send(const std::filesystem::path& from, const std::string& name,
                               const DeviceFolder& into, const Progress& progress = {}) override;
    Result<void> deleteFile(const DeviceFile& file,
                            const std::optional<std::filesystem::path>& backup = {}) override;
    Result<std::uint32_t> rename(const DeviceFile& file, const std::string& name,
                                 bool replacing) override;
    bool renamesOver() const override { return false; }

  private:
    using Object = TreeEntry;
    using Place = StorageTree::Storage;

    MTPSession(MtpCalls& calls, LIBMTP_mtpdevice_t* device, std::uint16_t vendorID,
               std::uint16_t productID, DeviceLog log);

    Result<void> readPlaces();
    const std::vector<Place>& places() const { return tree_.storages(); }
    std::vector<Place>& places() { return tree_.storages(); }
    Result<std::size_t> index(std::optional<std::uint32_t> storage) const {
        return tree_.index(storage);
    }
    std::string suffix(std::uint32_t storage) const { return tree_.suffix(storage); }
    /// The texts of libmtp's error stack, which this empties.
    std::string errors();
    /// One folder's objects; parent 0 or 0xFFFFFFFF is the top.
    Result<std::vector<Object>> entries(std::uint32_t storage, std::uint32_t parent) override;
    Result<DeviceFolder> makeFolder(const std::string& name,
                                    const std::optional<DeviceFolder>& parent,
                                    std::uint32_t storage) override;
    /// A copy of the unit's file at `to`; kept only when it has the file's size.
    Result<void> fetch(const DeviceFile& file, const std::filesystem::path& to,
                       const Progress* progress);
    /// Deletes our own temporary objects a killed run left in the storage's folders.
    void removeLeftovers(std::size_t place);
    void removePartial(const std::string& name, const DeviceFolder& into,
                       const std::optional<std::vector<std::uint32_t>>& before);

    MtpCalls& calls_;
    LIBMTP_mtpdevice_t* device_;
    std::uint16_t vendorID_;
    std::uint16_t productID_;
    DeviceLog log_;
    StorageTree tree_{*this};
};

/// Whole-percent progress of one libmtp transfer: reports a fraction each time the percent
/// grows, so at most 101 times.
class MtpProgress {
  public:
    explicit MtpProgress(GPSSession::Progress report) : report_(std::move(report)) {}
    /// libmtp's callback; `data` is an MtpProgress. Never cancels.
    static int thunk(std::uint64_t sent, std::uint64_t total, void const* data);

  private:
    GPSSession::Progress report_;
    int lastPercent_ = -1;
};

}  // namespace pathwright::kit
