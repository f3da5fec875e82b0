// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "testkit/temp_folder.h"

namespace pathwright::testkit {

/// Sets environment variables for as long as it lives and puts the earlier values back after.
class Environment {
  public:
    Environment() = default;
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    /// Sets the variable, or unsets it for none.
    void put(const std::string& name, const std::optional<std::string>& value);

  private:
    std::map<std::string, std::optional<std::string>> earlier_;
};

/// A fresh HOME and XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME and XDG_RUNTIME_DIR for as
/// long as it lives (root()/home, /config, /data, /state, /runtime; only home and runtime are
/// made), so a test never sees the user's real folders; the earlier variables come back after.
class XdgHome {
  public:
    XdgHome();
    XdgHome(const XdgHome&) = delete;
    XdgHome& operator=(const XdgHome&) = delete;

    const std::filesystem::path& root() const { return folder_.path(); }
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return folder_ / relative;
    }

    /// Sets another variable (or unsets it, for none) until this home ends.
    void put(const std::string& name, const std::optional<std::filesystem::path>& value);

  private:
    // Declared first so that the variables come back before the folder goes.
    TempFolder folder_;
    Environment environment_;
};

}  // namespace pathwright::testkit
