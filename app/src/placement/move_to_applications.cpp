// SPDX-License-Identifier: GPL-3.0-or-later
#include "placement/move_to_applications.h"

#include "finder/environment_roots.h"
#include "log/machine_facts.h"

namespace pathwright::app {

std::string MoveToApplications::locationText() {
    return kit::MachineFacts::read(kit::EnvironmentRoots::fromEnvironment()).location;
}

// No build is packaged as a self-contained folder yet, so there is nothing that could be moved.
bool MoveToApplications::runsFromInstallFolder() { return false; }

void MoveToApplications::offerIfNeeded() {
    if (!runsFromInstallFolder()) return;
}

}  // namespace pathwright::app
