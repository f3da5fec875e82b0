// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace pathwright::kit {

/// A minisign public key: its 8-byte id and the Ed25519 key.
struct SigningKey {
    std::array<std::uint8_t, 8> id{};
    std::array<std::uint8_t, 32> key{};

    /// The key from a minisign .pub file's text or from its base64 line alone.
    static std::optional<SigningKey> parse(std::string_view text);
    /// The id as minisign shows it: 16 upper-case hexadecimal digits.
    std::string idText() const;
};

/// Checks a file against a minisign signature (prehashed or legacy Ed25519, with its signed
/// trusted comment). The error is the reason in a few words.
base::Result<void, std::string> checkSignature(const std::filesystem::path& file,
                                               std::string_view signature, const SigningKey& key);

}  // namespace pathwright::kit
