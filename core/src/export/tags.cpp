// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/tags.h"

#include <vector>

namespace pathwright::core::export_text {
namespace {

// Reads start tags directly from the source text, keeping names, quotes and spacing as written.
// startTag finds where a tag ends, attributes walks the name and value pairs up to there, and the
// namespace and value lookups filter that list. Each function taking an offset expects it to be
// that of the tag's "<". Apart from the string namespaceAttributes builds, the text handed back
// consists of views, so the source must outlive it.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

using RawAttribute = WrittenAttribute;

std::vector<RawAttribute> attributes(std::string_view text, std::size_t begin) {
    std::vector<RawAttribute> found;
    const StartTag tag = startTag(text, begin);
    std::size_t i = begin + 1;
    while (i < tag.close && !blank(text[i]) && text[i] != '/' && text[i] != '>') ++i;
    while (i < tag.close) {
        while (i < tag.close && (blank(text[i]) || text[i] == '/')) ++i;
        if (i >= tag.close) break;
        const std::size_t nameBegin = i;
        while (i < tag.close && !blank(text[i]) && text[i] != '=') ++i;
        const std::string_view name = text.substr(nameBegin, i - nameBegin);
        while (i < tag.close && blank(text[i])) ++i;
        if (i >= tag.close || text[i] != '=') break;
        ++i;
        while (i < tag.close && blank(text[i])) ++i;
        if (i >= tag.close || (text[i] != '"' && text[i] != '\'')) break;
        const char quote = text[i];
        // Searching for the same kind of quote lets the other kind stand inside the value.
        const std::size_t end = text.find(quote, i + 1);
        if (end == std::string_view::npos || end > tag.close) break;
        // `written` runs from the name to the closing quote, with any blanks around "=". For
        // version="1.1" at offset 5 it covers 13 bytes and the scan resumes at 18.
        found.push_back({name, text.substr(nameBegin, end + 1 - nameBegin)});
        i = end + 1;
    }
    return found;
}

}  // namespace

// A ">" inside a quoted value is legal XML and does not end the tag, hence the quote tracking: in
// b="x>y" it is passed over. With no end found, `close` is the text's size.
StartTag startTag(std::string_view text, std::size_t begin) {
    char quote = 0;
    for (std::size_t i = begin; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return {i, i > begin && text[i - 1] == '/'};
        }
    }
    return {text.size(), false};
}

std::string_view openHead(std::string_view text, std::size_t begin) {
    const StartTag tag = startTag(text, begin);
    std::size_t end = tag.close;
    // The slash and the blanks before it go, so a caller can append ">" or more attributes.
    if (tag.empty) {
        --end;
        while (end > begin && blank(text[end - 1])) --end;
    }
    return text.substr(begin, end - begin);
}

std::string namespaceAttributes(std::string_view text, std::size_t begin) {
    std::string out;
    for (const RawAttribute& a : attributes(text, begin)) {
        if (a.name == "xmlns" || a.name.starts_with("xmlns:")) {
            // Each declaration brings its own leading space, so the result can be appended
            // straight to an element name.
            out += ' ';
            out += a.written;
        }
    }
    return out;
}

std::vector<WrittenAttribute> namespaceList(std::string_view text, std::size_t begin) {
    std::vector<WrittenAttribute> out;
    for (const RawAttribute& a : attributes(text, begin)) {
        if (a.name == "xmlns" || a.name.starts_with("xmlns:")) out.push_back(a);
    }
    return out;
}

// Gives the value's offsets without its quotes, the end being exclusive. For lat="47" at offset
// 10, the quotes are at 14 and 17 and the result is 15 and 17. Entities in that range are still
// undecoded.
std::optional<std::pair<std::size_t, std::size_t>> attributeValue(std::string_view text,
                                                                  std::size_t begin,
                                                                  std::string_view name) {
    for (const RawAttribute& a : attributes(text, begin)) {
        if (a.name != name) continue;
        // `written` ends with its closing quote, which is the same as its opening one.
        const std::size_t close =
            static_cast<std::size_t>(a.written.data() - text.data()) + a.written.size() - 1;
        const std::size_t open = a.written.find(a.written.back());
        const std::size_t start = static_cast<std::size_t>(a.written.data() - text.data()) + open;
        return std::pair{start + 1, close};
    }
    return std::nullopt;
}

bool declaresPrefix(std::string_view text, std::size_t begin, std::string_view prefix) {
    for (const RawAttribute& a : attributes(text, begin)) {
        // "xmlns:" is six characters, so the rest is the prefix. A default namespace does not
        // count, nor do declarations on enclosing elements.
        if (a.name.starts_with("xmlns:") && a.name.substr(6) == prefix) return true;
    }
    return false;
}

}  // namespace pathwright::core::export_text
