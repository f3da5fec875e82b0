// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "finder/environment_roots.h"
#include "testkit/fixture_tree.h"

namespace pathwright::kit::testing {

/// The shared fixture system tree, with the roots the finder and the USB owner take.
class FixtureTree : public testkit::FixtureTree {
  public:
    EnvironmentRoots roots() const {
        EnvironmentRoots roots;
        roots.sysfs = sysfs();
        roots.proc = proc();
        roots.mountInfo = mountInfo();
        roots.dev = dev();
        roots.mountRoots = {mountRoot()};
        return roots;
    }
};

using testkit::deviceXML;

}  // namespace pathwright::kit::testing
