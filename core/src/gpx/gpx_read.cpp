// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/gpx_read.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "logging/logging.h"
#include "text/encoding.h"
#include "text/unicode.h"
#include "xml/coordinate.h"
#include "xml/events.h"

namespace pathwright::core::gpx_read {
namespace {

// Turns the text of a GPX file into the model in one pass over parser events. read() decodes the
// bytes, lets Reader take the events, and gives either the filled file or an error. Reader keeps a
// stack with one role for each open element; roleOf picks a new element's role from its parent's,
// and endElement moves a finished item to where it belongs. Text is gathered only between want()
// and keepText(). One item of each kind is held at a time, so its fields and flags must be reset
// when the next one starts.
enum class Mark { unmarked, shaping, via };

// What an open element is to the reader.
enum class Role : std::uint8_t {
    skipped,  // nothing below it is read, apart from the text of a wanted child
    root,
    waypoint,
    route,
    track,
    segment,
    routePoint,
    trackPoint,
    extensions,  // the first extensions of a route point
    routeLine,   // a RoutePointExtension
};

// The child whose text is being gathered: the first of its name under its parent.
enum class Wanted : std::uint8_t {
    none,
    waypointName,
    waypointDesc,
    routeName,
    routePointName,
    trackName,
    trackPointTime,
    trackPointName,
    trackPointEle,
};

// The array holds names and values in turn and ends with a null name. The result only points at
// the value, so what is kept must be copied, as creator is.
std::optional<std::string_view> attribute(const char** attributes, std::string_view name) {
    // An attribute in a namespace is reported with its URI, so only a bare name matches.
    for (const char** a = attributes; *a; a += 2) {
        if (name == *a) return std::string_view(a[1]);
    }
    return std::nullopt;
}

// Each caller that gets none adds one to pointsLeftOut and goes on with the rest of the file.
std::optional<model::Coordinate> position(const char** attributes) {
    return xml::coordinate(attribute(attributes, "lat"), attribute(attributes, "lon"));
}

// xml::localName in one pass over the reported name, which holds the namespace's whole URI.
std::string_view localPart(const char* reported) {
    // A name without a separator has no namespace and is returned whole. Otherwise the local name
    // starts after the first separator and stops at a second one or at the end.
    const char* local = std::strchr(reported, xml::nameSeparator);
    if (local == nullptr) return reported;
    ++local;
    const char* end = local;
    while (*end != '\0' && *end != xml::nameSeparator) ++end;
    return {local, static_cast<std::size_t>(end - local)};
}

// Blank text becomes none, which lets value_or put in the default later: a route named with spaces
// only ends up as "Route".
std::optional<std::string> nonEmpty(std::string_view trimmed) {
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// Reads the file from the reader's events straight into the model: only the item being read is
// open at any time, so the memory is the file's records, not a tree of its elements.
class Reader final : public xml::Events {
  public:
    Reader(std::size_t textSize, TrackWatcher* watcher) : textSize_(textSize), watcher_(watcher) {}

    model::GpxFile file;
    std::uint64_t pointsLeftOut = 0;
    std::uint64_t timesLeftOut = 0;
    bool isGpx = false;

    void startElement(const char* name, const char** attributes) override {
        // roleOf runs before the push, so in there roles_.back() is the parent of the new element,
        // not the element itself.
        roles_.push_back(roleOf(localPart(name), attributes));
    }

    void endElement() override {
        const Role role = roles_.back();
        roles_.pop_back();
        // The wanted element was pushed at wantedDepth_, so the stack is shorter than that only
        // once this element itself has closed; an element nested in it does not end the gathering.
        // The early return loses nothing, as a wanted element has the role skipped.
        if (wanted_ != Wanted::none && roles_.size() < wantedDepth_) {
            keepText();
            return;
        }
        switch (role) {
            case Role::waypoint:
                waypoint_.name = waypointName_.value_or(std::string());
                file.waypoints.push_back(std::move(waypoint_));
                break;
            case Role::routePoint:
                // One marked point is enough to make the whole route explicit; its unmarked points
                // then stay shaping points, the ends included.
                route_.explicitKinds = route_.explicitKinds || mark_ != Mark::unmarked;
                routePoint_.name = routePointName_.value_or(std::string());
                routePoint_.kind = mark_ == Mark::via ? model::RoutePointKind::via
                                                      : model::RoutePointKind::shaping;
                route_.points.push_back(std::move(routePoint_));
                break;
            case Role::route:
                // Without a mark in the route its ends become via points: three plain points come
                // out as via, shaping, via. A single point is both front and back.
                if (!route_.explicitKinds && !route_.points.empty()) {
                    route_.points.front().kind = model::RoutePointKind::via;
                    route_.points.back().kind = model::RoutePointKind::via;
                }
                route_.name = routeName_.value_or("Route");
                file.routes.push_back(std::move(route_));
                break;
            case Role::trackPoint:
                keepTrackPoint();
                break;
            case Role::track:
                track_.name = trackName_.value_or("Track");
                // Must come before the move below, and after the name is set, so that the watcher
                // sees the whole track.
                if (watcher_) watcher_->trackEnded(track_);
                file.tracks.push_back(std::move(track_));
                break;
            default:
                break;
        }
    }

    void text(std::string_view piece) override {
        // Text can come in several pieces, and that of elements nested in the wanted one is added
        // too.
        if (wanted_ != Wanted::none) text_.append(piece);
    }

  private:
    Role roleOf(std::string_view name, const char** attributes) {
        if (roles_.empty()) {
            // Only the text of wanted elements is read; the parser skips the rest unreported.
            reportText(false);
            isGpx = name == "gpx";
            // Below another root everything is skipped, but parsing goes on, so read() still
            // learns of XML faults further down.
            if (!isGpx) return Role::skipped;
            if (const auto creator = attribute(attributes, "creator")) {
                file.creator = std::string(*creator);
            }
            return Role::root;
        }
        switch (roles_.back()) {
            case Role::root:
                return itemOf(name, attributes);
            case Role::waypoint:
                if (name == "name" && want(Wanted::waypointName, seenWaypointName_)) break;
                if (name == "desc") want(Wanted::waypointDesc, seenWaypointDesc_);
                break;
            case Role::route:
                if (name == "rtept") return routePoint(attributes);
                if (name == "name") want(Wanted::routeName, seenRouteName_);
                break;
            case Role::routePoint:
                if (name == "name" && want(Wanted::routePointName, seenRoutePointName_)) break;
                if (name == "extensions" && !seenExtensions_) {
                    seenExtensions_ = true;
                    return Role::extensions;
                }
                break;
            case Role::extensions:
                if (name == "RoutePointExtension") {
                    // A second RoutePointExtension in the same extensions replaces the points of
                    // the first instead of adding to them.
                    routePoint_.calculated.clear();
                    return Role::routeLine;
                }
                if (name == "ShapingPoint") mark_ = Mark::shaping;
                // If both markers occur, the later one wins.
                if (name == "ViaPoint") mark_ = Mark::via;
                break;
            case Role::routeLine:
                if (name == "rpt") {
                    if (const auto at = position(attributes)) {
                        routePoint_.calculated.push_back(*at);
                    } else {
                        ++pointsLeftOut;
                    }
                }
                break;
            case Role::track:
                // No break is recorded between segments: the points of a track's segments go into
                // one list, in file order.
                if (name == "trkseg") return Role::segment;
                if (name == "name") want(Wanted::trackName, seenTrackName_);
                break;
            case Role::segment:
                if (name == "trkpt") return trackPoint(attributes);
                break;
            case Role::trackPoint:
                if (name == "time" && want(Wanted::trackPointTime, seenTime_)) break;
                if (name == "name" && want(Wanted::trackPointName, seenTrackPointName_)) break;
                // The elevation is not stored in the track point, so its text is gathered only if
                // there is a watcher to pass it to.
                if (watcher_ && name == "ele") want(Wanted::trackPointEle, seenEle_);
                break;
            case Role::skipped:
                break;
        }
        return Role::skipped;
    }

    Role itemOf(std::string_view name, const char** attributes) {
        if (name == "wpt") {
            const auto at = position(attributes);
            if (!at) {
                ++pointsLeftOut;
                // The skipped role also keeps the name and desc below from being read, so they
                // cannot end up in another waypoint.
                return Role::skipped;
            }
            // The previous waypoint was moved from, so the fields are set anew, and the flags are
            // cleared so that this one's own first name and desc count.
            waypoint_ = model::Waypoint{*at, {}, std::nullopt, std::nullopt};
            seenWaypointName_ = seenWaypointDesc_ = false;
            waypointName_.reset();
            return Role::waypoint;
        }
        if (name == "rte") {
            route_ = model::Route{};
            seenRouteName_ = false;
            routeName_.reset();
            return Role::route;
        }
        if (name == "trk") {
            track_ = model::Track{};
            seenTrackName_ = false;
            trackName_.reset();
            return Role::track;
        }
        return Role::skipped;
    }

    Role routePoint(const char** attributes) {
        const auto at = position(attributes);
        if (!at) {
            ++pointsLeftOut;
            return Role::skipped;
        }
        routePoint_ = model::RoutePoint{*at, {}, model::RoutePointKind::shaping, {}};
        mark_ = Mark::unmarked;
        seenRoutePointName_ = seenExtensions_ = false;
        routePointName_.reset();
        return Role::routePoint;
    }

    Role trackPoint(const char** attributes) {
        const auto at = position(attributes);
        if (!at) {
            ++pointsLeftOut;
            return Role::skipped;
        }
        trackPoint_ = model::TrackPoint{*at, std::nullopt, std::nullopt};
        seenTime_ = seenTrackPointName_ = seenEle_ = false;
        return Role::trackPoint;
    }

    // Only the first child of a name counts, even when its text is empty.
    bool want(Wanted wanted, bool& seen) {
        // False leaves wanted_ as it was, so a repeated element is skipped along with its text.
        if (seen) return false;
        seen = true;
        wanted_ = wanted;
        // The element is pushed after this call, hence the plus one: a name in a waypoint finds
        // gpx and wpt on the stack, gets depth 3 and is finished when the stack is back at 2.
        wantedDepth_ = roles_.size() + 1;
        text_.clear();
        reportText(true);
        return true;
    }

    void keepText() {
        // This is a view of text_, so results have to be copied before the next want() clears it.
        const std::string_view trimmed = text::trimWhiteSpace(text_);
        switch (wanted_) {
            case Wanted::waypointName:
                waypointName_ = nonEmpty(trimmed);
                break;
            case Wanted::waypointDesc:
                waypoint_.desc = nonEmpty(trimmed);
                break;
            case Wanted::routeName:
                routeName_ = nonEmpty(trimmed);
                break;
            case Wanted::routePointName:
                routePointName_ = nonEmpty(trimmed);
                break;
            case Wanted::trackName:
                trackName_ = nonEmpty(trimmed);
                break;
            case Wanted::trackPointTime:
                if (!trimmed.empty()) {
                    trackPoint_.time = parseDate(trimmed);
                    // A time that is there but unreadable is counted, and the point stays without
                    // a time; an empty time element is not counted.
                    if (!trackPoint_.time) ++timesLeftOut;
                }
                break;
            case Wanted::trackPointName:
                trackPoint_.name = nonEmpty(trimmed);
                break;
            case Wanted::trackPointEle:
                ele_.assign(trimmed);
                break;
            case Wanted::none:
                break;
        }
        // Without this the next endElement would take the end of the parent for the end of a
        // wanted text.
        wanted_ = Wanted::none;
        reportText(false);
    }

    void keepTrackPoint() {
        auto& points = track_.points;
        if (points.size() == points.capacity() && points.size() >= 1024) {
            // Grow once to the count the bytes read so far promise for the whole text, so a long
            // track is not copied at every doubling. The bound is what the text left could hold
            // at its shortest, "<trkpt lat="0" lon="0"/>"; room reserved beyond the points read
            // is never touched, so it costs no memory in use.
            constexpr std::size_t shortestPoint = 24;
            // At least 1 avoids a division by zero, and at most textSize_ keeps the subtraction
            // for the ceiling from wrapping round.
            const std::size_t read = std::clamp<std::size_t>(byteIndex(), 1, textSize_);
            // With 1024 points after 100,000 of 1,000,000 bytes, promised is 10240, or 10445 with
            // the margin below. That lies between the floor of 1280 and the ceiling of 38525, so
            // 10445 is reserved.
            const double promised =
                static_cast<double>(points.size()) * static_cast<double>(textSize_) / read;
            // The promise can be too low, for example in a later track, whose points are set
            // against the bytes of the tracks before it as well. The floor still makes the list a
            // quarter larger.
            const std::size_t floor = points.size() + points.size() / 4;
            const std::size_t ceiling = points.size() + (textSize_ - read) / shortestPoint + 1;
            points.reserve(
                std::max(floor, std::min(static_cast<std::size_t>(promised * 1.02) + 1, ceiling)));
        }
        // Called before push_back moves the point away. ele_ may still hold an earlier point's
        // text, so seenEle_ decides whether it is passed; an empty ele element gives an empty
        // text, not none.
        if (watcher_)
            watcher_->point(trackPoint_,
                            seenEle_ ? std::optional<std::string_view>(ele_) : std::nullopt);
        points.push_back(std::move(trackPoint_));
    }

    std::size_t textSize_;
    TrackWatcher* watcher_;
    std::vector<Role> roles_;
    Wanted wanted_ = Wanted::none;
    // Has a meaning only while wanted_ is not none.
    std::size_t wantedDepth_ = 0;
    std::string text_;

    model::Waypoint waypoint_;
    // Kept apart from waypoint_ until the element ends, when a missing name gets its default;
    // routes, route points and tracks do the same.
    std::optional<std::string> waypointName_;
    bool seenWaypointName_ = false, seenWaypointDesc_ = false;

    model::Route route_;
    std::optional<std::string> routeName_;
    bool seenRouteName_ = false;
    model::RoutePoint routePoint_;
    std::optional<std::string> routePointName_;
    Mark mark_ = Mark::unmarked;
    bool seenRoutePointName_ = false, seenExtensions_ = false;

    model::Track track_;
    std::optional<std::string> trackName_;
    bool seenTrackName_ = false;
    model::TrackPoint trackPoint_;
    bool seenTime_ = false, seenTrackPointName_ = false, seenEle_ = false;
    std::string ele_;
};

}  // namespace

ReadResult read(std::string_view bytes, TrackWatcher* watcher) {
    const text::XmlText decoded = text::decodeXmlInPlace(bytes);
    if (!decoded.ok()) return {std::nullopt, GpxError::xml(decoded.error)};
    Reader reader(decoded.text().size(), watcher);
    std::string error;
    try {
        error = xml::parseEvents(decoded.text(), reader);
    } catch (const std::exception& e) {
        // An exception that leaves the parser, one thrown by the watcher for example, becomes an
        // xml error like a fault the parser reports.
        error = e.what();
    }
    // Checked before isGpx, so a broken file is reported as unreadable XML whatever its root is.
    if (!error.empty()) return {std::nullopt, GpxError::xml(std::move(error))};
    if (!reader.isGpx) return {std::nullopt, GpxError::notGpx()};

    model::GpxFile& file = reader.file;
    if (reader.pointsLeftOut > 0 || reader.timesLeftOut > 0) {
        const std::string made = file.creator ? " (made by " + *file.creator + ")" : std::string();
        logging::errorRepeated(
            fmt::format("gpx: a file{}: {} points left out (no position that can be read), {} "
                        "times that cannot be read left out",
                        made, reader.pointsLeftOut, reader.timesLeftOut));
    }
    return {std::move(file), std::nullopt};
}

}  // namespace pathwright::core::gpx_read
