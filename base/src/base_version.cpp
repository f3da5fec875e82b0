// SPDX-License-Identifier: GPL-3.0-or-later
namespace pathwright::base {

/// Keeps the library non-empty while it is still small.
const char* baseVersion() { return "1"; }

}  // namespace pathwright::base
