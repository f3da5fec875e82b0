// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "xml/document.h"

namespace pathwright::core::xml {

/// The node's child elements in document order, walked lazily.
class ChildElements {
  public:
    class iterator {
      public:
        using value_type = Node;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        explicit iterator(Node node) : node_(node) {}
        Node operator*() const { return node_; }
        iterator& operator++();
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.node_ == b.node_; }

      private:
        Node node_;
    };
    explicit ChildElements(Node parent);
    iterator begin() const { return iterator(first_); }
    iterator end() const { return iterator(); }

  private:
    Node first_;
};

/// The first child element with that local name (any namespace or prefix), or a null node.
Node child(Node node, std::string_view name);

ChildElements childElements(Node node);

/// The node after `node` in document order that still lies below `within`, or a null node: walks a
/// whole subtree without recursion, however deep it nests.
Node nextBelow(Node node, Node within);

/// All text below the node, joined in document order; comments and instructions add nothing.
std::string stringValue(Node node);

/// The text of the child with that name, White_Space trimmed at both ends; none when empty.
std::optional<std::string> text(Node node, std::string_view name);

/// The value of the attribute with that local name written without a prefix.
std::optional<std::string_view> attribute(Node node, std::string_view name);

/// The tag name written after the "<" at `position`, up to white space, "/" or ">".
std::string_view qualifiedName(std::string_view source, std::size_t position);

}  // namespace pathwright::core::xml
