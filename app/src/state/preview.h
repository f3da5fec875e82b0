// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "state/app_model.h"

namespace pathwright::app {

/// What the window's map shows, worked out from the state on every read: an open change or
/// point edit, the PLACES face, the plan, else the selected rows. Reads the model only; owned by
/// it and used on the main thread.
class Previews {
  public:
    explicit Previews(const AppModel& model) : model_(model) {}
    Previews(const Previews&) = delete;
    Previews& operator=(const Previews&) = delete;

    std::optional<Preview> preview() const;

  private:
    std::optional<Preview> selectionPreview() const;
    std::optional<Preview> stagePreview(const Stage& stage) const;
    std::optional<Preview> plannerPreview(const PlannerRoute& route) const;
    Preview itemPreview(const DeviceItem& item) const;
    Preview logPreview(const TripLog& log) const;
    Preview together(const std::vector<Selection>& rows) const;
    std::string holdAdvice(const PlannerRoute& route, const kit::RouteCheck& check) const;

    const AppModel& model_;
};

}  // namespace pathwright::app
