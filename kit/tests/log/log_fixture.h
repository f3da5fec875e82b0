// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "log/app_log.h"
#include "testkit/xdg_home.h"

namespace pathwright::kit::testing {

/// Sends the app log to a fresh folder and its system-log copy to a list the test can read.
class LogTest : public ::testing::Test {
  protected:
    LogTest() : earlierFolder_(AppLog::file().parent_path()) {
        AppLog::useFolder(home.root() / "log");
        {
            std::lock_guard guard(systemLock());
            systemLines().clear();
        }
        AppLog::useSystemLog(&capture);
    }
    ~LogTest() override {
        AppLog::useSystemLog(nullptr);
        AppLog::useFolder(earlierFolder_);
    }

    static std::vector<std::pair<int, std::string>> systemLog() {
        AppLog::flush();
        std::lock_guard guard(systemLock());
        return systemLines();
    }

    /// The texts of the file's entries, time stamps cut off (a line without one is kept whole).
    static std::vector<std::string> entries() {
        std::vector<std::string> out;
        std::string all = AppLog::contents();
        size_t at = 0;
        while (at < all.size()) {
            size_t end = all.find('\n', at);
            if (end == std::string::npos) end = all.size();
            std::string line = all.substr(at, end - at);
            out.push_back(line.size() > 22 && line.compare(20, 2, "  ") == 0 ? line.substr(22)
                                                                             : line);
            at = end + 1;
        }
        return out;
    }

    testkit::XdgHome home;

  private:
    std::filesystem::path earlierFolder_;
    static std::mutex& systemLock() {
        static std::mutex lock;
        return lock;
    }
    static std::vector<std::pair<int, std::string>>& systemLines() {
        static std::vector<std::pair<int, std::string>> lines;
        return lines;
    }
    static void capture(int priority, const char* text) {
        std::lock_guard guard(systemLock());
        systemLines().emplace_back(priority, text);
    }
};

}  // namespace pathwright::kit::testing
