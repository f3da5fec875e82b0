// SPDX-License-Identifier: GPL-3.0-or-later
// The reader as it was before it read from the parser's events: the whole file as a tree, then
// the records from the tree. Kept beside the tests only to show the two give the same answers.
#include "gpx_read_tree.h"

#include <fmt/format.h>

#include <cstdint>

#include "logging/logging.h"
#include "text/encoding.h"
#include "xml/coordinate.h"
#include "xml/query.h"

namespace pathwright::core::gpx_read::tree {
namespace {

// Decodes the bytes, parses them into an XML tree and walks the root's children, turning each wpt,
// rte and trk into a model record in document order. One Counts is shared by reference with the
// route and track readers, so unreadable positions and times add up over the whole file and are
// logged once at the end. An unreadable position costs only that point, while failed decoding,
// failed parsing or a root other than gpx gives an error and no file.
struct Counts {
    std::uint64_t points = 0;  // positions that could not be read
    std::uint64_t times = 0;   // track-point times that could not be read
};

// Unmarked is kept apart from shaping although both end up as shaping points, because only a real
// mark sets explicitKinds.
enum class Mark { unmarked, shaping, via };

model::Route readRoute(xml::Node rte, Counts& counts) {
    model::Route route;
    for (const xml::Node rtept : xml::childElements(rte)) {
        if (rtept.localName() != "rtept") continue;
        const auto position = xml::coordinate(rtept);
        if (!position) {
            ++counts.points;
            continue;
        }
        model::RoutePoint point;
        point.coordinate = *position;
        Mark mark = Mark::unmarked;
        if (const xml::Node extensions = xml::child(rtept, "extensions")) {
            for (const xml::Node e : xml::childElements(extensions)) {
                const std::string_view name = e.localName();
                if (name == "RoutePointExtension") {
                    // A second RoutePointExtension in the same point replaces the positions of the
                    // first instead of adding to them.
                    point.calculated.clear();
                    for (const xml::Node rpt : xml::childElements(e)) {
                        if (rpt.localName() != "rpt") continue;
                        if (const auto at = xml::coordinate(rpt)) {
                            point.calculated.push_back(*at);
                        } else {
                            // An unreadable rpt is counted like a lost route point, but the rtept
                            // around it is still kept.
                            ++counts.points;
                        }
                    }
                } else if (name == "ShapingPoint") {
                    mark = Mark::shaping;
                } else if (name == "ViaPoint") {
                    mark = Mark::via;
                }
            }
        }
        // One marked point settles it for the whole route: unmarked points then stay shaping, even
        // at the ends. A point skipped above for its position never gets here, so its mark has no
        // say.
        route.explicitKinds = route.explicitKinds || mark != Mark::unmarked;
        point.name = xml::text(rtept, "name").value_or(std::string());
        point.kind =
            mark == Mark::via ? model::RoutePointKind::via : model::RoutePointKind::shaping;
        route.points.push_back(std::move(point));
    }
    // Without any mark the two ends become via and all between stay shaping; a single point is
    // both ends. The empty check is needed because front and back are undefined on an empty
    // vector.
    if (!route.explicitKinds && !route.points.empty()) {
        route.points.front().kind = model::RoutePointKind::via;
        route.points.back().kind = model::RoutePointKind::via;
    }
    route.name = xml::text(rte, "name").value_or("Route");
    return route;
}

// Points of all segments go into one list, so the borders between segments are not kept.
model::Track readTrack(xml::Node trk, Counts& counts) {
    model::Track track;
    for (const xml::Node trkseg : xml::childElements(trk)) {
        if (trkseg.localName() != "trkseg") continue;
        for (const xml::Node trkpt : xml::childElements(trkseg)) {
            if (trkpt.localName() != "trkpt") continue;
            const auto position = xml::coordinate(trkpt);
            if (!position) {
                ++counts.points;
                continue;
            }
            model::TrackPoint point;
            point.coordinate = *position;
            if (const auto stamp = xml::text(trkpt, "time")) {
                point.time = parseDate(*stamp);
                // A time that is present but cannot be parsed is counted and the point stays
                // without it. A missing time is not counted.
                if (!point.time) ++counts.times;
            }
            point.name = xml::text(trkpt, "name");
            track.points.push_back(std::move(point));
        }
    }
    track.name = xml::text(trk, "name").value_or("Track");
    return track;
}

// The caller reads the position first, so that a waypoint without one is counted there and never
// built.
model::Waypoint readWaypoint(xml::Node wpt, model::Coordinate position) {
    model::Waypoint waypoint;
    waypoint.coordinate = position;
    waypoint.name = xml::text(wpt, "name").value_or(std::string());
    waypoint.desc = xml::text(wpt, "desc");
    return waypoint;
}

}  // namespace

ReadResult read(std::string_view bytes) {
    const text::DecodeResult decoded = text::decodeXml(bytes);
    if (!decoded) return {std::nullopt, GpxError::xml(decoded.error)};
    const xml::ParseResult parsed = xml::parse(decoded.decoded->text);
    if (!parsed) return {std::nullopt, GpxError::xml(parsed.error)};
    const xml::Node root = parsed.document->root();
    if (!root || root.localName() != "gpx") return {std::nullopt, GpxError::notGpx()};

    model::GpxFile file;
    if (const auto creator = xml::attribute(root, "creator")) file.creator = std::string(*creator);
    Counts counts;
    for (const xml::Node element : xml::childElements(root)) {
        const std::string_view name = element.localName();
        if (name == "wpt") {
            if (const auto position = xml::coordinate(element)) {
                file.waypoints.push_back(readWaypoint(element, *position));
            } else {
                ++counts.points;
            }
        } else if (name == "rte") {
            file.routes.push_back(readRoute(element, counts));
        } else if (name == "trk") {
            file.tracks.push_back(readTrack(element, counts));
        }
    }
    // With a creator of X the message starts "gpx: a file (made by X): "; a file with nothing left
    // out logs nothing.
    if (counts.points > 0 || counts.times > 0) {
        const std::string made = file.creator ? " (made by " + *file.creator + ")" : std::string();
        logging::errorRepeated(
            fmt::format("gpx: a file{}: {} points left out (no position that can be read), {} "
                        "times that cannot be read left out",
                        made, counts.points, counts.times));
    }
    return {std::move(file), std::nullopt};
}

}  // namespace pathwright::core::gpx_read::tree
