// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <vector>

#include "state/app_model.h"
#include "state/send_list.h"
#include "testkit/settle.h"

namespace pathwright::app::test {

/// Opens files as the window does and turns the event loop until they are read (maps too).
inline void openAndSettle(AppModel& model, const std::vector<std::filesystem::path>& files) {
    model.sendList().open(files);
    testkit::settle();
}

}  // namespace pathwright::app::test
