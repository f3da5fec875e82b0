// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace pathwright::look {

/// The opacity a dimmed row and everything in it is drawn at.
inline constexpr double dimmedOpacity = 0.55;

/// Marks a widget as dimmed, or not; the look's own widgets inside it paint faded.
void setDimmed(QWidget* widget, bool dimmed);

/// The opacity a widget paints at: dimmedOpacity when a widget above it is dimmed, else 1. A
/// graphics effect would do this for any child, but costs an offscreen pass per widget per paint.
double inheritedOpacity(const QWidget* widget);

}  // namespace pathwright::look
