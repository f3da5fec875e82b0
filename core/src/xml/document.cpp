// SPDX-License-Identifier: GPL-3.0-or-later
#include "xml/document.h"

#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <unordered_map>

#include "xml/events.h"

namespace pathwright::core::xml {

// Builds a tree from a streaming reader's events and gives access to it. The document keeps nodes,
// attributes and characters in flat arrays that refer to each other by 32-bit index and offset,
// and a Node is only a document pointer with an index. parse() runs the reader over the text with
// a Builder, which appends each node under the innermost open element, and the tree is handed out
// only when the reader reports no error. The accessors look up the index unchecked, so an empty
// Node must be tested for before it is asked anything.
NodeKind Node::kind() const { return document_->nodes_[id_].kind; }
std::string_view Node::localName() const { return document_->piece(document_->nodes_[id_].name); }
std::string_view Node::namespaceUri() const { return document_->piece(document_->nodes_[id_].uri); }
std::string_view Node::prefix() const { return document_->piece(document_->nodes_[id_].prefix); }
std::string_view Node::content() const { return document_->piece(document_->nodes_[id_].content); }
ByteRange Node::range() const {
    const auto& r = document_->nodes_[id_].range;
    return {r.begin, r.end, r.contentBegin, r.contentEnd};
}

std::size_t Node::attributeCount() const { return document_->nodes_[id_].attributeCount; }

Attribute Node::attributeAt(std::size_t index) const {
    // An element's attributes lie next to each other, so the index counts on from its first one
    // and must be below attributeCount().
    const auto& a = document_->attributes_[document_->nodes_[id_].firstAttribute + index];
    return {document_->piece(a.uri), document_->piece(a.local), document_->piece(a.value)};
}

std::vector<NamespaceDeclaration> Document::rootNamespaces() const {
    std::vector<NamespaceDeclaration> out;
    for (const auto& d : rootNamespaces_) out.push_back({piece(d.prefix), piece(d.uri)});
    return out;
}

Node Node::parent() const {
    // The document node's parent field is 0 as well, so without this test a walk upwards would
    // never end.
    if (id_ == 0) return {};
    return Node(document_, document_->nodes_[id_].parent);
}

Node Node::firstChild() const {
    const std::uint32_t child = document_->nodes_[id_].firstChild;
    return child == 0 ? Node() : Node(document_, child);
}

Node Node::nextSibling() const {
    const std::uint32_t next = document_->nodes_[id_].nextSibling;
    return next == 0 ? Node() : Node(document_, next);
}

std::size_t occurrences(std::string_view text, char c) {
    std::size_t count = 0;
    const char* end = text.data() + text.size();
    // Each round jumps to the next hit and then steps past it, until memchr finds none in what is
    // left.
    for (const char* at = text.data();
         (at = static_cast<const char*>(std::memchr(at, c, end - at))); ++at)
        ++count;
    return count;
}

namespace {

// Lets parse() run the reader only for its error text, without building anything.
struct NoEvents final : Events {
    void startElement(const char*, const char**) override {}
    void endElement() override {}
    void text(std::string_view) override {}
};

}  // namespace

// Builds the tree from the reader's events.
class Builder final : public Events {
  public:
    explicit Builder(std::string_view source) {
        // Every node but the document sits next to a "<", so their count bounds the nodes.
        // Texts and values are never longer than the source, and each attribute has its "=".
        document_.nodes_.reserve(occurrences(source, '<') + 2);
        document_.attributes_.reserve(occurrences(source, '='));
        document_.strings_.reserve(source.size() + 64);
        // Node 0 is the document node. It stays at the bottom of open_ during the parse, so append
        // always finds a parent.
        document_.nodes_.emplace_back();
        open_.push_back(0);
    }

    // Moves the tree out, so it is to be called once, after the last event.
    Document take() { return std::move(document_); }

    void startElement(const char* name, const char** atts) override {
        Document::NodeData node;
        node.kind = NodeKind::element;
        pieces(name, node.uri, node.name, node.prefix);
        node.range.begin = at();
        node.range.contentBegin = node.range.begin + count();
        // Noted before the loop adds attributes, so it points at this element's first one.
        node.firstAttribute = static_cast<std::uint32_t>(document_.attributes_.size());
        // The array alternates names and values and ends with a null pointer.
        for (const char** a = atts; *a; a += 2) {
            Document::Piece uri, local, prefix;
            pieces(a[0], uri, local, prefix);
            document_.attributes_.push_back({uri, local, store(a[1])});
            ++node.attributeCount;
        }
        const std::uint32_t id = append(node);
        // Only the document node is open at this point, so this is the root element, and the
        // declarations collected so far are its own. That relies on the reader reporting them
        // before the start tag.
        if (open_.size() == 1 && document_.rootElement_ == 0) {
            document_.rootElement_ = id;
            document_.rootNamespaces_ = pendingDeclarations_;
        }
        pendingDeclarations_.clear();
        // Pushed only after append, which takes the top of the stack as the parent.
        open_.push_back(id);
    }

    void endElement() override {
        auto& node = document_.nodes_[open_.back()];
        const std::size_t index = at();
        const std::size_t length = count();
        if (length == 0) {  // "<a/>": the end comes with the start tag
            node.range.end = node.range.contentBegin;
            node.range.contentEnd = node.range.contentBegin;
        } else {
            // For "<a>hi</a>" at offset 0, the content runs from 3 to 5 and the element ends at 9.
            node.range.contentEnd = index;
            node.range.end = index + length;
        }
        open_.pop_back();
        // Text after an end tag must start a new node: in "<a><b>x</b>y</a>" the "y" would
        // otherwise be joined to the "x" inside b.
        openText_ = 0;
    }

    void text(std::string_view piece) override {
        if (openText_ != 0) {
            auto& node = document_.nodes_[openText_];
            // One run of text may arrive in several pieces. A node can grow by its length alone
            // only while its content is the last thing in strings_; otherwise a new node is
            // started.
            if (node.content.offset + node.content.length == document_.strings_.size()) {
                store(piece);
                node.content.length += static_cast<std::uint32_t>(piece.size());
                // The range counts source bytes and the content resolved ones, so "&amp;" adds
                // five to the one and one to the other.
                node.range.end = at() + count();
                return;
            }
        }
        Document::NodeData node;
        node.kind = NodeKind::text;
        node.content = store(piece);
        node.range.begin = at();
        node.range.end = node.range.begin + count();
        // Must be set after append, which resets openText_ to 0.
        openText_ = append(node);
    }

    void comment(const char* text) override {
        Document::NodeData node;
        node.kind = NodeKind::comment;
        node.content = store(text);
        node.range.begin = at();
        node.range.end = node.range.begin + count();
        append(node);
    }

    void instruction(const char* target, const char* text) override {
        Document::NodeData node;
        node.kind = NodeKind::processingInstruction;
        node.name = store(target);
        node.content = store(text);
        node.range.begin = at();
        node.range.end = node.range.begin + count();
        append(node);
    }

    void namespaceDeclaration(const char* prefix, const char* uri) override {
        // A null prefix or uri is stored as empty text, which is how the default namespace appears
        // to callers.
        pendingDeclarations_.push_back({store(prefix ? prefix : ""), store(uri ? uri : "")});
    }

  private:
    std::size_t at() const { return byteIndex(); }
    std::size_t count() const { return byteCount(); }

    Document::Piece store(std::string_view text) {
        // Checked before the casts, so offsets and lengths cannot wrap around in 32 bits.
        if (document_.strings_.size() + text.size() > std::numeric_limits<std::uint32_t>::max()) {
            throw std::length_error("document too large");
        }
        Document::Piece p{static_cast<std::uint32_t>(document_.strings_.size()),
                          static_cast<std::uint32_t>(text.size())};
        document_.strings_.append(text);
        return p;
    }

    std::uint32_t append(Document::NodeData data) {
        if (document_.nodes_.size() >= std::numeric_limits<std::uint32_t>::max()) {
            throw std::length_error("document too large");
        }
        const auto id = static_cast<std::uint32_t>(document_.nodes_.size());
        const std::uint32_t parent = open_.back();
        data.parent = parent;
        document_.nodes_.push_back(data);
        // The reference is taken only after push_back, which may move the whole array.
        auto& p = document_.nodes_[parent];
        // Remembering the last child lets a new sibling be linked without walking the chain.
        if (p.lastChild == 0) {
            p.firstChild = id;
        } else {
            document_.nodes_[p.lastChild].nextSibling = id;
        }
        p.lastChild = id;
        // Any new node ends the current text run, so a comment between two texts keeps them apart.
        openText_ = 0;
        return id;
    }

    // Names repeat on every element, so each is stored once and shared.
    void pieces(const char* name, Document::Piece& uri, Document::Piece& local,
                Document::Piece& prefix) {
        const std::string_view full(name);
        if (const auto known = names_.find(full); known != names_.end()) {
            uri = known->second.uri;
            local = known->second.local;
            prefix = known->second.prefix;
            return;
        }
        const SplitName split = splitName(full);
        // An empty piece takes no room in strings_ and reads back as an empty view.
        uri = split.uri.empty() ? Document::Piece{} : store(split.uri);
        local = store(split.local);
        prefix = split.prefix.empty() ? Document::Piece{} : store(split.prefix);
        names_.emplace(std::string(full), NamePieces{uri, local, prefix});
    }

    Document document_;
    // The ids from the document node down to the innermost open element.
    std::vector<std::uint32_t> open_;
    // The text node that may still grow, or 0 when there is none.
    std::uint32_t openText_ = 0;
    std::vector<Document::DeclarationData> pendingDeclarations_;
    struct NamePieces {
        Document::Piece uri, local, prefix;
    };
    // The transparent hash, with std::equal_to<>, lets names_ be searched by string_view, so a
    // known name costs no string copy.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::unordered_map<std::string, NamePieces, NameHash, std::equal_to<>> names_;
};

ParseResult parse(std::string_view text) {
    try {
        // A text the reader refuses before it starts costs no tree.
        if (text.size() >= std::numeric_limits<std::uint32_t>::max() ||
            text.find('\0') != std::string_view::npos) {
            NoEvents none;
            return {std::nullopt, parseEvents(text, none)};
        }
        Builder builder(text);
        std::string error = parseEvents(text, builder);
        // On an error the half-built tree is dropped together with the builder.
        if (!error.empty()) return {std::nullopt, std::move(error)};
        return {builder.take(), {}};
    } catch (const std::exception& e) {
        // An exception, such as bad_alloc from the builder's reserves, becomes the error text
        // instead of leaving parse().
        return {std::nullopt, e.what()};
    }
}

}  // namespace pathwright::core::xml
