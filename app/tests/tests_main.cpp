#include <gtest/gtest.h>

#include "support/temporary_home.h"

int main(int argc, char** argv) {
    // The app tests log and migrate through the program's folders: keep them out of the real home.
    pathwright::kit::testing::TemporaryHome home;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
