// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pathwright::app {

/// The route program that runs `--route` for the program's entry: beside the program's libraries.
inline constexpr const char* routeProgramFile = "pathwright-route";

}  // namespace pathwright::app
