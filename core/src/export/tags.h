#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pathwright::core::export_text {

/// Where an element's start tag ends: `close` is its ">", `empty` tells "<a/>".
struct StartTag {
    std::size_t close = 0;
    bool empty = false;
};

/// Scans from the "<" at `begin` to the first ">" outside a quoted attribute value.
StartTag startTag(std::string_view text, std::size_t begin);

/// The start tag from "<" up to, not including, its ">", without "/" and the blanks before it.
std::string_view openHead(std::string_view text, std::size_t begin);

/// The `xmlns` and `xmlns:*` attributes written in the start tag at `begin`, each as
/// ` name="value"` with its quoting as written.
std::string namespaceAttributes(std::string_view text, std::size_t begin);

/// Whether the start tag at `begin` declares that prefix itself.
bool declaresPrefix(std::string_view text, std::size_t begin, std::string_view prefix);

}  // namespace pathwright::core::export_text
