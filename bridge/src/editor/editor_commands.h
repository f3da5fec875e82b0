// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/dispatch.h"

namespace pathwright::bridge::editor {

/// editor.rename: kind, index, name, with the file's bytes → {"data"} or the soft failure.
call::Answer rename(const call::Request& request);
/// editor.remove: kind, index → {"data"} or the soft failure.
call::Answer remove(const call::Request& request);
/// editor.tracksAsFiles → {"files": [{name, data}]} or the soft failure.
call::Answer tracksAsFiles(const call::Request& request);
/// editor.outings: gap → {"files": [{name: "", data}]} or the soft failure.
call::Answer outings(const call::Request& request);

/// gpx.saveWords: what, count, oneFile → {title, each, note}.
call::Answer saveWords(const call::Request& request);
/// gpx.save: what, items, oneFile, folderLabel, target → {files, title, text} or {failed}.
call::Answer save(const call::Request& request);

/// The editor.* names, asked at the route step.
call::Table commands();
/// gpx.save and gpx.saveWords, the dispatcher's own.
call::Table saveCommands();

}  // namespace pathwright::bridge::editor
