// SPDX-License-Identifier: GPL-3.0-or-later
// Whatever the libraries print on standard error passes the filter without harm.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "log/library_log_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)pathwright::kit::LibraryLogFilter::filtered(
        std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
