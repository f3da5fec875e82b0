// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pathwright::kit {

/// A UUID held as its 16 bytes, so ids written in either case compare as one value.
class Uuid {
  public:
    Uuid() = default;

    /// A new random version-4 UUID.
    static Uuid random();
    /// The 36-character 8-4-4-4-12 hexadecimal form, either case; none for any other text.
    static std::optional<Uuid> parse(std::string_view text);

    /// The 36-character form in upper case, as the app side always writes ids.
    std::string text() const;

    friend auto operator<=>(const Uuid&, const Uuid&) = default;

  private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace pathwright::kit
