#include <gtest/gtest.h>

#include "testkit/xdg_home.h"

int main(int argc, char** argv) {
    // The app tests log and migrate through the program's folders: keep them out of the real home.
    pathwright::testkit::XdgHome home;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
