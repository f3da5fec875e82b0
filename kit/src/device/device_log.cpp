// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/device_log.h"

namespace pathwright::kit {

// Passes each line to one of two stored functions, testing it first because calling an empty
// std::function throws; silent() shares one log with both empty.
DeviceLog::DeviceLog(Line note, Line error) : note_(std::move(note)), error_(std::move(error)) {}

const DeviceLog& DeviceLog::silent() {
    static const DeviceLog log{nullptr, nullptr};
    return log;
}

void DeviceLog::note(const std::string& line) const {
    if (note_) note_(line);
}

void DeviceLog::error(const std::string& line) const {
    if (error_) error_(line);
}

}  // namespace pathwright::kit
