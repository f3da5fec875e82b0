// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/gpx_reader.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "bridge/bridge.h"
#include "gpx/gpx_answer.h"
#include "support/file_read.h"
#include "support/parallel_work.h"

namespace pathwright::kit {
using Read = GPXReadAnswer;

// Reads GPX bytes through the shared code into a GPXFile, or only counts their contents, and turns
// each way of failing into a GPXFailure. The read() overloads all end in readAsked(), which asks
// for track figures or kept tracks only when given somewhere to put them. Its answer is first
// tried with the fast text reader and goes through a JSON tree only if that declines. Figures,
// when present, are taken from the front of the text beforehand, because their point counts help
// the fast reader size its lists.
template <>
struct Codec<Read> {
    static Read decode(const Json& value) {
        const Json& o = fields::object(value, "Read");
        return {fields::optional<GPXFile>(o, "file"), fields::optional<std::string>(o, "failure"),
                fields::optional<std::string>(o, "message"),
                fields::optional<std::vector<std::uint64_t>>(o, "kept").value_or(
                    std::vector<std::uint64_t>{})};
    }
};

struct CountsAnswer {
    std::optional<GPXCounts> file;
    std::optional<std::string> failure;
    std::optional<std::string> message;
};

template <>
struct Codec<GPXCounts> {
    static GPXCounts decode(const Json& value) {
        const Json& o = fields::object(value, "Counts");
        return {fields::required<std::size_t>(o, "routes"),
                fields::required<std::size_t>(o, "tracks"),
                fields::required<std::size_t>(o, "waypoints")};
    }
};

template <>
struct Codec<CountsAnswer> {
    static CountsAnswer decode(const Json& value) {
        const Json& o = fields::object(value, "Counts");
        return {fields::optional<GPXCounts>(o, "file"), fields::optional<std::string>(o, "failure"),
                fields::optional<std::string>(o, "message")};
    }
};

// Two kinds have a fixed sentence; the other two break out of the switch and show the text stored
// when the failure was made.
std::string GPXFailure::sentence() const {
    switch (kind_) {
        case Kind::notGPX:
            return "This file is not a GPX file.";
        case Kind::itemNotFound:
            return "That route is no longer in the file.";
        case Kind::unreadable:
        case Kind::fileSystem:
            break;
    }
    return text_;
}

// An empty optional equals no string, so a missing code, like an unknown one, ends as unreadable
// with the given message or the stock sentence.
GPXFailure GPXFailure::answered(const std::optional<std::string>& failure,
                                const std::optional<std::string>& message) {
    if (failure == "notGPX") return notGPX();
    if (failure == "itemNotFound") return itemNotFound();
    return unreadable(message.value_or("The file could not be read."));
}

namespace GPXReader {

// The exception is built only for its what() text, which joins the description, the path and the
// system's error; it is never thrown.
GPXFailure failedRead(const std::filesystem::path& path, const FileRead& file) {
    return GPXFailure::fileSystem(
        std::filesystem::filesystem_error(file.failure == FileRead::Failure::open
                                              ? "cannot open the file"
                                              : "cannot read the file",
                                          path, file.error)
            .what());
}

GPXResult<GPXFile> read(const std::filesystem::path& path) {
    const FileRead file = readWholeFile(path);
    if (!file) return failedRead(path, file);
    return read(file.bytes);
}

GPXResult<GPXFile> read(std::span<const std::uint8_t> data) {
    return read(data, [] {});
}

namespace {

// The figures the core puts ahead of the file when asked: a short list, read as a tree.
std::optional<std::vector<TrackFigures>> figuresAhead(std::string_view text) {
    // The match is exact, so the figures are found only when they are the very first member and no
    // white space precedes them. Parsing then starts at the tenth character, just after these
    // nine.
    constexpr std::string_view ahead = "{\"stats\":";
    if (!text.starts_with(ahead)) return std::nullopt;
    Json list;
    // The false turns exceptions off: a syntax error makes sax_parse() return false instead of
    // throwing.
    nlohmann::detail::json_sax_dom_parser<Json> tree(list, false);
    // Not strict: the list is read alone and the file after it is left to the answer's reader.
    if (!Json::sax_parse(text.begin() + static_cast<std::ptrdiff_t>(ahead.size()), text.end(),
                         &tree, Json::input_format_t::json, false))
        return std::nullopt;
    // Well-formed JSON of the wrong shape counts as no figures. They are an extra, and the file
    // itself can still be read without them.
    try {
        return Codec<std::vector<TrackFigures>>::decode(list);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A null `figures` or `kept` means not asked: the argument is not sent and nothing is filled in.
GPXResult<GPXFile> readAsked(std::span<const std::uint8_t> data,
                             const std::function<void()>& answered,
                             std::optional<std::vector<TrackFigures>>* figures,
                             std::vector<KeptTrack>* kept) {
    Bridge::Arguments arguments;
    if (figures) arguments.emplace_back("stats", Bridge::value(true));
    if (kept) arguments.emplace_back("keep", Bridge::value(true));
    // A track log's answer is read without a tree; one it does not expect goes through the
    // tree, which says what is wrong with it.
    auto answer = Bridge::tryCall<Read>("gpx.read", arguments, data, [&](std::string_view text) {
        // Called once the answer's text is there and before any of it is parsed, so a caller can
        // tell the waiting from the reading.
        answered();
        std::vector<std::size_t> points;
        if (figures) {
            *figures = figuresAhead(text);
            // Without figures `points` stays empty and the reader gets no size hints. A negative
            // count is raised to 0 first, since casting -1 to a 64-bit size_t would ask for
            // 18446744073709551615 points.
            if (*figures)
                for (const auto& track : **figures)
                    points.push_back(
                        static_cast<std::size_t>(std::max<std::int64_t>(track.points, 0)));
        }
        auto fast = readGPXAnswer(text, points);
        return fast ? std::move(*fast) : Bridge::decode<Read>(text);
    });
    if (!answer) return GPXFailure::of(answer.error());
    if (kept) {
        // Owned from here, so that each is let go of whatever follows.
        std::vector<KeptTrack> numbered;
        for (const std::uint64_t number : answer->kept) numbered.emplace_back(number);
        // Numbers are handed over only when there is one for each track, so that kept[i] belongs
        // to tracks[i]. With 3 tracks and 2 numbers the pairing is unknown, and `kept` stays
        // empty.
        if (answer->file && numbered.size() == answer->file->tracks.size())
            *kept = std::move(numbered);
    }
    // Has to come after the block above, which still counts the tracks of the file that is moved
    // out here.
    if (answer->file) return std::move(*answer->file);
    return GPXFailure::answered(answer->failure, answer->message);
}

}  // namespace

GPXResult<GPXFile> read(std::span<const std::uint8_t> data, const std::function<void()>& answered) {
    return readAsked(data, answered, nullptr, nullptr);
}

GPXResult<GPXFile> read(std::span<const std::uint8_t> data, const std::function<void()>& answered,
                        std::optional<std::vector<TrackFigures>>& figures) {
    // Cleared before the call, so a read that fails cannot leave the figures of an earlier file
    // behind.
    figures.reset();
    return readAsked(data, answered, &figures, nullptr);
}

GPXResult<GPXFile> read(std::span<const std::uint8_t> data, const std::function<void()>& answered,
                        std::optional<std::vector<TrackFigures>>& figures,
                        std::vector<KeptTrack>& kept) {
    figures.reset();
    // Emptied up front for the same reason, which also destroys whatever KeptTrack objects the
    // caller still held in it.
    kept.clear();
    return readAsked(data, answered, &figures, &kept);
}

GPXResult<GPXCounts> counts(std::span<const std::uint8_t> data) {
    auto answer = Bridge::tryCall<CountsAnswer>("gpx.counts", {}, data);
    if (!answer) return GPXFailure::of(answer.error());
    if (answer->file) return *answer->file;
    return GPXFailure::answered(answer->failure, answer->message);
}

std::vector<GPXResult<GPXCounts>> countsOfEach(
    const std::vector<std::span<const std::uint8_t>>& files) {
    // A unit's files are counted at about a gigabyte a second on one core: beside reading them,
    // which the system does at several, the counting was most of a listing's time.
    constexpr std::size_t mostThreads = 8;
    // One slot per file, made before the work starts: each task writes only its own index and the
    // vector never grows, so no lock is needed. The optional lets a slot exist before it has a
    // result.
    std::vector<std::optional<GPXResult<GPXCounts>>> taken(files.size());
    parallelWork(files.size(), workThreads(mostThreads),
                 [&](std::size_t index) { taken[index].emplace(counts(files[index])); });
    std::vector<GPXResult<GPXCounts>> answer;
    answer.reserve(files.size());
    // Dereferences without a check, which relies on parallelWork() having run every index and
    // finished. Results keep the order of `files`, and a file that failed holds its failure in its
    // own place without stopping the others.
    for (auto& each : taken) answer.push_back(std::move(*each));
    return answer;
}

}  // namespace GPXReader
}  // namespace pathwright::kit
