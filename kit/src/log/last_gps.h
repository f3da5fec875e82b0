// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "device/device_identity.h"
#include "support/iso_time.h"

namespace pathwright::kit {

/// The last GPS read, kept in the settings under "lastGPSSeen", so a log sent while no unit is
/// connected still says which unit was used and when.
struct LastGPS {
    std::string model;
    std::optional<std::string> partNumber;
    std::optional<std::string> software;
    std::optional<std::string> unitID;
    SystemTime seen;

    /// The stored record, or nothing when there is none or it does not read.
    static std::optional<LastGPS> load();
    /// Stores the record of the unit just read, seen now.
    static void save(const DeviceIdentity& identity);

    /// model · part … · software … · unit ID … · seen 14 Mar 2025 09:26 (local time and locale).
    std::string text() const;

    /// The stored form: "model", "seen" (seconds since 2001-01-01T00:00:00Z) and the optional
    /// texts, each left out when absent.
    nlohmann::json toJson() const;
    /// Needs "model" (text) and "seen" (number); other keys are ignored.
    static std::optional<LastGPS> fromJson(const nlohmann::json& stored);

    friend bool operator==(const LastGPS&, const LastGPS&) = default;
};

}  // namespace pathwright::kit
