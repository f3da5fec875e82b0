// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

#include "img_build/bundle.h"

namespace pathwright::core::img_build {

/// Whether the file is a regular file that begins like a zip archive (how some sites hand out a
/// .gmapi bundle).
bool isZipArchive(const std::string& path);

/// Where archives are unpacked to be read: $XDG_CACHE_HOME/pathwright/unpacked, or
/// ~/.cache/pathwright/unpacked.
std::string unpackRoot();

/// Unpacks the zip archive into a new folder inside `into` (made when missing) and answers that
/// folder. The archive comes from a download, so before anything is written every entry is
/// checked: a name that is absolute or climbs with "..", a link whose target leaves the folder,
/// or an entry that is no file, folder or link refuses the whole archive, and so does one that
/// needs more room than the disk has free. An entry that holds more bytes than it said fails the
/// unpacking too. A failure leaves no folder behind. Only the entries a map reader reads are
/// written (the map folder's Info.xml, what it names, its tile folders), unless the archive
/// holds links, which can make any name lead anywhere, or no map folder (a zipped .img).
/// `progress` gets the fraction written, 1 last when it succeeds.
BuildResult<std::string> unpackZip(const std::string& archive, const std::string& into,
                                   const std::function<void(double)>& progress = {});

/// Gives up this process's hold on an unpacking it made, before the folder is removed.
void releaseUnpacking(const std::string& folder);

/// Removes the earlier unpackings in `root` of archives named `stem` (the folders named stem, a
/// hyphen and six characters) but `keep`, and those of any name that no run holds (left by a run
/// that was killed), but never one another run still reads: each unpacking stays locked while
/// the process that made it may read it.
void removeEarlierUnpackings(const std::string& root, const std::string& stem,
                             const std::string& keep);

/// Removes every unpacking this process made: a command-line run once it is done, a window when
/// it quits (a bundle read from one can no longer be packed).
void removeOwnUnpackings();

}  // namespace pathwright::core::img_build
