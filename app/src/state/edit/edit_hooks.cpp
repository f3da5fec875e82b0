// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/edit/edit_hooks.h"

#include "state/app_model.h"
#include "state/edit/track_editing.h"

namespace pathwright::app {

// Points two entries of the shared hook table at TrackEditing, so a caller holding only an
// AppModel gets the previews; calling it again stores the same functions.
void installEditHooks() {
    AppModel::Hooks& hooks = AppModel::Hooks::table();
    hooks.changePreview = [](const AppModel& model) {
        return TrackEditing::of(model).changePreview();
    };
    hooks.pointPreview = [](const AppModel& model) {
        return TrackEditing::of(model).pointPreview();
    };
}

}  // namespace pathwright::app
