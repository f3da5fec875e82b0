// SPDX-License-Identifier: GPL-3.0-or-later
// Crash reports are read back from disk at every start: any bytes must give a summary or nothing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "log/crash_summary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)pathwright::kit::CrashSummary::summary(
        std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
