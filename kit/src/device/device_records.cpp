// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/device_records.h"

#include <QString>
#include <algorithm>
#include <cstdio>
#include <random>

#include "device/device_folders.h"

namespace pathwright::kit {

// Holds the rules for file names on the unit and a hash for file records. Comparisons go through
// lowerCased(), so "Track.GPX" and "track.gpx" count as one name. Other functions shorten a name
// to a byte limit, or make and recognise the names of temporary files, whose prefix and suffix are
// shared constants.
bool DeviceFile::isProtected() const { return DeviceRules::isProtectedName(name); }

bool DeviceFile::isGarminsMap() const { return DeviceFolders::isGarminsOwnMap(name); }

namespace DeviceRules {

const std::set<std::string>& protectedNames() {
    // Entries must be lower case, because the name looked up is lowered first.
    static const std::set<std::string> names{"current.gpx"};
    return names;
}

const std::set<std::string>& reservedNames() {
    // Contains the protected name too, so each protected name is also reserved; "temp.gpx" is
    // reserved only.
    static const std::set<std::string> names{"current.gpx", "temp.gpx"};
    return names;
}

std::string lowerCased(std::string_view name) {
    // Of ASCII only the letters A to Z have a lower case, so most names need no Unicode table.
    if (std::all_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string lowered(name);
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return lowered;
    }
    const auto size = static_cast<qsizetype>(name.size());
    const QString text = QString::fromUtf8(name.data(), size);
    const QByteArray back = text.toUtf8();
    // Decoding replaces invalid bytes, so only text that comes back unchanged was valid UTF-8 and
    // may be lowered as Unicode.
    if (back.size() == size && std::string_view(back.constData(), name.size()) == name)
        return text.toLower().toStdString();
    // Not UTF-8: lowering only the ASCII letters keeps two different names different.
    std::string lowered(name);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

bool sameName(std::string_view a, std::string_view b) { return lowerCased(a) == lowerCased(b); }

bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool isProtectedName(std::string_view name) { return protectedNames().count(lowerCased(name)) > 0; }

bool isReservedName(std::string_view name) { return reservedNames().count(lowerCased(name)) > 0; }

namespace {

/// The longest start of the text of at most `bytes` bytes that ends between two characters.
std::string_view cutAtCharacter(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    // text[end] is the first byte left out, which exists because the text is longer than the
    // limit. For "aé" cut to 2 bytes it is the second byte of "é", so end moves back to 1 and "a"
    // remains.
    std::size_t end = bytes;
    // Back over continuation bytes, so no character is split (bytes that are no UTF-8 stay
    // as they are: at most three are stepped over).
    for (int steps = 0;
         steps < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++steps)
        --end;
    // Still inside continuation bytes after the steps back, so the plain byte limit is used.
    if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) end = bytes;
    return text.substr(0, end);
}

}  // namespace

std::string fitted(std::string_view name, std::size_t bytes) {
    if (name.size() <= bytes) return std::string(name);
    std::string_view extension;
    // An ending counts as an extension up to 17 bytes with its dot, and a dot at the very start
    // does not begin one. Fitting "morning.gpx" into 8 bytes keeps ".gpx" and cuts the stem to 4,
    // giving "morn.gpx".
    if (const auto dot = name.rfind('.');
        dot != std::string_view::npos && dot > 0 && name.size() - dot <= 17)
        extension = name.substr(dot);
    // The extension would leave no byte for the stem, so the name is cut as a whole.
    if (extension.size() >= bytes) return std::string(cutAtCharacter(name, bytes));
    const std::string_view stem = name.substr(0, name.size() - extension.size());
    return std::string(cutAtCharacter(stem, bytes - extension.size())) + std::string(extension);
}

namespace {
constexpr std::string_view temporaryPrefix = ".pathwright-";
constexpr std::string_view temporarySuffix = ".part";
}  // namespace

std::string temporaryName() {
    // Each thread has its own generator, so simultaneous calls need no lock.
    static thread_local std::mt19937 random{std::random_device{}()};
    // Eight hex digits for a 32-bit value, plus the end mark.
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(random()));
    return std::string(temporaryPrefix) + digits + std::string(temporarySuffix);
}

bool isTemporaryName(std::string_view name) {
    // The exact length comes first, so the eight characters read below lie between prefix and
    // suffix.
    if (name.size() != temporaryPrefix.size() + 8 + temporarySuffix.size()) return false;
    if (!name.starts_with(temporaryPrefix) || !name.ends_with(temporarySuffix)) return false;
    for (char c : name.substr(temporaryPrefix.size(), 8))
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

bool looksTemporary(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Looser than isTemporaryName(): letter case and the middle part do not matter, so
    // ".PATHWRIGHT-1.PART" passes here but not there.
    return lower.starts_with(temporaryPrefix) && lower.ends_with(temporarySuffix);
}

}  // namespace DeviceRules

}  // namespace pathwright::kit

std::size_t std::hash<pathwright::kit::DeviceFile>::operator()(
    const pathwright::kit::DeviceFile& file) const noexcept {
    std::size_t seed = std::hash<std::string>{}(file.name);
    // The braced list needs a single type, so the ids are widened to 64 bits. Each part is mixed
    // with the seed so far, which makes the order of the parts count.
    for (std::uint64_t part : {std::uint64_t{file.id}, file.size, std::uint64_t{file.storageID},
                               std::uint64_t{file.parentID}})
        seed ^=
            std::hash<std::uint64_t>{}(part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
