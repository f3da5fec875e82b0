// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/device_log.h"

namespace pathwright::kit {

/// The DeviceLog whose note and error go to AppLog.note and AppLog.error unchanged; start-up
/// hands it to the code below the app state and to the core's log hook.
const DeviceLog& appDeviceLog();

}  // namespace pathwright::kit
