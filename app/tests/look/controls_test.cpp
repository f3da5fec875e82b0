// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/controls.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

#include "look/symbols.h"
#include "look/theme.h"
#include "look_application.h"

namespace pathwright::look {
namespace {

// Checks the controls and symbols by clicking them, asking their sizes and reading single pixels
// of their pictures. The tests share no widgets, but each calls needApplication before it makes a
// widget or paints. The pixel positions are fixed, so a change to a margin or a border width moves
// what they hit. The SetShown test works differently: it counts calls to sizeHint to learn whether
// a child was laid out too early.
TEST(InkButton, AnEmptyTitleStillMakesAClickableDarkBox) {
    test::needApplication();
    InkButton button(QString{});
    EXPECT_EQ(button.sizeHint(), QSize(20, 22));
    button.resize(button.sizeHint());
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 11));
    EXPECT_EQ(clicks, 1);
    const QImage drawn = button.grab().toImage();
    EXPECT_EQ(drawn.pixelColor(10, 11).rgb(), Theme::ink().rgb());
}

TEST(CheckSquare, AClickTellsTheCallerAndChangesNothingByItself) {
    test::needApplication();
    CheckSquare square(false);
    EXPECT_EQ(square.size(), QSize(27, 27));
    int clicks = 0;
    QObject::connect(&square, &QAbstractButton::clicked, [&] { ++clicks; });
    // Well outside the border, which is read at x = 6 below, so the margin around the square has
    // to take clicks too.
    QTest::mouseClick(&square, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(square.isOn());

    // Off: a clear middle inside the ink border; on: a solid ink square with a paper tick.
    const QImage off = square.grab().toImage();
    EXPECT_EQ(off.pixelColor(6, 13).rgb(), Theme::ink().rgb());
    // qGray runs from 0 for black to 255 for white, so this asks for a light pixel and not for an
    // exact colour.
    EXPECT_GT(qGray(off.pixel(13, 9)), 150) << "no fill inside the border";
    square.setIsOn(true);
    const QImage on = square.grab().toImage();
    EXPECT_EQ(on.pixelColor(8, 8).rgb(), Theme::ink().rgb());
    // The square starts 6 pixels in from the widget's edge, so this is its own point (6, 10).
    EXPECT_GT(qGray(on.pixel(6 + 6, 6 + 10)), 150) << "the tick's corner is paper";
}

// A child that counts how often its size is asked for.
class Measured : public QWidget {
  public:
    using QWidget::QWidget;
    QSize sizeHint() const override {
        ++asked;
        return {40, 20};
    }
    // Mutable because sizeHint() is const and still has to count.
    mutable int asked = 0;
};

TEST(SetShown, AChildEndsAsAskedAndIsNotMeasuredBeforeItsWindowShows) {
    test::needApplication();
    const struct {
        const char* name;
        bool parentShownFirst;
        std::function<void(QWidget&)> before;
        bool shown;
        bool measuredEarly;  // only a child hidden on purpose is shown, and laid out, at once
    } cases[] = {
        {"new child shown before the window", false, [](QWidget&) {}, true, false},
        {"new child hidden before the window", false, [](QWidget&) {}, false, false},
        {"hidden child shown before the window", false, [](QWidget& c) { c.hide(); }, true, true},
        {"new child shown in a shown window", true, [](QWidget&) {}, true, true},
        {"shown child hidden in a shown window", true, [](QWidget& c) { c.show(); }, false, false},
        {"hidden child shown in a shown window", true, [](QWidget& c) { c.hide(); }, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        if (c.parentShownFirst) window.show();
        auto* child = new Measured(&window);
        // The count is taken from this inner widget, which is measured when the layout inside
        // child is worked out.
        auto* inner = new Measured(child);
        (new QVBoxLayout(child))->addWidget(inner);
        column->addWidget(child);
        c.before(*child);
        // The set-up may already have asked for the size, so the count restarts right before the
        // call under test.
        inner->asked = 0;
        setShown(child, c.shown);
        // Has to be read before the window shows and events run, since laying the child out then
        // would raise the count in any case.
        EXPECT_EQ(inner->asked > 0, c.measuredEarly);
        // isVisible() is false for a child of a hidden window, so the window must be showing
        // before the last check.
        if (!c.parentShownFirst) window.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(child->isVisible(), c.shown);
    }
}

TEST(QuietLine, ALongTextWrapsAndTheLineGrows) {
    test::needApplication();
    QuietLine line(QStringLiteral("Nothing to send yet"));
    const int oneLine = line.heightForWidth(400);
    line.setText(QString(QStringLiteral("Nothing to send yet. ")).repeated(12));
    EXPECT_GT(line.heightForWidth(400), oneLine + 10);
    line.resize(400, line.heightForWidth(400));
    const QImage drawn = line.grab().toImage();
    // The last row need only be darker than a point near the top left; no exact colour is asked
    // for.
    EXPECT_LT(qGray(drawn.pixel(200, drawn.height() - 1)), qGray(drawn.pixel(2, 2)))
        << "the hairline stays at the bottom";
}

TEST(Symbols, EveryNameTheRowsUseIsDrawnInItsColour) {
    test::needApplication();
    const char* used[] = {
        "pencil", "trash", "square.and.arrow.down", "lock.fill", "mappin", "map",
        "arrow.uturn.backward", "checkmark", "doc", "exclamationmark.triangle", "flag.checkered",
        "hourglass", "point.topleft.down.to.point.bottomright.curvepath", "scribble.variable",
        "clock.arrow.circlepath", "xmark", "exclamationmark",
        // the saved places' symbols
        "tent.fill", "fuelpump.fill", "drop.fill", "bed.double.fill", "eye.fill",
        "exclamationmark.triangle.fill", "fork.knife", "p.square.fill", "flag.2.crossed.fill",
        "cart.fill", "wrench.and.screwdriver.fill", "flag.fill", "cross.case.fill",
        "door.left.hand.closed", "water.waves", "mountain.2.fill",
        // the place search
        "magnifyingglass", "xmark.circle.fill",
        // the Garmin map's place categories
        "cross.fill", "binoculars.fill", "leaf.fill",
        // the open trip's rows and its enlarge button
        "chevron.up", "chevron.down", "arrow.up.left.and.arrow.down.right",
        "arrow.down.right.and.arrow.up.left"};
    // Together with the hasSymbol check below, the equal count ties this list to the full set: a
    // symbol added there has to be added here.
    EXPECT_EQ(symbolNames().size(), static_cast<qsizetype>(std::size(used)));
    for (const char* name : used) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(hasSymbol(QString::fromLatin1(name)));
        QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintSymbol(painter, QString::fromLatin1(name), QRectF(0, 0, 24, 24), Theme::signal());
        painter.end();
        int inked = 0;
        bool onlySignal = true;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Smoothed edges are partly transparent, and premultiplied storage rounds their
                // colour, so only pixels of alpha 250 and above are judged.
                if (c.alpha() < 250) continue;
                ++inked;
                onlySignal = onlySignal && c.rgb() == Theme::signal().rgb();
            }
        // More than 10 of the 576 pixels must be inked. Without this an empty picture would pass,
        // since onlySignal stays true when no pixel is judged.
        EXPECT_GT(inked, 10);
        EXPECT_TRUE(onlySignal);
    }
    EXPECT_FALSE(hasSymbol(QStringLiteral("no.such.symbol")));
}

}  // namespace
}  // namespace pathwright::look
