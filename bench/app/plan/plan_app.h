// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "async/background.h"
#include "finder/usb_owner.h"
#include "platform/system_events.h"
#include "platform/timers.h"
#include "service/device_service.h"
#include "service/unit_opener.h"
#include "state/app_model.h"
#include "support/settings.h"
#include "testkit/xdg_home.h"

namespace pathwright::benchplan {

// The app state the plan benches work on: its own home, no unit, no track history, the PLAN tab.
struct PlanApp {
    testkit::XdgHome home;
    kit::Settings settings{home.root() / "settings.json"};
    app::QtTimers timers;
    app::SystemEvents events;
    std::unique_ptr<kit::DeviceService> service;
    std::unique_ptr<app::AppModel> model;

    // The application is asked for first: the timers and the model need it.
    explicit PlanApp(QCoreApplication&) {
        kit::SystemUnitOpener::Steps steps;
        steps.probe = [] { return kit::UsbProbe{}; };
        steps.rivals = [] { return std::vector<std::string>{}; };
        steps.scanDrives = [] { return kit::DrivePairing::Result{}; };
        steps.ownPID = 1;
        kit::DeviceService::Parts parts;
        parts.opener = std::make_unique<kit::SystemUnitOpener>(steps);
        parts.backups = home.root() / "backups";
        parts.temporary = home.root();
        service = std::make_unique<kit::DeviceService>(std::move(parts));
        app::AppModel::Parts modelParts{
            *service,
            settings,
            timers,
            [] { return std::chrono::system_clock::now(); },
            events,
            [] { return kit::UsbProbe{}; },
            [] { return kit::DrivePairing::Result{}; },
            {},
            1,
            [](app::AppModel&) { return std::shared_ptr<kit::TrackHistory>(); }};
        model = std::make_unique<app::AppModel>(std::move(modelParts), false);
        model->setTab(app::Tab::plan);
    }
    PlanApp(const PlanApp&) = delete;
    PlanApp& operator=(const PlanApp&) = delete;
    // The model first, then whatever it left running in the pool.
    ~PlanApp() {
        model.reset();
        app::Background::pool().waitForDone();
    }
};

}  // namespace pathwright::benchplan
