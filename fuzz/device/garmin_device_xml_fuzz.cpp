// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "device/garmin_device_info.h"

// Feeds any bytes to the device XML reader as text and, when a device comes out, also builds its
// software text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using pathwright::kit::GarminDeviceInfo;
    const auto reading =
        GarminDeviceInfo::read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (reading.info) (void)reading.info->softwareText();
    return 0;
}
