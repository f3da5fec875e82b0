// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/gpx_counts.h"

#include <array>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "base/utf8.h"
#include "gpx/byte_stops.h"
#include "gpx/gpx_read.h"
#include "gpx/repeated_markup.h"
#include "text/encoding.h"
#include "xml/coordinate.h"

namespace pathwright::core::gpx_read {
namespace {

// Byte classes of the scan. Anything it does not know for certain how the parser takes ends the
// scan, and read() answers instead.
enum class Byte : std::uint8_t {
    plain = 0,
    space,    // XML white space
    open,     // '<'
    amp,      // '&'
    bracket,  // ']', for "]]>"
    ef,       // the lead byte of U+FFFE and U+FFFF, which are not XML characters
    control,  // C0 controls other than tab, line feed and carriage return
    quote,    // '"' and '\''
};

constexpr std::array<Byte, 256> classes = [] {
    std::array<Byte, 256> c{};
    for (int b = 0; b < 0x20; ++b) c[b] = Byte::control;
    c['\t'] = c['\n'] = c['\r'] = c[' '] = Byte::space;
    c['<'] = Byte::open;
    c['&'] = Byte::amp;
    c[']'] = Byte::bracket;
    c[0xEF] = Byte::ef;
    c['"'] = c['\''] = Byte::quote;
    return c;
}();

// Bit 1: a byte an ASCII name may begin with; bit 2: one it may go on with, but the colon, which
// has bit 4.
constexpr std::array<std::uint8_t, 256> nameBytes = [] {
    std::array<std::uint8_t, 256> n{};
    for (int c = 'a'; c <= 'z'; ++c) n[c] = 3;
    for (int c = 'A'; c <= 'Z'; ++c) n[c] = 3;
    n['_'] = 3;
    n[':'] = 5;
    for (int c = '0'; c <= '9'; ++c) n[c] = 2;
    n['.'] = n['-'] = 2;
    return n;
}();

constexpr bool nameStart(unsigned char c) { return (nameBytes[c] & 1) != 0; }

// A name as the namespace reader splits it; `colon` is 0 when it has no prefix.
struct QName {
    std::string_view text;
    std::size_t colon = 0;
    bool empty() const { return text.empty(); }
    std::string_view prefix() const { return text.substr(0, colon); }
    std::string_view local() const {
        return colon == 0 ? text
                          : std::string_view(text.data() + colon + 1, text.size() - colon - 1);
    }
};

bool reservedUri(std::string_view uri) {
    return uri.find("w3.org/XML/1998/namespace") != std::string_view::npos ||
           uri.find("w3.org/2000/xmlns") != std::string_view::npos;
}

class Scan {
  public:
    explicit Scan(std::string_view text, bool narrow = false) : t_(text), repeated_(narrow) {}

    // Empty when the scan cannot vouch for read()'s answer.
    std::optional<CountsResult> run() {
        if (t_.empty() || t_.size() >= std::numeric_limits<std::uint32_t>::max()) return {};
        if (t_.substr(0, 5) == "<?xml" && !declaration()) return {};
        while (p_ < t_.size()) {
            const auto c = static_cast<unsigned char>(t_[p_]);
            switch (classes[c]) {
                case Byte::plain:
                case Byte::quote:
                    if (open_.empty()) return {};  // text outside the root
                    p_ = skipText(p_ + 1);
                    break;
                case Byte::space:
                    p_ = open_.empty() ? p_ + 1 : skipText(p_ + 1);
                    break;
                case Byte::open:
                    if (!markup()) return {};
                    break;
                case Byte::amp:
                    if (open_.empty() || !reference()) return {};
                    break;
                case Byte::bracket:
                    if (open_.empty() || t_.substr(p_, 3) == "]]>") return {};
                    ++p_;
                    break;
                case Byte::ef:
                    if (open_.empty() || nonCharacter(p_)) return {};
                    ++p_;
                    break;
                default:
                    return {};
            }
        }
        if (!sawRoot_ || !open_.empty()) return {};
        if (!isGpx_) return CountsResult{std::nullopt, GpxError::notGpx()};
        return CountsResult{counts_, std::nullopt};
    }

    // The plain markup most files are made of, in one loop that keeps the text and the place
    // in registers: elements, attributes without references or line ends, text without
    // references, brackets or controls. It takes each step as run() does, and gives none at the
    // first thing it does not take (and at any fault), for a fresh scan to read the long way.
    // The high bits of the runs of text and values it passed over go into `high`: bytes past
    // ASCII lie only there, as it takes no name, space or markup past ASCII.
    [[gnu::flatten]] std::optional<CountsResult> quick(stops::High& high) {
        const char* const s = t_.data();
        const std::size_t size = t_.size();
        if (size == 0 || size >= std::numeric_limits<std::uint32_t>::max()) return {};
        if (t_.substr(0, 5) == "<?xml" && !declaration()) return {};
        const auto space = [s](std::size_t at) {
            return classes[static_cast<unsigned char>(s[at])] == Byte::space;
        };
        std::size_t at = p_;
        for (;;) {
            if (open_.empty()) {
                while (at < size && space(at)) ++at;
                if (at >= size) break;
            } else if (at < size && s[at] != '<') {
                at = stops::nextInText(s, at, size, high);
            }
            if (at >= size) return {};
            if (s[at] != '<' || size - at < 2) return {};
            if (recordClosed_) keepRecord(at);
            const char next = s[at + 1];
            if (next == '/') {
                // Only the end tag that is the open element's name and '>'.
                if (open_.empty()) return {};
                const std::string_view open = open_.back();
                at += 2;
                if (size - at <= open.size() || s[at + open.size()] != '>' || !sameAs(at, open))
                    return {};
                at += open.size() + 1;
                open_.pop_back();
                closeScope();
                // The name lies just past the tag's '<'.
                closed(static_cast<std::size_t>(open.data() - s) - 1, open_.size());
                continue;
            }
            if (next == '!' || next == '?') return {};
            // Below the root's children nothing is counted, and an element there is a record
            // that may repeat one read before.
            const std::size_t depth = open_.size();
            if (depth >= 2) {
                if (const std::size_t end = repeated_.matchAll(s, at, size, depth, moved_, high);
                    end != at) {
                    at = end;
                    continue;
                }
            }
            const std::size_t tag = at;
            ++at;
            QName element;
            if (!quickName(s, size, at, element)) return {};
            attributes_.clear();
            bool empty = false;
            bool prefixed = false;
            for (;;) {
                const std::size_t before = at;
                while (at < size && space(at)) ++at;
                if (at < size && s[at] == '>') {
                    ++at;
                    break;
                }
                if (at + 1 < size && s[at] == '/' && s[at + 1] == '>') {
                    at += 2;
                    empty = true;
                    break;
                }
                if (at == before) return {};
                Attribute& a = attributes_.emplace_back();
                if (!quickName(s, size, at, a.name)) return {};
                prefixed = prefixed || a.name.colon != 0 ||
                           (a.name.text.size() == 5 && a.name.text == "xmlns");
                while (at < size && space(at)) ++at;
                if (at >= size || s[at] != '=') return {};
                ++at;
                while (at < size && space(at)) ++at;
                if (at >= size || (s[at] != '"' && s[at] != '\'')) return {};
                const char q = s[at++];
                const std::size_t from = at;
                at = stops::nextInValue(s, at, size, q, high);
                if (at >= size || s[at] != q) return {};
                a.value = std::string_view(s + from, at - from);
                a.plainValue = true;
                ++at;
            }
            if (attributes_.size() > 1 && !distinct()) return {};
            if (prefixed && !declare()) return {};
            if (element.colon != 0 && !bound(element.prefix())) return {};
            if (open_.size() <= 1 && !count(element.local())) return {};
            if (empty) {
                closeScope();
                closed(tag, depth);
            } else {
                open_.push_back(element.text);
            }
        }
        if (!sawRoot_ || !open_.empty()) return {};
        if (!isGpx_) return CountsResult{std::nullopt, GpxError::notGpx()};
        return CountsResult{counts_, std::nullopt};
    }

  private:
    // The quick pass has closed the element whose tag began at `from`, `depth` elements deep:
    // one below the root's children is a record, kept once the text after it has been read.
    void closed(std::size_t from, std::size_t depth) {
        recordClosed_ = depth >= 2;
        recordFrom_ = from;
        recordDepth_ = depth;
    }

    // The record closed last ends, with the text after it, at `end`.
    void keepRecord(std::size_t end) {
        repeated_.keep(t_.data(), recordFrom_, end, recordDepth_, moved_);
        recordClosed_ = false;
    }

    struct Attribute {
        QName name;
        std::string_view value;
        bool
            plainValue;  // no reference and no white space but the blank, so as the parser gives it
    };
    struct Binding {
        std::string_view prefix;
        std::size_t depth;
    };

    // Text inside an element, up to the next byte that needs a look (quotes need none there).
    std::size_t skipText(std::size_t at) const {
        return stops::nextInText(t_.data(), at, t_.size());
    }

    bool nonCharacter(std::size_t at) const {
        return at + 2 < t_.size() && static_cast<unsigned char>(t_[at + 1]) == 0xBF &&
               (static_cast<unsigned char>(t_[at + 2]) & 0xFE) == 0xBE;
    }

    bool skipSpace() {
        const char* s = t_.data();
        const std::size_t size = t_.size();
        std::size_t at = p_;
        while (at < size && classes[static_cast<unsigned char>(s[at])] == Byte::space) ++at;
        const bool skipped = at > p_;
        p_ = at;
        return skipped;
    }

    // Takes the byte `c` when it is next.
    bool take(char c) {
        if (p_ >= t_.size() || t_[p_] != c) return false;
        ++p_;
        return true;
    }

    // An ASCII name the namespace reader takes (no colon, or one between two names), or the
    // empty name; a byte above ASCII where the name could go on is not judged here.
    QName name() {
        const char* s = t_.data();
        const std::size_t size = t_.size();
        const std::size_t from = p_;
        // A name may not begin with the colon either; its first byte is taken here.
        if (from >= size || !nameStart(static_cast<unsigned char>(s[from])) || s[from] == ':')
            return {};
        std::size_t colon = 0;
        std::size_t at = from + 1;
        for (;;) {
            while (at < size && (nameBytes[static_cast<unsigned char>(s[at])] & 2) != 0) ++at;
            if (at >= size || s[at] != ':') break;
            if (colon != 0 || at + 1 >= size || !nameStart(static_cast<unsigned char>(s[at + 1])) ||
                s[at + 1] == ':') {
                p_ = at;
                return {};
            }
            colon = at - from;
            ++at;
        }
        p_ = at;
        if (at < size && static_cast<unsigned char>(s[at]) >= 0x80) return {};
        return {std::string_view(s + from, at - from), colon};
    }

    // name() for quick(), on its own place: false where name() gives the empty name.
    [[gnu::always_inline]] static bool quickName(const char* s, std::size_t size, std::size_t& at,
                                                 QName& out) {
        const std::size_t from = at;
        if (from >= size || !nameStart(static_cast<unsigned char>(s[from])) || s[from] == ':')
            return false;
        std::size_t colon = 0;
        std::size_t end = from + 1;
        for (;;) {
            while (end < size && (nameBytes[static_cast<unsigned char>(s[end])] & 2) != 0) ++end;
            if (end >= size || s[end] != ':') break;
            if (colon != 0 || end + 1 >= size ||
                !nameStart(static_cast<unsigned char>(s[end + 1])) || s[end + 1] == ':') {
                return false;
            }
            colon = end - from;
            ++end;
        }
        if (end < size && static_cast<unsigned char>(s[end]) >= 0x80) return false;
        at = end;
        out = {std::string_view(s + from, end - from), colon};
        return true;
    }

    bool literal(std::string_view word) {
        if (t_.substr(p_, word.size()) != word) return false;
        p_ += word.size();
        return true;
    }

    // "<?xml version='1.0' encoding='…' standalone='…'?>" in exactly that form.
    bool declaration() {
        p_ = 5;
        const auto pseudo = [&](std::string_view key, auto&& valid) {
            const std::size_t at = p_;
            if (!skipSpace() || !literal(key)) {
                p_ = at;
                return false;
            }
            skipSpace();
            if (!literal("=")) return failed_ = true, false;
            skipSpace();
            if (p_ >= t_.size() || (t_[p_] != '"' && t_[p_] != '\'')) return failed_ = true, false;
            const char q = t_[p_++];
            const std::size_t end = t_.find(q, p_);
            if (end == std::string_view::npos || !valid(t_.substr(p_, end - p_))) {
                return failed_ = true, false;
            }
            p_ = end + 1;
            return true;
        };
        if (!pseudo("version", [](std::string_view v) { return v == "1.0"; })) return false;
        pseudo("encoding", [](std::string_view v) {
            if (v.empty() || !std::isalpha(static_cast<unsigned char>(v[0]))) return false;
            for (const char c : v) {
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' &&
                    c != '-') {
                    return false;
                }
            }
            return true;
        });
        pseudo("standalone", [](std::string_view v) { return v == "yes" || v == "no"; });
        skipSpace();
        return !failed_ && literal("?>");
    }

    // One of the five predefined entities or a character reference to an XML character.
    bool reference() {
        const std::size_t end = t_.find(';', p_);
        if (end == std::string_view::npos || end - p_ > 12) return false;
        const std::string_view ref = t_.substr(p_ + 1, end - p_ - 1);
        p_ = end + 1;
        if (ref == "lt" || ref == "gt" || ref == "amp" || ref == "quot" || ref == "apos")
            return true;
        if (ref.size() < 2 || ref[0] != '#') return false;
        const bool hex = ref[1] == 'x';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        if (digits.empty() || digits.size() > 7) return false;
        std::uint32_t value = 0;
        for (const char c : digits) {
            unsigned digit;
            if (c >= '0' && c <= '9') {
                digit = static_cast<unsigned>(c - '0');
            } else if (hex && c >= 'a' && c <= 'f') {
                digit = static_cast<unsigned>(c - 'a' + 10);
            } else if (hex && c >= 'A' && c <= 'F') {
                digit = static_cast<unsigned>(c - 'A' + 10);
            } else {
                return false;
            }
            value = value * (hex ? 16 : 10) + digit;
        }
        return value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
               (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
    }

    // Characters between two delimiters where the parser takes any XML character.
    bool characters(std::size_t from, std::size_t to) const {
        for (std::size_t at = from; at < to; ++at) {
            const auto k = classes[static_cast<unsigned char>(t_[at])];
            if (k == Byte::control || (k == Byte::ef && nonCharacter(at))) return false;
        }
        return true;
    }

    bool markup() {
        if (t_.size() - p_ < 2) return false;
        const char next = t_[p_ + 1];
        if (next == '/') return endTag();
        if (next == '?') return false;
        if (next != '!') return startTag();
        const std::string_view rest = t_.substr(p_);
        if (rest.starts_with("<!--")) {
            const std::size_t dashes = t_.find("--", p_ + 4);
            if (dashes == std::string_view::npos || dashes + 2 >= t_.size() ||
                t_[dashes + 2] != '>' || !characters(p_ + 4, dashes)) {
                return false;
            }
            p_ = dashes + 3;
            return true;
        }
        if (rest.starts_with("<![CDATA[")) {
            const std::size_t end = t_.find("]]>", p_ + 9);
            if (open_.empty() || end == std::string_view::npos || !characters(p_ + 9, end)) {
                return false;
            }
            p_ = end + 3;
            return true;
        }
        return false;
    }

    // Whether the n bytes at `at` are those of `name`, which lies before `at`; a short name is
    // compared as one word where eight bytes can be read at both places.
    bool sameAs(std::size_t at, std::string_view name) const {
        const std::size_t n = name.size();
        if constexpr (std::endian::native == std::endian::little) {
            if (n <= 8 && t_.size() - at >= 8) {
                std::uint64_t here = 0;
                std::uint64_t there = 0;
                std::memcpy(&here, t_.data() + at, 8);
                std::memcpy(&there, name.data(), 8);
                const std::uint64_t mask =
                    n == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
                return ((here ^ there) & mask) == 0;
            }
        }
        return std::memcmp(t_.data() + at, name.data(), n) == 0;
    }

    bool endTag() {
        p_ += 2;
        // Most end tags are the open element's name and '>': that name was read as a name
        // already, so it reads the same here.
        if (!open_.empty()) {
            const std::string_view open = open_.back();
            if (t_.size() - p_ > open.size() && t_[p_ + open.size()] == '>' && sameAs(p_, open)) {
                p_ += open.size() + 1;
                open_.pop_back();
                closeScope();
                return true;
            }
        }
        const QName n = name();
        skipSpace();
        if (n.empty() || open_.empty() || open_.back() != n.text || !take('>')) return false;
        open_.pop_back();
        closeScope();
        return true;
    }

    // Drops the bindings of the element just closed.
    void closeScope() {
        while (!bindings_.empty() && bindings_.back().depth > open_.size()) {
            bindings_.pop_back();
            ++moved_;
        }
    }

    bool bound(std::string_view prefix) const {
        for (const Binding& b : bindings_) {
            if (b.prefix == prefix) return true;
        }
        return false;
    }

    bool attributeValue(Attribute& a) {
        if (p_ >= t_.size() || classes[static_cast<unsigned char>(t_[p_])] != Byte::quote)
            return false;
        const char q = t_[p_++];
        const std::size_t from = p_;
        a.plainValue = true;
        while (true) {
            p_ = stops::nextInValue(t_.data(), p_, t_.size(), q);
            if (p_ >= t_.size()) return false;
            const char c = t_[p_];
            if (c == q) break;
            switch (classes[static_cast<unsigned char>(c)]) {
                case Byte::open:
                case Byte::control:
                    return false;
                case Byte::amp:
                    a.plainValue = false;
                    if (!reference()) return false;
                    continue;
                case Byte::space:
                    if (c != ' ') a.plainValue = false;
                    break;
                case Byte::ef:
                    if (nonCharacter(p_)) return false;
                    break;
                default:
                    break;
            }
            ++p_;
        }
        a.value = std::string_view(t_.data() + from, p_ - from);
        ++p_;
        return true;
    }

    bool startTag() {
        ++p_;
        const QName element = name();
        if (element.empty()) return false;
        attributes_.clear();
        bool empty = false;
        bool prefixed = false;
        while (true) {
            const bool spaced = skipSpace();
            if (take('>')) break;
            if (p_ + 1 < t_.size() && t_[p_] == '/' && t_[p_ + 1] == '>') {
                p_ += 2;
                empty = true;
                break;
            }
            // Made in place: a copy of a record just written stalls on its stores.
            Attribute& a = attributes_.emplace_back();
            a.name = name();
            if (!spaced || a.name.empty()) return false;
            prefixed = prefixed || a.name.colon != 0 ||
                       (a.name.text.size() == 5 && a.name.text == "xmlns");
            skipSpace();
            if (!take('=')) return false;
            skipSpace();
            if (!attributeValue(a)) return false;
        }
        if (attributes_.size() > 1 && !distinct()) return false;
        if (prefixed && !declare()) return false;
        if (element.colon != 0 && !bound(element.prefix())) return false;
        if (!count(element.local())) return false;
        if (empty) {
            closeScope();
        } else {
            open_.push_back(element.text);
        }
        return true;
    }

    // Two attributes of one local name may be one once their prefixes are resolved.
    bool distinct() const {
        for (std::size_t i = 0; i < attributes_.size(); ++i) {
            const std::string_view local = attributes_[i].name.local();
            for (std::size_t j = i + 1; j < attributes_.size(); ++j) {
                const std::string_view other = attributes_[j].name.local();
                // Names are short, and the later one has its place in the text: compared as one
                // word where eight bytes can be read at both, without a call.
                if (local.size() == other.size() &&
                    sameAs(static_cast<std::size_t>(other.data() - t_.data()), local)) {
                    return false;
                }
            }
        }
        return true;
    }

    // The element's namespace declarations, and whether its attributes' prefixes are bound.
    bool declare() {
        const std::size_t depth = open_.size() + 1;
        for (const Attribute& a : attributes_) {
            if (a.name.text == "xmlns") {
                if (!a.plainValue || reservedUri(a.value)) return false;
            } else if (a.name.prefix() == "xmlns") {
                const std::string_view declared = a.name.local();
                if (declared == "xml" || declared == "xmlns" || a.value.empty() || !a.plainValue ||
                    reservedUri(a.value)) {
                    return false;
                }
                bindings_.push_back({declared, depth});
                ++moved_;
            }
        }
        for (const Attribute& a : attributes_) {
            const std::string_view prefix = a.name.prefix();
            if (!prefix.empty() && prefix != "xmlns" && prefix != "xml" && !bound(prefix)) {
                return false;
            }
        }
        return true;
    }

    // What read() keeps of an element with this local name at the current depth.
    bool count(std::string_view local) {
        if (open_.empty()) {
            if (sawRoot_) return false;
            sawRoot_ = true;
            isGpx_ = local == "gpx";
            return true;
        }
        if (open_.size() != 1) return true;
        if (local == "rte") {
            ++counts_.routes;
        } else if (local == "trk") {
            ++counts_.tracks;
        } else if (local == "wpt") {
            const Attribute* lat = nullptr;
            const Attribute* lon = nullptr;
            for (const Attribute& a : attributes_) {
                if (a.name.text == "lat") lat = &a;
                if (a.name.text == "lon") lon = &a;
            }
            if ((lat && !lat->plainValue) || (lon && !lon->plainValue)) return false;
            const auto value = [](const Attribute* a) {
                return a ? std::optional<std::string_view>(a->value) : std::nullopt;
            };
            // A waypoint left out is logged by read(), so read() answers for its file.
            if (!xml::coordinate(value(lat), value(lon))) return false;
            ++counts_.waypoints;
        }
        return true;
    }

    std::string_view t_;
    std::size_t p_ = 0;
    bool failed_ = false;
    bool sawRoot_ = false;
    bool isGpx_ = false;
    Counts counts_;
    std::vector<std::string_view> open_;
    std::vector<Binding> bindings_;
    std::vector<Attribute> attributes_;
    // The quick pass's records: those kept, and the one closed last while it waits for the end
    // of the text after it. moved_ counts the changes to bindings_, so that equal counts are
    // equal bindings.
    RepeatedMarkup repeated_;
    std::size_t recordFrom_ = 0;
    std::size_t recordDepth_ = 0;
    bool recordClosed_ = false;
    std::size_t moved_ = 0;
};

}  // namespace

namespace {

// The quick pass on a UTF-8 file's bytes as they lie, before their check: a file whose runs of
// text and values the pass took held no byte past ASCII is UTF-8 without one, and one that did is
// checked only then. The check was a tenth of a count, as a pass of its own over every byte.
// Tried: set when the pass was made on the text decodeXmlInPlace gives.
struct Quick {
    std::optional<CountsResult> answer;
    bool tried = false;
};

Quick quickOnTheBytes(std::string_view bytes, bool narrow = false) {
    const auto body = text::utf8Body(bytes);
    if (!body) return {};
    stops::High high;
    auto answer = Scan(*body, narrow).quick(high);
    if (answer && high.bits != 0 && base::utf8::firstFault(*body)) return {std::nullopt, false};
    return {std::move(answer), true};
}

}  // namespace

std::optional<CountsResult> scanCounts(std::string_view bytes) {
    Quick quick = quickOnTheBytes(bytes);
    if (quick.answer) return quick.answer;
    const text::XmlText decoded = text::decodeXmlInPlace(bytes);
    if (!decoded.ok()) return std::nullopt;
    // The pass is not made again on the same text: it would stop where it stopped.
    if (!quick.tried) {
        stops::High high;
        if (auto again = Scan(decoded.text()).quick(high)) return again;
    }
    return Scan(decoded.text()).run();
}

std::optional<CountsResult> quickCounts(std::string_view bytes, bool narrow) {
    Quick quick = quickOnTheBytes(bytes, narrow);
    if (quick.tried) return quick.answer;
    const text::XmlText decoded = text::decodeXmlInPlace(bytes);
    if (!decoded.ok()) return std::nullopt;
    stops::High high;
    return Scan(decoded.text(), narrow).quick(high);
}

CountsResult counts(std::string_view bytes) {
    if (auto scanned = scanCounts(bytes)) return *std::move(scanned);
    auto read = gpx_read::read(bytes);
    if (!read) return {std::nullopt, std::move(read.error)};
    return {Counts{read.file->routes.size(), read.file->tracks.size(), read.file->waypoints.size()},
            std::nullopt};
}

}  // namespace pathwright::core::gpx_read
