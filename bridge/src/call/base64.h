#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pathwright::bridge::call {

/// Standard base64 (RFC 4648 alphabet, "=" padding), the form answers carry bytes in.
std::string base64(std::span<const std::uint8_t> bytes);

}  // namespace pathwright::bridge::call

namespace pathwright::bridge::call {

/// Bytes of standard base64 text (padding required), or the reason the text is not base64.
struct Unbase64 {
    std::string bytes;
    std::string error;
};
Unbase64 unbase64(std::string_view text);

}  // namespace pathwright::bridge::call
