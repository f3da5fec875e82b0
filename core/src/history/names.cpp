// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "history/index_file.h"
#include "history/track_history.h"
#include "text/utf8.h"

namespace pathwright::core::history {

// Makes the ids and the name forms that the history compares by. A recording's id is built from
// its start and position alone, so the same start with latitudes 47.12341 and 47.12338 gives one
// id, both printing as 47.123. A group id is instead made from the clock, the process and a
// counter. Names are matched through a single lower-casing routine.
std::string key(const Instant& start, double lat, double lon) {
    return fmt::format("{}@{:.3f},{:.3f}", stampText(start), lat, lon);
}

Instant currentTime() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    // The remainder of a negative count would be negative and wrap in the unsigned nanosecond
    // field.
    if (nanos < 0) return Instant{};
    return Instant{nanos / 1000000000, static_cast<std::uint32_t>(nanos % 1000000000)};
}

std::string newGroupId() {
    static std::atomic<std::uint64_t> counter{0};
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    // Two calls that read the same clock value still get different ids.
    const std::uint64_t n = counter.fetch_add(1);
    return fmt::format("{:x}-{:x}-{:x}", nanos < 0 ? 0 : static_cast<std::uint64_t>(nanos),
                       static_cast<std::uint32_t>(::getpid()), n);
}

std::string lowered(std::string_view text) {
    if (text::utf8::isAscii(text)) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result independent of the user's language: Turkish rules would
    // turn "I" into a dotless i, unlike the ASCII branch above.
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

bool sameName(std::string_view a, std::string_view b) { return lowered(a) == lowered(b); }

}  // namespace pathwright::core::history
