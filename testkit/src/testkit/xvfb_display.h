// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <string>

#include "testkit/xdg_home.h"

namespace pathwright::testkit {

/// An Xvfb server of its own for as long as it lives: the server picks a free display number
/// (so tests running in parallel never meet), DISPLAY points at it and Qt is told to use it
/// instead of the offscreen platform; the server stops and the variables come back after.
class XvfbDisplay {
  public:
    /// Starts the server with one screen of this size and depth and waits until it answers.
    explicit XvfbDisplay(int width = 1024, int height = 768, int depth = 24);
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    /// Whether the server is up; when not, error() says why.
    bool running() const { return server_ > 0; }
    const std::string& error() const { return error_; }
    /// The display name, ":N".
    const std::string& name() const { return name_; }

  private:
    pid_t server_ = -1;
    std::string name_;
    std::string error_;
    Environment environment_;
};

}  // namespace pathwright::testkit
