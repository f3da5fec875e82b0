// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/unit_changes.h"

#include <utility>

#include "state/app_model.h"

namespace pathwright::app {

// Ties the map job's timers, clock and progress text to the model, which must outlive this object.
UnitChanges::UnitChanges(AppModel& model)
    : model_(model),
      unitJob_(
          model.parts_.timers, [&model] { return model.now(); },
          [&model](std::string text) {
              // A late text must not bring back a working state already cleared.
              if (model.working_) model.setWorking(std::move(text));
          }) {}

UnitChanges::~UnitChanges() = default;

}  // namespace pathwright::app
