// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/distance_text.h"

#include <fmt/format.h>

#include <cmath>

namespace pathwright::app {

QString roadbookKm(double km) {
    if (!std::isfinite(km)) return QStringLiteral("–");
    // fmt ignores the C locale that QApplication takes from the environment; printf would not.
    if (km < 10) return QString::fromStdString(fmt::format("{:.1f}", km));
    return QString::fromStdString(fmt::format("{:.0f}", std::round(km)));
}

}  // namespace pathwright::app
