// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "gpx/gpx_error.h"
#include "model/json_text.h"

namespace pathwright::core::track_edit {

/// One point of an opened track.
struct EditPoint {
    double lat = 0;
    double lon = 0;
    double km = 0;               ///< along the points from the first
    std::optional<double> time;  ///< seconds since 1970 UTC, whole milliseconds
};

/// An opened history track: its first track's readable points, in file order.
struct Editable {
    std::string name;
    std::vector<EditPoint> points;
    double km = 0;
};

template <class T>
using Edited = std::variant<T, gpx_read::GpxError>;

Edited<Editable> read(std::string_view bytes);

/// {"km", "name", "points": [{"km", "lat", "lon", "time"}]}, compact, keys sorted.
std::string editableJson(const Editable& track);

/// Appends one point as {"km","lat","lon","time"} (time null when absent).
void appendPointJson(const EditPoint& point, std::string& out);

/// One segment of a source track: its points' texts and the namespace declarations written on
/// the segment's (and, for a join, its track's) start tag, carried so prefixed extensions stay
/// bound in the file we write.
struct Segment {
    std::string tag;  ///< its qualified name as written; empty for the pieces' segment tag
    std::string declarations;
    std::vector<std::string_view> points;
};

/// A source file taken apart for rewriting. The views point into `source`.
struct Pieces {
    std::shared_ptr<const std::string> source;  ///< the decoded UTF-8 text
    std::string head;                           ///< the root's start tag as written
    std::string tail;                           ///< "</" + the root's name + ">"
    std::string trackTag;
    std::string trackDeclarations;
    std::string segmentTag;
    std::vector<std::string_view> extras;
    std::vector<Segment> segments;
};

Edited<Pieces> pieces(std::string_view bytes);

/// The points first to last (both kept) of the segments, counted across them; segments left
/// without a point are dropped.
std::vector<Segment> range(const std::vector<Segment>& segments, std::uint64_t first,
                           std::uint64_t last);

/// The text of a new UTF-8 GPX file: the source's head, one track named `name`, its extras and
/// the non-empty segments.
std::string write(const Pieces& pieces, std::string_view name,
                  const std::vector<Segment>& segments);

/// Why a trim, split or join cannot be made: the sentence the user reads.
struct Refused {
    std::string sentence;
};
template <class T>
using Outcome = std::variant<T, Refused>;

Outcome<std::string> trim(std::string_view bytes, std::uint64_t first, std::uint64_t last,
                          std::string_view name);

/// The two parts, the point at the cut in both.
Outcome<std::pair<std::string, std::string>> split(std::string_view bytes, std::uint64_t cut,
                                                   std::string_view firstName,
                                                   std::string_view secondName);

/// Every track of every file, in the order given, one segment per source segment.
Outcome<std::string> join(const std::vector<std::string_view>& files, std::string_view name);

/// Indices of the tracks, timed ones first by their first time (stable), then the untimed ones.
std::vector<std::size_t> joinOrder(const std::vector<const Editable*>& tracks);

/// "{base} · {what}" with the base trimmed, or `what` with a capital first letter.
std::string defaultName(const std::optional<std::string>& base, std::string_view what);

/// The name as it stands in the element: characters XML 1.0 forbids dropped, "&", "<" and ">"
/// escaped.
std::string escapedName(std::string_view name);

}  // namespace pathwright::core::track_edit
