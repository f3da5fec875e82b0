// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device/device_log.h"
#include "operations/device_operations.h"
#include "testkit/temp_folder.h"

namespace pathwright::kit::testing {

/// Temporary Backups and scratch folders, a clock that stands still, and a log that keeps lines.
class OperationsFolders : public ::testing::Test {
  protected:
    // Backups is only named here, not created, so the operations have to cope with its absence. A
    // derived fixture that overrides this has to call it before using any of the paths.
    void SetUp() override {
        root = folder_.path();
        backups = root / "Backups";
        temporary = root / "tmp";
        std::filesystem::create_directories(temporary);
    }

    // The log's callbacks write into this fixture's vectors, so it must not outlive the fixture.
    DeviceLog log() {
        return DeviceLog([this](const std::string& line) { notes.push_back(line); },
                         [this](const std::string& line) { errors.push_back(line); });
    }
    // Reads now on each call, so a test that changes now moves the clock for operations that
    // already exist.
    DeviceOperations::Clock clock() {
        return [this] { return now; };
    }
    std::string stamp() const { return DeviceOperations::timeStamp(now); }

    /// Names in a folder, sorted; dot files included.
    static std::vector<std::string> listing(const std::filesystem::path& folder) {
        // With the error code, a missing folder gives an empty list instead of an exception.
        std::vector<std::string> names;
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error))
            names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A file that is missing or cannot be opened reads as an empty string, the same as an empty
    // file.
    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static std::vector<std::uint8_t> bytes(const std::string& text) {
        return {text.begin(), text.end()};
    }

    testkit::TempFolder folder_{"pw-ops"};
    std::filesystem::path root, backups, temporary;
    std::vector<std::string> notes, errors;
    std::chrono::system_clock::time_point now =
        std::chrono::system_clock::time_point(std::chrono::seconds(1715000000));
};

}  // namespace pathwright::kit::testing
