// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/version_number.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pathwright::kit {
namespace {

// Checks how version text is split into numeric parts and how two such texts are ordered, by
// running a table of cases through each test and naming the case at hand when one fails.
TEST(VersionNumber, PartsStopAtTheFirstPieceThatIsNotANumber) {
    struct Case {
        std::string text;
        std::vector<std::int64_t> parts;
    };
    // The largest 64-bit signed value is kept as a part, but one more than that ends the list, so
    // "1.9223372036854775808" gives just {1}.
    const std::vector<Case> cases{
        {"2.10.1", {2, 10, 1}},
        {"  V3.0\n", {3, 0}},
        {"1.2.3-beta", {1, 2, 3}},
        {"1.2b.4", {1, 2}},
        {"1..2", {1}},
        {"dev", {}},
        {"?", {}},
        {"", {}},
        {"v", {}},
        {"9223372036854775807", {9223372036854775807}},
        {"1.9223372036854775808", {1}},
        {"2.", {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(VersionNumber::parts(c.text), c.parts);
    }
}

TEST(VersionNumber, ComparesPartByPartWithMissingPartsAsZero) {
    struct Case {
        std::string a, b;
        int order;
    };
    const std::vector<Case> cases{
        {"1.2", "1.2.0", 0}, {"2", "10", -1},     {"10", "9.9.9", 1},   {"dev", "0.0.1", -1},
        {"dev", "0", 0},     {"2.4", "2.4.0", 0}, {"V2.5", "2.4.9", 1}, {"1.2.3-beta", "1.2.3", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " vs " + c.b);
        EXPECT_EQ(VersionNumber::compare(c.a, c.b), c.order);
        // Swapping the arguments must flip the sign, so a row such as "2" against "10" also proves
        // that "10" against "2" gives 1.
        EXPECT_EQ(VersionNumber::compare(c.b, c.a), -c.order);
        EXPECT_EQ(VersionNumber::isNewer(c.a, c.b), c.order == 1);
    }
}

}  // namespace
}  // namespace pathwright::kit
