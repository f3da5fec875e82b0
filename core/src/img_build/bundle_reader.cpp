// SPDX-License-Identifier: GPL-3.0-or-later
#include "img_build/bundle_reader.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <set>
#include <system_error>
#include <variant>

#include "img/locked_maps.h"
#include "img_build/image_writer.h"
#include "img_build/index_files.h"
#include "img_build/read_fd.h"
#include "img_build/zip_bundle.h"
#include "logging/logging.h"
#include "text/encoding.h"
#include "text/paths.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "xml/query.h"

namespace pathwright::core::img_build {
namespace {

namespace fs = std::filesystem;

// Reads a map bundle, either a folder or a zip holding one, into a GarminMapBundle. Info.xml gives
// the family ID, the sub-products and the names of the index files; the MDX index and each
// sub-product's TDB then narrow down which tile folders count, and the sub-files found on disk are
// what is listed. inspect unpacks a zip where needed and leaves the reading to inspectAt, which
// returns the first refusal it meets or the finished record. A faulty Info.xml or a broken tile
// refuses the whole bundle, while an unreadable index or TDB costs only a log line and its filter.
std::string systemText(int number) { return std::generic_category().message(number); }

// Goes by stat, which follows links, so a link whose target is gone counts as missing, as does a
// path that cannot be reached.
bool existsFollowing(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool isFolderFollowing(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string lastComponentOf(const std::string& path) {
    return std::string(text::lastComponent(path));
}

// Info.xml, TDB and MDX files hold a few kilobytes even for big maps; past this a file is no
// description of a map, and reading it whole would only exhaust memory.
constexpr size_t kMostDescriptionBytes = size_t{64} << 20;

// Opens a regular file without waiting (a FIFO in a bundle must not hang the reader) and reads
// its first `limit` bytes, never more than it holds; `whole` refuses a longer file instead. Why
// not, in words, on failure.
std::optional<std::vector<uint8_t>> readRegular(const std::string& path, size_t limit, bool whole,
                                                std::string& why) {
    // An empty text is what marks success after the read below, and inspectAt uses one string for
    // several reads, so words left from an earlier failure must go first.
    why.clear();
    // The file is opened first and judged afterwards through its descriptor, so the file checked
    // is the very one that is read, even if the path is changed in between.
    const ReadFd file(path, O_NONBLOCK);
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0) {
        why = systemText(errno);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        why = "it is not a regular file";
        return std::nullopt;
    }
    const auto size = static_cast<uint64_t>(info.st_size);
    if (whole && size > limit) {
        why = "it is larger than " + std::to_string(limit >> 20) + " MB";
        return std::nullopt;
    }
    // A file that grows while it is read gives at most one byte more than it had.
    std::vector<uint8_t> bytes = img_check::readUpTo(
        file.get(), static_cast<size_t>(std::min<uint64_t>(size, limit)) + 1, why);
    // Bytes already read are dropped when the read reported a problem, so the caller never takes
    // part of a file for the whole.
    if (!why.empty()) return std::nullopt;
    // The one byte asked for beyond the limit shows that there is more. With a limit of 4096, a
    // file of 10,000 bytes yields up to 4097, which are cut back to 4096; for a whole read the
    // same surplus means the file grew past the limit after its size was taken, and it is refused.
    if (bytes.size() > limit) {
        if (whole) {
            why = "it is larger than " + std::to_string(limit >> 20) + " MB";
            return std::nullopt;
        }
        bytes.resize(limit);
    }
    return bytes;
}

std::optional<std::vector<uint8_t>> readWhole(const std::string& path, std::string& why) {
    return readRegular(path, kMostDescriptionBytes, true, why);
}

// An optional sign and decimal digits only, within signed 64 bits.
std::optional<int64_t> wholeNumber(std::string_view text) {
    // std::from_chars takes a minus sign but no plus, so a leading plus is removed by hand.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty() || text[0] == '+') return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: the error covers text without digits and values beyond 64 bits, the
    // end pointer covers trailing text. "12a" parses as 12 without an error but stops at the "a",
    // so it is refused.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Info.xml names files relative to the bundle; one that leads outside it, by ".." or through a
// link, is treated as if it were not named at all.
bool staysInside(const std::string& folder, const std::string& path, std::string_view what) {
    // The names alone are judged first, without touching the disk. For the folder /m/a.gmap the
    // path /m/a.gmap/../b becomes /m/b, which is ../b relative to the folder and so outside. The
    // folder itself gives "." and counts as inside.
    const fs::path base = fs::path(folder).lexically_normal();
    const fs::path lexical = fs::path(path).lexically_normal().lexically_relative(base);
    bool inside = !lexical.empty() && *lexical.begin() != "..";
    if (inside) {
        std::error_code error;
        // The second test resolves links on both sides, since the bundle may itself be reached
        // through one. The path uses the weak form because a file named in Info.xml need not
        // exist, and plain canonical fails on a missing one.
        const fs::path realBase = fs::canonical(folder, error);
        const fs::path real = error ? fs::path() : fs::weakly_canonical(path, error);
        if (!error) {
            const fs::path relative = real.lexically_relative(realBase);
            inside = !relative.empty() && *relative.begin() != "..";
        }
    }
    if (!inside)
        logging::errorRepeated("maps: " + std::string(what) + " in " + folder +
                               " leads outside the map bundle; it is left out");
    return inside;
}

bool isEightDigits(std::string_view name) {
    return name.size() == 8 &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Declared ahead because subFilesOf needs it. The default message belongs to this declaration and
// may not be repeated at the definition.
BuildError simple(BuildError::Case kind, std::string message = {});

// A tile's sub-files: the regular files named with its 8 digits and a 3-character extension. A
// tile is refused by its name when one of them is something else or leads outside the bundle, or
// when it lacks a TRE or RGN with bytes in it: packed or read without them it is no map at all.
BuildResult<std::vector<std::string>> subFilesOf(const std::string& tileFolder,
                                                 const std::string& digits,
                                                 const std::string& bundleFolder) {
    auto refusal = [&](const std::string& what) {
        return simple(BuildError::Case::io,
                      "The map tile " + digits + " " + what + "; the map bundle cannot be used.");
    };
    std::vector<std::string> files;
    // Holds the upper-cased extensions of the sub-files that are not empty, so "tre" satisfies the
    // demand for a TRE while a TRE of zero bytes does not.
    std::set<std::string> withBytes;
    for (const std::string& entry : list(tileFolder)) {
        const std::string name = lastComponentOf(entry);
        const std::string_view extension = text::pathExtension(name);
        // In the folder of 12345678, "12345678.tre" is taken, whereas "12345678.TRE.bak" is passed
        // over because its name without the extension is not the 8 digits. Stray files of this
        // kind do not spoil the tile.
        if (extension.size() != 3 || upperAscii(text::deletingPathExtension(name)) != digits)
            continue;
        struct stat info {};
        if (::stat(entry.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return refusal("has " + name + ", which is not a file");
        if (!staysInside(bundleFolder, entry, name))
            return refusal("has " + name + ", which leads outside the map bundle");
        if (info.st_size > 0) withBytes.insert(upperAscii(extension));
        files.push_back(entry);
    }
    // A folder with no matching file is no refusal: the empty list tells inspectAt to pass over
    // it. The demand for TRE and RGN applies only once something matched.
    if (files.empty()) return files;
    for (const char* needed : {"TRE", "RGN"})
        if (withBytes.count(needed) == 0)
            return refusal(std::string("has no ") + needed + " file with anything in it");
    // Makes the order independent of how the file system lists the folder, for instance LBL, NET,
    // RGN, TRE. Extensions are compared in upper case, so the spelling on disk does not move a
    // file.
    std::stable_sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return upperAscii(text::pathExtension(lastComponentOf(a))) <
               upperAscii(text::pathExtension(lastComponentOf(b)));
    });
    return files;
}

BuildError notABundle(const std::string& path) {
    BuildError error;
    error.kind = BuildError::Case::notABundle;
    error.name = lastComponentOf(path);
    return error;
}

BuildError badNumber(std::string what, int64_t value) {
    BuildError error;
    error.kind = BuildError::Case::badNumber;
    error.name = std::move(what);
    error.value = value;
    return error;
}

BuildError simple(BuildError::Case kind, std::string message) {
    BuildError error;
    error.kind = kind;
    error.message = std::move(message);
    return error;
}

// Bundle IDs must fit in 16 unsigned bits. inspectAt applies this to the family ID and to each
// product ID before storing it.
bool inIdRange(int64_t value) { return value >= 0 && value <= 65535; }

// Both walks go through the whole tree in document order without recursion: a downloaded Info.xml
// may nest as deep as it likes, and a window reads it on a worker thread's small stack.
std::vector<xml::Node> subProducts(xml::Node root) {
    std::vector<xml::Node> found;
    for (xml::Node node = root.firstChild(); node; node = xml::nextBelow(node, root))
        if (node.isElement() && node.localName() == "SubProduct") found.push_back(node);
    return found;
}

// Only a missing element gives none; one without text gives an empty string. Callers that test the
// optional therefore test whether the element is there, not whether it says anything.
std::optional<std::string> elementText(xml::Node node) {
    if (!node) return std::nullopt;
    return std::string(text::trimWhiteSpace(xml::stringValue(node)));
}

// The check on the parent keeps apart elements that share a name: an "ID" directly below
// MapProduct is the family ID, while the "ID" of a SubProduct has another parent and is passed
// over.
std::optional<std::string> firstProductText(xml::Node root, std::string_view name) {
    for (xml::Node node = root.firstChild(); node; node = xml::nextBelow(node, root))
        if (node.isElement() && node.localName() == name && node.parent().isElement() &&
            node.parent().localName() == "MapProduct")
            return elementText(node);
    return std::nullopt;
}

}  // namespace

// A name written with a leading slash still lands below the path: "/maps/a" and "/x.typ" give
// "/maps/a/x.typ". A text that is empty, or nothing but slashes, gives the path itself.
std::string join(const std::string& path, std::string_view text) {
    while (!text.empty() && text.front() == '/') text.remove_prefix(1);
    if (text.empty()) return path;
    if (!path.empty() && path.back() == '/') return path + std::string(text);
    return path + "/" + std::string(text);
}

std::vector<std::string> list(const std::string& folder) {
    std::vector<std::string> entries;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        // Kept at once, because the stat inside isFolderFollowing may overwrite errno before the
        // message is put together.
        const int number = errno;
        // A folder that does not exist, or a path that is no folder, is an ordinary case for
        // callers that merely probe, such as findGmap, and gives an empty list without a log line.
        if (number != ENOENT && isFolderFollowing(folder)) {
            const std::string parent = fs::path(folder).parent_path().string();
            logging::errorRepeated("maps: could not list a folder in " +
                                   (parent.empty() ? folder : parent) + ": " + systemText(number) +
                                   "; what is in it is left out");
        }
        return entries;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back(join(folder, name));
    }
    ::closedir(dir);
    return entries;
}

// The path itself takes precedence over its entries. The search goes one level down and no
// further; if several entries hold an Info.xml, the one the file system lists first is taken.
// Plain files among the entries drop out by themselves, since nothing can exist below them.
std::optional<std::string> findGmap(const std::string& path) {
    if (existsFollowing(join(path, "Info.xml"))) return path;
    for (const std::string& entry : list(path))
        if (existsFollowing(join(entry, "Info.xml"))) return entry;
    return std::nullopt;
}

std::optional<std::string> productText(const xml::Document& document, std::string_view name) {
    return firstProductText(document.document(), name);
}

std::optional<std::string> childText(xml::Node node, std::string_view name) {
    return elementText(xml::child(node, name));
}

bool isMapFolder(const std::string& path) {
    if (!isFolderFollowing(path)) return false;
    const std::string extension = upperAscii(text::pathExtension(lastComponentOf(path)));
    // The extension alone decides here, without a look inside. A folder named "x.gmap" with no
    // Info.xml is thus reported as a map folder, and inspect later refuses it as no bundle.
    if (extension == "GMAP" || extension == "GMAPI") return true;
    const auto folder = findGmap(path);
    if (!folder) return false;
    const std::string info = join(*folder, "Info.xml");
    std::string why;
    const auto head = readRegular(info, 4096, false, why);
    if (!head) {
        logging::errorRepeated("maps: could not read " + info + ": " + why);
        return false;
    }
    // A text search and not a parse, because the first 4096 bytes usually end in the middle of the
    // document. The lenient decoding also copes with a character cut in two at that point.
    return text::utf8::lenient(
               std::string_view(reinterpret_cast<const char*>(head->data()), head->size()))
               .find("MapProduct") != std::string::npos;
}

namespace {

// Info.xml as inspect reads it: decoded, without a document type, parsed. Why not, on failure.
std::variant<xml::Document, std::string> parseInfo(std::string_view bytes) {
    // The search for a document type runs on the decoded text, the same text the parser receives,
    // so the encoding of the file makes no difference to it.
    text::XmlText decoded = text::decodeXmlInPlace(bytes);
    if (!decoded.ok()) return decoded.error;
    // A map's description never needs a document type; refusing one keeps entity tricks out.
    if (decoded.text().find("<!DOCTYPE") != std::string_view::npos)
        return std::string("it declares a document type, which is not read");
    xml::ParseResult parsed = xml::parse(decoded.text());
    if (!parsed) return parsed.error;
    return std::move(*parsed.document);
}

}  // namespace

// Works on bytes alone and never touches the disk, so the names are neither checked for existence
// nor for staying inside the bundle. It shares parseInfo with inspectAt, which makes both accept
// the same documents.
std::optional<InfoNames> namedByInfo(std::string_view bytes) {
    auto parsed = parseInfo(bytes);
    const auto* document = std::get_if<xml::Document>(&parsed);
    if (document == nullptr) return std::nullopt;
    InfoNames names;
    for (const char* file : {"IDX", "TYP"})
        if (const auto named = productText(*document, file)) names.files.push_back(*named);
    if (const auto mdr = productText(*document, "MDR")) names.indexFolders.push_back(*mdr);
    for (xml::Node product : subProducts(document->document())) {
        const auto directory = childText(product, "Directory");
        // Only a Directory is asked for here, while inspectAt also wants a Name, so this may list
        // folders that inspectAt passes over.
        if (!directory) continue;
        names.tileFolders.push_back(*directory);
        // A TDB is named relative to its sub-product's folder: the Directory "Tiles" and the TDB
        // "base.tdb" give "Tiles/base.tdb".
        if (const auto tdb = childText(product, "TDB"))
            names.files.push_back(join(*directory, *tdb));
    }
    return names;
}

namespace {

// Reads the bundle found at or just inside `at`; `path` is what the caller named, kept as the
// record's root and in refusals.
BuildResult<GarminMapBundle> inspectAt(const std::string& at, const std::string& path) {
    const auto found = findGmap(at);
    if (!found) return notABundle(path);
    const std::string folder = *found;

    std::string why;
    const auto infoBytes = readWhole(join(folder, "Info.xml"), why);
    if (!infoBytes) return simple(BuildError::Case::infoXml, why);
    auto parsed = parseInfo(
        std::string_view(reinterpret_cast<const char*>(infoBytes->data()), infoBytes->size()));
    if (auto* fault = std::get_if<std::string>(&parsed))
        return simple(BuildError::Case::infoXml, std::move(*fault));
    const xml::Document& document = std::get<xml::Document>(parsed);

    const auto familyText = productText(document, "ID");
    const auto family = familyText ? wholeNumber(*familyText) : std::nullopt;
    // An ID that is missing or no number means this is no bundle, while a number out of range is
    // reported with its value: "abc" gives notABundle, "70000" gives badNumber.
    if (!family) return notABundle(path);
    if (!inIdRange(*family)) return badNumber("family ID", *family);

    const std::vector<xml::Node> products = subProducts(document.document());

    // No value means that the index sets no limit. Once there is a set, a tile missing from it is
    // left out below.
    std::optional<std::set<uint32_t>> index;
    if (const auto idx = productText(document, "IDX")) {
        const std::string file = join(folder, *idx);
        if (staysInside(folder, file, "the index " + *idx)) {
            if (const auto bytes = readWhole(file, why))
                index = readMdx(*bytes, static_cast<uint32_t>(*family));
            else
                logging::errorRepeated("maps: could not read the map's index " + *idx + " in " +
                                       folder + ": " + why +
                                       "; every tile in its folders is taken");
        }
    }

    GarminMapBundle bundle;
    bundle.root = path;
    bundle.familyId = *family;
    bool named = false;
    bool areaSet = false;
    // Tile names taken so far, across all sub-products. When two of them offer the same tile, the
    // earlier one in Info.xml keeps it, so it is neither listed nor counted twice.
    std::set<std::string> taken;
    for (xml::Node product : products) {
        const auto name = childText(product, "Name");
        const auto directory = childText(product, "Directory");
        if (!name || !directory) continue;
        int64_t productId = 1;
        // The product ID stays 1 when the element is missing or is no number; only a number
        // outside 0 to 65535 refuses the bundle.
        if (const auto idText = childText(product, "ID")) {
            if (const auto id = wholeNumber(*idText)) {
                if (!inIdRange(*id)) return badNumber("product ID", *id);
                productId = *id;
            }
        }
        // The first sub-product with a Name and a Directory names the bundle. This comes before
        // the folder is checked, so a bundle whose folders all lead outside ends as noTiles and
        // not as notABundle.
        if (!named) {
            named = true;
            bundle.name = *name;
            bundle.productId = productId;
        }
        const std::string dir = join(folder, *directory);
        if (!staysInside(folder, dir, "the folder " + *directory)) continue;

        TdbDescriptions descriptions;
        std::optional<std::set<uint32_t>> tileSet;
        if (const auto tdb = childText(product, "TDB")) {
            const std::string file = join(dir, *tdb);
            if (staysInside(folder, file, "the file " + *tdb)) {
                if (const auto bytes = readWhole(file, why)) {
                    descriptions = readTdb(*bytes);
                    // The filter is made only when the TDB lists tiles. An empty set would shut
                    // out every tile, whereas no set lets them all through.
                    if (!descriptions.tiles.empty()) {
                        tileSet.emplace();
                        for (const auto& [tile, text] : descriptions.tiles) tileSet->insert(tile);
                    }
                    if (!areaSet && descriptions.overview && !descriptions.overview->empty()) {
                        bundle.areaName = *descriptions.overview;
                        areaSet = true;
                    }
                } else {
                    logging::errorRepeated("maps: could not read " + *tdb + " in " + dir + ": " +
                                           why +
                                           "; every tile in the folder is taken, named by its "
                                           "number");
                }
            }
        }

        for (const std::string& entry : list(dir)) {
            const std::string digits = lastComponentOf(entry);
            if (!isEightDigits(digits)) continue;
            // isEightDigits has made sure that this cannot throw and that the value, at most
            // 99,999,999, fits in 32 bits. Leading zeros are lost, "00012345" becoming 12345,
            // which is why the digits are kept separately as the tile's name.
            const auto tileNumber = static_cast<uint32_t>(std::stoul(digits));
            if (tileSet && tileSet->count(tileNumber) == 0) continue;
            if (index && index->count(tileNumber) == 0) continue;
            if (taken.count(digits) != 0) continue;
            struct stat info {};
            // Uses lstat, unlike the checks on sub-files, so a tile folder that is itself a link
            // is passed over.
            if (::lstat(entry.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
            auto subFiles = subFilesOf(entry, digits, folder);
            if (!subFiles) return subFiles.error();
            std::vector<std::string> files = std::move(subFiles).value();
            // Skipped before the name is marked as taken, so a later sub-product can still supply
            // this tile from a folder that has its files.
            if (files.empty()) continue;
            for (const std::string& file : files) bundle.payloadBytes += fileSize(file);
            taken.insert(digits);
            Tile tile;
            tile.number = tileNumber;
            tile.name = digits;
            const auto described = descriptions.tiles.find(tileNumber);
            tile.description = described != descriptions.tiles.end() ? described->second : digits;
            tile.files = std::move(files);
            tile.productId = productId;
            tile.series = *name;
            bundle.tiles.push_back(std::move(tile));
        }
    }
    if (!named) return notABundle(path);
    // Tiles arrive by sub-product and in listing order; sorting gives the ascending order the
    // record promises. Equal numbers cannot occur, because each 8-digit name is taken once.
    std::stable_sort(bundle.tiles.begin(), bundle.tiles.end(),
                     [](const Tile& a, const Tile& b) { return a.number < b.number; });

    // One locked tile refuses the whole bundle. The sub-file paths collected above are what is
    // examined, so this has to follow the tile loop.
    const bool locked = std::any_of(bundle.tiles.begin(), bundle.tiles.end(),
                                    [](const Tile& t) { return img_check::tileIsLocked(t.files); });
    if (locked) {
        BuildError error;
        error.kind = BuildError::Case::imageCheck;
        error.image = img_check::ImgError::locked(bundle.name);
        return error;
    }
    if (bundle.tiles.empty()) return simple(BuildError::Case::noTiles);

    if (const auto mdr = productText(document, "MDR")) {
        const std::string mdrFolder = join(folder, *mdr);
        if (staysInside(folder, mdrFolder, "the folder " + *mdr)) {
            for (const std::string& entry : list(mdrFolder)) {
                const std::string extension =
                    upperAscii(text::pathExtension(lastComponentOf(entry)));
                // The first file of each kind in listing order wins. staysInside stands last in
                // the condition, so it logs only for real candidates, and a file leading outside
                // leaves the place free for the next one.
                if (extension == "MDR" && !bundle.mdr && staysInside(folder, entry, "MDR"))
                    bundle.mdr = entry;
                if (extension == "SRT" && !bundle.srt && staysInside(folder, entry, "SRT"))
                    bundle.srt = entry;
            }
        }
    }
    if (const auto typ = productText(document, "TYP")) {
        const std::string file = join(folder, *typ);
        // Existence is tested first, so a TYP that is named but not there is left out without a
        // log line.
        if (existsFollowing(file) && staysInside(folder, file, "the file " + *typ))
            bundle.typ = file;
    }
    // Added once the three paths are settled, so that the total covers just the files in the
    // record; the tiles' sub-files were counted in the loop above.
    for (const auto& extra : {bundle.mdr, bundle.srt, bundle.typ})
        if (extra) bundle.payloadBytes += fileSize(*extra);
    if (!areaSet) bundle.areaName = bundle.name;
    return bundle;
}

}  // namespace

BuildResult<GarminMapBundle> inspect(const std::string& path,
                                     const std::function<void(double)>& progress) {
    if (!isZipArchive(path)) return inspectAt(path, path);
    // A zipped download: unpacked into the cache, then read like the folder it holds.
    const std::string root = unpackRoot();
    auto unpacked = unpackZip(path, root, progress);
    if (!unpacked) return unpacked.error();
    std::string at = unpacked.value();
    // Allows for one extra folder around the bundle. If the zip holds
    // "Download/Map.gmap/Info.xml", nothing is found from the top, so the search restarts in
    // "Download", where findGmap reaches Map.gmap. With several entries at the top there is no
    // single folder to enter, and the bundle is refused.
    if (!findGmap(at)) {
        const std::vector<std::string> inside = list(at);
        if (inside.size() == 1) at = inside.front();
    }
    // The archive's own path is passed along, so the record's root and any refusal name what the
    // caller gave and not the folder in the cache.
    auto read = inspectAt(at, path);
    if (!read) {
        // Clears away the folder that was unpacked, not "at", which may by now point one level
        // deeper. A failure to delete is ignored so that the caller gets the reason the read
        // failed.
        std::error_code ignored;
        releaseUnpacking(unpacked.value());
        fs::remove_all(unpacked.value(), ignored);
        return read;
    }
    std::string stem(text::deletingPathExtension(lastComponentOf(path)));
    if (stem.empty()) stem = "archive";
    // Reached only after a successful read, so a failed attempt leaves earlier unpackings of this
    // archive alone. The new folder is handed over as well, because the file paths in the returned
    // record lie inside it and it has to stay.
    removeEarlierUnpackings(root, stem, unpacked.value());
    return read;
}

}  // namespace pathwright::core::img_build
