// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/shared/view_slots.h"

#include <exception>

#include "log/app_log.h"
#include "state/drawn_map.h"
#include "state/graph/graph.h"

namespace pathwright::app {

// Holds the process's one table of view factories and calls, made when first asked for, and reads
// two facts off the model for the window. make answers null both for an empty slot and for a
// factory that threw, so its callers must check.
ViewSlots& ViewSlots::table() {
    static ViewSlots views;
    return views;
}

QWidget* ViewSlots::make(const Factory& slot, AppModel& model, QWidget* parent, const char* name) {
    if (!slot) return nullptr;
    try {
        QWidget* made = slot(model, parent);
        // A name the factory has set itself is kept.
        if (made && made->objectName().isEmpty()) made->setObjectName(QString::fromUtf8(name));
        return made;
    } catch (const std::exception& error) {
        // Only exceptions derived from std::exception end here; anything else thrown goes on to
        // the caller.
        kit::AppLog::error(std::string("the view ") + name + " could not be made: " + error.what());
        return nullptr;
    }
}

namespace window_reads {

bool garminTiles(const AppModel& model) { return model.drawnMap().state().garminMap.has_value(); }

bool changing(const AppModel& model) {
    return model.graph().state().trackChange.has_value() ||
           model.graph().state().pointEditing.has_value();
}

}  // namespace window_reads

}  // namespace pathwright::app
