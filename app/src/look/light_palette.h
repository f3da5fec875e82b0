// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPalette>

class QWidget;

namespace pathwright::look {

/// The palette for stock widgets inside the look (rename fields, sliders, menus): ink on
/// paper in every colour group, whatever the desktop's theme says.
QPalette lightPalette();

/// Sets lightPalette() on the widget, so it and its children ignore a dark application palette.
void useLightPalette(QWidget* widget);

}  // namespace pathwright::look
