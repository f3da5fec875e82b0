// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QWidget>
#include <functional>
#include <string>

#include "state/app_model.h"

namespace pathwright::app {

/// The views of the main window that other parts of the program own, and what the window asks
/// of them before they are joined to the app state. Each part fills its own entries once at
/// start; an empty view slot shows nothing, an empty call does nothing.
struct ViewSlots {
    using Factory = std::function<QWidget*(AppModel&, QWidget* parent)>;

    // The panel's bodies and footers, by tab.
    Factory toSendBody, onGPSBody, planBody, historyBody;
    Factory sendControls, deleteControls, planControls, historyControls;
    /// Parts of the PLAN tab's body and footer that PlanList and PlanControls place: the saved
    /// places' strip, list, footer and search, and the trips list and the planning map's notice.
    Factory planSwitchStrip, placesList, placesControls, placeSearch;
    Factory tripsList, planMapNotice;
    /// The track change's body and footer, on every tab while a change is open.
    Factory changeSheet, changeControls;

    // The map column and what floats over it.
    /// Empty in the program: the map column holds the one map, on whichever ground is shown.
    /// A test fills these to stand a plain widget in for that map on the drawn or the web ground.
    Factory offlineMap;
    Factory routeMap;
    Factory mapStandIn;  ///< the snapshot's plain map
    Factory graphBand;
    Factory changeStrip;  ///< the preview's strip over the map
    Factory offlineBadge;
    Factory mapCaption;
    Factory graphButton;
    Factory placeFilter;
    Factory zoomControls;

    // The sheets of the main window, each the content of a window-modal dialog.
    Factory settingsSheet, groupSheet, newTripSheet, tripSettingsSheet, keepMapSheet,
        renameGroupSheet, deleteGroupAlert, whatsNewSheet, deleteAlert, deleteMapAlert;

    /// Actions of other parts that the window's buttons run.
    struct Calls {
        std::function<void(AppModel&)> eject, quitOwner, installUpdate, postponeUpdate, chooseFiles,
            refreshGraph;
        /// The log window in front ("log" of AppWindows).
        std::function<void()> openLog;
        /// Puts the release notes kept at launch after an update on show, if there are any.
        std::function<void(AppModel&)> whatsNewAfterUpdate;
        /// Starts the network watch and tells `changed` now and on every change of whether the
        /// computer is online; empty: always online.
        std::function<void(QObject* context, std::function<void(bool online)> changed)>
            watchNetwork;
        /// Whether the computer counts as online now, without starting the watch: what a still
        /// picture draws. Empty: online.
        std::function<bool()> onlineNow;
    } calls;

    /// The process's table.
    static ViewSlots& table();
    /// The widget of the slot, or nullptr for an empty one (or one that failed, logged).
    static QWidget* make(const Factory& slot, AppModel& model, QWidget* parent, const char* name);
};

/// What the window reads of the app state beyond its own functions.
namespace window_reads {

/// A Garmin map is drawn on the window.
bool garminTiles(const AppModel& model);
/// A track change or a point edit is open.
bool changing(const AppModel& model);

}  // namespace window_reads

}  // namespace pathwright::app
