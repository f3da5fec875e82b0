// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/dispatch.h"

namespace pathwright::bridge::gpx {

/// gpx.read: the file's bytes → {"file": …} or the soft failure; "no file given" without bytes.
/// With "stats", the figures of track.stats first; with "keep", "kept" last: the numbers its
/// tracks are kept under (see kept_tracks.h), in their order.
call::Answer read(const call::Request& request);

/// gpx.counts: the file's bytes → {"file": {"routes", "tracks", "waypoints"}}, how many of each
/// it holds, or gpx.read's soft failure; for callers that show only the counts.
call::Answer counts(const call::Request& request);

/// gpx.write: routes, waypoints, tracks (each may be absent) and time → the GPX text.
call::Answer write(const call::Request& request);

/// gpx.fileName: name → a safe file name ending ".gpx".
call::Answer fileName(const call::Request& request);

/// gpx.uniqueFileName: at, name → the file name with the local time stamp of `at`.
call::Answer uniqueFileName(const call::Request& request);

/// gpx.constants: the writer's six fixed values.
call::Answer constants(const call::Request& request);

/// The gpx.* names the route step answers (gpx.save and gpx.saveWords are the editor folder's).
call::Table commands();

}  // namespace pathwright::bridge::gpx
