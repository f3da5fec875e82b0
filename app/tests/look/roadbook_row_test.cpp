// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/roadbook_row.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <optional>

#include "look/controls.h"
#include "look/paper.h"
#include "look/theme.h"
#include "look_application.h"

namespace pathwright::look {
namespace {

using Button = RoadbookRow::HoverButton;

// The event is sent straight to the row, so the tests need neither a shown window nor a real
// pointer. The default point is only a place inside the row.
void hover(RoadbookRow& row, QPoint at = {100, 20}) {
    QEnterEvent enter(at, at, row.mapToGlobal(at));
    QApplication::sendEvent(&row, &enter);
}

void leave(RoadbookRow& row) {
    QEvent left(QEvent::Leave);
    QApplication::sendEvent(&row, &left);
}

// No callbacks are set, so a row made from this offers no action until a test adds one.
RoadbookRow::Fields named(const QString& title) {
    RoadbookRow::Fields fields;
    fields.title = title;
    fields.note = QStringLiteral("42 pins");
    fields.distance = QStringLiteral("86.4");
    fields.unit = QStringLiteral("KM");
    return fields;
}

// An empty renamed means that onRename must not be called at all, which differs from a call with
// an empty name.
struct RenameCase {
    const char* what;
    QString title;
    QString typed;
    Qt::Key key;
    std::optional<QString> renamed;
};

TEST(RoadbookRowRename, CommitsOnlyANewTrimmedNameAndEscapeRenamesNothing) {
    test::needApplication();
    // The same visible name in two encodings: one code point for é, or e followed by a combining
    // accent. QString's == compares code units, four against five here, so the row has to see past
    // the encoding to treat them as unchanged.
    const QString composed = QStringLiteral("Caf\u00e9");
    const QString decomposed = QStringLiteral("Cafe\u0301");
    // Trimming comes before the comparison with the old title: "  Krems " becomes "Krems" and
    // renames nothing. Only the ends are trimmed, so " Melk  Abbey " keeps its two inner blanks.
    const RenameCase cases[] = {
        {"new name", "Krems", "Melk", Qt::Key_Return, QStringLiteral("Melk")},
        {"blanks around", "Krems", "  Melk \t", Qt::Key_Return, QStringLiteral("Melk")},
        {"line ends around", "Krems", "\nMelk\r\n", Qt::Key_Enter, QStringLiteral("Melk")},
        {"inner blanks kept", "Krems", " Melk  Abbey ", Qt::Key_Return,
         QStringLiteral("Melk  Abbey")},
        {"empty", "Krems", "", Qt::Key_Return, std::nullopt},
        {"blanks only", "Krems", "  \t ", Qt::Key_Return, std::nullopt},
        {"unchanged", "Krems", "Krems", Qt::Key_Return, std::nullopt},
        {"unchanged once trimmed", "Krems", "  Krems ", Qt::Key_Return, std::nullopt},
        {"decomposed é is the same name", composed, decomposed, Qt::Key_Return, std::nullopt},
        {"precomposed é is the same name", decomposed, composed, Qt::Key_Return, std::nullopt},
        {"case is a change", "Krems", "KREMS", Qt::Key_Return, QStringLiteral("KREMS")},
        {"escape", "Krems", "Melk", Qt::Key_Escape, std::nullopt},
    };
    // Each case has a fresh row and a fresh list of names, so no call can carry over into the next
    // case.
    for (const RenameCase& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList renamed;
        RoadbookRow::Fields fields = named(c.title);
        fields.onRename = [&](const QString& name) { renamed << name; };
        RoadbookRow row(fields);
        row.resize(400, 56);
        row.beginRename();
        ASSERT_TRUE(row.editing());
        EXPECT_EQ(row.draft(), c.title);
        // setText, not typed keys: a line edit takes no line ends from the keyboard.
        row.renameField()->setText(c.typed);
        // The key goes to the field, not the row, as it would while the field has the focus.
        QTest::keyClick(row.renameField(), c.key);
        EXPECT_FALSE(row.editing());
        if (c.renamed)
            EXPECT_EQ(renamed, QStringList{*c.renamed});
        else
            EXPECT_TRUE(renamed.isEmpty()) << renamed.join('|').toStdString();
    }
}

TEST(RoadbookRowRename, TheFieldStaysOpenWithItsTextUntilReturnEscapeOrCommit) {
    test::needApplication();
    QStringList renamed;
    RoadbookRow::Fields fields = named(QStringLiteral("Krems"));
    fields.onRename = [&](const QString& name) { renamed << name; };
    RoadbookRow row(fields);
    row.resize(400, 56);
    row.beginRename();
    ASSERT_NE(row.renameField(), nullptr);
    // The old name is selected as a whole, so the first typed key replaces it. Without the
    // selection the typing below would add to "Krems" instead of leaving "Melk".
    EXPECT_EQ(row.renameField()->selectedText(), QStringLiteral("Krems"));
    QTest::keyClicks(row.renameField(), QStringLiteral("Melk"));

    // The list publishing a change, and focus going elsewhere, leave the field as it is.
    fields.note = QStringLiteral("43 pins");
    // The new fields still carry the title "Krems"; taking it over into the open field would wipe
    // out the typed "Melk".
    row.setFields(fields);
    QEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(row.renameField(), &focusOut);
    leave(row);
    ASSERT_TRUE(row.editing());
    EXPECT_EQ(row.draft(), QStringLiteral("Melk"));

    row.commit();
    EXPECT_FALSE(row.editing());
    EXPECT_EQ(renamed, QStringList{QStringLiteral("Melk")});
    row.commit();
    EXPECT_EQ(renamed.size(), 1) << "a closed field commits nothing";
}

TEST(RoadbookRowRename, ARowWithoutRenameIgnoresTheDoubleClick) {
    test::needApplication();
    int selects = 0;
    RoadbookRow::Fields fields = named(QStringLiteral("Krems"));
    fields.onSelect = [&](RowModifiers) { ++selects; };
    RoadbookRow row(fields);
    row.resize(400, 56);
    // A window sends a double click as a press and release, then the double click itself.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(120, 20));
    QTest::mouseDClick(&row, Qt::LeftButton, {}, QPoint(120, 20));
    EXPECT_FALSE(row.editing());
    // The double click is not the only way in, so the call itself must also do nothing when
    // onRename is not set.
    row.beginRename();
    EXPECT_FALSE(row.editing());
    EXPECT_EQ(selects, 1) << "the second press of a double click does not select again";
}

TEST(RoadbookRowSelect, APressSelectsAtOnceWithShiftAndCommandAsCtrl) {
    test::needApplication();
    // The first flag of RowModifiers stands for Shift and the second for Ctrl. On macOS Qt reports
    // the Command key as ControlModifier and the Ctrl key as MetaModifier, so the Meta case must
    // set neither flag.
    struct Case {
        Qt::KeyboardModifiers keys;
        RowModifiers seen;
    };
    const Case cases[] = {
        {{}, {false, false}},
        {Qt::ShiftModifier, {true, false}},
        {Qt::ControlModifier, {false, true}},
        {Qt::ShiftModifier | Qt::ControlModifier, {true, true}},
        {Qt::AltModifier | Qt::MetaModifier, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.keys));
        std::vector<RowModifiers> seen;
        RoadbookRow::Fields fields = named(QStringLiteral("Krems"));
        fields.onSelect = [&](RowModifiers m) { seen.push_back(m); };
        RoadbookRow row(fields);
        row.resize(400, 56);
        // Where nothing is drawn (the empty leading column) still takes the click.
        QTest::mousePress(&row, Qt::LeftButton, c.keys, QPoint(20, 40));
        ASSERT_EQ(seen.size(), 1u) << "selected on the press, not the release";
        EXPECT_EQ(seen[0], c.seen);
        QTest::mouseRelease(&row, Qt::LeftButton, c.keys, QPoint(20, 40));
        // The count is still one after the release: a full click selects once, not twice.
        EXPECT_EQ(seen.size(), 1u);
    }
}

// The flags choose which fields are set; buttons and menu are what the row must then offer, in
// that order.
struct ButtonsCase {
    const char* what;
    bool rename, remove, save, lock, word;
    std::vector<Button> buttons;
    QStringList menu;
};

// The callbacks write to the caller's list by reference, so that list must be declared before the
// row and outlive it. The lock is a help text and has no callback. onSelect is set in each case,
// so a click that falls through to the row leaves a trace.
RoadbookRow::Fields withCallbacks(const ButtonsCase& c, QStringList& calls) {
    RoadbookRow::Fields fields = named(QStringLiteral("Krems"));
    if (c.rename) fields.onRename = [&calls](const QString& n) { calls << "rename " + n; };
    if (c.remove) fields.onDelete = [&calls] { calls << "delete"; };
    if (c.save) fields.onSave = [&calls] { calls << "save"; };
    if (c.lock) fields.lockedHelp = QStringLiteral("The GPS's own file. This app leaves it alone.");
    if (c.word)
        fields.hoverWord =
            RoadbookRow::Word{QStringLiteral("SEND AGAIN"), [&calls] { calls << "word"; }};
    fields.onSelect = [&calls](RowModifiers) { calls << "select"; };
    return fields;
}

// "everything" must stay the last entry, as later tests pick it by its position. The two orders
// differ: the word is the first button but the last menu item, where "SEND AGAIN" reads "Send
// Again". The lock has no menu item, so its row with Save has two buttons and one item.
const ButtonsCase buttonsCases[] = {
    {"nothing", false, false, false, false, false, {}, {}},
    {"rename", true, false, false, false, false, {Button::Rename}, {"Rename"}},
    {"delete", false, true, false, false, false, {Button::Delete}, {"Delete"}},
    {"lock and save, a protected file",
     false,
     false,
     true,
     true,
     false,
     {Button::Save, Button::Lock},
     {QStringLiteral("Save a copy\u2026")}},
    {"everything",
     true,
     true,
     true,
     true,
     true,
     {Button::Word, Button::Rename, Button::Delete, Button::Save, Button::Lock},
     {"Rename", "Delete", QStringLiteral("Save a copy\u2026"), "Send Again"}},
};

TEST(RoadbookRowButtons, HoverButtonsAndMenuItemsFollowTheFields) {
    test::needApplication();
    for (const ButtonsCase& c : buttonsCases) {
        SCOPED_TRACE(c.what);
        QStringList calls;
        RoadbookRow row(withCallbacks(c, calls));
        row.resize(420, 56);
        // hoverButtonsWanted() follows from the fields alone, while hoverButtons() gives the
        // places of those on show and is empty without the pointer.
        EXPECT_EQ(row.hoverButtonsWanted(), c.buttons);
        EXPECT_TRUE(row.hoverButtons().empty()) << "shown before the pointer came";

        QStringList texts;
        for (const RoadbookRow::MenuItem& item : row.menuItems()) texts << item.text;
        EXPECT_EQ(texts, c.menu);
        // Made without a parent, the menu belongs to the caller. A row with no items gives null
        // rather than an empty menu.
        const std::unique_ptr<QMenu> menu(row.makeMenu(nullptr));
        EXPECT_EQ(menu == nullptr, c.menu.isEmpty());

        hover(row);
        const std::vector<RoadbookRow::HoverPlace> shown = row.hoverButtons();
        ASSERT_EQ(shown.size(), c.buttons.size());
        // Carries the right edge of the previous button, so each one must start at or after it.
        // The second limit keeps them all out of the distance column at the row's right end.
        int right = 0;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].button, c.buttons[i]);
            EXPECT_GE(shown[i].rect.left(), right) << "in their order, left to right";
            EXPECT_LE(shown[i].rect.right(), row.width() - RoadbookRow::distanceWidth);
            right = shown[i].rect.right();
        }
        leave(row);
        EXPECT_TRUE(row.hoverButtons().empty());
    }
}

TEST(RoadbookRowButtons, AClickOnAHoverButtonRunsItAndDoesNotSelect) {
    test::needApplication();
    const ButtonsCase& everything = buttonsCases[std::size(buttonsCases) - 1];
    // Rename is not in this table because its click opens the field and calls nothing; it is
    // checked after the loop.
    const std::pair<Button, const char*> expected[] = {
        {Button::Word, "word"},
        {Button::Delete, "delete"},
        {Button::Save, "save"},
        {Button::Lock, "select"},  // the lock only explains; a click on it selects the row
    };
    for (const auto& [button, call] : expected) {
        SCOPED_TRACE(call);
        QStringList calls;
        RoadbookRow row(withCallbacks(everything, calls));
        row.resize(420, 56);
        hover(row);
        // Stays null if the button is not among those shown, and the assertion then stops the test
        // before it clicks at a meaningless point.
        QRect at;
        for (const RoadbookRow::HoverPlace& place : row.hoverButtons())
            if (place.button == button) at = place.rect;
        ASSERT_FALSE(at.isNull());
        QTest::mouseClick(&row, Qt::LeftButton, {}, at.center());
        // Comparing the whole list also shows that no "select" came along with the button's own
        // action.
        EXPECT_EQ(calls, QStringList{QString::fromLatin1(call)});
    }

    QStringList calls;
    RoadbookRow row(withCallbacks(everything, calls));
    row.resize(420, 56);
    hover(row);
    // The places come in the order of the "everything" case: 0 is the word, 1 Rename, 2 Delete.
    const QRect pencil = row.hoverButtons()[1].rect;
    QTest::mouseClick(&row, Qt::LeftButton, {}, pencil.center());
    EXPECT_TRUE(row.editing());
    EXPECT_TRUE(row.hoverButtons().empty()) << "hidden while the field is open";
    // Pressed on the button and let go beside it: no delete.
    row.cancelRename();
    // The buttons were hidden while the field was open, so the pointer enters again before their
    // places are read.
    hover(row);
    const QRect trash = row.hoverButtons()[2].rect;
    QTest::mousePress(&row, Qt::LeftButton, {}, trash.center());
    QTest::mouseRelease(&row, Qt::LeftButton, {}, trash.center() + QPoint(0, 30));
    // An empty list rules out two things: that the release ran the delete, and that the press on
    // the button selected the row.
    EXPECT_TRUE(calls.isEmpty()) << calls.join('|').toStdString();
}

TEST(RoadbookRowButtons, TheMenuRunsTheSameActionsAndItsRenameOpensTheField) {
    test::needApplication();
    QStringList calls;
    RoadbookRow row(withCallbacks(buttonsCases[std::size(buttonsCases) - 1], calls));
    row.resize(420, 56);
    const std::unique_ptr<QMenu> menu(row.makeMenu(nullptr));
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    // Item 1 is Delete, the one that the menu must mark as destructive.
    EXPECT_TRUE(actions[1]->property("destructive").toBool());
    // Rename, item 0, is left for last because it opens the field instead of adding to the calls.
    for (int i = 1; i < 4; ++i) actions[i]->trigger();
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(calls, (QStringList{"delete", "save", "word"}));
    actions[0]->trigger();
    EXPECT_TRUE(row.editing());
}

// A word starts after a blank, not after a hyphen, so "re-send" becomes "Re-send". Double blanks
// are kept, and letters outside ASCII change case too, which is why the texts go through
// fromUtf8().
TEST(CapitalisedWords, FirstLetterOfEachWordUpperCaseTheRestLower) {
    const std::pair<const char*, const char*> cases[] = {
        {"SHOW", "Show"}, {"SEND AGAIN", "Send Again"},   {"re-send", "Re-send"},
        {"", ""},         {"ÉTAPE  deux", "Étape  Deux"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(capitalisedWords(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(RoadbookRowSize, LongTitlesStayOneLineAndNotesGrowTheRowToThreeLines) {
    test::needApplication();
    const int width = 420;
    RoadbookRow::Fields fields = named(QStringLiteral("Krems"));
    const int plain = RoadbookRow(fields).heightForWidth(width);
    // One line of title and one of note fit within the minimum height, which makes this the base
    // for the comparisons below.
    EXPECT_EQ(plain, RoadbookRow::minimumHeight);

    fields.title = QString(QStringLiteral("Danube cycle path ")).repeated(20);
    // The title is now 18 × 20 = 360 characters, far too long for the width, and still must not
    // add a line.
    EXPECT_EQ(RoadbookRow(fields).heightForWidth(width), plain);

    fields.note = QString(QStringLiteral("calculated without Alps · ")).repeated(3);
    const int twoOrThree = RoadbookRow(fields).heightForWidth(width);
    // How many lines three repeats take depends on the font, so only growth is checked.
    EXPECT_GT(twoOrThree, plain);
    fields.note = QString(QStringLiteral("calculated without Alps · ")).repeated(40);
    const int capped = RoadbookRow(fields).heightForWidth(width);
    EXPECT_GT(capped, plain);
    fields.note = QString(QStringLiteral("calculated without Alps · ")).repeated(80);
    // Twice the text at the same height shows that a limit was reached, where one long note alone
    // would only show growth.
    EXPECT_EQ(RoadbookRow(fields).heightForWidth(width), capped) << "a note has at most 3 lines";

    fields.facts = QString(QStringLiteral("4 h 10 min · 612 m up · ")).repeated(40);
    const int withFacts = RoadbookRow(fields).heightForWidth(width);
    // The note is still at its limit here, so the added height can only come from the facts, which
    // have a limit of their own.
    EXPECT_GT(withFacts, capped);
    fields.facts = QString(QStringLiteral("4 h 10 min · 612 m up · ")).repeated(80);
    EXPECT_EQ(RoadbookRow(fields).heightForWidth(width), withFacts) << "facts have at most 2";
}

TEST(RoadbookRowSize, AnActionHidesTheStandingRemark) {
    test::needApplication();
    RoadbookRow::Fields fields = named(QStringLiteral("Krems"));
    fields.action = RoadbookRow::Word{QStringLiteral("FIX"), [] {}};
    RoadbookRow actionOnly(fields);
    fields.standing = QString(QStringLiteral("DELETE ON THE GPS SCREEN ")).repeated(8);
    RoadbookRow both(fields);
    // The remark of 25 × 8 = 200 characters would need several lines if it were laid out. Equal
    // heights show that it takes no room, not just that it is left unpainted.
    EXPECT_EQ(both.heightForWidth(420), actionOnly.heightForWidth(420));
    ASSERT_NE(both.actionButton(), nullptr);
    EXPECT_EQ(both.actionButton()->text(), QStringLiteral("FIX"));

    // With the action gone the same remark must appear, which proves that it was hidden and not
    // lost.
    fields.action.reset();
    RoadbookRow standing(fields);
    EXPECT_EQ(standing.actionButton(), nullptr);
    EXPECT_GT(standing.heightForWidth(420), actionOnly.heightForWidth(420))
        << "shown without an action, the long remark takes its lines";
}

// The row drawn on paper, as a list shows it.
QImage drawn(const RoadbookRow::Fields& fields, QWidget* leading = nullptr) {
    // The row is a child of this local paper and goes with it, along with a leading widget it was
    // given; only the image outlives the call. Positions in the image match positions in the row
    // at a device pixel ratio of 1.
    PaperBackground paper;
    paper.resize(420, 80);
    auto* row = new RoadbookRow(fields, leading, &paper);
    row->setGeometry(0, 0, 420, row->heightForWidth(420));
    return paper.grab(row->geometry()).toImage();
}

// Counts the pixels darker than 150 on the grey scale of 0 to 255, so lightly blended edges are
// left out. Both ends are included, as bottom() and right() lie inside a QRect. The area must lie
// within the image.
int inkedIn(const QImage& image, QRect area) {
    int inked = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            inked += qGray(image.pixel(x, y)) < 150 ? 1 : 0;
    return inked;
}

TEST(RoadbookRowPaint, SelectionBarDistanceColumnAndDimming) {
    test::needApplication();
    RoadbookRow::Fields fields = named(QStringLiteral("Krems"));
    // Two pixels are left out on each side, so the rule at the column's left edge is never counted
    // as part of the distance. The area ends at x = 417 in a row 420 wide.
    const QRect column(420 - RoadbookRow::distanceWidth + 2, 4, RoadbookRow::distanceWidth - 4, 48);
    const QImage plain = drawn(fields);
    EXPECT_EQ(plain.pixelColor(1, 28).rgb(), Theme::paper().rgb()) << "no bar unselected";
    EXPECT_GT(inkedIn(plain, column), 20) << "the distance is drawn in its column";

    fields.selected = true;
    const QImage selected = drawn(fields);
    // 0 and 3 are the outermost pixels of a bar 4 wide.
    for (int x : {0, 3}) EXPECT_EQ(selected.pixelColor(x, 28).rgb(), Theme::signal().rgb()) << x;
    EXPECT_NE(selected.pixelColor(5, 28).rgb(), Theme::signal().rgb()) << "the bar is 4 wide";
    EXPECT_NE(selected.pixelColor(200, 50), plain.pixelColor(200, 50)) << "signal background";

    // The row is still selected, which leaves the bar as a flat colour to measure the dimming on.
    fields.dimmed = true;
    const QImage dimmed = drawn(fields);
    const QColor bar = dimmed.pixelColor(1, 28);
    const QColor paper = Theme::paper();
    const QColor signal = Theme::signal();
    // Dimming mixes 55 % of the colour into the paper. With paper at 1.0 and signal at 0.2 in a
    // channel, the result is 1.0 + 0.55 × (0.2 − 1.0) = 0.56. The tolerance of 0.02, about 5 steps
    // of 255, absorbs rounding.
    EXPECT_NEAR(bar.redF(), paper.redF() + 0.55 * (signal.redF() - paper.redF()), 0.02);
    EXPECT_NEAR(bar.blueF(), paper.blueF() + 0.55 * (signal.blueF() - paper.blueF()), 0.02);

    fields = named(QStringLiteral("Krems"));
    fields.distance.reset();
    const QImage empty = drawn(fields);
    EXPECT_EQ(inkedIn(empty, column), 0) << "no distance leaves its column empty";
    // Compares the last pixel before the column, where the rule stands, with bare paper 7 pixels
    // further left.
    EXPECT_LT(qGray(empty.pixel(420 - RoadbookRow::distanceWidth - 1, 28)),
              qGray(empty.pixel(420 - RoadbookRow::distanceWidth - 8, 28)))
        << "but the column keeps its rule";
}

TEST(RoadbookRowPaint, APaintedLeadingSymbolStandsInTheLeadingColumnInItsColour) {
    test::needApplication();
    RoadbookRow::Fields fields = named(QStringLiteral("Krems"));
    fields.leadingSymbol = QStringLiteral("checkmark");
    fields.leadingColor = Theme::signal();
    const QImage image = drawn(fields);
    // Only exact matches count. The blended pixels at the symbol's edges do not, so more than 10
    // means that solid parts of it were drawn.
    int signal = 0;
    for (int y = 0; y < 56; ++y)
        for (int x = 0; x < RoadbookRow::leadingWidth; ++x)
            signal += image.pixelColor(x, y).rgb() == Theme::signal().rgb() ? 1 : 0;
    EXPECT_GT(signal, 10);
    // A leading widget takes the column instead.
    const QImage withWidget = drawn(fields, new StatusGlyph(QStringLiteral("map"), Theme::ink()));
    // The fields still name the checkmark in the signal colour, so finding none of that colour
    // shows that the widget replaced the symbol and was not drawn over it.
    int stillSignal = 0;
    for (int y = 0; y < 56; ++y)
        for (int x = 0; x < RoadbookRow::leadingWidth; ++x)
            stillSignal += withWidget.pixelColor(x, y).rgb() == Theme::signal().rgb() ? 1 : 0;
    EXPECT_EQ(stillSignal, 0);
}

TEST(RoadbookRowPaint, TheLooksOwnChildrenFadeWithADimmedRow) {
    test::needApplication();
    RoadbookRow::Fields fields = named(QStringLiteral("Krems"));
    // Each call needs a new tick, because the row made in drawn() takes the old one with it. The
    // box is 27 wide and centred in the leading column and in the height of 56: its top is (56 −
    // 27) / 2 = 14, and the pixel read lies 8 further in, at y = 22.
    const auto tickPixel = [&](bool dimmed) {
        fields.dimmed = dimmed;
        auto* tick = new CheckSquare(true);
        const QImage image = drawn(fields, tick);
        const QPoint box =
            QPoint((RoadbookRow::leadingWidth - 27) / 2, (56 - 27) / 2) + QPoint(8, 8);
        return image.pixelColor(box);
    };
    EXPECT_EQ(tickPixel(false).rgb(), Theme::ink().rgb());
    const QColor faded = tickPixel(true);
    // The same 55 % mix as for the bar: a child widget has to fade by the same share as what the
    // row paints itself, or it would stand out from a dimmed row.
    EXPECT_NEAR(faded.redF(),
                Theme::paper().redF() + 0.55 * (Theme::ink().redF() - Theme::paper().redF()), 0.02);
}

}  // namespace
}  // namespace pathwright::look
