// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/device_layout.h"

namespace pathwright::kit {

// Maps each layout to a fixed text and back; layoutFromText() compares against layoutText()
// itself, so the words are spelled in one place and cannot drift apart.
std::string_view layoutText(DeviceLayout layout) noexcept {
    switch (layout) {
        case DeviceLayout::automotive:
            return "automotive";
        case DeviceLayout::handheld:
            return "handheld";
        case DeviceLayout::watch:
            return "watch";
    }
    return "automotive";
}

std::optional<DeviceLayout> layoutFromText(std::string_view text) noexcept {
    // A new layout must be added to this list to be readable from text.
    for (auto layout : {DeviceLayout::automotive, DeviceLayout::handheld, DeviceLayout::watch})
        if (layoutText(layout) == text) return layout;
    return std::nullopt;
}

}  // namespace pathwright::kit
