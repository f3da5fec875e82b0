// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <functional>
#include <string>

class QWidget;

namespace pathwright::app::windowtest {

/// Shows the widget as a top-level window at this place on the screen and waits until the
/// server has drawn it; false when it never appeared.
bool showOnScreen(QWidget& window, QPoint topLeft = {40, 40});

/// What the X server shows of the widget now: its pixels read back from the screen, not a
/// rendering of the widget, so only what really reached the display is in it.
QImage screenshot(const QWidget& widget);

/// Waits (running the event loop) until the screenshot of the widget satisfies the check;
/// gives the last screenshot either way.
QImage waitForScreen(const QWidget& widget, const std::function<bool(const QImage&)>& check,
                     int timeoutMs = 5000);

/// Moves the X server's pointer there with xdotool and waits until it is there, so Qt sees the
/// enter and leave a person causes; false when xdotool failed.
bool movePointer(QPoint global);

/// A quick drag with the left button from start to end, let go while still moving: eight moves
/// 10 ms apart in one xdotool run, so starting a process cannot pause the hand before the
/// release; returns once xdotool is done, false when it failed.
bool flick(QPoint start, QPoint end);

/// Whether the pixel at the centre of the image is this colour, give or take a few steps.
bool centreIs(const QImage& image, QColor colour);

/// Describes the centre pixel, for a failure message.
std::string centreText(const QImage& image);

}  // namespace pathwright::app::windowtest
