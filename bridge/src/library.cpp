// SPDX-License-Identifier: GPL-3.0-or-later
// libpathwright is the bridge archive linked whole; this file only gives the target a source.
