// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "../../state/app_harness.h"
#include "places/places.h"
#include "state/app_model.h"
#include "state/drawn_map.h"
#include "state/places.h"
#include "testkit/settle.h"
#include "testkit/temp_folder.h"

namespace pathwright::app::test {

/// A model on the PLAN tab's places face, its places in a folder of their own.
struct PlacesViewWorld {
    PlacesViewWorld() {
        model.drawnMap().edit([&](PlacesState& s) { s.placesFolderOverride = folder.path(); });
        model.setTab(Tab::plan);
        SavedPlaces(model).showPlaces(true);
        settle();
    }

    void settle() { testkit::settle(); }
    const kit::UserPlace& add(const std::string& name, const std::string& note = {},
                              kit::Coordinate at = {45, 7}) {
        auto made = kit::Places::make(name, at, "camp");
        made->note = note;
        model.drawnMap().edit([&](PlacesState& s) { s.places.push_back(*made); });
        settle();
        return model.drawnMap().state().places.back();
    }
    std::vector<kit::UserPlace> kept() const {
        auto all = kit::Places::all(folder.path());
        return all ? *all : std::vector<kit::UserPlace>{};
    }
    /// A widget of the test shown at a panel's size, offscreen.
    static void show(QWidget& widget, int height = 600) {
        widget.resize(404, height);
        widget.show();
        widget.activateWindow();
        (void)QTest::qWaitForWindowActive(&widget);
        testkit::settle();
    }

    testkit::TempFolder folder;
    AppHarness harness;
    AppModel& model = harness.model(false);
};

}  // namespace pathwright::app::test
