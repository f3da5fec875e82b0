#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pathwright::bridge::call {

/// Standard base64 (RFC 4648 alphabet, "=" padding), the form answers carry bytes in.
std::string base64(std::span<const std::uint8_t> bytes);

}  // namespace pathwright::bridge::call
