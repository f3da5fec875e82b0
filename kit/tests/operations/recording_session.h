// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "device/gps_session.h"

namespace pathwright::kit::testing {

/// An in-memory unit with one storage, a GPX folder (id 100) and optionally a Map folder (id
/// 200), that writes down every call and fails the calls it is told to.
class RecordingSession : public GPSSession {
  public:
    static constexpr std::uint32_t storageID = 1;
    static constexpr std::uint32_t gpxFolderID = 100;
    static constexpr std::uint32_t mapFolderID = 200;

    RecordingSession();

    /// Adds a file to a folder and gives its record.
    DeviceFile add(const std::string& name, const std::string& bytes,
                   std::uint32_t folder = gpxFolderID);
    /// The content of the file of that exact name in the folder, if there is one.
    std::optional<std::string> content(const std::string& name,
                                       std::uint32_t folder = gpxFolderID) const;
    /// Names in the folder, sorted.
    std::vector<std::string> names(std::uint32_t folder = gpxFolderID) const;

    /// Makes the call "operation name" fail with the error, on its nth occurrence (1 = first).
    void fail(const std::string& operation, const std::string& name, DeviceError error,
              int occurrence = 1);
    /// Makes downloads of that name deliver only the first half of the bytes.
    void cutDownloads(const std::string& name) { cut_.push_back(name); }

    std::vector<std::string> calls;
    std::uint64_t freeBytes = 1000000;
    bool hasMapFolder = true;
    bool hasGPXFolder = true;
    /// Whether rename can take the place of a file, as on a drive; off it is MTP's rename.
    bool renamesOverFiles = false;

    std::vector<DeviceStorage> storages() const override;
    DeviceLayout layout() const override { return DeviceLayout::automotive; }
    std::string model() const override { return "Garmin Test"; }
    std::vector<std::filesystem::path> volumes() const override { return {}; }
    DeviceIdentity identity(const std::filesystem::path&) override { return {}; }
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
    Result<std::vector<DeviceListing>> list(std::optional<std::uint32_t>, std::uint32_t) override {
        return std::vector<DeviceListing>{};
    }
    Result<std::vector<DeviceFile>> gpxFiles() override;
    Result<std::vector<DeviceFile>> gpxFiles(const DeviceFolder& folder) override;
    Result<std::vector<DeviceFile>> archiveFiles() override { return std::vector<DeviceFile>{}; }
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
    bool renamesOver() const override { return renamesOverFiles; }

  private:
    struct Stored {
        DeviceFile file;
        std::string bytes;
    };
    std::optional<DeviceError> failing(const std::string& operation, const std::string& name);
    std::vector<DeviceFile> filesIn(std::uint32_t folder) const;

    std::map<std::uint32_t, Stored> files_;
    std::uint32_t nextID_ = 1;
    struct Failure {
        std::string key;
        DeviceError error;
        int occurrence;
    };
    std::vector<Failure> failures_;
    std::map<std::string, int> seen_;
    std::vector<std::string> cut_;
};

}  // namespace pathwright::kit::testing
