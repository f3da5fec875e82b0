// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/crash_summary.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "support/text.h"

namespace pathwright::kit {
namespace {

using nlohmann::json;

// Turns a report of two JSON parts into one line of text. summary splits and parses the report,
// then collects the parts in a fixed order, with applicationSpecific and crashedIn supplying the
// last two. The lookups member, text and integer give null or nothing for a value that is absent
// or of the wrong kind, so a gap costs a part or leaves a "?" but does not fail the whole. The
// pointers they return lead into the parsed JSON and hold only while it lives.
constexpr std::size_t asiCharacters = 300;
constexpr std::size_t symbolCharacters = 120;
constexpr std::size_t framesShown = 8;

// A member of the given kind, or nothing: a value of the wrong type counts as missing.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const std::string* text(const json& object, const char* key) {
    const json* value = member(object, key);
    return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

std::optional<std::int64_t> integer(const json& object, const char* key) {
    const json* value = member(object, key);
    if (value == nullptr) return std::nullopt;
    // Tested first because is_number_integer() is true for unsigned values as well. A number above
    // INT64_MAX, such as 9223372036854775808, gives nothing instead of turning negative.
    if (value->is_number_unsigned()) {
        auto v = value->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    return std::nullopt;
}

std::string plain(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer() || value.is_number_unsigned()) return value.dump();
    // By default dump() throws on a string that is not valid UTF-8; the replace handler
    // substitutes the bad bytes instead.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string frameText(const json& frame, const json& body) {
    std::string image = "?";
    const json* images = member(body, "usedImages");
    // The index comes from the report, so both bounds are checked before use: an imageIndex of 5
    // with three images leaves the name "?".
    if (auto index = integer(frame, "imageIndex");
        index && images && images->is_array() && *index >= 0 &&
        static_cast<std::uint64_t>(*index) < images->size()) {
        if (const std::string* name = text((*images)[static_cast<size_t>(*index)], "name"))
            image = *name;
    }
    if (const std::string* symbol = text(frame, "symbol"))
        return image + " " + firstCharacters(*symbol, symbolCharacters);
    // Without a symbol the offset is shown in decimal: image "libc.so.6" and offset 4096 give
    // "libc.so.6 +4096". A missing offset shows as +0.
    return image + " +" + std::to_string(integer(frame, "imageOffset").value_or(0));
}

std::optional<std::string> crashedIn(const json& body) {
    auto faulting = integer(body, "faultingThread");
    const json* threads = member(body, "threads");
    // The order matters: the pointer and array tests come before size(), and the sign test before
    // the cast. A faultingThread of 2 with two threads gives nothing.
    if (!faulting || threads == nullptr || !threads->is_array() || *faulting < 0 ||
        static_cast<std::uint64_t>(*faulting) >= threads->size())
        return std::nullopt;
    const json* frames = member((*threads)[static_cast<size_t>(*faulting)], "frames");
    if (frames == nullptr || !frames->is_array() || frames->empty()) return std::nullopt;
    std::string out = "crashed in: ";
    for (size_t i = 0; i < frames->size() && i < framesShown; ++i) {
        if (i > 0) out += " \u2190 ";
        out += frameText((*frames)[i], body);
    }
    return out;
}

std::optional<std::string> applicationSpecific(const json& body) {
    const json* asi = member(body, "asi");
    if (asi == nullptr || !asi->is_object()) return std::nullopt;
    std::string joined;
    // This json type keeps object keys sorted, so the messages are joined in key order, not in the
    // order they have in the report.
    for (const auto& [key, list] : asi->items()) {
        if (!list.is_array()) continue;
        for (const auto& line : list) {
            if (!line.is_string()) continue;
            std::string trimmed = trimmedText(line.get_ref<const std::string&>());
            if (trimmed.empty()) continue;
            if (!joined.empty()) joined += ' ';
            joined += trimmed;
        }
    }
    if (joined.empty()) return std::nullopt;
    // Cut after joining, so the limit of 300 covers all the messages together.
    return firstCharacters(joined, asiCharacters);
}

}  // namespace

std::optional<std::string> CrashSummary::summary(std::string_view report) {
    // Only the first line feed divides the parts; later ones belong to the body, where JSON allows
    // them as white space.
    size_t lineEnd = report.find('\n');
    if (lineEnd == std::string_view::npos) return std::nullopt;
    // The last argument turns exceptions off, so malformed text yields a discarded value, which
    // the next line tests.
    json header = json::parse(report.substr(0, lineEnd), nullptr, false);
    if (header.is_discarded() || !header.is_object()) return std::nullopt;
    json body = json::parse(report.substr(lineEnd + 1), nullptr, false);
    if (body.is_discarded() || !body.is_object()) return std::nullopt;

    std::vector<std::string> parts;
    if (const std::string* stamp = text(header, "timestamp")) parts.push_back(*stamp);
    if (const std::string* version = text(header, "app_version"))
        parts.push_back("version " + *version);
    // The object test is needed here because a part is added even when "type" is missing: a signal
    // of "SIGSEGV" alone gives "? (SIGSEGV)".
    if (const json* exception = member(body, "exception"); exception && exception->is_object()) {
        const std::string* type = text(*exception, "type");
        std::string part = type ? *type : "?";
        if (const json* signal = member(*exception, "signal")) part += " (" + plain(*signal) + ")";
        parts.push_back(part);
    }
    // No object test is needed, since text() gives null for a termination of another kind.
    if (const json* termination = member(body, "termination"))
        if (const std::string* indicator = text(*termination, "indicator"))
            parts.push_back(*indicator);
    if (auto asi = applicationSpecific(body)) parts.push_back(*asi);
    if (auto frames = crashedIn(body)) parts.push_back(*frames);

    return joined(parts, ", ");
}

}  // namespace pathwright::kit
