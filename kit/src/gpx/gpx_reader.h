// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "bridge/bridge.h"
#include "gpx/kept_track.h"
#include "gpx/track_model.h"
#include "track/track_figures.h"

namespace pathwright::kit {

/// Why a GPX file could not be read or changed, with the sentence the user sees.
class GPXFailure {
  public:
    enum class Kind {
        notGPX,        ///< the bytes are no GPX file
        itemNotFound,  ///< the route or track asked for is no longer in the file
        unreadable,    ///< the core could not read or change it (its text)
        fileSystem,    ///< the file could not be opened or read (the system's text)
    };

    static GPXFailure notGPX() { return GPXFailure(Kind::notGPX, {}); }
    static GPXFailure itemNotFound() { return GPXFailure(Kind::itemNotFound, {}); }
    static GPXFailure unreadable(std::string text) {
        return GPXFailure(Kind::unreadable, std::move(text));
    }
    static GPXFailure fileSystem(std::string text) {
        return GPXFailure(Kind::fileSystem, std::move(text));
    }
    /// A core call that failed or whose answer did not decode.
    static GPXFailure of(const CoreFailure& failure) { return unreadable(failure.message); }
    /// The soft failure of the core's gpx commands: "notGPX", "itemNotFound", else unreadable
    /// with the core's message.
    static GPXFailure answered(const std::optional<std::string>& failure,
                               const std::optional<std::string>& message);

    Kind kind() const { return kind_; }
    std::string sentence() const;
    friend bool operator==(const GPXFailure&, const GPXFailure&) = default;

  private:
    GPXFailure(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    Kind kind_;
    std::string text_;
};

/// A value read from or made of a GPX file, or why not.
template <class T>
using GPXResult = base::Result<T, GPXFailure>;

/// How many routes, tracks and waypoints a GPX file holds.
struct GPXCounts {
    std::size_t routes = 0;
    std::size_t tracks = 0;
    std::size_t waypoints = 0;
};

struct FileRead;

namespace GPXReader {

/// The fileSystem failure of a file that could not be read whole.
GPXFailure failedRead(const std::filesystem::path& path, const FileRead& file);

/// Reads the whole file and then its bytes; a file that cannot be read is a fileSystem failure.
GPXResult<GPXFile> read(const std::filesystem::path& path);

/// Sends the bytes to gpx.read.
GPXResult<GPXFile> read(std::span<const std::uint8_t> data);
/// The same, calling `answered` once the core has answered and before its answer is read, so
/// the caller can let go of the bytes first; not called when the call itself fails.
GPXResult<GPXFile> read(std::span<const std::uint8_t> data, const std::function<void()>& answered);
/// The same, with the figures track.stats gives of the bytes, which the core works out in the
/// same pass; `figures` is none when the core gave none.
GPXResult<GPXFile> read(std::span<const std::uint8_t> data, const std::function<void()>& answered,
                        std::optional<std::vector<TrackFigures>>& figures);

/// The same, with each track of the file also kept by the core, in `kept` in the file's order;
/// `kept` is empty when the core kept none.
GPXResult<GPXFile> read(std::span<const std::uint8_t> data, const std::function<void()>& answered,
                        std::optional<std::vector<TrackFigures>>& figures,
                        std::vector<KeptTrack>& kept);

/// The counts of what read gives, without the points crossing the boundary; fails as read does.
GPXResult<GPXCounts> counts(std::span<const std::uint8_t> data);

/// counts() of each file, in their order, taken on a few threads at once.
std::vector<GPXResult<GPXCounts>> countsOfEach(
    const std::vector<std::span<const std::uint8_t>>& files);

}  // namespace GPXReader
}  // namespace pathwright::kit
