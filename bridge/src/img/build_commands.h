// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/dispatch.h"
#include "img/build_error.h"

namespace pathwright::bridge::img {

/// The failure record of a bundle or build refusal; a check's refusal keeps its own kind.
call::Json buildFailure(const core::img_check::BuildError& error);

/// img.inspect: {"path"} to {"bundle": ...} or a failure record.
call::Answer inspect(const call::Request& request);
/// img.removeUnpacked: {} to null, every archive this process unpacked removed.
call::Answer removeUnpacked(const call::Request& request);
/// img.readMDX: {"family"} with an index's bytes to its tile numbers, or null.
call::Answer readMdx(const call::Request& request);
/// img.contents: {"path"} to {"contents": ...} or a failure record.
call::Answer contents(const call::Request& request);
/// img.extract: {"entry", "path", "blockSize"} to the entry's bytes in base64.
call::Answer extract(const call::Request& request);
/// maps.isMapFolder: {"path"} to whether it is a map bundle folder.
call::Answer isMapFolder(const call::Request& request);

/// The one maps.* name answered here; the planning maps have their own table.
call::Table mapFolderCommands();

/// The body of pw_img_build over the parsed arguments.
call::Answer buildImage(const call::Request& request, void (*progress)(void*, double),
                        void* context);

}  // namespace pathwright::bridge::img
