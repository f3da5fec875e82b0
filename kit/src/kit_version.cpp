// SPDX-License-Identifier: GPL-3.0-or-later
namespace pathwright::kit {

/// The layer's name, so a build can tell which libraries it carries.
const char* layerName() { return "kit"; }

}  // namespace pathwright::kit
