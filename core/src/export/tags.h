// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

/// One attribute of a start tag: its name and its text from the name through the closing quote.
struct WrittenAttribute {
    std::string_view name;
    std::string_view written;
};

/// The `xmlns` and `xmlns:*` attributes of the start tag at `begin`, in the order written.
std::vector<WrittenAttribute> namespaceList(std::string_view text, std::size_t begin);

/// Where the value of the attribute `name` (as written, blanks around "=" allowed) stands in the
/// start tag at `begin`: the offsets just past its opening quote and of its closing quote.
std::optional<std::pair<std::size_t, std::size_t>> attributeValue(std::string_view text,
                                                                  std::size_t begin,
                                                                  std::string_view name);

/// Whether the start tag at `begin` declares that prefix itself.
bool declaresPrefix(std::string_view text, std::size_t begin, std::string_view prefix);

}  // namespace pathwright::core::export_text
