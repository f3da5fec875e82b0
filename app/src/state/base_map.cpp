// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/app_log.h"
#include "state/app_model.h"

namespace pathwright::app {

BaseMapStyle AppModel::baseMap() const {
    return tab_ == Tab::plan ? places_.planBaseMap : places_.otherBaseMap;
}

void AppModel::setBaseMap(BaseMapStyle style) {
    const bool plan = tab_ == Tab::plan;
    if (plan)
        setPlanBaseMap(style);
    else
        setOtherBaseMap(style);
    std::string what = rawValue(style);
    if (style == BaseMapStyle::garmin)
        what = places_.garminMap && !places_.garminMap->name.empty() ? places_.garminMap->name
                                                                     : "the planner's map";
    kit::AppLog::note("map: shows " + what + " on " + (plan ? "the PLAN tab" : "the other tabs"));
}

}  // namespace pathwright::app
