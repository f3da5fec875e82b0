// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/log_fixture.h"
#include "mtp/mtp_calls.h"

namespace pathwright::kit {
namespace {

using LibmtpLoad = testing::LogTest;

std::string loadFailures(const std::vector<std::string>& entries) {
    std::string found;
    for (const std::string& entry : entries)
        if (entry.find("could not load libmtp") != std::string::npos) found += entry + "\n";
    return found;
}

// Without libmtp the program runs on as with no unit over MTP: looking finds none, the reason is
// logged once however often it looks, and the calls a caller never reaches then fail cleanly.
TEST_F(LibmtpLoad, WithoutTheLibraryNoUnitIsAttached) {
    const auto calls = libmtpCallsFrom("libmtp-missing.so.9");
    calls->init();
    for (int look = 0; look < 2; ++look) {
        LIBMTP_raw_device_t unset{};
        LIBMTP_raw_device_t* devices = &unset;
        int count = -1;
        EXPECT_EQ(calls->detectRawDevices(&devices, &count), LIBMTP_ERROR_NO_DEVICE_ATTACHED);
        EXPECT_EQ(devices, nullptr);
        EXPECT_EQ(count, 0);
    }
    EXPECT_EQ(calls->openRawDeviceUncached(nullptr), nullptr);
    EXPECT_NE(calls->getStorage(nullptr, 0), 0);
    EXPECT_EQ(calls->newFile(), nullptr);
    EXPECT_EQ(calls->modelName(nullptr), nullptr);
    EXPECT_EQ(calls->errorStack(nullptr), nullptr);
    EXPECT_EQ(loadFailures(entries()),
              "ERROR could not load libmtp: libmtp-missing.so.9: cannot open shared object file: "
              "No such file or directory; no unit is reached over MTP\n");
}

// Every function the calls take is in the system's libmtp; a file made and freed touches no USB.
TEST_F(LibmtpLoad, TheSystemsLibraryHasEveryFunction) {
    const auto calls = libmtpCallsFrom(libmtpFile);
    LIBMTP_file_t* file = calls->newFile();
    ASSERT_NE(file, nullptr);
    calls->destroyFile(file);
    EXPECT_EQ(loadFailures(entries()), "");
}

}  // namespace
}  // namespace pathwright::kit
