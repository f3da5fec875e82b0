// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip/trip_store.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <variant>

#include "base/stored_file.h"
#include "base/stored_read.h"
#include "logging/logging.h"
#include "model/json_text.h"
#include "text/utf8.h"
#include "trip/trip_json.h"

namespace pathwright::core::trip {
namespace fs = std::filesystem;

namespace {

// Turns trip files into trips and back, going to the disk on each call. An id becomes a path only
// through file(), which save and remove consult before they touch the disk. all() and leftOut()
// share the directory walk in read(), whose argument decides whether trips are gathered and faults
// logged, or the faults collected instead. Each file's bytes pass through readTripText, which
// checks size, UTF-8, JSON syntax and the trip's content in that order. Saving and removing take a
// lock on the folder; reading does not.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Only the ASCII letters change, so the result does not depend on the locale and the bytes
        // of other UTF-8 characters stay whole.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool isJsonName(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    // A name that is nothing but ".json" has no stem and is refused. Only the last ending counts,
    // so "a.JSON" passes and "a.json.part" does not.
    if (dot == std::string::npos || dot == 0) return false;
    return lower(std::string_view(name).substr(dot + 1)) == "json";
}

// A long trip with the driving lines of its legs holds about a megabyte; a larger file is taken
// for damage, before a reader spends seconds and gigabytes on it.
constexpr std::uint64_t kMostTripBytes = 16u << 20;

}  // namespace

model::Read<Trip> readTripText(std::string_view bytes) {
    // The limit is 16777216 bytes, and a text of exactly that size still passes. This test comes
    // first because it costs nothing, whatever the length.
    if (bytes.size() > kMostTripBytes)
        return model::Failure{fmt::format("larger than {} bytes", kMostTripBytes)};
    if (text::utf8::firstFault(bytes)) return model::Failure{"the file is not UTF-8 text"};
    auto parsed = model::parseJson(bytes);
    if (const auto* error = std::get_if<model::JsonSyntaxError>(&parsed)) {
        return model::Failure{error->text()};
    }
    return readTrip(std::get<model::Json>(parsed));
}

std::optional<fs::path> TripStore::file(std::string_view id) const {
    if (!isId(id)) return std::nullopt;
    // Lower-casing makes two spellings of one id lead to the same file, even where file names are
    // case-sensitive.
    return folder_ / (lower(id) + ".json");
}

std::vector<Trip> TripStore::all() const { return read(nullptr); }

std::vector<TripStore::LeftOut> TripStore::leftOut() const {
    std::vector<LeftOut> out;
    // Passing a list switches off the logging and the gathering of trips, so the returned vector
    // is empty and can be dropped.
    read(&out);
    return out;
}

// Every readable trip; a file left out goes to the log, or into `leftOut` when one is given.
std::vector<Trip> TripStore::read(std::vector<LeftOut>* leftOut) const {
    std::vector<Trip> trips;
    std::error_code error;
    fs::directory_iterator entries(folder_, error);
    if (error) {
        // A folder that does not exist counts as a store without trips, since save creates it on
        // first use.
        if (error != std::errc::no_such_file_or_directory && !leftOut) {
            logging::errorRepeated(fmt::format("planning: could not list the trips in {}: {}",
                                               folder_.string(), error.message()));
        }
        return trips;
    }
    // increment with an error code is used because the plain ++ would throw when the folder cannot
    // be read further.
    for (auto entry = entries; entry != fs::directory_iterator(); entry.increment(error)) {
        if (error) break;
        const std::string name = entry->path().filename().string();
        if (!isJsonName(name)) continue;
        // This form of the name is for the log only; the file is opened by its unchanged path.
        const std::string shown = text::utf8::lenient(name);
        // A pipe named like a trip cannot hold up the listing, nor a device flood it.
        const base::StoredRead read = base::readStoredFile(entry->path(), kMostTripBytes);
        if (read.found != base::StoredRead::Found::read) {
            if (leftOut)
                leftOut->push_back({entry->path(), read.problem()});
            else
                logging::errorRepeated(
                    fmt::format("planning: could not read the trip {} in {}: {}; it is left out",
                                shown, folder_.string(), read.problem()));
            continue;
        }
        auto trip = readTripText(read.bytes);
        if (!trip) {
            if (leftOut)
                leftOut->push_back({entry->path(), trip.reason()});
            else
                logging::errorRepeated(
                    fmt::format("planning: the trip {} in {} is not readable: {}; it is left out",
                                shown, folder_.string(), trip.reason()));
            continue;
        }
        if (!leftOut) trips.push_back(*std::move(trip));
    }
    // The stable sort keeps trips with an equal change value in the order the folder listed them.
    std::stable_sort(trips.begin(), trips.end(),
                     [](const Trip& a, const Trip& b) { return a.changed > b.changed; });
    return trips;
}

std::optional<std::string> TripStore::save(const Trip& trip) const {
    // An id that is refused here leaves the disk untouched, as not even the folder has been made
    // yet.
    const auto target = file(trip.id);
    if (!target) return std::string(notATripId);
    std::error_code error;
    // An existing folder is no error here, so the first save and later ones take the same path.
    fs::create_directories(folder_, error);
    if (error) {
        return fmt::format("could not make the folder {}: {}", folder_.string(), error.message());
    }
    // A window and the command line saving the same trip at once land one after the other.
    const base::ListLock lock(folder_);
    base::StoreOptions options;
    options.mode = 0644;
    // The temporary's ".part" ending keeps it out of the listing.
    const auto stored = base::storeFile(*target, tripText(trip), options);
    if (stored) return std::nullopt;
    const base::StoreError& failure = stored.error();
    // The message names the path that the failed step was about: the folder while no temporary
    // file exists, the target for the rename, and the temporary file for the other steps.
    switch (failure.step) {
        case base::StoreStep::folder:
        case base::StoreStep::create:
            return fmt::format("could not save the trip in {}: {}", folder_.string(),
                               failure.systemText());
        case base::StoreStep::rename:
            return fmt::format("could not save the trip as {}: {}", target->string(),
                               failure.systemText());
        default:
            return fmt::format("could not save the trip in {}: {}", failure.temporary.string(),
                               failure.systemText());
    }
}

std::optional<std::string> TripStore::remove(std::string_view id) const {
    const auto target = file(id);
    if (!target) return std::string(notATripId);
    const base::ListLock lock(folder_);
    struct stat facts {};
    // lstat looks at the entry itself, as unlink does, so a symbolic link whose target is gone is
    // still found and removed.
    if (::lstat(target->c_str(), &facts) != 0) return std::nullopt;
    if (::unlink(target->c_str()) != 0) {
        return fmt::format("could not delete the trip {}: {}", target->string(),
                           std::strerror(errno));
    }
    return std::nullopt;
}

}  // namespace pathwright::core::trip
