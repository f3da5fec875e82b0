// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/dispatch.h"

namespace pathwright::bridge::track {

/// track.stats: path, or the file's bytes → the figures of every track of that GPX file.
call::Answer stats(const call::Request& request);

/// track.profiles: the file's bytes, or the file at "path" → one profile per track.
call::Answer profiles(const call::Request& request);

/// track.noMapProfile: name, line → the profile of a line no map gives heights for.
call::Answer noMapProfile(const call::Request& request);

/// track.band: profiles, names, speed → what the graph shows.
call::Answer band(const call::Request& request);

/// The figure and graph names the dispatcher answers itself, keeping nothing open.
call::Table figureCommands();

}  // namespace pathwright::bridge::track
