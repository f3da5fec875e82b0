// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

#include "finder/environment_roots.h"
#include "finder/usb_owner.h"

// Who holds a USB node is found from what each process holds open, kept between probes and
// looked at again only where it may have changed (finder/usb_owner.cpp).
namespace pathwright::kit::UsbHolders {

/// UsbOwner::probe at a time of the caller's clock, which paces the looks again at processes
/// whose open files seem unchanged (each within ten seconds).
UsbProbe probeAt(const EnvironmentRoots& roots, const UsbOwnerLog& log,
                 std::chrono::steady_clock::time_point now);

/// Looks at every process's open files now, so that the next probe only looks again at what
/// changed; for a thread of its own at start.
void prepare(const EnvironmentRoots& roots);
void prepare();

}  // namespace pathwright::kit::UsbHolders
