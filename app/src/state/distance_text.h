// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace pathwright::app {

/// A distance in kilometres as the rows show it, without its unit: one decimal below 10,
/// whole kilometres (halves away from zero) from 10 up, always with a full stop whatever the
/// locale; "–" for a value that is not a finite number.
QString roadbookKm(double km);

}  // namespace pathwright::app
