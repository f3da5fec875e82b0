// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/main_window.h"

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QImage>
#include <QTest>

#include "look/paper.h"
#include "window_harness.h"

namespace pathwright::app {
namespace {

// The picture made ahead is the one the first paint writes into: had the paint made another
// (a size that changed in between), its pages would fault in on the main thread after all.
TEST(MainWindowFirstPaint, WritesIntoThePictureMadeAhead) {
    MainWindow window;
    window.prepareFirstPaint();
    ASSERT_NE(window.backingStore(), nullptr);
    const auto* ahead = dynamic_cast<const QImage*>(window.backingStore()->paintDevice());
    ASSERT_NE(ahead, nullptr);
    const QSize size = ahead->size();
    const uchar* bits = ahead->constBits();
    bool painted = false;
    QObject::connect(&window, &MainWindow::firstPainted, [&] { painted = true; });
    window.setContent(new look::PaperBackground);
    ASSERT_TRUE(windowtest::showOnScreen(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted; }, 5000));
    const auto* written = dynamic_cast<const QImage*>(window.backingStore()->paintDevice());
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->size(), size);
    EXPECT_EQ(written->constBits(), bits);
}

}  // namespace
}  // namespace pathwright::app
