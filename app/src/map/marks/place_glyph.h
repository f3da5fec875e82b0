// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace pathwright::places {

/// The symbol drawn for a saved place's symbol key on the maps and in the lists.
struct PlaceGlyph {
    /// Keys compare exactly; any key not in the table gets "flag.fill".
    static QString name(const QString& key);
};

}  // namespace pathwright::places
