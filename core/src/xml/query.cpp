// SPDX-License-Identifier: GPL-3.0-or-later
#include "xml/query.h"

#include "text/unicode.h"
#include "text/utf8.h"

namespace pathwright::core::xml {
namespace {

// Looks things up in a parsed document through Node handles: child elements, joined text and
// attributes, plus a tag's name as written in the source. ChildElements steps with nextElement;
// text() finds its element with child() and falls back on stringValue, which walks the subtree
// with nextBelow. A null node is accepted as the starting point and gives a null node, an empty
// result or none.
Node nextElement(Node node) {
    while (node && !node.isElement()) node = node.nextSibling();
    return node;
}

}  // namespace

ChildElements::iterator& ChildElements::iterator::operator++() {
    node_ = nextElement(node_.nextSibling());
    return *this;
}

ChildElements::ChildElements(Node parent)
    : first_(parent ? nextElement(parent.firstChild()) : Node()) {}

ChildElements childElements(Node node) { return ChildElements(node); }

Node child(Node node, std::string_view name) {
    if (!node) return {};
    for (Node c = node.firstChild(); c; c = c.nextSibling()) {
        if (c.isElement() && c.localName() == name) return c;
    }
    return {};
}

// Goes down first, then right, then up until an ancestor has a next sibling. In
// <r><a><b/></a><c/></r>, b within r leads to c, but b within a gives null: reaching `within` ends
// the walk before its own siblings are looked at.
Node nextBelow(Node node, Node within) {
    if (!node) return {};
    if (Node down = node.firstChild()) return down;
    while (node && node != within && !node.nextSibling()) node = node.parent();
    if (!node || node == within) return {};
    return node.nextSibling();
}

std::string stringValue(Node node) {
    if (!node) return {};
    if (node.kind() == NodeKind::text) return std::string(node.content());
    std::string out;
    for (Node current = node.firstChild(); current; current = nextBelow(current, node))
        if (current.kind() == NodeKind::text) out.append(current.content());
    return out;
}

std::optional<std::string> text(Node node, std::string_view name) {
    const Node c = child(node, name);
    if (!c) return std::nullopt;
    // The common case is one text node; avoid building the joined value twice.
    const Node only = c.firstChild();
    if (only && only.kind() == NodeKind::text && !only.nextSibling()) {
        const std::string_view trimmed = text::trimWhiteSpace(only.content());
        if (trimmed.empty()) return std::nullopt;
        return std::string(trimmed);
    }
    // Needs a name of its own, because `trimmed` is a view into it until the final copy.
    const std::string value = stringValue(c);
    const std::string_view trimmed = text::trimWhiteSpace(value);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string_view> attribute(Node node, std::string_view name) {
    if (!node || !node.isElement()) return std::nullopt;
    const std::size_t count = node.attributeCount();
    for (std::size_t i = 0; i < count; ++i) {
        const Attribute a = node.attributeAt(i);
        // An unprefixed attribute has no namespace even under a default xmlns, so "href" does not
        // match xlink:href.
        if (a.namespaceUri.empty() && a.localName == name) return a.value;
    }
    return std::nullopt;
}

std::string_view qualifiedName(std::string_view source, std::size_t position) {
    if (position >= source.size()) return {};
    std::size_t pos = position + 1;
    const std::size_t start = pos;
    while (pos < source.size()) {
        const char c = source[pos];
        if (c == '/' || c == '>') break;
        // Decodes on a copy, so `pos` stays before the white space that ends the name.
        std::size_t after = pos;
        if (text::isWhiteSpace(text::utf8::next(source, after))) break;
        pos = after;
    }
    return source.substr(start, pos - start);
}

}  // namespace pathwright::core::xml
