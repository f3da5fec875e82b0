// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/dimming.h"

#include <QVariant>
#include <QWidget>

namespace pathwright::look {
namespace {

constexpr const char* dimmedKey = "pathwrightDimmed";

}  // namespace

void setDimmed(QWidget* widget, bool dimmed) {
    if (!widget || widget->property(dimmedKey).toBool() == dimmed) return;
    widget->setProperty(dimmedKey, dimmed);
    widget->update();
}

double inheritedOpacity(const QWidget* widget) {
    // The row itself composes its own layer at the dimmed opacity; only what sits inside it fades.
    for (const QWidget* above = widget ? widget->parentWidget() : nullptr; above;
         above = above->parentWidget()) {
        if (above->property(dimmedKey).toBool()) return dimmedOpacity;
        if (above->isWindow()) break;
    }
    return 1;
}

}  // namespace pathwright::look
