// SPDX-License-Identifier: GPL-3.0-or-later
#include "xml/xml.h"

#include <gtest/gtest.h>

#include <string>

namespace pathwright::core::xml {
namespace {

// Keeps the text and its tree together, as callers must.
struct Parsed {
    // The text member is declared before the result, so it is filled first and the parser reads
    // the kept copy, not the argument that was moved from.
    explicit Parsed(std::string source) : text(std::move(source)), result(parse(text)) {}
    // Call this only after checking that the result holds, as a failed parse has no document to
    // follow.
    Node root() const { return result.document->root(); }
    std::string text;
    ParseResult result;
};

// The end is exclusive, as in the ranges the parser gives: begin 3 and end 7 yield four bytes.
std::string slice(const std::string& text, std::size_t begin, std::size_t end) {
    return text.substr(begin, end - begin);
}

TEST(XmlParse, DoctypeAcceptedAndFaultsReported) {
    // The entity is decoded twice. Its declaration turns the first reference into an ampersand,
    // leaving a second reference as its value, and that becomes the final ampersand when the
    // entity is used in the element.
    Parsed withDoctype(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [<!ENTITY who \"Tom &#38;#38; "
        "Jerry\">]>\n<gpx>&who;</gpx>");
    ASSERT_TRUE(withDoctype.result) << withDoctype.result.error;
    EXPECT_EQ(stringValue(withDoctype.root()), "Tom & Jerry");

    struct Case {
        const char* label;
        std::string text;
        const char* error;
    };
    // Columns count from 1. The cut text is 24 characters long, so its fault lies at column 25,
    // just past the end. The mismatched tag is reported at its name, two columns after the
    // bracket. The text with a NUL needs its length of 8 given, or it would end at the NUL.
    const Case cases[] = {
        {"empty", "", "no element found at line 1, column 1"},
        {"cut in the middle", "<gpx><trk><name>A</name>", "no element found at line 1, column 25"},
        {"mismatched tag", "<a><b></a>", "mismatched tag at line 1, column 9"},
        {"nul character", std::string("<a>\0</a>", 8),
         "not well-formed (invalid token) at line 1, column 4"},
        {"unbound prefix", "<a><g:b/></a>", "unbound prefix at line 1, column 4"},
        {"two roots", "<a/><b/>", "junk after document element at line 1, column 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Parsed p(c.text);
        EXPECT_FALSE(p.result);
        EXPECT_EQ(p.result.error, c.error);
    }
}

TEST(XmlParse, ExternalEntitiesAreNeverRead) {
    Parsed p("<!DOCTYPE a [<!ENTITY secret SYSTEM \"file:///etc/hostname\">]><a>x&secret;y</a>");
    ASSERT_TRUE(p.result) << p.result.error;
    // The reference to the external file adds nothing, and the text on both sides of it is kept.
    EXPECT_EQ(stringValue(p.root()), "xy");

    // With an external DTD named but not read, an undeclared entity is no fault, since the DTD
    // might declare it. It yields no text.
    Parsed external("<!DOCTYPE a SYSTEM \"http://example.invalid/a.dtd\"><a>&undeclared;</a>");
    ASSERT_TRUE(external.result) << external.result.error;
    EXPECT_EQ(stringValue(external.root()), "");
}

TEST(XmlParse, EntityExpansionIsBounded) {
    std::string doc = "<!DOCTYPE a [<!ENTITY e0 \"0123456789abcdef\">";
    // Each level repeats the one below ten times, so the last would unfold to 16 times 10 to the
    // 12th bytes from a document of under a kilobyte.
    for (int i = 1; i <= 12; ++i) {
        doc += "<!ENTITY e" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) doc += "&e" + std::to_string(i - 1) + ";";
        doc += "\">";
    }
    doc += "]><a>&e12;</a>";
    Parsed p(doc);
    EXPECT_FALSE(p.result);
    // Looks for the reason as well, so that a plain syntax fault in the built text cannot pass for
    // the limit.
    EXPECT_NE(p.result.error.find("amplification"), std::string::npos) << p.result.error;
}

TEST(XmlParse, DeepNestingNeitherOverflowsNorRecurses) {
    // Deep enough that one stack frame per level would be likely to exhaust the stack, be it in
    // parsing, in collecting the text or in freeing the tree.
    constexpr int depth = 200000;
    std::string doc;
    // A level takes 7 bytes, 3 to open and 4 to close, so 8 leaves room for the text in the
    // middle.
    doc.reserve(depth * 8);
    for (int i = 0; i < depth; ++i) doc += "<a>";
    doc += "x";
    for (int i = 0; i < depth; ++i) doc += "</a>";
    Parsed p(doc);
    ASSERT_TRUE(p.result) << p.result.error;
    EXPECT_EQ(stringValue(p.root()), "x");
}

TEST(XmlParse, NamesNamespacesAndByteRanges) {
    Parsed p(
        "<?xml version=\"1.0\"?>\n"
        "<g:gpx xmlns:g=\"http://www.topografix.com/GPX/1/1\" xmlns:gpxx=\"urn:x\" creator=\"A "
        "&amp; B\">"
        "<g:rte><gpxx:name>A</gpxx:name><g:name>B</g:name><e/></g:rte>"
        "<!-- note --><?pi data?></g:gpx>");
    ASSERT_TRUE(p.result) << p.result.error;
    const Node root = p.root();
    EXPECT_EQ(root.localName(), "gpx");
    EXPECT_EQ(root.prefix(), "g");
    EXPECT_EQ(root.namespaceUri(), "http://www.topografix.com/GPX/1/1");
    const auto declared = p.result.document->rootNamespaces();
    ASSERT_EQ(declared.size(), 2u);
    EXPECT_EQ(declared[0].prefix, "g");
    EXPECT_EQ(declared[1].prefix, "gpxx");
    EXPECT_EQ(declared[1].uri, "urn:x");
    // Attribute values come back decoded, while the ranges below count the raw bytes of the
    // source.
    EXPECT_EQ(attribute(root, "creator"), "A & B");

    const auto r = root.range();
    // The root's range leaves out the XML declaration and runs to the end of the text, as nothing
    // follows the closing tag.
    EXPECT_EQ(slice(p.text, r.begin, r.end), p.text.substr(p.text.find("<g:gpx")));
    const Node rte = child(root, "rte");
    EXPECT_EQ(slice(p.text, rte.range().begin, rte.range().end),
              "<g:rte><gpxx:name>A</gpxx:name><g:name>B</g:name><e/></g:rte>");
    // The content range lies between the two tags of the element itself.
    EXPECT_EQ(slice(p.text, rte.range().contentBegin, rte.range().contentEnd),
              "<gpxx:name>A</gpxx:name><g:name>B</g:name><e/>");
    const Node empty = child(rte, "e");
    EXPECT_EQ(slice(p.text, empty.range().begin, empty.range().end), "<e/>");
    // An element closed in its own tag has an empty content range.
    EXPECT_EQ(empty.range().contentBegin, empty.range().contentEnd);

    EXPECT_EQ(text(rte, "name"), "A");  // the first match, prefix ignored
    std::vector<std::string> kinds;
    // Walking the siblings also meets comments and processing instructions; the local name of the
    // latter is its target.
    for (Node c = root.firstChild(); c; c = c.nextSibling()) {
        kinds.push_back(c.kind() == NodeKind::comment                 ? "comment"
                        : c.kind() == NodeKind::processingInstruction ? std::string(c.localName())
                                                                      : std::string(c.localName()));
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"rte", "comment", "pi"}));
    int elements = 0;
    // Anything that is no element would add 100, so a sum of 1 proves exactly one child, and that
    // it is an element.
    for (const Node e : childElements(root)) elements += e.isElement() ? 1 : 100;
    EXPECT_EQ(elements, 1);
}

TEST(XmlParse, RangesCountBytesOfMultibyteText) {
    // The two characters before the inner element take 2 and 3 bytes, so it begins at byte 8, not
    // 5. With a 4-byte character in its attribute it ends at 21.
    Parsed p("<a>\xC3\xA9\xE2\x82\xAC<b x='\xF0\x9F\x9A\xB2'/></a>");
    ASSERT_TRUE(p.result);
    const Node b = child(p.root(), "b");
    EXPECT_EQ(slice(p.text, b.range().begin, b.range().end), "<b x='\xF0\x9F\x9A\xB2'/>");
}

TEST(XmlQuery, TextAndStringValue) {
    struct Case {
        const char* doc;
        std::optional<std::string> text;
    };
    // Text is trimmed at both ends, line separator U+2028 included, but not inside: dropping the
    // comment leaves the two spaces around it. Blank text counts as none. Nested elements add
    // their text, yet the name itself must belong to a direct child and match in case.
    const Case cases[] = {
        {"<p><name>  </name></p>", std::nullopt},
        {"<p><name> A <!-- c --> B</name></p>", "A  B"},
        {"<p><name><![CDATA[ x ]]></name></p>", "x"},
        {"<p><name>Tom &amp; Jerry</name></p>", "Tom & Jerry"},
        {"<p><name>\n\t x\xE2\x80\xA8</name></p>", "x"},
        {"<p><name>a<b>c</b>d</name></p>", "acd"},
        {"<p><Name>a</Name></p>", std::nullopt},
        {"<p><x><name>deep</name></x></p>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        Parsed p(c.doc);
        ASSERT_TRUE(p.result) << p.result.error;
        EXPECT_EQ(text(p.root(), "name"), c.text);
    }
    Parsed comment("<a><!-- only --></a>");
    EXPECT_EQ(stringValue(comment.root()), "");
    Parsed nested("<a>1<b>2<c>3</c></b><d/>4</a>");
    // Text is joined in document order across all depths, and the document node gives the same as
    // its root.
    EXPECT_EQ(stringValue(nested.root()), "1234");
    EXPECT_EQ(stringValue(nested.result.document->document()), "1234");
}

TEST(XmlQuery, AttributesWithoutPrefixOnly) {
    Parsed p(
        "<p xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:lat=\"1\" LAT=\"2\" "
        "lon=\"3\"/>");
    ASSERT_TRUE(p.result);
    // Neither candidate counts: one has a prefix and the other differs in case.
    EXPECT_EQ(attribute(p.root(), "lat"), std::nullopt);
    EXPECT_EQ(attribute(p.root(), "lon"), "3");
}

TEST(XmlQuery, QualifiedName) {
    // Works on raw text from the position of a bracket, without a parse, so the source may be
    // broken. The name ends at a space, tab, slash, closing bracket or the end of the text. A
    // closing tag has its slash first and so gives an empty name.
    const std::string source = "<gpxx:Foo attr=\"1\"><trk></trk><br/><a\tb><z";
    EXPECT_EQ(qualifiedName(source, 0), "gpxx:Foo");
    EXPECT_EQ(qualifiedName(source, source.find("<trk")), "trk");
    EXPECT_EQ(qualifiedName(source, source.find("</trk")), "");
    EXPECT_EQ(qualifiedName(source, source.find("<br")), "br");
    EXPECT_EQ(qualifiedName(source, source.find("<a")), "a");
    EXPECT_EQ(qualifiedName(source, source.rfind('<')), "z");
    EXPECT_EQ(qualifiedName("<", 0), "");
}

}  // namespace
}  // namespace pathwright::core::xml
