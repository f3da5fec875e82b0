// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/dispatch.h"
#include "img/img_check.h"

namespace pathwright::bridge::img {

/// The failure record of a file the check refused.
call::Json imageFailure(const core::img_check::ImgError& error);

/// img.kind: {"name"} to "vector", "locked", "raster" or "unknown".
call::Answer kind(const call::Request& request);
/// img.check: {"path"} to {"image": ...} or a failure record.
call::Answer check(const call::Request& request);
/// img.checkHeader: {"name", "bytes"} with the file's first bytes.
call::Answer checkHeader(const call::Request& request);
/// img.message: the sentence of a failure record.
call::Answer message(const call::Request& request);

/// The img.* names, the image step.
call::Table commands();

}  // namespace pathwright::bridge::img
