// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

namespace pathwright::look {

/// The roadbook's named colours, all sRGB. inkSoft, inkFaint and rule are ink with an alpha,
/// not colours of their own, so text over any ground keeps the ink's hue.
struct Theme {
    static QColor paper() { return QColor::fromRgbF(0.945f, 0.906f, 0.824f); }
    static QColor paperShade() { return QColor::fromRgbF(0.89f, 0.843f, 0.741f); }
    static QColor ink() { return QColor::fromRgbF(0.125f, 0.114f, 0.098f); }
    static QColor inkSoft() { return withAlpha(ink(), 0.6f); }
    static QColor inkFaint() { return withAlpha(ink(), 0.32f); }
    static QColor rule() { return withAlpha(ink(), 0.2f); }
    static QColor signal() { return QColor::fromRgbF(0.91f, 0.314f, 0.102f); }
    static QColor trackBrown() { return QColor::fromRgbF(0.545f, 0.353f, 0.169f); }
    static QColor amber() { return QColor::fromRgbF(0.776f, 0.541f, 0.086f); }

    /// The colour of the i-th track on the map and in the graph; the five repeat.
    static QColor routeColor(int i) {
        switch (((i % 5) + 5) % 5) {
            case 0:
                return signal();
            case 1:
                return QColor::fromRgbF(0.902f, 0.69f, 0.129f);
            case 2:
                return QColor::fromRgbF(0.176f, 0.588f, 0.584f);
            case 3:
                return QColor::fromRgbF(0.69f, 0.224f, 0.231f);
            default:
                return QColor::fromRgbF(0.361f, 0.49f, 0.827f);
        }
    }

    static QColor withAlpha(QColor colour, float alpha) {
        colour.setAlphaF(alpha);
        return colour;
    }
};

}  // namespace pathwright::look
