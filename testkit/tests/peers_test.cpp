// SPDX-License-Identifier: GPL-3.0-or-later
#include "testkit/peers.h"

#include <gtest/gtest.h>

#include "testkit/temp_folder.h"

namespace pathwright::testkit {
namespace {

// Checks the helpers that run external tools: exit status, captured output, and the result for a
// tool that is absent.
TEST(Peers, XmllintTellsWellFormedFromBrokenTextAndFiles) {
    PW_NEED_PEER("xmllint");
    EXPECT_EQ(xmllintText("<gpx><trk/></gpx>").status, 0);
    const PeerRun broken = xmllintText("<gpx><trk></gpx>");
    EXPECT_NE(broken.status, 0);
    EXPECT_NE(broken.err.find("mismatch"), std::string::npos) << broken.output();

    TempFolder folder("pw-peers");
    // The space in the name shows that a path reaches the tool as one argument.
    writeFile(folder / "a b.gpx", "<gpx/>");
    EXPECT_TRUE(xmllint(folder / "a b.gpx").ok());
    EXPECT_FALSE(xmllint(folder / "missing.gpx").ok());
}

TEST(Peers, LargeInputAndOutputDoNotStall) {
    PW_NEED_PEER("cat");
    // 1 MiB is far more than a Linux pipe holds by default, so writing all input before reading
    // any output would block both sides.
    const std::string big(1 << 20, 'x');
    const PeerRun run = runPeer("cat", {}, big);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.size(), big.size());
}

TEST(Peers, AMissingToolIsReportedNotRun) {
    EXPECT_FALSE(onPath("pw-no-such-tool"));
    const PeerRun run = runPeer("pw-no-such-tool", {});
    EXPECT_EQ(run.status, -1);
    EXPECT_EQ(run.err, "pw-no-such-tool is not installed");
}

}  // namespace
}  // namespace pathwright::testkit
