// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/view_slots.h"

#include <algorithm>
#include <exception>

#include "log/app_log.h"

namespace pathwright::app {

// Holds the program's one table of view factories and read functions, made on first use, and
// answers the window's questions about the app state. Views are built through a wrapper that turns
// an empty slot or a standard exception into a null widget. The reads that go through the table
// fall back to an empty, false or computed answer while their entry is unset; the others look at
// the model directly and combine these answers.
ViewSlots& ViewSlots::table() {
    static ViewSlots views;
    return views;
}

// Callers must expect nullptr. The name is given only to a widget whose factory set none, and it
// also identifies the view in the log.
QWidget* ViewSlots::make(const Factory& slot, AppModel& model, QWidget* parent, const char* name) {
    if (!slot) return nullptr;
    try {
        QWidget* made = slot(model, parent);
        if (made && made->objectName().isEmpty()) made->setObjectName(QString::fromUtf8(name));
        return made;
    } catch (const std::exception& error) {
        kit::AppLog::error(std::string("the view ") + name + " could not be made: " + error.what());
        return nullptr;
    }
}

namespace window_reads {

std::optional<Preview> preview(const AppModel& model) {
    const auto& read = ViewSlots::table().reads.preview;
    return read ? read(model) : std::nullopt;
}

std::optional<Preview> planPreview(const AppModel& model) {
    const auto& read = ViewSlots::table().reads.planPreview;
    return read ? read(model) : std::nullopt;
}

bool garminTiles(const AppModel& model) {
    const auto& read = ViewSlots::table().reads.garminTiles;
    return read && read(model);
}

bool updatesInPlace(const AppModel& model) {
    const auto& read = ViewSlots::table().reads.updatesInPlace;
    return read && read(model);
}

// Null also when the ID matches no trip in the list. The result points at the list's element
// rather than a copy, so it must not outlive that element.
const kit::Trip* openTrip(const AppModel& model) {
    const auto& plan = model.plan();
    if (!plan.openTripID) return nullptr;
    for (const auto& trip : plan.trips)
        if (trip.id == *plan.openTripID) return &trip;
    return nullptr;
}

const kit::PlanningMap* planMap(const AppModel& model) {
    const auto& plan = model.plan();
    if (!plan.planMapID) return nullptr;
    for (const auto& map : plan.planMaps)
        if (map.id == *plan.planMapID) return &map;
    return nullptr;
}

bool changing(const AppModel& model) {
    return model.editing().trackChange.has_value() || model.editing().pointEditing.has_value();
}

bool graphTab(const AppModel& model) {
    switch (model.tab()) {
        case Tab::history:
        case Tab::onGPS:
            return true;
        case Tab::plan:
            // The plan tab has a graph only with a trip open and the tiles available.
            return openTrip(model) && garminTiles(model);
        case Tab::toSend:
            break;
    }
    return false;
}

bool graphShown(const AppModel& model) {
    return model.editing().graphOpen && graphTab(model) && !changing(model);
}

// Offline, available tiles are enough; online, the Garmin base map must be chosen too.
bool showsGarminMap(const AppModel& model, bool online) {
    return garminTiles(model) && (!online || model.baseMap() == BaseMapStyle::garmin);
}

double widthWithin(double panelWidth, double window) {
    // Leaves 420 for the rest of the window, but the cap does not fall below 404. A panel of 700
    // becomes 580 in a window of 1000 and 404 in one of 600; a panel of 300 stays 300.
    return std::min(panelWidth, std::max(window - 420, 404.0));
}

double shownPanelWidth(const AppModel& model, double window) {
    const auto& read = ViewSlots::table().reads.shownPanelWidth;
    return read ? read(model, window) : widthWithin(model.panelWidth(), window);
}

}  // namespace window_reads

}  // namespace pathwright::app
