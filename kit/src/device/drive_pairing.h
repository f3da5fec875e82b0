// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/garmin_device_info.h"

namespace pathwright::kit {

/// A mounted volume that may belong to a Garmin, as the drive finder describes it.
struct DriveVolume {
    std::filesystem::path url{};                  ///< where it is mounted
    std::string name{};                           ///< its name, or the last part of the mount path
    std::string key{};                            ///< tells it apart from others across mounts
    std::optional<std::string> format{};          ///< the file system, for the log
    std::optional<std::uint64_t> usbDevice{};     ///< the Garmin USB device it lives on
    std::optional<std::uint16_t> usbProductID{};  ///< that device's product id
    std::optional<std::string> usbProductName{};  ///< that device's product name
    bool hasDeviceXML = false;                    ///< it holds Garmin/GarminDevice.xml
    std::optional<GarminDeviceInfo> info{};       ///< what that file says
    bool readOnly = false;

    /// A unit's own memory: the file is there and names something.
    bool isUnit() const noexcept { return hasDeviceXML && info.has_value(); }
    /// Names the volume for the log: its path and what is known of it in parentheses.
    std::string summary() const;

    friend bool operator==(const DriveVolume&, const DriveVolume&) = default;
};

/// Decides which mounted volumes make up which unit, and which unit Pathwright works with.
namespace DrivePairing {

/// A unit's own memory with its memory cards.
struct Unit {
    DriveVolume unit{};
    std::vector<DriveVolume> cards{};  ///< in the order they were paired

    /// The unit volume followed by the cards.
    std::vector<DriveVolume> volumes() const;

    friend bool operator==(const Unit&, const Unit&) = default;
};

/// The outcome of one pairing.
struct Result {
    std::optional<Unit> chosen{};          ///< absent when no volume is a unit
    std::vector<Unit> others{};            ///< further units, left alone
    std::vector<std::string> leftAlone{};  ///< summary + reason of every other volume

    /// The lines for the log: the chosen unit and its cards, the others, the volumes left alone.
    std::vector<std::string> lines() const;

    friend bool operator==(const Result&, const Result&) = default;
};

/// Pairs the volumes, in the finder's order, which breaks every tie.
Result pair(const std::vector<DriveVolume>& volumes);

/// Whether the finder describes a volume at all: on a Garmin USB device, or named GARMIN... (any
/// case).
bool isCandidate(std::string_view name, bool onGarminUSB);

}  // namespace DrivePairing

}  // namespace pathwright::kit
