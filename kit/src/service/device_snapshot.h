// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "device/device_error.h"
#include "device/device_records.h"
#include "device/gps_session.h"
#include "service/topic_log.h"

namespace pathwright::kit {

/// Reads everything on an open unit into one snapshot, logging what it found once per change.
class SnapshotReader {
  public:
    /// Files larger than this are left out, not read.
    static constexpr std::uint64_t sizeLimit = 33554432;

    /// Scratch folders go into `temporary` (the system's when empty); `sawGPS` hears of the unit.
    SnapshotReader(TopicLog& log, std::filesystem::path temporary,
                   std::function<void(const DeviceIdentity&)> sawGPS);

    /// The archive is read only when `archiveKnown` is given, and then only its new recordings.
    Result<DeviceSnapshot> read(GPSSession& session,
                                const std::optional<std::set<std::string>>& archiveKnown);

    /// The history's key of a recording, asked of the core.
    static std::string archiveKey(const std::string& name, std::uint64_t size);
    /// The keys of many recordings in their order, asked of the core in one call.
    static std::vector<std::string> archiveKeys(const std::vector<DeviceFile>& files);

  private:
    Result<DeviceSnapshot> readInto(GPSSession& session,
                                    const std::optional<std::set<std::string>>& archiveKnown,
                                    const std::filesystem::path& scratch);

    TopicLog& log_;
    std::filesystem::path temporary_;
    std::function<void(const DeviceIdentity&)> sawGPS_;
};

}  // namespace pathwright::kit
