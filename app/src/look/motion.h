// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pathwright::look {

/// Whether the look animates. Off in tests and scripted runs, where every animation jumps to
/// its end so that a screenshot shows the final state.
class Motion {
  public:
    static bool enabled() { return enabled_; }
    static void setEnabled(bool on) { enabled_ = on; }
    /// The duration an animation of `ms` milliseconds runs: 0 while motion is off.
    static int duration(int ms) { return enabled_ ? ms : 0; }

  private:
    static inline bool enabled_ = true;
};

}  // namespace pathwright::look
