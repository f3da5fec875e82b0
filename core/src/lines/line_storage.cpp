#include "lines/line_storage.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/stored_file.h"
#include "logging/logging.h"
#include "model/json_text.h"
#include "text/utf8.h"

namespace pathwright::core::lines {

namespace {

namespace fs = std::filesystem;
namespace logging = core::logging;

enum class FileRead { read, missing, failed };

struct ReadFile {
    FileRead outcome = FileRead::missing;
    std::string text;
    std::string error;
};

ReadFile readWhole(const fs::path& path) {
    ReadFile out;
    // A pipe would hold the reader until someone writes to it, a device could give bytes without
    // end: only regular files (and folders, told apart below) are opened.
    std::error_code code;
    const fs::file_status status = fs::status(path, code);
    if (!code && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) {
        out.outcome = FileRead::failed;
        out.error = "not a regular file";
        return out;
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // No file can be under a path whose folder is a file: that is absence too.
        if (errno == ENOENT || errno == ENOTDIR) return out;
        out.outcome = FileRead::failed;
        out.error = std::strerror(errno != 0 ? errno : EIO);
        return out;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) {
        out.outcome = FileRead::failed;
        out.error = std::strerror(EIO);
        return out;
    }
    out.outcome = FileRead::read;
    out.text = std::move(bytes).str();
    // A folder opens as a stream but reads nothing: tell it from an empty file.
    if (fs::is_directory(path, code)) {
        out.outcome = FileRead::failed;
        out.error = std::strerror(EISDIR);
    }
    return out;
}

std::optional<FixCountMap> parseCounts(std::string_view text, std::string& error) {
    if (text::utf8::firstFault(text)) {
        error = "the file is not UTF-8 text";
        return std::nullopt;
    }
    auto parsed = model::parseJson(text);
    if (auto* syntax = std::get_if<model::JsonSyntaxError>(&parsed)) {
        error = syntax->text();
        return std::nullopt;
    }
    const auto& value = std::get<model::Json>(parsed);
    if (!value.is_object()) {
        error = "invalid type: expected a map of counts";
        return std::nullopt;
    }
    FixCountMap counts;
    for (const auto& [name, count] : value.items()) {
        if (!count.is_number_integer()) {
            error = "invalid type: the count of " + name + " is not a whole number";
            return std::nullopt;
        }
        if (count.is_number_unsigned() && count.get<std::uint64_t>() > INT64_MAX) {
            error = "invalid value: the count of " + name + " is too large";
            return std::nullopt;
        }
        counts.emplace(name, count.get<std::int64_t>());
    }
    return counts;
}

// Keeps a copy of an unparsable file beside it, under a name that no older copy holds (one of
// the same bytes already there will do); the error text when it cannot.
std::optional<std::string> keepAside(const fs::path& file, const std::string& bytes,
                                     fs::path& aside) {
    base::StoreOptions options;
    options.noReplace = true;
    for (int n = 1;; ++n) {
        aside = file;
        aside += n == 1 ? std::string(".unreadable") : fmt::format(".unreadable {}", n);
        const ReadFile there = readWhole(aside);
        if (there.outcome == FileRead::read && there.text == bytes) return std::nullopt;
        if (there.outcome != FileRead::missing) continue;
        const auto stored = base::storeFile(aside, bytes, options);
        if (stored) return std::nullopt;
        if (stored.error().number != EEXIST) return stored.error().systemText();
    }
}

}  // namespace

void writeAtomic(const fs::path& path, std::string_view bytes) {
    base::StoreOptions options;
    options.makeFolders = true;
    const auto stored = base::storeFile(path, bytes, options);
    if (stored) return;
    const base::StoreError& failure = stored.error();
    if (failure.step == base::StoreStep::folder) {
        logging::error(fmt::format("lines: could not make the folder {}: {}; {} is not written",
                                   path.parent_path().string(), failure.systemText(),
                                   path.filename().string()));
        return;
    }
    const bool temporary = failure.step != base::StoreStep::rename && !failure.temporary.empty();
    logging::error(fmt::format("lines: could not write {}: {}",
                               (temporary ? failure.temporary : path).string(),
                               failure.systemText()));
}

DirStorage::DirStorage(fs::path folder, fs::path fixCountsFile)
    : folder_(std::move(folder)), fixCountsFile_(std::move(fixCountsFile)) {}

std::optional<std::string> DirStorage::read(std::string_view file) {
    const fs::path path = folder_ / fs::path(file);
    ReadFile found = readWhole(path);
    if (found.outcome == FileRead::read) return std::move(found.text);
    if (found.outcome == FileRead::failed)
        logging::errorRepeated(
            fmt::format("lines: could not read {}: {}", path.string(), found.error));
    return std::nullopt;
}

void DirStorage::write(std::string_view file, std::string_view bytes) {
    writeAtomic(folder_ / fs::path(file), bytes);
}

void DirStorage::remove(std::string_view file) {
    const fs::path path = folder_ / fs::path(file);
    std::error_code code;
    fs::remove(path, code);
    if (code && code != std::errc::no_such_file_or_directory)
        logging::error(
            fmt::format("lines: could not remove {}: {}", path.string(), code.message()));
}

FixCounts DirStorage::fixCounts() {
    ReadFile found = readWhole(fixCountsFile_);
    if (found.outcome == FileRead::missing) return {};
    if (found.outcome == FileRead::failed) {
        logging::errorRepeated(
            fmt::format("lines: could not read {}: {}; the fix counts start again from none",
                        fixCountsFile_.string(), found.error));
        return {{}, FixCountsState::unreadable};
    }
    std::string error;
    auto counts = parseCounts(found.text, error);
    if (!counts) {
        logging::errorRepeated(
            fmt::format("lines: {} is not readable: {}; the fix counts start again from none",
                        fixCountsFile_.string(), error));
        return {{}, FixCountsState::unparsable};
    }
    return {std::move(*counts), FixCountsState::read};
}

void DirStorage::setFixCounts(const FixCountMap& counts, FixCountsState found) {
    if (found == FixCountsState::unreadable) {
        // Whatever is there may still hold counts; a later run may read it again.
        logging::error(fmt::format("lines: {} is not written, since it could not be read",
                                   fixCountsFile_.string()));
        return;
    }
    if (found == FixCountsState::unparsable) {
        const ReadFile there = readWhole(fixCountsFile_);
        if (there.outcome == FileRead::failed) {
            logging::error(fmt::format("lines: {} is not written, since it could not be read",
                                       fixCountsFile_.string()));
            return;
        }
        fs::path aside;
        if (there.outcome == FileRead::read) {
            if (const auto failed = keepAside(fixCountsFile_, there.text, aside)) {
                logging::error(fmt::format("lines: could not keep {} as {}: {}; it is not written",
                                           fixCountsFile_.string(), aside.string(), *failed));
                return;
            }
        }
    }
    model::Json map = model::Json::object();
    for (const auto& [name, count] : counts) map[name] = count;
    writeAtomic(fixCountsFile_, model::printJson(map));
}

}  // namespace pathwright::core::lines
