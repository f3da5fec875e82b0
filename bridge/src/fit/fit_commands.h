// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/dispatch.h"

namespace pathwright::bridge::fit {

/// fit.course {name, line}: the line as a FIT course for a watch.
call::Answer course(const call::Request& request);
/// fit.courseGPX (a FIT file): the course as GPX, or null.
call::Answer courseGpx(const call::Request& request);
/// fit.activity (a FIT file) {creator}: the recorded activity as GPX, or null.
call::Answer activity(const call::Request& request);

/// The fit.* names, the dispatcher's own.
call::Table commands();

}  // namespace pathwright::bridge::fit
