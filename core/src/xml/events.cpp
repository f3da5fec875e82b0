// SPDX-License-Identifier: GPL-3.0-or-later
#include "xml/events.h"

#include <expat.h>
#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <limits>

#include "text/utf8.h"

namespace pathwright::core::xml {

// Feeds one in-memory XML text to expat and turns its C callbacks into calls on an Events object.
// parseEvents refuses oversized text and NUL bytes, sets up the parser and hands over the text in
// chunks; the handlers go through Run::guarded, which turns an exception into a stored message and
// a stopped parse. Events holds the parser only while parseEvents runs, so byteIndex and byteCount
// belong inside handlers. Names arrive joined, and splitName cuts them into views of the caller's
// characters: "u\1a\1p" gives u, a and p.
SplitName splitName(std::string_view reported) {
    const std::size_t first = reported.find(nameSeparator);
    if (first == std::string_view::npos) return {{}, reported, {}};
    const std::size_t second = reported.find(nameSeparator, first + 1);
    if (second == std::string_view::npos) {
        return {reported.substr(0, first), reported.substr(first + 1), {}};
    }
    return {reported.substr(0, first), reported.substr(first + 1, second - first - 1),
            reported.substr(second + 1)};
}

std::size_t Events::byteIndex() const {
    return static_cast<std::size_t>(XML_GetCurrentByteIndex(static_cast<XML_Parser>(parser_)));
}

std::size_t Events::byteCount() const {
    return static_cast<std::size_t>(XML_GetCurrentByteCount(static_cast<XML_Parser>(parser_)));
}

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

// Carries the handlers' first exception out of the C code, which nothing may leave by throwing.
struct Run {
    Events& events;
    XML_Parser parser;
    std::string failure;

    // `data` must be the Run set with XML_SetUserData, still alive. XML_FALSE makes the stop
    // final: XML_Parse then returns an error and parseEvents reports `failure`.
    template <class Body>
    static void guarded(void* data, Body body) {
        auto& run = *static_cast<Run*>(data);
        try {
            body(run.events);
        } catch (const std::exception& e) {
            run.failure = e.what();
            XML_StopParser(run.parser, XML_FALSE);
        }
    }
};

void reportPiece(void* data, const XML_Char* piece, int length) {
    Run::guarded(data, [&](Events& e) {
        e.text(std::string_view(piece, static_cast<std::size_t>(length)));
    });
}

}  // namespace

void Events::reportText(bool on) {
    // Outside a parse this does nothing, and parseEvents installs the text handler afresh, so a
    // setting never carries over to the next parse.
    if (parser_ != nullptr) {
        XML_SetCharacterDataHandler(static_cast<XML_Parser>(parser_), on ? &reportPiece : nullptr);
    }
}

std::string parseEvents(std::string_view text, Events& events) {
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
        return "the document is larger than 4 GB";
    }
    // XML never holds NUL; refusing it here also keeps expat from guessing UTF-16 from "<\0".
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        return invalidTokenAt(text, nul);
    }
    XML_Parser parser = XML_ParserCreateNS("UTF-8", nameSeparator);
    if (!parser) return "out of memory";
    Run run{events, parser, {}};
    events.parser_ = parser;
    XML_SetReturnNSTriplet(parser, 1);
    XML_SetUserData(parser, &run);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char** atts) {
            Run::guarded(data, [&](Events& e) { e.startElement(name, atts); });
        },
        [](void* data, const XML_Char*) {
            Run::guarded(data, [&](Events& e) { e.endElement(); });
        });
    XML_SetCharacterDataHandler(parser, &reportPiece);
    XML_SetCommentHandler(parser, [](void* data, const XML_Char* comment) {
        Run::guarded(data, [&](Events& e) { e.comment(comment); });
    });
    XML_SetProcessingInstructionHandler(
        parser, [](void* data, const XML_Char* target, const XML_Char* content) {
            Run::guarded(data, [&](Events& e) { e.instruction(target, content); });
        });
    // These calls come before the startElement of the element that holds the declarations. The
    // prefix is null for a default namespace, and the uri is null for xmlns="".
    XML_SetStartNamespaceDeclHandler(
        parser, [](void* data, const XML_Char* prefix, const XML_Char* uri) {
            Run::guarded(data, [&](Events& e) { e.namespaceDeclaration(prefix, uri); });
        });
    // No external-entity handler is set, so nothing outside the text is ever read; expat
    // (2.4 and later) bounds entity expansion with its amplification limit by default.
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    std::string error;
    // expat copies each piece into its own buffer: small pieces keep that copy small and in cache.
    constexpr std::size_t chunk = 1u << 20;
    std::size_t pos = 0;
    // The body runs once even for an empty text, so expat still gets a final call and can report
    // the missing root element. A text of exactly 2 MiB takes two calls, the second already marked
    // last.
    do {
        const std::size_t length = std::min(chunk, text.size() - pos);
        const bool last = pos + length == text.size();
        if (XML_Parse(parser, text.data() + pos, static_cast<int>(length), last) != XML_STATUS_OK) {
            // A handler's message wins, since expat itself would only say that parsing was
            // aborted. Its columns start at 0, hence the + 1.
            error = run.failure.empty() ? fmt::format("{} at line {}, column {}",
                                                      XML_ErrorString(XML_GetErrorCode(parser)),
                                                      XML_GetCurrentLineNumber(parser),
                                                      XML_GetCurrentColumnNumber(parser) + 1)
                                        : run.failure;
            break;
        }
        pos += length;
    } while (pos < text.size());
    // Cleared before the parser is freed, so `events` never keeps a dangling pointer.
    events.parser_ = nullptr;
    XML_ParserFree(parser);
    return error;
}

}  // namespace pathwright::core::xml
