// SPDX-License-Identifier: GPL-3.0-or-later
#include "testkit/xvfb_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "testkit/peers.h"

namespace pathwright::testkit {
namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Window tests run in parallel, each with its own server: two at once must get two displays,
// each answering, and the variables must come back when they stop.
TEST(XvfbDisplay, TwoAtOnceGetTwoDisplaysThatAnswerAndTheVariablesComeBack) {
    PW_NEED_PEER("Xvfb");
    PW_NEED_PEER("xdpyinfo");
    Environment earlier;
    earlier.put("DISPLAY", ":4242");
    earlier.put("QT_QPA_PLATFORM", "offscreen");
    {
        XvfbDisplay first;
        XvfbDisplay second(320, 200, 24);
        ASSERT_TRUE(first.running()) << first.error();
        ASSERT_TRUE(second.running()) << second.error();
        EXPECT_NE(first.name(), second.name());
        EXPECT_EQ(variable("DISPLAY"), second.name());
        EXPECT_EQ(variable("QT_QPA_PLATFORM"), "xcb");

        const PeerRun big = runPeer("xdpyinfo", {"-display", first.name()});
        ASSERT_TRUE(big.ok()) << big.output();
        EXPECT_NE(big.out.find("1024x768 pixels"), std::string::npos) << big.out;
        const PeerRun small = runPeer("xdpyinfo", {"-display", second.name()});
        ASSERT_TRUE(small.ok()) << small.output();
        EXPECT_NE(small.out.find("320x200 pixels"), std::string::npos) << small.out;
    }
    EXPECT_EQ(variable("DISPLAY"), ":4242");
    EXPECT_EQ(variable("QT_QPA_PLATFORM"), "offscreen");
}

}  // namespace
}  // namespace pathwright::testkit
