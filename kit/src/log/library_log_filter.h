// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pathwright::kit {

/// Which lines that libmtp and libusb print on standard error are worth the app log.
class LibraryLogFilter {
  public:
    /// Longest text logged, in user-perceived characters; longer ones are cut and end in "…".
    static constexpr std::size_t longest = 400;

    /// The trimmed line to log, or nothing when it is noise: not the libraries' own, a hex dump,
    /// a complaint about a device libmtp does not know, or about a device of another maker.
    static std::optional<std::string> filtered(std::string_view line);
};

}  // namespace pathwright::kit
