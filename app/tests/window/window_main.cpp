// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <iostream>

#include "async/background.h"
#include "testkit/xdg_home.h"
#include "testkit/xvfb_display.h"

// On a real display Qt joins the session bus, and libdbus keeps a buffer of its own until the
// process ends; LeakSanitizer (the sanitizer tree) is told it is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

// The window tests open real top-level windows, so each run gets an X server of its own; the
// other app tests stay on the offscreen platform and need none.
int main(int argc, char** argv) {
    pathwright::testkit::XdgHome home;
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest's discovery at build time) opens no window.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    // Room for the main window at its largest tested size (1600 × 1000) beside a margin.
    pathwright::testkit::XvfbDisplay display(1680, 1080);
    if (!display.running()) {
        std::cerr << "window tests: " << display.error() << "\n";
        return 1;
    }
    QApplication application(argc, argv);
    const int status = RUN_ALL_TESTS();
    // Work a test left running ends while the application is still there.
    pathwright::app::Background::pool().waitForDone();
    return status;
}
