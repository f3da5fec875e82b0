// SPDX-License-Identifier: GPL-3.0-or-later
// gpx.read through the C entry, as the app calls it with a file's bytes.
#include <cstddef>
#include <cstdint>

#include "pathwright.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    char* error = nullptr;
    char* answer = pw_call_bytes("gpx.read", "{}", data, size, &error);
    rd_string_free(answer);
    rd_string_free(error);
    return 0;
}
