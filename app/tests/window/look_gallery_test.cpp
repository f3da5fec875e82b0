// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "look/controls.h"
#include "look/gallery.h"
#include "look/roadbook_row.h"
#include "look/theme.h"
#include "testkit/peers.h"
#include "window_harness.h"

namespace pathwright::app {
namespace {

using look::RoadbookRow;
using look::Theme;

// The default of 3 per channel suits flat fills; inkPixels passes 40 so that the softened edges of
// a drawn symbol count as well.
bool near(QColor a, QColor b, int steps = 3) {
    return std::abs(a.red() - b.red()) <= steps && std::abs(a.green() - b.green()) <= steps &&
           std::abs(a.blue() - b.blue()) <= steps;
}

std::string described(QColor colour) { return colour.name().toStdString(); }

void savePicture(const QImage& shot, const char* name) {
    shot.save(QString::fromUtf8(::testing::TempDir()) + QString::fromLatin1(name));
}

// Every test checks ok first: false means the gallery did not show or the pointer could not be
// moved away. Without xdotool, ok speaks only for the window, and the pointer stays where it was;
// the tests that hover ask for the tool themselves.
struct Shown {
    look::LookGallery gallery;
    bool ok = false;
    Shown() {
        ok = windowtest::showOnScreen(gallery);
        // Out of every row, so each test starts with nothing hovered.
        if (ok && testkit::onPath("xdotool"))
            ok = windowtest::movePointer(gallery.mapToGlobal(QPoint(gallery.width() - 4, 4)));
    }
    RoadbookRow& row(std::size_t i) const { return *gallery.rows().at(i); }
    // Clicks go to the gallery's window handle, so a point inside a row has to be turned into
    // gallery coordinates first.
    QPoint inRow(std::size_t i, QPoint at) const { return row(i).mapTo(&gallery, at); }
    void click(QPoint at, Qt::KeyboardModifiers keys = {}) {
        QTest::mouseClick(gallery.windowHandle(), Qt::LeftButton, keys, at);
    }
};

// Samples a pixel of the button's own fill, left of its title.
QColor fillOf(const QImage& shot) { return shot.pixelColor(3, shot.height() / 2); }

TEST(LookGallery, TheInkButtonTurnsSignalUnderThePointerAndBack) {
    PW_NEED_PEER("xdotool");
    Shown shown;
    ASSERT_TRUE(shown.ok);
    look::InkButton& ink = *shown.gallery.inkButton();
    QImage shot = windowtest::waitForScreen(
        ink, [](const QImage& s) { return near(fillOf(s), Theme::ink()); });
    ASSERT_TRUE(near(fillOf(shot), Theme::ink())) << described(fillOf(shot));

    ASSERT_TRUE(windowtest::movePointer(ink.mapToGlobal(ink.rect().center())));
    shot = windowtest::waitForScreen(
        ink, [](const QImage& s) { return near(fillOf(s), Theme::signal()); });
    EXPECT_TRUE(near(fillOf(shot), Theme::signal())) << described(fillOf(shot));

    ASSERT_TRUE(
        windowtest::movePointer(shown.gallery.mapToGlobal(QPoint(shown.gallery.width() - 4, 4))));
    shot = windowtest::waitForScreen(ink,
                                     [](const QImage& s) { return near(fillOf(s), Theme::ink()); });
    EXPECT_TRUE(near(fillOf(shot), Theme::ink())) << described(fillOf(shot));
}

TEST(LookGallery, AClickNearTheTickBoxCountsAndOneFurtherOutDoesNot) {
    Shown shown;
    ASSERT_TRUE(shown.ok);
    look::CheckSquare& tick = *shown.gallery.tick();
    const QRect box = look::CheckSquare::boxRect().toRect();
    // 5 pixels left of the box is inside the 27-pixel widget; 7 pixels left is outside it.
    shown.click(tick.mapTo(&shown.gallery, QPoint(box.left() - 5, 13)));
    // calls() is the gallery's own record of what its controls reported; count matches whole
    // entries, so exactly one tick must be there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.gallery.calls().count("tick") == 1; }, 5000));
    shown.click(tick.mapTo(&shown.gallery, QPoint(box.left() - 7, 13)));
    QApplication::processEvents();
    EXPECT_EQ(shown.gallery.calls().count("tick"), 1);

    const QImage on = windowtest::waitForScreen(
        tick, [](const QImage& s) { return near(s.pixelColor(8, 8), Theme::ink()); });
    EXPECT_TRUE(near(on.pixelColor(8, 8), Theme::ink())) << described(on.pixelColor(8, 8));
}

TEST(LookGallery, ALinkShowsThePointingHand) {
    Shown shown;
    ASSERT_TRUE(shown.ok);
    EXPECT_EQ(shown.gallery.link()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(shown.gallery.inkButton()->cursor().shape(), Qt::ArrowCursor);
}

// How many pixels of a screenshot area are near ink: a drawn symbol has dozens, paper none.
int inkPixels(const QImage& shot, QRect area) {
    int inked = 0;
    // Both bounds are inclusive, as QRect's bottom and right are the last pixels inside: a
    // 10-pixel width from 4 runs to 13. The area must lie within the picture.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            inked += near(shot.pixelColor(x, y), Theme::ink(), 40) ? 1 : 0;
    return inked;
}

TEST(LookGallery, HoverButtonsShowOnlyUnderThePointerAndNotWhileRenaming) {
    PW_NEED_PEER("xdotool");
    Shown shown;
    ASSERT_TRUE(shown.ok);
    RoadbookRow& stage = shown.row(0);
    // Where the pencil stands while the row is hovered, found before the pointer comes.
    const QRect pencil = [&] {
        // Enter and leave events sent straight to the row make it list its hover buttons without
        // moving the real pointer. The leave has to follow, or the check for no pencil below would
        // start from a hovered row.
        QEnterEvent enter(QPointF(100, 20), QPointF(100, 20), QPointF());
        QApplication::sendEvent(&stage, &enter);
        QRect at;
        for (const RoadbookRow::HoverPlace& place : stage.hoverButtons())
            if (place.button == RoadbookRow::HoverButton::Rename) at = place.rect;
        QEvent left(QEvent::Leave);
        QApplication::sendEvent(&stage, &left);
        // Trimmed by 4 on each side to stay clear of the rim: 24 pixels become 16. If no rename
        // button was found the rectangle is null, trimming leaves it empty, and the assertion
        // below stops the test.
        return at.adjusted(4, 4, -4, -4);
    }();
    ASSERT_FALSE(pencil.isEmpty());

    QImage shot = windowtest::screenshot(stage);
    EXPECT_EQ(inkPixels(shot, pencil), 0) << "no pencil before the pointer comes";

    ASSERT_TRUE(windowtest::movePointer(stage.mapToGlobal(QPoint(120, stage.height() / 2))));
    // More than 8 inked pixels are asked for, so that a stray dark pixel does not pass for a
    // pencil.
    shot =
        windowtest::waitForScreen(stage, [&](const QImage& s) { return inkPixels(s, pencil) > 8; });
    EXPECT_GT(inkPixels(shot, pencil), 8) << "the pencil shows under the pointer";
    savePicture(shot, "look-row-hovered.png");

    // Renaming hides them though the pointer stays.
    QTest::mouseDClick(shown.gallery.windowHandle(), Qt::LeftButton, {},
                       shown.inRow(0, QPoint(120, 18)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stage.editing(); }, 5000));
    shot = windowtest::waitForScreen(stage,
                                     [&](const QImage& s) { return inkPixels(s, pencil) == 0; });
    EXPECT_EQ(inkPixels(shot, pencil), 0) << "hover buttons while renaming";
    // Still hovered, so it is the renaming that hides the buttons and not a lost pointer.
    EXPECT_TRUE(stage.hovering());
    savePicture(shot, "look-row-renaming.png");
    // Ended before the pointer leaves; otherwise the last check could pass because of the
    // renaming, whatever the leaving did.
    stage.cancelRename();

    ASSERT_TRUE(
        windowtest::movePointer(shown.gallery.mapToGlobal(QPoint(shown.gallery.width() - 4, 4))));
    shot = windowtest::waitForScreen(stage,
                                     [&](const QImage& s) { return inkPixels(s, pencil) == 0; });
    EXPECT_EQ(inkPixels(shot, pencil), 0) << "the pencil goes with the pointer";
}

TEST(LookGallery, DoubleClickTypingAndReturnRenameOnceWithTheTrimmedName) {
    Shown shown;
    ASSERT_TRUE(shown.ok);
    RoadbookRow& stage = shown.row(0);
    QTest::mouseDClick(shown.gallery.windowHandle(), Qt::LeftButton, {},
                       shown.inRow(0, QPoint(120, 18)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stage.editing(); }, 5000));
    // The double click is two presses, yet it must be recorded as one selection.
    EXPECT_EQ(shown.gallery.calls().count("select 0"), 1)
        << shown.gallery.calls().join('|').toStdString();
    // The keys below are sent to no widget in particular and go where the focus is, so typing
    // before the field has it would be lost or land elsewhere.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QApplication::focusWidget() == stage.renameField(); }, 5000))
        << "the field has the keyboard";

    // Typed at the keyboard's focus, which replaces the selected title.
    QTest::keyClicks(static_cast<QWidget*>(nullptr), QStringLiteral("  Melk Abbey  "));
    // The draft keeps the spaces as typed; they are gone only once Return has taken the name.
    EXPECT_EQ(stage.draft(), QStringLiteral("  Melk Abbey  "));
    const QImage typing = windowtest::screenshot(shown.gallery);
    savePicture(typing, "look-gallery-renaming.png");
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
    EXPECT_FALSE(stage.editing());
    // Every entry holding the word rename is joined, so a second one would appear after a bar and
    // fail the comparison.
    EXPECT_EQ(shown.gallery.calls().filter("rename").join('|').toStdString(),
              "rename 0 Melk Abbey");
    EXPECT_EQ(stage.fields().title, QStringLiteral("Melk Abbey"));
}

TEST(LookGallery, TheSelectedRowHasItsSignalBarAndAClickMovesIt) {
    Shown shown;
    ASSERT_TRUE(shown.ok);
    const auto barOf = [](const QImage& s) { return s.pixelColor(1, s.height() / 2); };
    // The bar is pinned by three pixels at mid-height: 1 and 3 have the signal colour and 5 does
    // not, so its right edge falls between 3 and 5. A row filled with the signal colour does not
    // pass.
    const auto hasBar = [&](const QImage& s) {
        return near(barOf(s), Theme::signal()) &&
               near(s.pixelColor(3, s.height() / 2), Theme::signal()) &&
               !near(s.pixelColor(5, s.height() / 2), Theme::signal());
    };
    // Row 1 is selected from the start, which gives the click below something to take the
    // selection from.
    QImage off = windowtest::waitForScreen(shown.row(1), hasBar);
    EXPECT_TRUE(hasBar(off)) << described(barOf(off));
    savePicture(windowtest::screenshot(shown.gallery), "look-gallery.png");

    shown.click(shown.inRow(0, QPoint(200, 30)));
    const QImage stage = windowtest::waitForScreen(shown.row(0), hasBar);
    EXPECT_TRUE(hasBar(stage)) << described(barOf(stage));
    off = windowtest::waitForScreen(shown.row(1), [&](const QImage& s) { return !hasBar(s); });
    EXPECT_FALSE(hasBar(off)) << "the bar left the row that lost the selection";

    // Ctrl adds to the selection, as the command key does elsewhere.
    shown.click(shown.inRow(1, QPoint(200, 30)), Qt::ControlModifier);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return shown.gallery.calls().contains("select 1 command"); }, 5000));
    EXPECT_TRUE(shown.row(0).fields().selected && shown.row(1).fields().selected);
}

// Cards and panels are always light: the desktop's dark theme must not reach them.
TEST(LookGallery, ADarkApplicationPaletteChangesNoPixel) {
    Shown shown;
    ASSERT_TRUE(shown.ok);
    // The rename field is a stock widget: it must keep the light look too. A steady caret
    // keeps the two pictures comparable.
    const int flash = QApplication::cursorFlashTime();
    // Zero stops the blinking; otherwise the caret could be in one picture and not in the other.
    QApplication::setCursorFlashTime(0);
    shown.row(0).beginRename();
    const QImage before = shown.gallery.grab().toImage();
    const QPalette original = QApplication::palette();
    QPalette dark(QColor(30, 30, 30), QColor(20, 20, 20));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    // Base and Text are the roles a line edit paints its ground and letters with, so a field that
    // followed the application would change here.
    dark.setColor(QPalette::Base, QColor(10, 10, 10));
    dark.setColor(QPalette::Text, Qt::white);
    QApplication::setPalette(dark);
    const QImage after = shown.gallery.grab().toImage();
    // Palette and flash time are both application-wide, so they are put back before the
    // comparison, whose failure then leaves neither changed for later tests.
    QApplication::setPalette(original);
    QApplication::setCursorFlashTime(flash);
    EXPECT_EQ(before, after);
}

}  // namespace
}  // namespace pathwright::app
