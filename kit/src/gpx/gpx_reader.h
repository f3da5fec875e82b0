#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "gpx/track_model.h"

namespace pathwright::kit {

/// The app side's error for GPX files, with the sentence the user sees.
class GPXError : public std::exception {
  public:
    enum class Kind { notGPX, itemNotFound };
    explicit GPXError(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    const char* what() const noexcept override;
    friend bool operator==(const GPXError& a, const GPXError& b) { return a.kind_ == b.kind_; }

  private:
    Kind kind_;
};

/// Throws what a soft failure of the core's gpx commands means: GPXError for "notGPX" and
/// "itemNotFound", otherwise BridgeError with the core's message.
[[noreturn]] void throwGPXFailure(const std::optional<std::string>& failure,
                                  const std::optional<std::string>& message);

/// How many routes, tracks and waypoints a GPX file holds.
struct GPXCounts {
    std::size_t routes = 0;
    std::size_t tracks = 0;
    std::size_t waypoints = 0;
};

namespace GPXReader {

/// Reads the whole file and then its bytes; a failed file read is thrown as std::filesystem_error.
GPXFile read(const std::filesystem::path& path);

/// Sends the bytes to gpx.read; throws GPXError for a file that is no GPX, BridgeError otherwise.
GPXFile read(std::span<const std::uint8_t> data);

/// The counts of what read gives, without the points crossing the boundary; throws as read does.
GPXCounts counts(std::span<const std::uint8_t> data);

}  // namespace GPXReader
}  // namespace pathwright::kit
