// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "device/device_log.h"

namespace pathwright::kit {

/// The four facts Pathwright takes from a unit's Garmin/GarminDevice.xml.
struct GarminDeviceInfo {
    std::optional<std::string> description{};      ///< Device/Model/Description
    std::optional<std::string> partNumber{};       ///< Device/Model/PartNumber
    std::optional<std::string> softwareVersion{};  ///< Device/Model/SoftwareVersion
    std::optional<std::string> unitID{};           ///< Device/Id, kept as text

    /// Files larger than this are not read at all.
    static constexpr std::size_t maxBytes = 1024 * 1024;

    struct Reading;

    /// Reads the bytes without logging; never throws for any input. No DTD is read (a file that
    /// declares one stops there) and no external entity is fetched.
    static Reading read(std::string_view bytes);

    /// Reads the bytes and logs a problem, if any, as an error line; nothing when no fact was
    /// found.
    static std::optional<GarminDeviceInfo> parse(std::string_view bytes, const DeviceLog& log);
    /// The same for raw bytes.
    static std::optional<GarminDeviceInfo> parse(std::span<const std::uint8_t> bytes,
                                                 const DeviceLog& log);

    /// The software version as shown: "730" as "7.30"; versions that are not 3 or more digits
    /// (or too large) unchanged; nothing without a version.
    std::optional<std::string> softwareText() const;

    friend bool operator==(const GarminDeviceInfo&, const GarminDeviceInfo&) = default;
};

/// What one read gave: the facts (nothing when none was found) and the log line of a problem.
struct GarminDeviceInfo::Reading {
    std::optional<GarminDeviceInfo> info{};
    std::optional<std::string> problem{};
};

}  // namespace pathwright::kit
