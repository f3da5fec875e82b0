// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/app_log.h"
#include "state/app_model.h"
#include "state/app_settings.h"
#include "state/drawn_map.h"

namespace pathwright::app {

// Reads and changes the base map style, kept as one value for the PLAN tab and one shared by the
// other tabs. The tab shown at the moment of the call decides which is read or written. A change
// goes through edit() on the drawn map's state and then into the settings under its own key.
BaseMapStyle DrawnMap::baseMap() const {
    return model_.tab() == Tab::plan ? model_.drawnMap().state().planBaseMap
                                     : model_.drawnMap().state().otherBaseMap;
}

void DrawnMap::setBaseMap(BaseMapStyle style) {
    const bool plan = model_.tab() == Tab::plan;
    if (plan)
        setPlanBaseMap(style);
    else
        setOtherBaseMap(style);
    std::string what = rawValue(style);
    if (style == BaseMapStyle::garmin)
        what = model_.drawnMap().state().garminMap &&
                       !model_.drawnMap().state().garminMap->name.empty()
                   ? model_.drawnMap().state().garminMap->name
                   : "the planner's map";
    kit::AppLog::note("map: shows " + what + " on " + (plan ? "the PLAN tab" : "the other tabs"));
}

void DrawnMap::setPlanBaseMap(BaseMapStyle style) {
    model_.drawnMap().edit([&](PlacesState& s) { s.planBaseMap = style; });
    model_.settings().set(SettingKeys::planBaseMap, rawValue(style));
}

void DrawnMap::setOtherBaseMap(BaseMapStyle style) {
    model_.drawnMap().edit([&](PlacesState& s) { s.otherBaseMap = style; });
    model_.settings().set(SettingKeys::baseMap, rawValue(style));
}

void DrawnMap::setHiddenPlaceCategories(std::optional<std::set<std::uint8_t>> codes) {
    model_.drawnMap().edit([&](PlacesState& s) { s.hiddenPlaceCategories = codes; });
    // No value and an empty set differ: no value drops the key, while an empty set is stored as []
    // and leaves nothing out. A set of 3 and 7 is stored as [3,7].
    if (!codes)
        model_.settings().remove(SettingKeys::hiddenPlaceCategories);
    else
        model_.settings().setRaw(SettingKeys::hiddenPlaceCategories,
                                 nlohmann::json(std::vector<int>(codes->begin(), codes->end())));
}

}  // namespace pathwright::app
