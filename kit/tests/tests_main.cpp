// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "testkit/xdg_home.h"

int main(int argc, char** argv) {
    // Whatever a test writes through the program's folders lands here, never in the real home.
    pathwright::testkit::XdgHome home;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
