// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "finder/usb_owner.h"

// Parses any bytes as an owner text and traps if the second part of the result is longer than the
// text given.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using pathwright::kit::UsbOwner;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto owner = UsbOwner::parse(text); owner && owner->second.size() > text.size())
        __builtin_trap();
    return 0;
}
