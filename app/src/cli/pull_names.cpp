/*
 * Turns names read off a unit into file names that do not clash within one pull, and makes such
 * names printable. A name that is not plain gives nothing. Any other is tried as it is, then with
 * its storage in brackets, then with a number too. Names handed out stay in the object, so one
 * object has to serve the whole pull.
 */
#include "cli/pull_names.h"

#include <fmt/format.h>

#include "device/device_records.h"

namespace pathwright::app {
namespace {

bool endsWithGPX(const std::string& name) {
    return name.size() >= 4 && kit::DeviceRules::sameName(name.substr(name.size() - 4), ".gpx");
}

/// Storage names come from the unit too; inside brackets they must not make a path either.
std::string plainStorageName(std::string name) {
    for (char& c : name)
        if (c == '/' || c == '\0') c = '-';
    return name;
}

}  // namespace

std::string shownName(std::string_view name) {
    std::string out;
    for (const char c : name) {
        // Compared as unsigned, so UTF-8 bytes from 0x80 up pass unchanged, while an escape byte
        // comes out as the text \x1B.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\0')
            out += "\\0";
        else if (c == '\n')
            out += "\\n";
        else if (byte < 0x20 || byte == 0x7f)
            out += fmt::format("\\x{:02X}", byte);
        else
            out += c;
    }
    return out;
}

bool PullNames::take(const std::string& name) {
    // Kept in lower case, so "Ride.gpx" and "ride.gpx" count as the same file.
    return taken_.insert(kit::DeviceRules::lowerCased(name)).second;
}

std::optional<std::string> PullNames::next(const std::string& unitName,
                                           const std::string& storageName, bool gpxContent) {
    if (!kit::DeviceRules::isPlainName(unitName)) return std::nullopt;
    std::string stem = unitName;
    std::string extension;
    // A dot in first place starts no extension: ".gpx" is all stem.
    if (const auto dot = unitName.rfind('.'); dot != std::string::npos && dot > 0) {
        stem = unitName.substr(0, dot);
        extension = unitName.substr(dot);
    }
    // GPX content under another ending has it replaced: "ride.fit" becomes "ride.gpx".
    if (gpxContent && !endsWithGPX(unitName)) extension = ".gpx";
    if (std::string name = stem + extension; take(name)) return name;
    const std::string storage = plainStorageName(storageName);
    // A second "ride.gpx" from storage "Card" becomes "ride [Card].gpx", a third "ride [Card
    // 2].gpx".
    for (int n = 1;; ++n) {
        std::string name = n == 1 ? fmt::format("{} [{}]{}", stem, storage, extension)
                                  : fmt::format("{} [{} {}]{}", stem, storage, n, extension);
        if (take(name)) return name;
    }
}

}  // namespace pathwright::app
