// SPDX-License-Identifier: GPL-3.0-or-later
#include "look_application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "async/background.h"
#include "look/motion.h"

namespace pathwright::look::test {
namespace {

class ApplicationEnvironment : public testing::Environment {
  public:
    void TearDown() override {
        // A layer still painting on the pool uses the application's own painting threads, which
        // go with it.
        app::Background::pool().waitForDone();
        application.reset();
    }
    std::unique_ptr<QApplication> application;
};

ApplicationEnvironment* const environment = static_cast<ApplicationEnvironment*>(
    testing::AddGlobalTestEnvironment(new ApplicationEnvironment));

}  // namespace

void needApplication() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "pathwright-app-tests";
    static char* argv[] = {name, nullptr};
    environment->application = std::make_unique<QApplication>(argc, argv);
    Motion::setEnabled(false);
}

}  // namespace pathwright::look::test
