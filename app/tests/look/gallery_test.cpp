// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/gallery.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "look/controls.h"
#include "look/theme.h"
#include "look_application.h"

namespace pathwright::look {
namespace {

// The gallery without a display: its rows answer clicks, ticks and renames as a list does.
TEST(LookGalleryOffscreen, RowsSelectTickAndRenameAsAListWould) {
    test::needApplication();
    LookGallery gallery;
    gallery.show();
    ASSERT_EQ(gallery.rows().size(), 5u);
    RoadbookRow& stage = *gallery.rows()[0];
    RoadbookRow& off = *gallery.rows()[1];
    // The second row starts out selected, so the plain click on the first must move the selection
    // and not just add to it.
    EXPECT_TRUE(off.fields().selected);

    QTest::mouseClick(&stage, Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_TRUE(stage.fields().selected);
    EXPECT_FALSE(off.fields().selected);
    // With both modifiers held the first row stays selected, and the call is listed below as
    // "select 1 shift command".
    QTest::mouseClick(&off, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier,
                      QPoint(200, 20));
    EXPECT_TRUE(stage.fields().selected && off.fields().selected);

    const QImage drawn = stage.grab().toImage();
    EXPECT_EQ(drawn.pixelColor(1, drawn.height() / 2).rgb(), Theme::signal().rgb());

    stage.beginRename();
    ASSERT_NE(stage.renameField(), nullptr);
    // The typed text replaces the old title and loses its outer spaces, both in the row and in the
    // call list.
    QTest::keyClicks(stage.renameField(), QStringLiteral(" Melk "));
    QTest::keyClick(stage.renameField(), Qt::Key_Return);
    EXPECT_EQ(stage.fields().title, QStringLiteral("Melk"));

    ASSERT_NE(off.actionButton(), nullptr);
    QTest::mouseClick(off.actionButton(), Qt::LeftButton);
    // The list holds the calls of the whole test in order, so a click or rename reported twice
    // would fail here.
    EXPECT_EQ(gallery.calls(),
              (QStringList{"select 0", "select 1 shift command", "rename 0 Melk", "FIX 1"}));
}

}  // namespace
}  // namespace pathwright::look
