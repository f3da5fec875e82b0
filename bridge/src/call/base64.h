// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pathwright::bridge::call {

/// Standard base64 (RFC 4648 alphabet, "=" padding), the form answers carry bytes in.
std::string base64(std::span<const std::uint8_t> bytes);

/// Writes base64 onto the end of a text piece by piece, the same as of all the pieces at once,
/// so a long answer never needs its bytes whole beside their text.
class Base64Appender {
  public:
    explicit Base64Appender(std::string& text);
    void append(std::span<const std::uint8_t> bytes);
    /// Writes the last group with its padding; call once, after the last piece.
    void finish();

  private:
    std::string& text_;
    std::uint8_t pending_[3] = {};
    std::size_t pendingCount_ = 0;
};

}  // namespace pathwright::bridge::call

namespace pathwright::bridge::call {

/// Bytes of standard base64 text (padding required), or the reason the text is not base64.
struct Unbase64 {
    std::string bytes;
    std::string error;
};
Unbase64 unbase64(std::string_view text);

}  // namespace pathwright::bridge::call
