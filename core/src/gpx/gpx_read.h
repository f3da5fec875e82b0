// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

#include "gpx/gpx_error.h"
#include "model/track_model.h"

namespace pathwright::core::gpx_read {

/// Either the file's contents or why it cannot be used.
struct ReadResult {
    std::optional<model::GpxFile> file;
    std::optional<GpxError> error;
    explicit operator bool() const { return file.has_value(); }
};

/// Told of the tracks as they are read, for what the model leaves out: each track point kept,
/// with the text of its first "ele" child, and then the whole track before it goes on.
class TrackWatcher {
  public:
    virtual ~TrackWatcher() = default;
    virtual void point(const model::TrackPoint& point, std::optional<std::string_view> ele) = 0;
    virtual void trackEnded(const model::Track& track) = 0;
};

/// Reads the bytes of a GPX file (UTF-8, UTF-16 or a declared Latin-1 / Windows-1252). Points whose
/// position or time cannot be read are left out, counted and logged once per file.
ReadResult read(std::string_view bytes, TrackWatcher* watcher = nullptr);

/// Reads a GPX time stamp ("2024-05-01T12:00:00.5+02:00"); one without a zone is UTC, as GPX
/// says its times are. Milliseconds kept.
std::optional<model::Instant> parseDate(std::string_view text);

}  // namespace pathwright::core::gpx_read
