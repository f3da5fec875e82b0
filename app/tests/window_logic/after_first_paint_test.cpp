// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/after_first_paint.h"

#include <QApplication>
#include <QTest>
#include <stdexcept>
#include <string>
#include <vector>

#include "window/pathwright_app.h"
#include "window_fixture.h"

namespace pathwright::app {
namespace {

class AfterFirstPaintTest : public test::WindowTest {};

// Held from the main window's start to its first paint (well before the limit on the wait),
// then run in order; one that throws is logged and the rest still run.
TEST_F(AfterFirstPaintTest, WorkWaitsForTheMainWindowsFirstPaintAndRunsInOrder) {
    std::vector<std::string> ran;
    AfterFirstPaint::run([&] { ran.push_back("nothing waits"); });
    ASSERT_EQ(ran, std::vector<std::string>{"nothing waits"});

    auto& application = *static_cast<QApplication*>(QCoreApplication::instance());
    PathwrightApp app(application, recorded.actions());
    app.start({});
    AfterFirstPaint::run([&] { ran.push_back("first"); });
    AfterFirstPaint::run([] { throw std::runtime_error("a fault"); });
    AfterFirstPaint::run([&] { ran.push_back("second"); });
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_TRUE(AfterFirstPaint::waiting());

    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 3; }, 2000));
    EXPECT_EQ(ran, (std::vector<std::string>{"nothing waits", "first", "second"}));
    EXPECT_TRUE(logged("a fault"));
    AfterFirstPaint::run([&] { ran.push_back("after"); });
    EXPECT_EQ(ran.back(), "after");
}

}  // namespace
}  // namespace pathwright::app
