// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdlib>

#include "mtp/fake/fake_mtp.h"

namespace pathwright::kit {

FakeMtp& installedFakeMtp() {
    static FakeMtp* fake = [] {
        auto* made = new FakeMtp;
        made->attached = false;
        if (char const* folder = std::getenv("PATHWRIGHT_FAKE_MTP"); folder && *folder)
            made->live(folder);
        return made;
    }();
    return *fake;
}

namespace {

// A test build must never reach real USB devices, so the fake goes in before main runs.
[[maybe_unused]] bool const installed = (useMtpCalls(installedFakeMtp()), true);

}  // namespace

}  // namespace pathwright::kit
