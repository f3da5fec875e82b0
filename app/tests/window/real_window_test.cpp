// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QFrame>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "testkit/peers.h"
#include "window_harness.h"

namespace pathwright::app {
namespace {

using windowtest::centreIs;
using windowtest::centreText;

const QColor red(200, 30, 30);
const QColor green(30, 160, 60);

// A top-level window with a button and a swatch the button turns from red to green.
struct SwatchWindow {
    QWidget window;
    QPushButton* button = nullptr;
    QFrame* swatch = nullptr;

    SwatchWindow() {
        window.setWindowTitle("Pathwright window test");
        window.resize(240, 200);
        auto* layout = new QVBoxLayout(&window);
        button = new QPushButton("Turn green", &window);
        swatch = new QFrame(&window);
        swatch->setMinimumSize(120, 100);
        swatch->setAutoFillBackground(true);
        paint(red);
        layout->addWidget(button);
        layout->addWidget(swatch);
        QObject::connect(button, &QPushButton::clicked, swatch, [this] { paint(green); });
    }

    void paint(QColor colour) {
        QPalette palette = swatch->palette();
        palette.setColor(QPalette::Window, colour);
        swatch->setPalette(palette);
    }
};

TEST(RealWindow, AClickOnTheButtonChangesWhatTheScreenShows) {
    SwatchWindow shown;
    ASSERT_TRUE(windowtest::showOnScreen(shown.window));
    const QImage before =
        windowtest::waitForScreen(*shown.swatch, [](const QImage& s) { return centreIs(s, red); });
    ASSERT_TRUE(centreIs(before, red)) << centreText(before);

    QTest::mouseClick(shown.button, Qt::LeftButton);
    const QImage after = windowtest::waitForScreen(
        *shown.swatch, [](const QImage& s) { return centreIs(s, green); });
    EXPECT_TRUE(centreIs(after, green)) << centreText(after);
}

// The same click as a user's: a pointer event the X server delivers, not one Qt makes up.
TEST(RealWindow, APointerClickFromTheServerReachesTheButton) {
    PW_NEED_PEER("xdotool");
    SwatchWindow shown;
    ASSERT_TRUE(windowtest::showOnScreen(shown.window));
    int clicks = 0;
    QObject::connect(shown.button, &QPushButton::clicked, [&] { ++clicks; });

    const QPoint centre = shown.button->mapToGlobal(shown.button->rect().center());
    const testkit::PeerRun click =
        testkit::runPeer("xdotool", {"mousemove", "--sync", std::to_string(centre.x()),
                                     std::to_string(centre.y()), "click", "1"});
    ASSERT_TRUE(click.ok()) << click.output();

    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks == 1; }, 5000));
    const QImage after = windowtest::waitForScreen(
        *shown.swatch, [](const QImage& s) { return centreIs(s, green); });
    EXPECT_TRUE(centreIs(after, green)) << centreText(after);
}

}  // namespace
}  // namespace pathwright::app
