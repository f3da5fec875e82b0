// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/light_palette.h"

#include <QWidget>

#include "look/theme.h"

namespace pathwright::look {

// Fills a QPalette from the Theme colours and plain white, setting the same roles in the active,
// inactive and disabled groups, so that a widget keeps its paper when it loses focus or is
// disabled; useLightPalette puts the result on one widget.
QPalette lightPalette() {
    const QColor paper = Theme::paper();
    const QColor ink = Theme::ink();
    const QColor white(255, 255, 255);
    QPalette palette;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Disabled widgets take the faint ink for WindowText, Text and ButtonText; tooltip text
        // and shadows stay in full ink in all three groups.
        const QColor text = group == QPalette::Disabled ? Theme::inkFaint() : ink;
        palette.setColor(group, QPalette::Window, paper);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, white);
        palette.setColor(group, QPalette::AlternateBase, Theme::paperShade());
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::PlaceholderText, Theme::inkFaint());
        palette.setColor(group, QPalette::Button, Theme::paperShade());
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::BrightText, white);
        palette.setColor(group, QPalette::Highlight, Theme::signal());
        palette.setColor(group, QPalette::HighlightedText, paper);
        palette.setColor(group, QPalette::ToolTipBase, paper);
        palette.setColor(group, QPalette::ToolTipText, ink);
        palette.setColor(group, QPalette::Link, Theme::signal());
        palette.setColor(group, QPalette::LinkVisited, Theme::signal());
        palette.setColor(group, QPalette::Light, white);
        palette.setColor(group, QPalette::Midlight, paper);
        palette.setColor(group, QPalette::Mid, Theme::paperShade());
        palette.setColor(group, QPalette::Dark, Theme::trackBrown());
        palette.setColor(group, QPalette::Shadow, ink);
    }
    return palette;
}

void useLightPalette(QWidget* widget) {
    // A null widget is ignored. This replaces a palette set on the widget earlier, so one that
    // needs a single role changed starts from lightPalette() instead, as the rename field does.
    if (widget) widget->setPalette(lightPalette());
}

}  // namespace pathwright::look
