// SPDX-License-Identifier: GPL-3.0-or-later
#include "places/place_store.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <variant>

#include "base/stored_file.h"
#include "base/stored_read.h"
#include "logging/logging.h"
#include "text/utf8.h"

namespace pathwright::core::places {

namespace {

namespace fs = std::filesystem;
using model::Json;

// Ten thousand places take about two megabytes; a larger file is taken for damage, before a
// reader spends seconds and gigabytes on it.
constexpr std::uint64_t kMostPlacesBytes = 16u << 20;

using Found = base::StoredRead::Found;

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
    const base::StoredRead read = base::readStoredFile(file_);
    if (read.found == Found::missing) return {};
    if (read.found == Found::failed) {
        logging::error(fmt::format(
            "places: {} could not be read: {}; no places shown, the file is left as it is",
            file_.string(), read.problem()));
        return {};
    }
    auto parsed = readFileText(read.bytes);
    if (auto* places = std::get_if<std::vector<Place>>(&parsed)) return std::move(*places);
    // An older copy may hold other places someone wants back: it is never replaced.
    const base::KeptAside kept = base::keepAside(file_, read.bytes);
    const std::string note =
        kept.copy ? "kept as " + kept.copy->string() : "no copy kept: " + kept.error;
    logging::error(fmt::format("places: {} is not readable: {}; the list starts empty ({})",
                               file_.string(), std::get<std::string>(parsed), note));
    return {};
}

std::optional<std::string> PlaceStore::save(const std::vector<Place>& places) const {
    const fs::path folder = file_.parent_path();
    std::error_code code;
    fs::create_directories(folder, code);
    if (code) return folder.string() + ": " + code.message();

    // A window and the command line writing at once land one after the other.
    const base::ListLock lock(file_);
    // A file that cannot be read may still hold places someone wants back: it goes aside first,
    // as a copy of its bytes, or moved whole when they cannot be read.
    const base::StoredRead there = base::readStoredFile(file_);
    std::optional<std::string> notAside;
    if (there.found == Found::failed) {
        if (!base::setAside(file_))
            notAside = file_.string() + " could not be moved aside: " + base::readProblem(errno);
    } else if (there.found == Found::read &&
               std::holds_alternative<std::string>(readFileText(there.bytes))) {
        if (const base::KeptAside kept = base::keepAside(file_, there.bytes); !kept.copy)
            notAside = file_.string() + " could not be kept aside: " + kept.error;
    }
    if (notAside) {
        logging::error("places: " + *notAside + "; the change is lost when the app closes");
        return notAside;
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
