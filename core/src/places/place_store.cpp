#include "places/place_store.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <variant>

#include "base/stored_file.h"
#include "logging/logging.h"
#include "text/utf8.h"

namespace pathwright::core::places {

namespace {

namespace fs = std::filesystem;
using model::Json;

// Ten thousand places take about two megabytes; a larger file is taken for damage, before a
// reader spends seconds and gigabytes on it.
constexpr std::uint64_t kMostPlacesBytes = 16u << 20;

enum class Found { read, missing, failed };

struct FileBytes {
    Found found = Found::missing;
    std::string bytes;
    std::string error;
};

FileBytes readBytes(const fs::path& path) {
    FileBytes out;
    std::error_code code;
    if (!fs::exists(fs::symlink_status(path, code))) {
        if (!code || code == std::errc::no_such_file_or_directory) return out;
    }
    if (fs::is_directory(path, code)) {
        out.found = Found::failed;
        out.error = std::strerror(EISDIR);
        return out;
    }
    // A pipe would hold the reader until someone writes to it, a device could give bytes without
    // end.
    if (const fs::file_status status = fs::status(path, code);
        !code && fs::exists(status) && !fs::is_regular_file(status)) {
        out.found = Found::failed;
        out.error = "not a regular file";
        return out;
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (errno == ENOENT) return out;
        out.found = Found::failed;
        out.error = std::strerror(errno != 0 ? errno : EIO);
        return out;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) {
        out.found = Found::failed;
        out.error = std::strerror(EIO);
        return out;
    }
    out.found = Found::read;
    out.bytes = std::move(bytes).str();
    return out;
}

}  // namespace

std::variant<std::vector<Place>, std::string> readFileText(std::string_view text) {
    if (text.size() > kMostPlacesBytes)
        return fmt::format("larger than {} bytes", kMostPlacesBytes);
    if (text::utf8::firstFault(text)) return std::string("the file is not UTF-8 text");
    auto parsed = model::parseJson(text);
    if (auto* syntax = std::get_if<model::JsonSyntaxError>(&parsed)) return syntax->text();
    const Json& value = std::get<Json>(parsed);
    if (!value.is_object()) return model::invalidType(value, "struct PlacesFile").text;
    const auto version = value.find("version");
    if (version == value.end()) return model::missingField("version").text;
    if (const auto read = model::readCount32(*version); !read) return "version: " + read.reason();
    const auto list = value.find("places");
    if (list == value.end()) return model::missingField("places").text;
    auto places = model::readList(*list, &readPlace);
    if (!places) return "places: " + places.reason();
    return *std::move(places);
}

namespace {

// A free name to move an unreadable file to, or the copy already there of the same bytes.
fs::path asideFor(const fs::path& file, const std::string& bytes, bool haveBytes) {
    for (int n = 1;; ++n) {
        fs::path aside = file;
        aside += n == 1 ? ".unreadable" : fmt::format(".unreadable {}", n);
        std::error_code code;
        if (!fs::exists(fs::symlink_status(aside, code))) return aside;
        if (haveBytes) {
            const FileBytes there = readBytes(aside);
            if (there.found == Found::read && there.bytes == bytes) return aside;
        }
    }
}

}  // namespace

std::string fileText(const std::vector<Place>& places) {
    // Written by hand: the keys keep their order, and the layout is that of the files already
    // kept by earlier versions.
    std::string out = "{\n  \"version\": 1,\n  \"places\": [";
    for (std::size_t i = 0; i < places.size(); ++i) {
        out += i == 0 ? "\n    {" : ",\n    {";
        const Place& p = places[i];
        const std::pair<const char*, Json> fields[] = {
            {"id", p.id},
            {"name", p.name},
            {"lat", p.lat},
            {"lon", p.lon},
            {"symbol", p.symbol},
            {"note", p.note},
            {"created", model::epoch_seconds::utcText(p.created)},
        };
        bool first = true;
        for (const auto& [key, value] : fields) {
            out += first ? "\n      \"" : ",\n      \"";
            first = false;
            out += key;
            out += "\": ";
            model::printJson(value, out);
        }
        out += "\n    }";
    }
    out += places.empty() ? "]\n}" : "\n  ]\n}";
    return out;
}

PlaceStore::PlaceStore(const fs::path& folder) : file_(folder / "places.json") {}

std::vector<Place> PlaceStore::all() const {
    const FileBytes read = readBytes(file_);
    if (read.found == Found::missing) return {};
    if (read.found == Found::failed) {
        logging::error(fmt::format(
            "places: {} could not be read: {}; no places shown, the file is left as it is",
            file_.string(), read.error));
        return {};
    }
    auto parsed = readFileText(read.bytes);
    if (auto* places = std::get_if<std::vector<Place>>(&parsed)) return std::move(*places);
    // An older copy may hold other places someone wants back: it is never replaced.
    const fs::path copy = asideFor(file_, read.bytes, true);
    const auto copied = base::storeCopy(file_, copy);
    const std::string note =
        copied ? "kept as " + copy.string() : "no copy kept: " + copied.error().systemText();
    logging::error(fmt::format("places: {} is not readable: {}; the list starts empty ({})",
                               file_.string(), std::get<std::string>(parsed), note));
    return {};
}

std::optional<std::string> PlaceStore::save(const std::vector<Place>& places) const {
    const fs::path folder = file_.parent_path();
    std::error_code code;
    fs::create_directories(folder, code);
    if (code) return folder.string() + ": " + code.message();

    // A file that cannot be read may still hold places someone wants back: it goes aside first.
    const FileBytes there = readBytes(file_);
    const bool unreadable = there.found == Found::failed ||
                            (there.found == Found::read &&
                             std::holds_alternative<std::string>(readFileText(there.bytes)));
    if (unreadable) {
        const fs::path aside = asideFor(file_, there.bytes, there.found == Found::read);
        fs::rename(file_, aside, code);
        if (code) {
            const std::string failed =
                file_.string() + " could not be moved to " + aside.string() + ": " + code.message();
            logging::error("places: " + failed + "; the change is lost when the app closes");
            return failed;
        }
    }

    const auto stored = base::storeFile(file_, fileText(places));
    if (!stored) {
        const std::string failed =
            file_.string() + " could not be written: " + stored.error().systemText();
        logging::error("places: " + failed + "; the change is lost when the app closes");
        return failed;
    }
    logging::note(fmt::format("places: {} kept", places.size()));
    return std::nullopt;
}

}  // namespace pathwright::core::places
