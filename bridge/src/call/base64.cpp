// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/base64.h"

namespace pathwright::bridge::call {

namespace {

// Turns bytes into base64 text and back. Encoding runs through Base64Appender, which carries up to
// two bytes from one piece to the next until a group of three is full; base64 is the same path
// with a single piece. Decoding is separate and strict: unbase64 takes only whole groups of four
// and reports the first symbol that doesn't fit.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes the four characters of a group of three bytes at `out`.
void putGroup(char* out, std::uint32_t group) {
    // Cuts 24 bits into four indexes of 6 bits, highest first. The bytes of "Man" are 0x4D616E,
    // which gives 19, 22, 5 and 46, or "TWFu".
    out[0] = kAlphabet[(group >> 18) & 63];
    out[1] = kAlphabet[(group >> 12) & 63];
    out[2] = kAlphabet[(group >> 6) & 63];
    out[3] = kAlphabet[group & 63];
}

}  // namespace

// Only a reference is kept, so the text must outlive the appender. What it already holds stays in
// front.
Base64Appender::Base64Appender(std::string& text) : text_(text) {}

void Base64Appender::append(std::span<const std::uint8_t> bytes) {
    // Between calls pendingCount_ is 0, 1 or 2. Pieces of 4 and 2 bytes show the path: the first
    // writes one group and leaves a byte pending, the second completes that group, and 8
    // characters are written with nothing left over.
    std::size_t i = 0;
    // Finish the group the last piece left open.
    while (pendingCount_ > 0 && pendingCount_ < 3 && i < bytes.size()) {
        pending_[pendingCount_++] = bytes[i++];
    }
    if (pendingCount_ == 3) {
        char quad[4];
        putGroup(quad, (std::uint32_t{pending_[0]} << 16) | (std::uint32_t{pending_[1]} << 8) |
                           pending_[2]);
        text_.append(quad, 4);
        pendingCount_ = 0;
    }
    // The whole groups are written in place, into text grown once.
    const std::size_t groups = (bytes.size() - i) / 3;
    // The old end is kept as an offset, and the pointer is taken after resize, because growing may
    // move the text.
    const std::size_t at = text_.size();
    text_.resize(at + groups * 4);
    char* out = text_.data() + at;
    for (std::size_t g = 0; g < groups; ++g, i += 3, out += 4) {
        putGroup(out, (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) |
                          bytes[i + 2]);
    }
    // At most two bytes remain. If the group above is still open, the piece is already used up and
    // this loop doesn't run, so the bytes land from the first slot on.
    for (; i < bytes.size(); ++i) pending_[pendingCount_++] = bytes[i];
}

void Base64Appender::finish() {
    // Input that is empty or a multiple of three bytes needs no padding.
    if (pendingCount_ == 0) return;
    std::uint32_t group = std::uint32_t{pending_[0]} << 16;
    // The second slot is read only when it is in use, as it may still hold a byte of an earlier
    // group. "M" becomes "TQ==" and "Ma" becomes "TWE=".
    if (pendingCount_ == 2) group |= std::uint32_t{pending_[1]} << 8;
    const char quad[4] = {kAlphabet[(group >> 18) & 63], kAlphabet[(group >> 12) & 63],
                          pendingCount_ == 2 ? kAlphabet[(group >> 6) & 63] : '=', '='};
    text_.append(quad, 4);
    pendingCount_ = 0;
}

std::string base64(std::span<const std::uint8_t> bytes) {
    std::string text;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    Base64Appender appender(text);
    appender.append(bytes);
    appender.finish();
    return text;
}

}  // namespace pathwright::bridge::call

namespace pathwright::bridge::call {

Unbase64 unbase64(std::string_view text) {
    const auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    Unbase64 out;
    // An empty text passes and gives no bytes and no error. "TQ" fails, since its padding is
    // missing.
    if (text.size() % 4 != 0) {
        out.error = "Invalid input length " + std::to_string(text.size());
        return out;
    }
    out.bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        std::size_t padding = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            // Padding may stand only in the last group, as its fourth character or as its third
            // and fourth together. In "TQ=A" the "=" is therefore an invalid symbol, 61 at offset
            // 2.
            if (c == '=' && last && j >= 2 && (j == 3 || text[i + 3] == '=')) {
                v[j] = 0;
                ++padding;
                continue;
            }
            v[j] = value(c);
            if (v[j] < 0 || padding > 0) {
                out.bytes.clear();
                out.error = "Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) +
                            ", offset " + std::to_string(i + j) + ".";
                return out;
            }
        }
        const std::uint32_t group = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) |
                                    (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
        // The first byte is in every group; two padding characters drop the other two bytes, and
        // one drops the last.
        out.bytes.push_back(static_cast<char>(group >> 16));
        if (padding < 2) out.bytes.push_back(static_cast<char>((group >> 8) & 0xFF));
        if (padding < 1) out.bytes.push_back(static_cast<char>(group & 0xFF));
    }
    return out;
}

}  // namespace pathwright::bridge::call
