// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_harness.h"

#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <string>

#include "testkit/peers.h"

namespace pathwright::app::windowtest {

bool showOnScreen(QWidget& window, QPoint topLeft) {
    window.move(topLeft);
    window.show();
    window.raise();
    window.activateWindow();
    return QTest::qWaitForWindowExposed(&window);
}

QImage screenshot(const QWidget& widget) {
    QScreen* screen = widget.screen() ? widget.screen() : QGuiApplication::primaryScreen();
    const QPoint at = widget.mapToGlobal(QPoint(0, 0));
    // Window 0 is the root window: the pixels the server shows at that place.
    return screen->grabWindow(0, at.x(), at.y(), widget.width(), widget.height()).toImage();
}

QImage waitForScreen(const QWidget& widget, const std::function<bool(const QImage&)>& check,
                     int timeoutMs) {
    QImage shot;
    // The caller checks the screenshot itself, so its failure message can show what was seen.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            shot = screenshot(widget);
            return check(shot);
        },
        timeoutMs));
    return shot;
}

bool movePointer(QPoint global) {
    // xdotool's --sync waits for a move, so a move to where the pointer already is would hang.
    if (QCursor::pos() == global) return true;
    return testkit::runPeer("xdotool", {"mousemove", "--sync", std::to_string(global.x()),
                                        std::to_string(global.y())})
        .ok();
}

bool flick(QPoint start, QPoint end) {
    if (!testkit::runPeer("xdotool", {"mousemove", "--sync", std::to_string(start.x()),
                                      std::to_string(start.y()), "mousedown", "1"})
             .ok())
        return false;
    QTest::qWait(30);
    QStringList moves;
    for (int step = 1; step <= 8; ++step) {
        const QPoint at = start + (end - start) * step / 8;
        moves << "mousemove" << QString::number(at.x()) << QString::number(at.y()) << "sleep"
              << "0.01";
    }
    moves << "mouseup"
          << "1";
    // Run beside the event loop, which must take the moves as they come.
    QProcess drag;
    drag.start("xdotool", moves);
    if (!QTest::qWaitFor([&] { return drag.state() == QProcess::NotRunning; }, 5000)) return false;
    return drag.exitStatus() == QProcess::NormalExit && drag.exitCode() == 0;
}

bool centreIs(const QImage& image, QColor colour) {
    if (image.isNull()) return false;
    const QColor seen = image.pixelColor(image.width() / 2, image.height() / 2);
    return std::abs(seen.red() - colour.red()) <= 3 &&
           std::abs(seen.green() - colour.green()) <= 3 &&
           std::abs(seen.blue() - colour.blue()) <= 3;
}

std::string centreText(const QImage& image) {
    if (image.isNull()) return "no screenshot";
    return image.pixelColor(image.width() / 2, image.height() / 2).name().toStdString();
}

}  // namespace pathwright::app::windowtest
