// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProxyStyle>

namespace pathwright::app {

/// The program's style: the one the platform chooses, except that the icons of the tool bar's
/// and the menu bar's extension buttons are read when first drawn rather than when their bar
/// is made. Reading one loads every image plugin Qt has, which the first frame never needs:
/// the menu bar shows its button only in a window too narrow for its menus.
class ProgramStyle : public QProxyStyle {
  public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override;
};

}  // namespace pathwright::app
