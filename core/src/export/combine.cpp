// SPDX-License-Identifier: GPL-3.0-or-later
#include <map>

#include "export/gpx_export.h"
#include "export/tags.h"
#include "text/encoding.h"
#include "xml/query.h"

namespace pathwright::core::gpx_export {
namespace {

// Joins several GPX texts into one document that keeps the first text's root element and takes
// waypoints, routes and tracks from each text. The texts are first decoded and parsed, and the
// first one that fails ends the work with its error. The root's namespace prefixes are then merged
// into one head, noting per text the prefixes that clash. Last, elements are copied as raw text by
// their byte ranges, with clashing prefixes declared again on the copy. This helper escapes a
// namespace address for a double-quoted attribute.
std::string attributeValue(std::string_view uri) {
    std::string out;
    for (const char c : uri) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '<':
                out += "&lt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The leading space lets the result be appended straight after a tag name or another attribute.
std::string declaration(std::string_view prefix, std::string_view uri) {
    return " xmlns:" + std::string(prefix) + "=\"" + attributeValue(uri) + "\"";
}

// The document's byte ranges are used to cut elements out of `text`, so the two must stay paired
// and the text unchanged.
struct Source {
    std::string text;
    xml::Document document;
};

}  // namespace

std::variant<std::string, gpx_read::GpxError> combine(const std::vector<std::string_view>& texts) {
    std::vector<Source> sources;
    sources.reserve(texts.size());
    for (const auto bytes : texts) {
        auto decoded = text::decodeXml(bytes);
        if (!decoded) return gpx_read::GpxError::xml(decoded.error);
        auto parsed = xml::parse(decoded.decoded->text);
        if (!parsed) return gpx_read::GpxError::xml(parsed.error);
        const xml::Node root = parsed.document->root();
        if (!root || root.localName() != "gpx") return gpx_read::GpxError::notGpx();
        sources.push_back({std::move(decoded.decoded->text), std::move(*parsed.document)});
    }
    if (sources.empty()) return gpx_read::GpxError::notGpx();

    const Source& first = sources.front();
    const std::size_t firstBegin = first.document.root().range().begin;
    // The head is still without its closing '>', so that declarations from the other texts can be
    // appended before it is added below.
    std::string head(export_text::openHead(first.text, firstBegin));
    std::map<std::string, std::string, std::less<>>
        declared;  // prefix to namespace, as the head binds it
    for (const auto& d : first.document.rootNamespaces()) {
        if (!d.prefix.empty()) declared.emplace(std::string(d.prefix), std::string(d.uri));
    }
    // Per file, the prefixes whose binding the head does not give; elements copied from that file
    // declare them again so they keep their meaning.
    std::vector<std::vector<std::pair<std::string, std::string>>> redeclared(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        for (const auto& d : sources[i].document.rootNamespaces()) {
            if (d.prefix.empty() || d.prefix == "xml") continue;
            const auto found = declared.find(d.prefix);
            // If the head binds x to A, a second text that binds x to B gets x noted for its own
            // elements, while a new prefix y goes into the head. Recording y at once makes later
            // texts compare against it and keeps it from being declared twice.
            if (found == declared.end()) {
                head += declaration(d.prefix, d.uri);
                declared.emplace(std::string(d.prefix), std::string(d.uri));
            } else if (found->second != d.uri) {
                redeclared[i].emplace_back(d.prefix, d.uri);
            }
        }
    }
    head += '>';

    std::string body;
    // The outer loop runs over the names, so the waypoints of all texts come before the first
    // route, and routes before tracks, the order GPX requires. Other children of the root are not
    // copied.
    for (const std::string_view name : {"wpt", "rte", "trk"}) {
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const Source& s = sources[i];
            for (const xml::Node child : xml::childElements(s.document.root())) {
                if (child.localName() != name) continue;
                const xml::ByteRange r = child.range();
                std::string element = s.text.substr(r.begin, r.end - r.begin);
                std::string extra;
                for (const auto& [prefix, uri] : redeclared[i]) {
                    // An element that already declares the prefix itself is left alone, since the
                    // same attribute twice on one tag is not well-formed XML.
                    if (!export_text::declaresPrefix(s.text, r.begin, prefix))
                        extra += declaration(prefix, uri);
                }
                // The added 1 steps over '<', so the declarations land right after the name: in
                // <trk> at position 4.
                if (!extra.empty())
                    element.insert(xml::qualifiedName(element, 0).size() + 1, extra);
                body += "\n    ";
                body += element;
            }
        }
    }
    // The closing tag repeats the first root's name as written there, with any prefix, so it
    // matches the opening tag.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + head + body + "\n</" +
           std::string(xml::qualifiedName(first.text, firstBegin)) + ">\n";
}

}  // namespace pathwright::core::gpx_export
