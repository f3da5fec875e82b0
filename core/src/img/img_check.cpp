// SPDX-License-Identifier: GPL-3.0-or-later
#include "img/img_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "img/img_file.h"
#include "img/locked_maps.h"
#include "text/paths.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace pathwright::core::img_check {
namespace {

using img::HeaderMarks;
using img::headerMarks;

// Decides whether a map file may be sent to a GPS, and says why when it may not. checkPath goes
// through the name, then the first bytes by way of checkHeader, then the directory as ImgFile read
// it, and the lock test last. The first stage that fails ends the check with an ImgError, so a
// GarminImage comes back only when all of them passed. checkHeader works on the bytes it is given
// and opens no file.
constexpr size_t kHeaderBytes = 512;
// The highest offset checkHeader uses is 0x82, the end of the second description field (0x65 plus
// 30 bytes), so 144 bytes cover it. With fewer than 0x65 bytes a substr call in description would
// throw.
constexpr size_t kMinimumHeader = 144;

std::string lowerCase(std::string_view text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Expects an unmasked header. The text sits in two separate fields, joined without a separator,
// and NULs are dropped before trimming, so spaces that stand before NUL padding at the end go too.
std::string description(const std::string& header) {
    std::string joined = text::utf8::lenient(std::string_view(header).substr(0x49, 20)) +
                         text::utf8::lenient(std::string_view(header).substr(0x65, 30));
    std::string withoutNul;
    withoutNul.reserve(joined.size());
    for (char c : joined)
        if (c != '\0') withoutNul.push_back(c);
    return std::string(text::trimWhitespaces(withoutNul));
}

}  // namespace

std::string GarminImage::title() const {
    if (!description.empty()) return description;
    return std::string(text::dropLastGraphemes(fileName, 4));
}

nlohmann::json GarminImage::toJson() const {
    return {{"fileName", fileName}, {"bytes", bytes}, {"description", description}};
}

std::string_view text(MapFileKind kind) {
    switch (kind) {
        case MapFileKind::vector:
            return "vector";
        case MapFileKind::locked:
            return "locked";
        case MapFileKind::raster:
            return "raster";
        case MapFileKind::unknown:
            break;
    }
    return "unknown";
}

// Judges by the extension alone: "Alps.QCT" is raster whatever it contains. Vector is not yet
// acceptance, as "gmapi" counts as vector while checkHeader takes only ".img".
MapFileKind byName(std::string_view name) {
    const std::string lower = lowerCase(name);
    const std::string extension(text::pathExtension(text::lastComponent(lower)));
    for (const char* vector : {"img", "gmap", "gmapi"})
        if (extension == vector) return MapFileKind::vector;
    for (const char* raster : {"jnx", "kmz", "qct", "qc3", "ecw", "map", "rmap", "ozf2", "ozf3",
                               "ozfx3", "mbtiles", "sqlitedb"})
        if (extension == raster) return MapFileKind::raster;
    return MapFileKind::unknown;
}

std::string_view ImgError::failureKind() const {
    switch (kind) {
        case Case::notImg:
            return "notImg";
        case Case::badHeader:
            return "badHeader";
        case Case::locked:
            return "locked";
        case Case::raster:
            return "raster";
        case Case::io:
            break;
    }
    return "other";
}

std::string ImgError::text() const {
    switch (kind) {
        case Case::notImg:
            return "A Garmin map is a file ending in .img.";
        case Case::badHeader:
            return "This is not a Garmin map container (no DSKIMG/GARMIN header). The GPS could "
                   "stumble on it at start-up, so it was not sent.";
        case Case::locked:
            return detail +
                   " is a locked map: Garmin encrypts its own maps (City Navigator, TopoActive, "
                   "TOPO) and unlocks them for one unit. Install it with Garmin Express; a copy "
                   "sent by any other app would not open on the GPS.";
        case Case::raster:
            return detail +
                   " is a picture map (scanned sheets or photos, such as Hema's or BirdsEye), not "
                   "a road map. A DriveSmart cannot show or route on those; it needs a vector map "
                   "in .img or .gmapi form.";
        case Case::io:
            break;
    }
    return detail;
}

bool operator==(const ImgError& a, const ImgError& b) {
    // The detail counts too, since badDirectory and read failures share Case::io and differ only
    // in their text.
    return a.kind == b.kind && a.detail == b.detail;
}

CheckResult checkHeader(std::string_view header, std::string_view name, uint64_t size) {
    if (!endsWith(lowerCase(name), ".img")) return ImgError::notImg();
    if (header.size() < kMinimumHeader) return ImgError::badHeader();
    const HeaderMarks marks =
        headerMarks(std::span(reinterpret_cast<const uint8_t*>(header.data()), header.size()));
    if (!marks.dskimg || !marks.garmin) {
        // Picture-map files start with one of these words, read as little-endian numbers.
        static const char* const kRasterMagic[] = {"\x03\x00\x00\x00", "\x04\x00\x00\x00",
                                                   "\xFF\xD5\x23\x14"};
        // Compared with memcmp because some of the words contain zero bytes, at which a string
        // comparison would stop.
        for (const char* magic : kRasterMagic)
            if (std::memcmp(header.data(), magic, 4) == 0)
                return ImgError::raster(std::string(name));
        return ImgError::badHeader();
    }
    std::string plain(header);
    // Copied out first, because the loop turns plain[0] into 0 and the later bytes still need the
    // mask. With a mask of 0x5A, a stored 0x1E becomes 0x44, the D of DSKIMG.
    const char mask = plain[0];
    if (mask != 0)
        for (char& c : plain) c = static_cast<char>(c ^ mask);
    return GarminImage{std::string(name), size, description(plain)};
}

// Leaves `error` untouched on success, so callers pass an empty string and test it afterwards: an
// empty file and a failed read both return no bytes.
std::vector<uint8_t> readUpTo(int fd, size_t limit, std::string& error) {
    std::vector<uint8_t> bytes(limit);
    size_t done = 0;
    while (done < limit) {
        ssize_t n = ::read(fd, bytes.data() + done, limit - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::generic_category().message(errno);
            return {};
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

CheckResult checkPath(const std::filesystem::path& path) {
    const std::string name = text::fileNameOf(path.string());
    switch (byName(name)) {
        case MapFileKind::locked:
            return ImgError::locked(name);
        case MapFileKind::raster:
            return ImgError::raster(name);
        case MapFileKind::vector:
        case MapFileKind::unknown:
            break;
    }
    // Without O_NONBLOCK a FIFO under a map's name would hold the check until a writer came.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return ImgError::io(std::generic_category().message(errno));
    // O_NONBLOCK lets a FIFO open at once, and reading one without a writer looks like an empty
    // file, so the type is checked before the read.
    if (struct stat kind{}; ::fstat(fd, &kind) == 0 && !S_ISREG(kind.st_mode)) {
        ::close(fd);
        return ImgError::io("not a regular file");
    }
    std::string error;
    std::vector<uint8_t> header = readUpTo(fd, kHeaderBytes, error);
    struct stat info {};
    const uint64_t size = ::fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    ::close(fd);
    if (!error.empty()) return ImgError::io(error);
    CheckResult checked = checkHeader(
        std::string_view(reinterpret_cast<const char*>(header.data()), header.size()), name, size);
    // Points into `checked`, which must therefore stay unchanged until title() is called below.
    const auto* image = std::get_if<GarminImage>(&checked);
    if (image == nullptr) return checked;
    // A unit walks the whole directory when it starts, so a broken one is refused as firmly as a
    // broken header. Block sizes are 2 to the sum of the two exponents at 0x61 and 0x62.
    const uint8_t mask = header[0];
    const unsigned exponent = (header[0x61] ^ mask) + unsigned{uint8_t(header[0x62] ^ mask)};
    // ImgFile::open has the same limits, 512 bytes to 16 MiB a block, but its refusal would come
    // back as plain io text. Exponents 9 and 2 add up to 11, a block of 2048 bytes.
    if (header.size() < kHeaderBytes || exponent < 9 || exponent > 24)
        return ImgError::badDirectory("it gives a block size no container can have");
    const auto container = img::ImgFile::open(path);
    if (!container) return ImgError::io(container.error().text());
    if (auto fault = container.value().directoryFault()) return ImgError::badDirectory(*fault);
    // Comes last because imageIsLocked answers false for a container it cannot open; by now open
    // has succeeded once on this path.
    if (imageIsLocked(path)) return ImgError::locked(image->title());
    return checked;
}

}  // namespace pathwright::core::img_check
