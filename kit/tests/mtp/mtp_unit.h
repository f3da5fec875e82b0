// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "device/device_log.h"
#include "mtp/fake/fake_mtp.h"
#include "mtp/mtp_session.h"
#include "testkit/temp_folder.h"

namespace pathwright::kit::testing {

/// A temporary folder that files of a test are written into.
class ScratchFolder : public testkit::TempFolder {
  public:
    ScratchFolder() : TempFolder("pw-mtp") {}

    /// Writes a file of this content into the folder and gives its path.
    std::filesystem::path write(const std::string& name, const std::string& content) const {
        auto const file = path() / name;
        testkit::writeFile(file, content);
        return file;
    }
};

/// A fault on the call, with these texts on the stack, on one target or any.
inline FakeFault failing(FakeCall call, std::vector<std::string> errors = {},
                         std::optional<uint32_t> target = std::nullopt) {
    FakeFault fault;
    fault.call = call;
    fault.errors = std::move(errors);
    fault.target = target;
    return fault;
}

/// A session on a fake of the test's own, with its device released when it goes, also when an
/// assertion ends the test early.
struct OpenedUnit {
    OpenedUnit(FakeMtp& unit, DeviceLog log)
        : fake(unit),
          device(openDevice(unit)),
          session(MTPSession::open(unit, device, unit.vendorID, unit.productID, std::move(log))) {}
    ~OpenedUnit() {
        session = Result<std::unique_ptr<MTPSession>>(DeviceError::notConnected());
        fake.releaseDevice(device);
    }
    OpenedUnit(const OpenedUnit&) = delete;
    OpenedUnit& operator=(const OpenedUnit&) = delete;

    static LIBMTP_mtpdevice_t* openDevice(FakeMtp& unit) {
        LIBMTP_raw_device_t raw{};
        raw.device_entry.vendor_id = unit.vendorID;
        raw.device_entry.product_id = unit.productID;
        return unit.openRawDeviceUncached(&raw);
    }

    FakeMtp& fake;
    LIBMTP_mtpdevice_t* device;
    Result<std::unique_ptr<MTPSession>> session;
};

inline std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(PW_SOURCE_DIR) / "kit/tests/mtp/fixtures" / name;
}

/// A fake unit, one device opened on it, and the lines the session logged.
class MtpUnit : public ::testing::Test {
  protected:
    FakeMtp fake;
    std::vector<std::string> notes;
    std::vector<std::string> errors;

    ~MtpUnit() override {
        if (device_) fake.releaseDevice(device_);
    }

    DeviceLog log() {
        return DeviceLog([this](const std::string& line) { notes.push_back(line); },
                         [this](const std::string& line) { errors.push_back(line); });
    }

    LIBMTP_mtpdevice_t* device() {
        if (!device_) {
            LIBMTP_raw_device_t raw{};
            raw.device_entry.vendor_id = fake.vendorID;
            raw.device_entry.product_id = fake.productID;
            device_ = fake.openRawDeviceUncached(&raw);
        }
        return device_;
    }

    void loadFixture(const std::string& name) {
        auto problem = fake.load(fixture(name).string());
        ASSERT_FALSE(problem) << *problem;
    }

    /// Opens a session; the error when it fails.
    Result<std::unique_ptr<MTPSession>> open() {
        return MTPSession::open(fake, device(), fake.vendorID, fake.productID, log());
    }

    /// Opens a session that must open.
    std::unique_ptr<MTPSession> session() {
        auto opened = open();
        if (!opened) {
            ADD_FAILURE() << opened.error().errorDescription();
            return nullptr;
        }
        return std::move(*opened);
    }

    bool logged(const std::vector<std::string>& lines, const std::string& text) const {
        for (auto const& line : lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    std::string allErrors() const {
        std::string text;
        for (auto const& line : errors) text += line + "\n";
        return text;
    }

  private:
    LIBMTP_mtpdevice_t* device_ = nullptr;
};

}  // namespace pathwright::kit::testing
