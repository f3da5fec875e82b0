// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pathwright::core::xml {

enum class NodeKind : std::uint8_t { document, element, text, comment, processingInstruction };

/// Byte offsets into the text that was parsed. For an element: `begin` is its "<", `end` just past
/// its end tag, `contentBegin`/`contentEnd` the part between the tags (equal for "<a/>").
struct ByteRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t contentBegin = 0;
    std::size_t contentEnd = 0;
};

struct Attribute {
    std::string_view namespaceUri;  ///< empty for an attribute written without a prefix
    std::string_view localName;
    std::string_view value;  ///< references resolved
};

struct NamespaceDeclaration {
    std::string_view prefix;  ///< empty for the default namespace
    std::string_view uri;
};

class Document;

/// A handle to one node of a document; cheap to copy, valid while its document lives.
class Node {
  public:
    Node() = default;
    explicit operator bool() const { return document_ != nullptr; }
    friend bool operator==(const Node& a, const Node& b) {
        return a.document_ == b.document_ && a.id_ == b.id_;
    }

    NodeKind kind() const;
    bool isElement() const { return kind() == NodeKind::element; }
    /// Elements: the local name; processing instructions: the target.
    std::string_view localName() const;
    std::string_view namespaceUri() const;
    std::string_view prefix() const;
    /// Text nodes: the text; comments and processing instructions: their content.
    std::string_view content() const;
    std::size_t attributeCount() const;
    Attribute attributeAt(std::size_t index) const;
    ByteRange range() const;

    Node parent() const;
    Node firstChild() const;
    Node nextSibling() const;

  private:
    friend class Document;
    Node(const Document* document, std::uint32_t id) : document_(document), id_(id) {}
    const Document* document_ = nullptr;
    std::uint32_t id_ = 0;
};

/// A read-only tree of one parsed text. Names and texts are owned by the document; node handles
/// point at it, so keep it in one place while they are used.
class Document {
  public:
    /// The document node, parent of the root element and of comments around it.
    Node document() const { return Node(this, 0); }
    Node root() const { return rootElement_ == 0 ? Node() : Node(this, rootElement_); }
    /// The namespaces declared on the root element, in the order written.
    std::vector<NamespaceDeclaration> rootNamespaces() const;
    std::size_t nodeCount() const { return nodes_.size(); }

    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    Document(Document&&) = default;
    Document& operator=(Document&&) = default;

  private:
    friend class Node;
    friend class Builder;
    Document() = default;

    struct Piece {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    struct NodeData {
        NodeKind kind = NodeKind::document;
        std::uint32_t parent = 0;
        std::uint32_t firstChild = 0;  // 0: none (node 0 is the document, never a child)
        std::uint32_t lastChild = 0;
        std::uint32_t nextSibling = 0;
        Piece name;     // element local name, PI target
        Piece uri;      // element namespace
        Piece prefix;   // element prefix
        Piece content;  // text, comment, PI data
        std::uint32_t firstAttribute = 0;
        std::uint32_t attributeCount = 0;
        struct {
            std::uint32_t begin = 0, end = 0, contentBegin = 0, contentEnd = 0;
        } range;  // documents are below 4 GB
    };
    std::string_view piece(Piece p) const {
        return std::string_view(strings_).substr(p.offset, p.length);
    }

    std::vector<NodeData> nodes_;
    std::string strings_;
    struct AttributeData {
        Piece uri, local, value;
    };
    struct DeclarationData {
        Piece prefix, uri;
    };
    std::vector<AttributeData> attributes_;
    std::vector<DeclarationData> rootNamespaces_;
    std::uint32_t rootElement_ = 0;
};

/// Either the tree or the reader's one-line description of the fault.
struct ParseResult {
    std::optional<Document> document;
    std::string error;
    explicit operator bool() const { return document.has_value(); }
};

/// Parses a whole UTF-8 text (a declared encoding is ignored). A DOCTYPE is accepted; external
/// entities are never read; entity expansion is bounded by the reader's amplification limits.
ParseResult parse(std::string_view text);

}  // namespace pathwright::core::xml
