#include "xml/document.h"

#include <expat.h>
#include <fmt/format.h>

#include <cstring>
#include <functional>
#include <limits>
#include <unordered_map>

#include "text/utf8.h"

namespace pathwright::core::xml {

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
    const auto& a = document_->attributes_[document_->nodes_[id_].firstAttribute + index];
    return {document_->piece(a.uri), document_->piece(a.local), document_->piece(a.value)};
}

std::vector<NamespaceDeclaration> Document::rootNamespaces() const {
    std::vector<NamespaceDeclaration> out;
    for (const auto& d : rootNamespaces_) out.push_back({piece(d.prefix), piece(d.uri)});
    return out;
}

Node Node::parent() const {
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
    for (const char* at = text.data();
         (at = static_cast<const char*>(std::memchr(at, c, end - at))); ++at)
        ++count;
    return count;
}

// Builds the tree from the reader's events; the separator splits "uri \1 local \1 prefix".
class Builder {
  public:
    static constexpr char separator = '\x01';

    explicit Builder(std::string_view source) : source_(source) {
        // Every node but the document sits next to a "<", so their count bounds the nodes.
        // Texts and values are never longer than the source, and each attribute has its "=".
        document_.nodes_.reserve(occurrences(source, '<') + 2);
        document_.attributes_.reserve(occurrences(source, '='));
        document_.strings_.reserve(source.size() + 64);
        document_.nodes_.emplace_back();
        open_.push_back(0);
    }

    ParseResult run() {
        XML_Parser parser = XML_ParserCreateNS("UTF-8", separator);
        if (!parser) return {std::nullopt, "out of memory"};
        parser_ = parser;
        XML_SetReturnNSTriplet(parser, 1);
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &Builder::onStart, &Builder::onEnd);
        XML_SetCharacterDataHandler(parser, &Builder::onText);
        XML_SetCommentHandler(parser, &Builder::onComment);
        XML_SetProcessingInstructionHandler(parser, &Builder::onInstruction);
        XML_SetStartNamespaceDeclHandler(parser, &Builder::onNamespace);
        // No external-entity handler is set, so nothing outside the text is ever read; expat
        // (2.4 and later) bounds entity expansion with its amplification limit by default.
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
        std::string error;
        constexpr std::size_t chunk = 1u << 26;
        std::size_t pos = 0;
        do {
            const std::size_t length = std::min(chunk, source_.size() - pos);
            const bool last = pos + length == source_.size();
            if (XML_Parse(parser, source_.data() + pos, static_cast<int>(length), last) !=
                XML_STATUS_OK) {
                error = failure_.empty() ? fmt::format("{} at line {}, column {}",
                                                       XML_ErrorString(XML_GetErrorCode(parser)),
                                                       XML_GetCurrentLineNumber(parser),
                                                       XML_GetCurrentColumnNumber(parser) + 1)
                                         : failure_;
                break;
            }
            pos += length;
        } while (pos < source_.size());
        XML_ParserFree(parser);
        if (!error.empty()) return {std::nullopt, std::move(error)};
        return {std::move(document_), {}};
    }

  private:
    static Builder& self(void* data) { return *static_cast<Builder*>(data); }

    std::size_t at() const { return static_cast<std::size_t>(XML_GetCurrentByteIndex(parser_)); }
    std::size_t count() const { return static_cast<std::size_t>(XML_GetCurrentByteCount(parser_)); }

    Document::Piece store(std::string_view text) {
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
        auto& p = document_.nodes_[parent];
        if (p.lastChild == 0) {
            p.firstChild = id;
        } else {
            document_.nodes_[p.lastChild].nextSibling = id;
        }
        p.lastChild = id;
        openText_ = 0;
        return id;
    }

    // The handlers run inside C code: nothing may leave them as an exception.
    template <class Body>
    void guarded(Body body) {
        try {
            body();
        } catch (const std::exception& e) {
            failure_ = e.what();
            XML_StopParser(parser_, XML_FALSE);
        }
    }

    static void onStart(void* data, const XML_Char* name, const XML_Char** atts) {
        auto& b = self(data);
        b.guarded([&] { b.start(name, atts); });
    }

    void start(const char* name, const char** atts) {
        Document::NodeData node;
        node.kind = NodeKind::element;
        splitName(name, node.uri, node.name, node.prefix);
        node.range.begin = at();
        node.range.contentBegin = node.range.begin + count();
        node.firstAttribute = static_cast<std::uint32_t>(document_.attributes_.size());
        for (const char** a = atts; *a; a += 2) {
            Document::Piece uri, local, prefix;
            splitName(a[0], uri, local, prefix);
            document_.attributes_.push_back({uri, local, store(a[1])});
            ++node.attributeCount;
        }
        const std::uint32_t id = append(node);
        if (open_.size() == 1 && document_.rootElement_ == 0) {
            document_.rootElement_ = id;
            document_.rootNamespaces_ = pendingDeclarations_;
        }
        pendingDeclarations_.clear();
        open_.push_back(id);
    }

    static void onEnd(void* data, const XML_Char*) {
        auto& b = self(data);
        auto& node = b.document_.nodes_[b.open_.back()];
        const std::size_t index = b.at();
        const std::size_t length = b.count();
        if (length == 0) {  // "<a/>": the end comes with the start tag
            node.range.end = node.range.contentBegin;
            node.range.contentEnd = node.range.contentBegin;
        } else {
            node.range.contentEnd = index;
            node.range.end = index + length;
        }
        b.open_.pop_back();
        b.openText_ = 0;
    }

    static void onText(void* data, const XML_Char* text, int length) {
        auto& b = self(data);
        b.guarded([&] {
            const std::string_view piece(text, static_cast<std::size_t>(length));
            if (b.openText_ != 0) {
                auto& node = b.document_.nodes_[b.openText_];
                if (node.content.offset + node.content.length == b.document_.strings_.size()) {
                    b.store(piece);
                    node.content.length += static_cast<std::uint32_t>(piece.size());
                    node.range.end = b.at() + b.count();
                    return;
                }
            }
            Document::NodeData node;
            node.kind = NodeKind::text;
            node.content = b.store(piece);
            node.range.begin = b.at();
            node.range.end = node.range.begin + b.count();
            const std::uint32_t id = b.append(node);
            b.openText_ = id;
        });
    }

    static void onComment(void* data, const XML_Char* text) {
        auto& b = self(data);
        b.guarded([&] {
            Document::NodeData node;
            node.kind = NodeKind::comment;
            node.content = b.store(text);
            node.range.begin = b.at();
            node.range.end = node.range.begin + b.count();
            b.append(node);
        });
    }

    static void onInstruction(void* data, const XML_Char* target, const XML_Char* text) {
        auto& b = self(data);
        b.guarded([&] {
            Document::NodeData node;
            node.kind = NodeKind::processingInstruction;
            node.name = b.store(target);
            node.content = b.store(text);
            node.range.begin = b.at();
            node.range.end = node.range.begin + b.count();
            b.append(node);
        });
    }

    static void onNamespace(void* data, const XML_Char* prefix, const XML_Char* uri) {
        auto& b = self(data);
        b.guarded([&] {
            b.pendingDeclarations_.push_back(
                {b.store(prefix ? prefix : ""), b.store(uri ? uri : "")});
        });
    }

    // Names repeat on every element, so each is stored once and shared.
    void splitName(const char* name, Document::Piece& uri, Document::Piece& local,
                   Document::Piece& prefix) {
        const std::string_view full(name);
        if (const auto known = names_.find(full); known != names_.end()) {
            uri = known->second.uri;
            local = known->second.local;
            prefix = known->second.prefix;
            return;
        }
        storeName(full, uri, local, prefix);
        names_.emplace(std::string(full), NamePieces{uri, local, prefix});
    }

    void storeName(std::string_view full, Document::Piece& uri, Document::Piece& local,
                   Document::Piece& prefix) {
        const std::size_t first = full.find(separator);
        if (first == std::string_view::npos) {
            local = store(full);
            uri = prefix = {};
            return;
        }
        const std::size_t second = full.find(separator, first + 1);
        uri = store(full.substr(0, first));
        if (second == std::string_view::npos) {
            local = store(full.substr(first + 1));
            prefix = {};
        } else {
            local = store(full.substr(first + 1, second - first - 1));
            prefix = store(full.substr(second + 1));
        }
    }

  private:
    std::string_view source_;
    XML_Parser parser_ = nullptr;
    Document document_;
    std::vector<std::uint32_t> open_;
    std::uint32_t openText_ = 0;
    std::vector<Document::DeclarationData> pendingDeclarations_;
    struct NamePieces {
        Document::Piece uri, local, prefix;
    };
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::unordered_map<std::string, NamePieces, NameHash, std::equal_to<>> names_;
    std::string failure_;
};

namespace {

std::string invalidTokenAt(std::string_view text, std::size_t index) {
    std::size_t line = 1, column = 1;
    for (std::size_t pos = 0; pos < index;) {
        const char c = text[pos];
        if (c == '\n' || (c == '\r' && (pos + 1 >= text.size() || text[pos + 1] != '\n'))) {
            ++line;
            column = 1;
            ++pos;
            continue;
        }
        text::utf8::next(text, pos);
        if (c != '\r') ++column;
    }
    return fmt::format("not well-formed (invalid token) at line {}, column {}", line, column);
}

}  // namespace

ParseResult parse(std::string_view text) {
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
        return {std::nullopt, "the document is larger than 4 GB"};
    }
    // XML never holds NUL; refusing it here also keeps expat from guessing UTF-16 from "<\0".
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        return {std::nullopt, invalidTokenAt(text, nul)};
    }
    try {
        Builder builder(text);
        return builder.run();
    } catch (const std::exception& e) {
        return {std::nullopt, e.what()};
    }
}

}  // namespace pathwright::core::xml
