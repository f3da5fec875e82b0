#include <gtest/gtest.h>

#include "support/temporary_home.h"

int main(int argc, char** argv) {
    // Whatever a test writes through the program's folders lands here, never in the real home.
    pathwright::kit::testing::TemporaryHome home;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
