// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/device_layout.h"
#include "device/garmin_device_info.h"

namespace pathwright::kit {

/// Who the unit is, gathered for the log, the last GPS seen and the app state.
struct DeviceIdentity {
    /// A summary of one storage.
    struct Storage {
        std::string name{};
        std::uint64_t freeBytes = 0;
        std::uint64_t totalBytes = 0;
        std::string
            folders{};  ///< "routes in " + GPX path + ", maps in " + ... as the session found

        friend bool operator==(const Storage&, const Storage&) = default;
    };

    std::uint16_t vendorID = 0;  ///< Garmin's is 0x091E
    std::uint16_t productID = 0;
    std::optional<std::string> mtpModel{};
    std::optional<std::string> manufacturer{};
    std::optional<std::string> serial{};
    std::optional<std::string> deviceVersion{};
    std::optional<std::string> friendlyName{};
    std::optional<GarminDeviceInfo> garmin{};  ///< the facts of GarminDevice.xml
    std::string garminSource{};  ///< where those facts came from, or why there are none
    std::vector<Storage> storages{};
    std::optional<DeviceLayout> layout{};
    std::optional<std::string> drive{};  ///< a sentence about the unit as a mounted drive
    std::vector<std::string> notes{};    ///< further lines for the log

    /// A byte count as the user reads it (the counts above the largest signed 64-bit value as
    /// that).
    static std::string bytes(std::uint64_t count);

    /// The unit's name for the user: the GarminDevice.xml description, the MTP model or "Garmin
    /// GPS".
    std::string displayName() const;

    /// The lines logged about the unit: model, connection, layout, storages, notes.
    std::vector<std::string> logLines() const;

    friend bool operator==(const DeviceIdentity&, const DeviceIdentity&) = default;
};

}  // namespace pathwright::kit
