// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/device_log_app.h"

#include "log/app_log.h"

namespace pathwright::kit {

// Makes one DeviceLog at the first call and returns that same one afterwards; its two callbacks
// forward to AppLog.
const DeviceLog& appDeviceLog() {
    static const DeviceLog log([](const std::string& line) { AppLog::note(line); },
                               [](const std::string& line) { AppLog::error(line); });
    return log;
}

}  // namespace pathwright::kit
