/*
 * Turns raw bytes into well-formed UTF-8 and strips Unicode white space from both ends of such
 * text. utf8Lossy checks each sequence before copying it, while trimUnicodeSpace decodes without
 * checking and so relies on input that is already valid. The trimmed result is a view into the
 * caller's text, which must outlive it.
 */
#include "fit/fit_text.h"

#include <cstdint>

namespace pathwright::core::fit {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool isSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Decodes the scalar at s[i] of valid UTF-8; returns its length.
std::size_t decodeAt(std::string_view s, std::size_t i, char32_t& c) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  // A sequence cut short by the end of the view is shortened, so the loop below stays within it.
  if (i + n > s.size()) n = s.size() - i;
  c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return n;
}

}  // namespace

std::string utf8Lossy(std::span<const unsigned char> bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    unsigned char b = bytes[i];
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    std::size_t len = 0;
    // Bounds for the second byte only, narrowed below to refuse overlong forms (E0, F0),
    // surrogates (ED) and values past U+10FFFF (F4).
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    if (len == 0) {
      out.append(kReplacement);
      ++i;
      continue;
    }
    std::size_t k = 1;
    for (; k < len && i + k < n; ++k) {
      unsigned char c = bytes[i + k];
      unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
      if (c < l || c > h) break;
    }
    if (k == len) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), len);
    } else {
      out.append(kReplacement);
    }
    // k counts the bytes that fitted, so the one that broke the sequence is looked at afresh: E2
    // 82 41 gives one U+FFFD, then 'A'.
    i += k;
  }
  return out;
}

std::string_view trimUnicodeSpace(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    char32_t c;
    std::size_t n = decodeAt(text, start, c);
    if (!isSpace(c)) break;
    start += n;
  }
  std::size_t end = text.size();
  while (end > start) {
    // Walk back over continuation bytes (10xxxxxx) to the lead byte, as decodeAt has to begin
    // there.
    std::size_t lead = end - 1;
    while (lead > start && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    char32_t c;
    decodeAt(text, lead, c);
    if (!isSpace(c)) break;
    end = lead;
  }
  return text.substr(start, end - start);
}

}  // namespace pathwright::core::fit
