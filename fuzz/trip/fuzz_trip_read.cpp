// SPDX-License-Identifier: GPL-3.0-or-later
// A trip file's bytes, as the trip store reads them. A trip that reads is written and read
// again: the second reading must give the same trip and the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "trip/trip_json.h"
#include "trip/trip_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace trip = pathwright::core::trip;
    const auto first = trip::readTripText({reinterpret_cast<const char*>(data), size});
    if (!first) return 0;
    const std::string text = trip::tripText(*first);
    const auto second = trip::readTripText(text);
    if (!second || trip::tripText(*second) != text) std::abort();
    return 0;
}
