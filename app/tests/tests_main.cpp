// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "async/background.h"
#include "testkit/xdg_home.h"

int main(int argc, char** argv) {
    // The app tests log and migrate through the program's folders: keep them out of the real home.
    pathwright::testkit::XdgHome home;
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // Work a test left running ends while the application and the statics are still there.
    pathwright::app::Background::pool().waitForDone();
    return status;
}
