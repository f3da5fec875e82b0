#include <gtest/gtest.h>

#include <cstdlib>

#include "mtp/fake/fake_mtp.h"

namespace pathwright::kit {
namespace {

// A build linked with the fake must never reach a real USB device, even before a test sets up.
TEST(FakeMtpInstalled, TakesThePlaceOfLibmtp) {
    EXPECT_EQ(&mtpCalls(), static_cast<MtpCalls*>(&installedFakeMtp()));
    if (std::getenv("PATHWRIGHT_FAKE_MTP")) GTEST_SKIP() << "a fixture unit is attached";
    LIBMTP_raw_device_t* devices = nullptr;
    int count = -1;
    EXPECT_EQ(mtpCalls().detectRawDevices(&devices, &count), LIBMTP_ERROR_NO_DEVICE_ATTACHED);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(devices, nullptr);
}

}  // namespace
}  // namespace pathwright::kit
