// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/edit/edit_records.h"

namespace pathwright::app {

// Small lookups and equality for the records of an open edit, which compare tracks and editors by
// handle instead of by content.
std::int64_t TrackChange::pointCount() const {
    if (opened.empty() || !opened.front()) return 0;
    return static_cast<std::int64_t>(opened.front()->track().points.size());
}

// Shared pointers compare by address, so two separate openings of the same track are unequal here.
bool operator==(const TrackChange& a, const TrackChange& b) {
    return a.kind == b.kind && a.opened == b.opened && a.first == b.first && a.last == b.last &&
           a.at == b.at && a.name == b.name && a.names == b.names && a.words == b.words &&
           a.saving == b.saving && a.failed == b.failed && a.keptPart == b.keptPart;
}

std::string kindName(TrackChange::Kind kind) {
    switch (kind) {
        case TrackChange::Kind::trim:
            return "trim";
        case TrackChange::Kind::split:
            return "split";
        case TrackChange::Kind::join:
            // Join leaves the switch so that the return after it gives every path a value.
            break;
    }
    return "join";
}

bool operator==(const PointEditing& a, const PointEditing& b) {
    return a.handle == b.handle && a.view == b.view && a.name == b.name && a.chosen == b.chosen &&
           a.hover == b.hover && a.addAt == b.addAt && a.dragging == b.dragging &&
           a.leaving == b.leaving && a.saving == b.saving && a.failed == b.failed;
}

}  // namespace pathwright::app
