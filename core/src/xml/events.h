// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pathwright::core::xml {

/// The separator between the parts of a name the reader reports: "uri\1local\1prefix", or the
/// bare local name when the name has no namespace.
inline constexpr char nameSeparator = '\x01';

/// The parts of a name as the reader reports it.
struct SplitName {
    std::string_view uri;  ///< empty when the name has no namespace
    std::string_view local;
    std::string_view prefix;
};
SplitName splitName(std::string_view reported);

/// The local part of a reported name, without splitting the rest.
inline std::string_view localName(std::string_view reported) {
    const std::size_t first = reported.find(nameSeparator);
    if (first == std::string_view::npos) return reported;
    const std::size_t second = reported.find(nameSeparator, first + 1);
    return reported.substr(
        first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
}

/// What one parse reports, in document order. A handler that throws stops the parse; the
/// exception's text becomes the parse's error.
class Events {
  public:
    virtual ~Events() = default;

    /// `attributes` alternate reported names and values (references resolved), ending in NULL.
    virtual void startElement(const char* name, const char** attributes) = 0;
    virtual void endElement() = 0;
    /// Character data, CDATA included; one run of text may come in several pieces.
    virtual void text(std::string_view piece) = 0;
    virtual void comment(const char*) {}
    virtual void instruction(const char*, const char*) {}
    virtual void namespaceDeclaration(const char*, const char*) {}

    /// Byte offset in the text of the event being reported, and its length in bytes (0 for the
    /// end of an element written "<a/>").
    std::size_t byteIndex() const;
    std::size_t byteCount() const;

  protected:
    /// Whether text() is called; a reader that needs the text of few elements turns it on for
    /// them alone, and the parser then skips the rest without a call. On when a parse begins.
    void reportText(bool on);

  private:
    friend std::string parseEvents(std::string_view text, Events& events);
    void* parser_ = nullptr;
};

/// Parses a whole UTF-8 text (a declared encoding is ignored), reporting to `events`. Gives the
/// empty text when the document is well-formed, otherwise the reader's one-line description of
/// the fault. A DOCTYPE is accepted; external entities are never read; entity expansion is bounded
/// by the reader's amplification limits.
std::string parseEvents(std::string_view text, Events& events);

}  // namespace pathwright::core::xml
