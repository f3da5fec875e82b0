// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/iso_time.h"

#include <gtest/gtest.h>

namespace pathwright::kit {
namespace {

using namespace std::chrono;

// Checks writing times as ISO text and reading them back, in UTC. Fractions lose their trailing
// zeros and vanish when zero, so 120000000 nanoseconds become ".12". Parsing must undo the precise
// form exactly and answer nullopt for anything it cannot represent.
TEST(IsoTime, WritesUtcToTheSecondAndPrecisely) {
    SystemTime when = SystemTime(seconds(1741944413)) + nanoseconds(120000000);
    EXPECT_EQ(isoSeconds(when), "2025-03-14T09:26:53Z");
    EXPECT_EQ(isoPrecise(when), "2025-03-14T09:26:53.12Z");
    EXPECT_EQ(isoPrecise(SystemTime(seconds(1741944413))), "2025-03-14T09:26:53Z");
    EXPECT_EQ(isoSeconds(SystemTime(seconds(-1))), "1969-12-31T23:59:59Z");
}

TEST(IsoTime, PreciseTextReadsBackExactly) {
    // One nanosecond needs all nine digits, leading zeros included, and 999999999 must not round
    // up into the next second.
    for (auto nanos : {0L, 1L, 999999999L, 500000000L, 123456789L}) {
        SystemTime when = SystemTime(seconds(1700000000)) +
                          duration_cast<system_clock::duration>(nanoseconds(nanos));
        EXPECT_EQ(parseIso(isoPrecise(when)), when) << isoPrecise(when);
    }
}

TEST(IsoTime, ReadsOffsetsAndRefusesWhatIsNotADate) {
    SystemTime noon = SystemTime(seconds(1741953600));  // 2025-03-14T12:00:00Z
    struct Case {
        const char* text;
        std::optional<SystemTime> expected;
    };
    // An offset is subtracted to reach UTC: 13:30 at +01:30 and 07:00 at -05:00 are both noon.
    // With 64-bit nanoseconds the clock ends about 9223372036 seconds after 1970; midnight on
    // 2262-04-11 is 9223286400 and fits, while a day later is 9223372800 and does not.
    const Case cases[] = {
        {"2025-03-14T12:00:00Z", noon},
        {"2025-03-14t12:00:00z", noon},
        {"2025-03-14T13:30:00+01:30", noon},
        {"2025-03-14T07:00:00-05:00", noon},
        {"2025-03-14T12:00:00.000Z", noon},
        {"2025-03-14T12:00:00", std::nullopt},
        {"2025-03-14 12:00:00Z", std::nullopt},
        {"2025-02-30T12:00:00Z", std::nullopt},
        {"2025-13-01T12:00:00Z", std::nullopt},
        {"2025-03-14T12:00:00.Z", std::nullopt},
        {"2025-03-14T12:00:00Zjunk", std::nullopt},
        {"2025-03-14T12:00:00+0100", std::nullopt},
        {"", std::nullopt},
        {"yesterday", std::nullopt},
        // The clock's own reach, about 1677 to 2262: beyond it a date is no time, never a
        // wrapped one.
        {"2262-04-11T00:00:00Z", SystemTime(seconds(9223286400))},
        {"2262-04-12T00:00:00Z", std::nullopt},
        {"9999-12-31T23:59:59Z", std::nullopt},
        {"1677-09-22T00:00:00Z", SystemTime(seconds(-9223286400))},
        {"1677-09-20T00:00:00Z", std::nullopt},
        {"0000-01-01T00:00:00Z", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseIso(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace pathwright::kit
