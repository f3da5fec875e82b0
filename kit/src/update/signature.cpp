// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/signature.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

namespace pathwright::kit {
namespace {

// Reads minisign public keys and checks a file against a minisign signature. Both texts are split
// into lines that are views into the caller's text, and their base64 lines are decoded to bytes of
// a fixed length. A check first settles the layout and the key id, then verifies the file's
// signature, and last the second signature, which covers the first one and the trusted comment.
// Parsing a key and checking a file both start libsodium through sodiumReady before they use it.
constexpr std::size_t keyBytes = 2 + 8 + 32;
// Keys and signatures begin alike: two algorithm letters, then the key id at offset 2, with the
// key or the signature itself from offset 10 on.
constexpr std::size_t signatureBytes = 2 + 8 + 64;

std::optional<std::vector<std::uint8_t>> fromBase64(std::string_view text) {
    // libsodium takes no null buffers, and an empty text holds no key or signature anyway.
    if (text.empty()) return std::nullopt;
    std::vector<std::uint8_t> out(text.size());
    std::size_t length = 0;
    // With no characters to ignore and no end pointer given, a stray character or anything after
    // the base64 makes the decoding fail rather than stop early. The output can't overflow, as
    // four characters give at most three bytes.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    out.resize(length);
    return out;
}

std::string_view trimmedLine(std::string_view line) {
    // Only the line end goes: the trusted comment is signed byte for byte.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = std::min(text.find('\n', at), text.size());
        lines.push_back(trimmedLine(text.substr(at, end - at)));
        at = end + 1;
    }
    return lines;
}

bool sodiumReady() {
    // sodium_init returns 1 when the library was already started, so only a negative value is a
    // failure. The result is kept for the life of the process; a failed start is not tried again.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

std::optional<SigningKey> SigningKey::parse(std::string_view text) {
    if (!sodiumReady()) return std::nullopt;
    for (std::string_view line : linesOf(text)) {
        if (line.empty() || line.substr(0, 18) == "untrusted comment:") continue;
        auto bytes = fromBase64(line);
        // The first line that is neither blank nor a comment decides: if it is no key, later lines
        // are not tried.
        if (!bytes || bytes->size() != keyBytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
            return std::nullopt;
        SigningKey key;
        std::copy_n(bytes->begin() + 2, 8, key.id.begin());
        std::copy_n(bytes->begin() + 10, 32, key.key.begin());
        return key;
    }
    return std::nullopt;
}

std::string SigningKey::idText() const {
    // minisign reads the id as a little-endian number.
    std::string text;
    char digits[3];
    // Runs from the last byte to the first: an id stored as 01 02 03 04 05 06 07 08 reads
    // "0807060504030201".
    for (std::size_t i = id.size(); i-- > 0;) {
        std::snprintf(digits, sizeof digits, "%02X", id[i]);
        text += digits;
    }
    return text;
}

base::Result<void, std::string> checkSignature(const std::filesystem::path& file,
                                               std::string_view signature, const SigningKey& key) {
    if (!sodiumReady()) return std::string("the signature library did not start");
    const auto lines = linesOf(signature);
    if (lines.size() < 4 || lines[0].substr(0, 18) != "untrusted comment:" ||
        lines[2].substr(0, 17) != "trusted comment: ")
        return std::string("its signature file is not a minisign signature");
    const auto sig = fromBase64(lines[1]);
    const auto global = fromBase64(lines[3]);
    if (!sig || sig->size() != signatureBytes || !global || global->size() != crypto_sign_BYTES ||
        (*sig)[0] != 'E' || ((*sig)[1] != 'd' && (*sig)[1] != 'D'))
        return std::string("its signature file is not a minisign signature");
    // The id is only a label and proves nothing; comparing it first lets a wrong key be named as
    // the reason instead of a signature that does not match.
    if (!std::equal(key.id.begin(), key.id.end(), sig->begin() + 2))
        return "it is signed with another key than " + key.idText();
    const bool prehashed = (*sig)[1] == 'D';
    const std::uint8_t* ed = sig->data() + 10;

    std::ifstream in(file, std::ios::binary);
    if (!in) return std::string("the download could not be read");
    int failed = 0;
    // A "D" signature covers the 64-byte BLAKE2b hash of the file, so the file can be read in
    // pieces; a "d" signature covers the file's own bytes, which must all be in memory at once.
    if (prehashed) {
        crypto_generichash_state state;
        crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
        std::vector<char> buffer(1 << 20);
        // The last read usually comes up short and sets the fail bit, yet its bytes count: 2.5 MiB
        // are hashed as 1, 1 and 0.5 MiB before the loop ends.
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                      static_cast<unsigned long long>(in.gcount()));
        }
        if (in.bad()) return std::string("the download could not be read");
        unsigned char hash[crypto_generichash_BYTES_MAX];
        crypto_generichash_final(&state, hash, sizeof hash);
        failed = crypto_sign_verify_detached(ed, hash, sizeof hash, key.key.data());
    } else {
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        if (in.bad()) return std::string("the download could not be read");
        failed = crypto_sign_verify_detached(
            ed, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), key.key.data());
    }
    if (failed != 0) return std::string("its signature does not match it");
    // The trusted comment is signed together with the signature itself.
    const std::string_view comment = lines[2].substr(17);
    // Only the 64 signature bytes go in, without the letters and the id; a comment of 11 bytes
    // makes a message of 75.
    std::vector<std::uint8_t> signedComment(ed, ed + 64);
    signedComment.insert(signedComment.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(global->data(), signedComment.data(), signedComment.size(),
                                    key.key.data()) != 0)
        return std::string("the trusted comment of its signature was changed");
    return {};
}

}  // namespace pathwright::kit
