// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace pathwright::app {

/// Start-up work the first frame need not wait for (the network watch, settings writes that
/// sync to disk): it runs once the main window has been painted, or at once when no main window
/// waits for its first paint (a command, a scripted run, a test). Used on the main thread.
class AfterFirstPaint {
  public:
    AfterFirstPaint() = delete;

    /// Runs job now, or after the first paint when a main window waits for one.
    static void run(std::function<void()> job);
    /// A main window is about to be painted first: jobs wait for painted(), or for a few
    /// seconds at most, so a window never painted (hidden, minimised) holds nothing back.
    static void expect();
    /// The first paint is done: the waiting jobs run in order, later ones at once.
    static void painted();
    /// Whether jobs are held now.
    static bool waiting();
};

}  // namespace pathwright::app
