// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/shared_code_log.h"

namespace pathwright::kit::track_kit {

// The error lines of the app log since the last look.
struct Lines {
    // Held by take and by the fixture's log callback whenever they touch errors.
    std::mutex mutex;
    std::vector<std::string> errors;
    // Hands over the lines and leaves the list empty, so each check sees only what came after the
    // one before.
    std::vector<std::string> take() {
        std::lock_guard hold(mutex);
        return std::exchange(errors, {});
    }
};

// A static in an inline function is one object for the whole program, so every test file shares
// these lines.
inline Lines& captured() {
    static Lines lines;
    return lines;
}

// Answers every call with fixed texts, so broken answers of the core can be tried.
struct CannedCore {
    static inline std::string answer;
    static inline std::string error;
    static inline std::string lastArguments;
    // Empty text becomes null, which is how can() expresses no answer or no error. The copy comes
    // from malloc to match std::free below.
    static char* copy(const std::string& text) {
        if (text.empty()) return nullptr;
        char* out = static_cast<char*>(std::malloc(text.size() + 1));
        std::memcpy(out, text.c_str(), text.size() + 1);
        return out;
    }
    static char* call(const char*, const char* arguments, char** errorOut) {
        lastArguments = arguments;
        *errorOut = copy(error);
        return copy(answer);
    }
    static char* callBytes(const char* command, const char* arguments, const std::uint8_t*,
                           std::size_t, char** errorOut) {
        return call(command, arguments, errorOut);
    }
    static void free(char* text) { std::free(text); }
};

class TrackKit : public ::testing::Test {
  protected:
    void SetUp() override {
        SharedCodeLog::start(DeviceLog([](const std::string&) {},
                                       [](const std::string& line) {
                                           std::lock_guard hold(captured().mutex);
                                           captured().errors.push_back(line);
                                       }));
        // The list outlives each test, so lines left unread by an earlier one are dropped here.
        captured().take();
    }
    void TearDown() override {
        // Runs after the test body's locals have ended, so their closing calls still reach the
        // canned core.
        if (canned_) Bridge::useEntries(real_);
        SharedCodeLog::start(DeviceLog::silent());
    }
    void can(std::string answer, std::string error = {}) {
        CannedCore::answer = std::move(answer);
        CannedCore::error = std::move(error);
        // Swaps the entries only once. A second swap would store the canned entries in real_, and
        // TearDown could not bring the real ones back.
        if (!canned_) {
            real_ = Bridge::useEntries({CannedCore::call, CannedCore::callBytes, CannedCore::free});
            canned_ = true;
        }
    }
    bool canned_ = false;
    CoreEntries real_{};
};

}  // namespace pathwright::kit::track_kit
