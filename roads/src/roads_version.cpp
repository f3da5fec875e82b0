// SPDX-License-Identifier: GPL-3.0-or-later
namespace pathwright::roads {

/// The layer's name, so a build can tell which libraries it carries.
const char* layerName() { return "roads"; }

}  // namespace pathwright::roads
