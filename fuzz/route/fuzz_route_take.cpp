// SPDX-License-Identifier: GPL-3.0-or-later
// The route and name commands read their records from argument texts made from the bytes: the
// first byte picks the command, the rest is its argument text. No text may crash, leak or
// answer both an answer and an error.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include "pathwright.h"

namespace {

constexpr const char* kCommands[] = {
    "route.fromTrack",    "route.fromRoute",  "route.pointName", "route.namingEnds",
    "route.nearestIndex", "route.placesOn",   "route.thinned",   "route.trackToFollow",
    "route.parts",        "route.pinWarning", "names.next",      "names.distinct",
    "names.part",         "names.whole",      "names.split",     "names.isLaterVersion",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char* command = kCommands[data[0] % std::size(kCommands)];
    const std::string arguments(reinterpret_cast<const char*>(data + 1), size - 1);

    char* error = nullptr;
    char* answer = pw_call(command, arguments.c_str(), &error);
    if ((answer == nullptr) == (error == nullptr)) std::abort();
    rd_string_free(answer);
    rd_string_free(error);
    return 0;
}
