// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "mtp/fake/fake_mtp.h"
#include "mtp_unit.h"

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

/// Opens the unit as a run does: it is looked for first, then opened.
LIBMTP_mtpdevice_t* openUnit(FakeMtp& fake) {
    LIBMTP_raw_device_t* devices = nullptr;
    int count = 0;
    if (fake.detectRawDevices(&devices, &count) != LIBMTP_ERROR_NONE || count != 1) return nullptr;
    LIBMTP_mtpdevice_t* device = fake.openRawDeviceUncached(devices);
    std::free(devices);
    return device;
}

int sendNamed(FakeMtp& fake, LIBMTP_mtpdevice_t* device, const std::string& local, const char* name,
              uint32_t storage, uint32_t parent) {
    LIBMTP_file_t* file = fake.newFile();
    file->filename = strdup(name);
    file->filesize = std::filesystem::file_size(local);
    file->storage_id = storage;
    file->parent_id = parent;
    const int result = fake.sendFileFromFile(device, local.c_str(), file, nullptr, nullptr);
    fake.destroyFile(file);
    return result;
}

// A unit can hold two objects of one name; the folder it lives in must keep both, and their ids.
TEST(FakeMtpLive, ObjectsOfOneNameStayApartFromRunToRun) {
    testing::ScratchFolder folder;
    folder.write("internal/GPX/.gitkeep", "");
    const std::string one = folder.write("one.gpx", "first").string();
    const std::string two = folder.write("two.gpx", "second").string();
    uint32_t storage = 0;
    uint32_t gpx = 0;
    {
        FakeMtp fake;
        fake.live(folder.path().string());
        LIBMTP_mtpdevice_t* device = openUnit(fake);
        ASSERT_NE(device, nullptr);
        storage = fake.storages().at(0).id;
        gpx = fake.find(storage, "GPX")->id;
        ASSERT_EQ(sendNamed(fake, device, one, "Route.gpx", storage, gpx), 0);
        ASSERT_EQ(sendNamed(fake, device, two, "Route.gpx", storage, gpx), 0);
        fake.releaseDevice(device);
    }
    FakeMtp later;
    later.live(folder.path().string());
    LIBMTP_mtpdevice_t* device = openUnit(later);
    ASSERT_NE(device, nullptr);
    std::vector<std::pair<std::string, std::string>> held;
    for (const auto& object : later.children(storage, gpx))
        held.emplace_back(object.name, object.data);
    EXPECT_EQ(held, (std::vector<std::pair<std::string, std::string>>{{"Route.gpx", "first"},
                                                                      {"Route.gpx", "second"}}));
    later.releaseDevice(device);
}

}  // namespace
}  // namespace pathwright::kit
