// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace pathwright::look {

/// Gives a link-like text or button the pointing hand while the mouse is over it. Qt sets a
/// widget's cursor on entering and restores the one beneath on leaving, so no stack is needed.
void linkPointer(QWidget* widget);

}  // namespace pathwright::look
