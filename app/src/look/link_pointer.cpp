// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/link_pointer.h"

#include <QWidget>

namespace pathwright::look {

// Sets the pointing-hand cursor on the widget; a null widget is ignored.
void linkPointer(QWidget* widget) {
    if (widget) widget->setCursor(Qt::PointingHandCursor);
}

}  // namespace pathwright::look
