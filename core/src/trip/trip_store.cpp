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
#include "logging/logging.h"
#include "model/json_text.h"
#include "text/utf8.h"
#include "trip/trip_json.h"

namespace pathwright::core::trip {
namespace fs = std::filesystem;

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool isJsonName(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    return lower(std::string_view(name).substr(dot + 1)) == "json";
}

// A long trip with the driving lines of its legs holds about a megabyte; a larger file is taken
// for damage, before a reader spends seconds and gigabytes on it.
constexpr std::uint64_t kMostTripBytes = 16u << 20;

std::optional<std::string> readWhole(const fs::path& path, std::string& bytes) {
    // Not blocking, so a pipe named like a trip cannot hold up the listing; only a regular file
    // is read (a device could give bytes without end).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::strerror(errno);
    struct stat facts {};
    if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        const bool folder = S_ISDIR(facts.st_mode);
        ::close(fd);
        return std::string(folder ? std::strerror(EISDIR) : "not a regular file");
    }
    if (static_cast<std::uint64_t>(facts.st_size) > kMostTripBytes) {
        ::close(fd);
        return fmt::format("larger than {} bytes", kMostTripBytes);
    }
    std::string out;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return std::strerror(error);
        }
        if (got == 0) break;
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    bytes = std::move(out);
    return std::nullopt;
}

}  // namespace

model::Read<Trip> readTripText(std::string_view bytes) {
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
    return folder_ / (lower(id) + ".json");
}

std::vector<Trip> TripStore::all() const {
    std::vector<Trip> trips;
    std::error_code error;
    fs::directory_iterator entries(folder_, error);
    if (error) {
        if (error != std::errc::no_such_file_or_directory) {
            logging::errorRepeated(fmt::format("planning: could not list the trips in {}: {}",
                                               folder_.string(), error.message()));
        }
        return trips;
    }
    for (auto entry = entries; entry != fs::directory_iterator(); entry.increment(error)) {
        if (error) break;
        const std::string name = entry->path().filename().string();
        if (!isJsonName(name)) continue;
        const std::string shown = text::utf8::lenient(name);
        std::string bytes;
        if (const auto failed = readWhole(entry->path(), bytes)) {
            logging::errorRepeated(
                fmt::format("planning: could not read the trip {} in {}: {}; it is left out", shown,
                            folder_.string(), *failed));
            continue;
        }
        auto trip = readTripText(bytes);
        if (!trip) {
            logging::errorRepeated(
                fmt::format("planning: the trip {} in {} is not readable: {}; it is left out",
                            shown, folder_.string(), trip.reason()));
            continue;
        }
        trips.push_back(*std::move(trip));
    }
    std::stable_sort(trips.begin(), trips.end(),
                     [](const Trip& a, const Trip& b) { return a.changed > b.changed; });
    return trips;
}

std::optional<std::string> TripStore::save(const Trip& trip) const {
    const auto target = file(trip.id);
    if (!target) return std::string(notATripId);
    std::error_code error;
    fs::create_directories(folder_, error);
    if (error) {
        return fmt::format("could not make the folder {}: {}", folder_.string(), error.message());
    }
    base::StoreOptions options;
    options.mode = 0644;
    // The temporary's ".part" ending keeps it out of the listing.
    const auto stored = base::storeFile(*target, tripText(trip), options);
    if (stored) return std::nullopt;
    const base::StoreError& failure = stored.error();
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
    struct stat facts {};
    if (::lstat(target->c_str(), &facts) != 0) return std::nullopt;
    if (::unlink(target->c_str()) != 0) {
        return fmt::format("could not delete the trip {}: {}", target->string(),
                           std::strerror(errno));
    }
    return std::nullopt;
}

}  // namespace pathwright::core::trip
