/*
 * Checks the shared controls as a user meets them on screen: the button's hover colour, how far
 * out a click still counts, the cursor shapes, and that a dark application palette changes
 * nothing. Each test builds its own ControlsWindow and shows it before mapping points or reading
 * pixels, so click counts start at zero. The hover test moves the X pointer through xdotool and
 * waits for the screen to change, while the click test sends Qt mouse events and needs no xdotool.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>

#include "look/controls.h"
#include "look/link_pointer.h"
#include "look/paper.h"
#include "look/theme.h"
#include "testkit/peers.h"
#include "window_harness.h"

namespace pathwright::app {
namespace {

using look::Theme;

// The shared controls on paper, as a panel shows them.
struct ControlsWindow {
    look::PaperBackground window;
    look::InkButton* ink = nullptr;
    look::PlainLabelButton* link = nullptr;
    look::CheckSquare* square = nullptr;
    look::QuietLine* quiet = nullptr;
    int squareClicks = 0;

    ControlsWindow() {
        window.setWindowTitle("Pathwright look");
        window.resize(320, 200);
        auto* column = new QVBoxLayout(&window);
        auto* line = new QHBoxLayout;
        ink = new look::InkButton("SEND TO GPS");
        link = new look::PlainLabelButton("SHOW THE LOG");
        look::linkPointer(link);
        square = new look::CheckSquare(false);
        // The handler flips the square, so one click from its starting state turns it on, which
        // the ink pixel check in the click test relies on.
        QObject::connect(square, &QAbstractButton::clicked, [this] {
            ++squareClicks;
            square->setIsOn(!square->isOn());
        });
        line->addWidget(square);
        line->addWidget(ink);
        line->addWidget(link);
        line->addStretch();
        // The line has no parent widget until now, so neither have its three controls; joining the
        // column makes them children of window, which deletes them with itself.
        column->addLayout(line);
        quiet = new look::QuietLine("Nothing to send yet");
        column->addWidget(quiet);
        column->addStretch();
    }
};

bool moveTo(QPoint global) {
    const testkit::PeerRun move = testkit::runPeer(
        "xdotool", {"mousemove", "--sync", std::to_string(global.x()), std::to_string(global.y())});
    return move.ok();
}

// Each channel has its own tolerance of 3 and alpha is ignored: 10,10,10 is near 13,7,13 but not
// 14,10,10.
bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

// Samples a pixel of the button's own fill, left of its title.
QColor fillOf(const QImage& shot) { return shot.pixelColor(3, shot.height() / 2); }

TEST(LookControls, TheInkButtonTurnsSignalUnderThePointerAndBack) {
    PW_NEED_PEER("xdotool");
    ControlsWindow shown;
    ASSERT_TRUE(windowtest::showOnScreen(shown.window));
    // Bare paper near the bottom right corner of the 320 by 200 window, so the button starts
    // without a pointer over it.
    ASSERT_TRUE(moveTo(shown.window.mapToGlobal(QPoint(300, 190))));
    QImage shot = windowtest::waitForScreen(
        *shown.ink, [](const QImage& s) { return near(fillOf(s), Theme::ink()); });
    ASSERT_TRUE(near(fillOf(shot), Theme::ink())) << fillOf(shot).name().toStdString();

    ASSERT_TRUE(moveTo(shown.ink->mapToGlobal(shown.ink->rect().center())));
    shot = windowtest::waitForScreen(
        *shown.ink, [](const QImage& s) { return near(fillOf(s), Theme::signal()); });
    EXPECT_TRUE(near(fillOf(shot), Theme::signal())) << fillOf(shot).name().toStdString();
    shown.window.grab().save(QString::fromUtf8(::testing::TempDir()) + "look-controls.png");

    ASSERT_TRUE(moveTo(shown.window.mapToGlobal(QPoint(300, 190))));
    shot = windowtest::waitForScreen(*shown.ink,
                                     [](const QImage& s) { return near(fillOf(s), Theme::ink()); });
    EXPECT_TRUE(near(fillOf(shot), Theme::ink())) << fillOf(shot).name().toStdString();
}

TEST(LookControls, AClickNearTheTickBoxCountsAndOneFurtherOutDoesNot) {
    ControlsWindow shown;
    ASSERT_TRUE(windowtest::showOnScreen(shown.window));
    const QRect box = look::CheckSquare::boxRect().toRect();
    // 5 pixels left of the box is inside the 27-pixel widget; 7 pixels left is outside it.
    const QPoint fiveOutside = shown.square->mapTo(&shown.window, QPoint(box.left() - 5, 13));
    const QPoint sevenOutside = shown.square->mapTo(&shown.window, QPoint(box.left() - 7, 13));
    // Sent to the window rather than to the square, so Qt itself finds the widget under the point;
    // a click sent straight to the square would skip what is tested.
    QTest::mouseClick(shown.window.window()->windowHandle(), Qt::LeftButton, {}, fiveOutside);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.squareClicks == 1; }, 5000));
    QTest::mouseClick(shown.window.window()->windowHandle(), Qt::LeftButton, {}, sevenOutside);
    // That nothing happens cannot be waited for, so pending events are run before the count is
    // read again.
    QApplication::processEvents();
    EXPECT_EQ(shown.squareClicks, 1);

    const QImage on = windowtest::waitForScreen(
        *shown.square, [](const QImage& s) { return near(s.pixelColor(8, 8), Theme::ink()); });
    EXPECT_TRUE(near(on.pixelColor(8, 8), Theme::ink()));
}

TEST(LookControls, ALinkShowsThePointingHand) {
    ControlsWindow shown;
    ASSERT_TRUE(windowtest::showOnScreen(shown.window));
    EXPECT_EQ(shown.link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(shown.ink->cursor().shape(), Qt::ArrowCursor);
}

// Cards and panels are always light: the desktop's dark theme must not reach them.
TEST(LookControls, ADarkApplicationPaletteChangesNoPixel) {
    ControlsWindow shown;
    ASSERT_TRUE(windowtest::showOnScreen(shown.window));
    const QImage before = shown.window.grab().toImage();
    const QPalette original = QApplication::palette();
    QPalette dark(QColor(30, 30, 30), QColor(20, 20, 20));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    QApplication::setPalette(dark);
    const QImage after = shown.window.grab().toImage();
    // The palette belongs to the whole application, so it goes back before the comparison and
    // later tests start from the old one.
    QApplication::setPalette(original);
    EXPECT_EQ(before, after);
}

}  // namespace
}  // namespace pathwright::app
