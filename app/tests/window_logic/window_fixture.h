// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QUrl>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../look/look_application.h"
#include "../platform/fake_desktop.h"
#include "log/app_log.h"
#include "testkit/temp_folder.h"
#include "window/window_actions.h"

namespace pathwright::app::test {

/// The app state's side of the windows, as far as they reach it: what was asked, how often.
struct RecordedActions {
    std::map<std::string, int> calls;
    std::vector<QList<QUrl>> opened;

    WindowActions actions() {
        WindowActions a;
        auto count = [this](std::string name) { return [this, name] { ++calls[name]; }; };
        a.open = [this](const QList<QUrl>& urls) { opened.push_back(urls); };
        a.chooseFiles = count("chooseFiles");
        a.refreshDevice = count("refreshDevice");
        a.showSettings = count("showSettings");
        a.showWhatsNew = count("showWhatsNew");
        a.showHistoryFolder = count("showHistoryFolder");
        a.removeScratch = count("removeScratch");
        return a;
    }
};

/// An application, a fake desktop and a log of the test's own.
class WindowTest : public ::testing::Test {
  protected:
    WindowTest() : earlier_(kit::AppLog::file().parent_path()) {
        look::test::needApplication();
        kit::AppLog::useFolder(folder.path());
    }
    ~WindowTest() override { kit::AppLog::useFolder(earlier_); }

    static bool logged(const std::string& text) {
        return kit::AppLog::contents().find(text) != std::string::npos;
    }

    testkit::TempFolder folder{"windows", std::filesystem::temp_directory_path()};
    FakeDesktop desktop;
    RecordedActions recorded;

  private:
    std::filesystem::path earlier_;
};

}  // namespace pathwright::app::test
