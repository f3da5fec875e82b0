// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/garmin_device_info.h"

#include <expat.h>

#include <array>
#include <charconv>
#include <climits>
#include <cstdio>
#include <vector>

namespace pathwright::kit {

namespace {

// White space and line breaks as Unicode counts them, in UTF-8, for trimming values.
constexpr std::array<std::string_view, 19> wideSpaces{
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
    "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
    "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};

bool asciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Takes one space off per round and starts over, since ASCII and wider spaces may alternate. A
// wide space is removed with all its UTF-8 bytes, so no character is split. Text of nothing but
// spaces ends up empty, which Reader::end() treats as no value.
std::string trimmed(std::string_view text) {
    bool moved = true;
    while (moved && !text.empty()) {
        moved = false;
        if (asciiSpace(text.front())) {
            text.remove_prefix(1);
            moved = true;
            continue;
        }
        for (std::string_view space : wideSpaces)
            if (text.starts_with(space)) {
                text.remove_prefix(space.size());
                moved = true;
                break;
            }
    }
    moved = true;
    while (moved && !text.empty()) {
        moved = false;
        if (asciiSpace(text.back())) {
            text.remove_suffix(1);
            moved = true;
            continue;
        }
        for (std::string_view space : wideSpaces)
            if (text.ends_with(space)) {
                text.remove_suffix(space.size());
                moved = true;
                break;
            }
    }
    return std::string(text);
}

// The local name: the last non-empty piece between colons, or the name as given.
std::string_view localName(std::string_view name) {
    std::size_t end = name.size();
    // Searches backwards, one colon per round; the test also keeps end - 1 from wrapping.
    // "g:Model" gives "Model", "a:" has nothing after its colon and gives "a", and ":" falls
    // through to be returned as it is.
    while (end > 0) {
        const std::size_t colon = name.rfind(':', end - 1);
        const std::size_t start = colon == std::string_view::npos ? 0 : colon + 1;
        if (start < end) return name.substr(start, end - start);
        if (colon == std::string_view::npos) break;
        end = colon;
    }
    return name;
}

// What the expat callbacks share during one parse. start() and end() keep path equal to the local
// names of the open elements, and text holds the characters seen since the last tag.
struct Reader {
    XML_Parser parser = nullptr;
    GarminDeviceInfo info;
    std::vector<std::string> path;
    std::string text;
    int cdataDepth = 0;
    bool declaresDTD = false;

    // The slot in info for the element now open, or null when it is not one of the four. Depth
    // must match exactly, so an Id deeper inside Device is ignored. Call it before end() pops the
    // path.
    std::optional<std::string>* field() {
        if (path.empty() || path[0] != "Device") return nullptr;
        if (path.size() == 2 && path[1] == "Id") return &info.unitID;
        if (path.size() != 3 || path[1] != "Model") return nullptr;
        if (path[2] == "Description") return &info.description;
        if (path[2] == "PartNumber") return &info.partNumber;
        if (path[2] == "SoftwareVersion") return &info.softwareVersion;
        return nullptr;
    }

    static void start(void* data, const XML_Char* name, const XML_Char**) {
        auto& reader = *static_cast<Reader*>(data);
        reader.path.emplace_back(localName(name));
        // Text before a child element is dropped, as end() clears it too: "<Id>12<x/>34</Id>"
        // gives "34".
        reader.text.clear();
    }

    static void characters(void* data, const XML_Char* chars, int length) {
        auto& reader = *static_cast<Reader*>(data);
        // Appends, because expat may deliver one run of text in several calls. Characters inside a
        // CDATA section are skipped: "12<![CDATA[3]]>4" gives "124".
        if (reader.cdataDepth == 0 && length > 0)
            reader.text.append(chars, static_cast<std::size_t>(length));
    }

    static void end(void* data, const XML_Char*) {
        auto& reader = *static_cast<Reader*>(data);
        std::string value = trimmed(reader.text);
        // The first value that is not blank wins. An empty element leaves the slot open for a
        // later one of the same path, while a second filled one changes nothing.
        if (!value.empty())
            if (auto* slot = reader.field(); slot && !slot->has_value()) *slot = std::move(value);
        reader.text.clear();
        if (!reader.path.empty()) reader.path.pop_back();
    }

    static void cdataStart(void* data) { ++static_cast<Reader*>(data)->cdataDepth; }
    static void cdataEnd(void* data) { --static_cast<Reader*>(data)->cdataDepth; }

    // Garmin's files carry no DTD; one that declares a DTD is not read any further, so no entity
    // it defines can be expanded and no external one fetched.
    static void doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        auto& reader = *static_cast<Reader*>(data);
        // Lets read() name the DTD as the reason instead of expat's general message for an aborted
        // parse. XML_FALSE makes the stop final, so XML_Parse returns an error.
        reader.declaresDTD = true;
        XML_StopParser(reader.parser, XML_FALSE);
    }
};

// Frees the parser on every way out of read(). It is declared after the Reader there, so the
// parser goes before the object its user data points to.
struct ParserHandle {
    XML_Parser parser;
    ~ParserHandle() {
        if (parser) XML_ParserFree(parser);
    }
};

bool anyFact(const GarminDeviceInfo& info) {
    return info.description || info.partNumber || info.softwareVersion || info.unitID;
}

std::string outcome(bool anything) {
    return anything ? "using what came before that" : "no model taken from it";
}

}  // namespace

GarminDeviceInfo::Reading GarminDeviceInfo::read(std::string_view bytes) {
    // Checked before a parser exists, and it keeps the later cast of the size to int in range. A
    // file of exactly maxBytes is still read.
    if (bytes.size() > maxBytes) {
        return {std::nullopt, "GarminDevice.xml: could not be read: it holds " +
                                  std::to_string(bytes.size()) + " bytes, more than " +
                                  std::to_string(maxBytes) + "; no model taken from it"};
    }

    Reader reader;
    // With no encoding given, expat goes by the document's own declaration or byte order mark.
    ParserHandle handle{XML_ParserCreate(nullptr)};
    if (!handle.parser)
        return {std::nullopt,
                "GarminDevice.xml: could not be read: out of memory; " + outcome(false)};
    reader.parser = handle.parser;
    XML_SetUserData(handle.parser, &reader);
    XML_SetParamEntityParsing(handle.parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetElementHandler(handle.parser, &Reader::start, &Reader::end);
    XML_SetCharacterDataHandler(handle.parser, &Reader::characters);
    XML_SetCdataSectionHandler(handle.parser, &Reader::cdataStart, &Reader::cdataEnd);
    XML_SetStartDoctypeDeclHandler(handle.parser, &Reader::doctype);

    // The size is checked above, so it fits an int.
    const auto status =
        XML_Parse(handle.parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE);

    Reading reading;
    // Facts found before an error are kept: a file cut off after its Model element gives both the
    // model's facts and a problem. Without any fact, info stays absent, so isUnit() is false for
    // that volume.
    if (anyFact(reader.info)) reading.info = reader.info;
    if (status != XML_STATUS_OK) {
        // Taken while the parser still exists; it is the line where parsing stopped.
        const auto line = XML_GetCurrentLineNumber(handle.parser);
        std::string reason;
        if (reader.declaresDTD) {
            reason = "it declares a DTD, which is not read";
        } else {
            const XML_LChar* text = XML_ErrorString(XML_GetErrorCode(handle.parser));
            reason = text && *text ? text : "no reason given";
        }
        reading.problem = "GarminDevice.xml: could not be read past line " + std::to_string(line) +
                          ": " + reason + "; " + outcome(reading.info.has_value());
    }
    return reading;
}

std::optional<GarminDeviceInfo> GarminDeviceInfo::parse(std::string_view bytes,
                                                        const DeviceLog& log) {
    Reading reading = read(bytes);
    // A problem is logged even when facts were found, so a log line does not mean the result is
    // empty.
    if (reading.problem) log.error(*reading.problem);
    return std::move(reading.info);
}

std::optional<GarminDeviceInfo> GarminDeviceInfo::parse(std::span<const std::uint8_t> bytes,
                                                        const DeviceLog& log) {
    // Only a view of the caller's bytes, which need to last just for this call.
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), log);
}

std::optional<std::string> GarminDeviceInfo::softwareText() const {
    if (!softwareVersion) return std::nullopt;
    const std::string& version = *softwareVersion;
    // Shorter versions have no digits to put before the point, so "75" stays "75".
    if (version.size() < 3) return version;
    for (char c : version)
        if (c < '0' || c > '9') return version;
    long long value = 0;
    const auto [end, error] =
        std::from_chars(version.data(), version.data() + version.size(), value);
    // Digits alone can still exceed a long long; from_chars then reports an error and the text is
    // returned as given.
    if (error != std::errc() || end != version.data() + version.size()) return version;
    char text[32];
    // The last two digits become the fraction, padded so that a zero is not lost: "1005" gives 10
    // and 5, shown as "10.05". Leading zeros vanish: "0730" gives "7.30".
    std::snprintf(text, sizeof text, "%lld.%02lld", value / 100, value % 100);
    return std::string(text);
}

}  // namespace pathwright::kit
