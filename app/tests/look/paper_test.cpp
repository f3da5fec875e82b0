// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/paper.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>

#include "look/theme.h"
#include "look_application.h"

namespace pathwright::look {
namespace {

// Worked out apart from this code, from the generator's description alone.
TEST(PaperTexture, TheFirstFibreOfAPanelIsTheOneTheGeneratorGives) {
    const std::vector<Fibre> fibres = PaperTexture::fibres(QSizeF(400, 800));
    ASSERT_EQ(fibres.size(), 1230u);
    EXPECT_DOUBLE_EQ(fibres[0].x, 174.39370508653047);
    EXPECT_DOUBLE_EQ(fibres[0].y, 564.9113890087765);
    EXPECT_DOUBLE_EQ(fibres[0].length, 3.784382234139683);
    EXPECT_TRUE(fibres[0].dark);
    EXPECT_DOUBLE_EQ(fibres[0].dy, -0.3281634480602422);
}

TEST(PaperTexture, FibresStayInsideTheirRanges) {
    for (const Fibre& f : PaperTexture::fibres(QSizeF(130, 60))) {
        EXPECT_GE(f.x, 0);
        EXPECT_LE(f.x, 130);
        EXPECT_GE(f.y, 0);
        EXPECT_LE(f.y, 60);
        EXPECT_GE(f.length, 1);
        EXPECT_LE(f.length, 5);
        EXPECT_LE(std::abs(f.dy), 0.6);
    }
}

TEST(PaperTexture, SmallEmptyAndEndlessPapersHaveNoFibres) {
    const double inf = std::numeric_limits<double>::infinity();
    for (QSizeF size : {QSizeF(16, 16), QSizeF(0, 800), QSizeF(400, 0), QSizeF(-10, 30),
                        QSizeF(inf, 10), QSizeF(std::nan(""), 10)}) {
        SCOPED_TRACE(size.width());
        EXPECT_TRUE(PaperTexture::fibres(size).empty());
    }
}

QImage rendered(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    paintPaper(painter, QRectF(QPointF(0, 0), size));
    return image;
}

TEST(PaintPaper, TwoPapersOfOneSizeArePixelIdenticalAndASmallOneIsPlain) {
    test::needApplication();
    const QImage first = rendered(QSize(200, 120));
    const QImage second = rendered(QSize(200, 120));
    EXPECT_EQ(first, second);
    bool anyFibre = false;
    for (int y = 0; y < first.height() && !anyFibre; ++y)
        for (int x = 0; x < first.width() && !anyFibre; ++x)
            anyFibre = first.pixel(x, y) != Theme::paper().rgb();
    EXPECT_TRUE(anyFibre);

    const QImage small = rendered(QSize(16, 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(small.pixel(x, y), Theme::paper().rgb());
}

// A window's first paper is drawn on the pool ahead of its paint: the paint shows what drawing
// it in place shows, and a size asked ahead and then replaced is drawn in place as before.
TEST(PaintPaper, APaperDrawnAheadIsThePaperDrawnInPlace) {
    test::needApplication();
    const QSize size(233, 177), replaced(251, 133);
    const auto inPlace = [](QSize s) {
        QImage image(s, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        drawPaper(painter, QSizeF(s));
        painter.end();
        return image;
    };
    paintPaperAhead(QSizeF(replaced), 1);
    paintPaperAhead(QSizeF(size), 1);
    EXPECT_EQ(rendered(size), inPlace(size));
    EXPECT_EQ(rendered(replaced), inPlace(replaced));
    EXPECT_EQ(rendered(size), inPlace(size)) << "kept for a second paint";
}

// The paper behind a long list is painted a part at a time; each part must be the part of the
// whole paper, fibres crossing its edges included.
TEST(PaintPaper, APartOfAPaperIsThatPartOfTheWholeOne) {
    test::needApplication();
    const QSizeF size(400, 800);
    const QRect part(97, 211, 160, 145);
    // Clipping alone moves antialiased pixels by a step, so both are drawn under one clip.
    const auto drawn = [&](QRectF within) {
        QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setClipRect(part);
        drawPaper(painter, size, within);
        painter.end();
        return image.copy(part);
    };
    const QImage whole = drawn({});
    const QImage parted = drawn(QRectF(part));
    EXPECT_EQ(parted, whole);
    int fibres = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            fibres += whole.pixel(x, y) != Theme::paper().rgb() ? 1 : 0;
    EXPECT_GT(fibres, 10) << "the part has fibres to compare";
}

TEST(PaintPaper, AVeryTallPaperIsPaintedWhereExposedWithoutAHugePixmap) {
    test::needApplication();
    // The content of a thousand rows: a cached pixmap of it would be a hundred megabytes.
    const QRectF tall(0, 0, 420, 60000);
    QImage view(420, 300, QImage::Format_ARGB32_Premultiplied);
    view.fill(Qt::black);
    {
        QPainter painter(&view);
        painter.setClipRect(QRect(0, 0, 420, 300));
        painter.translate(0, -30000);
        paintPaper(painter, tall);
    }
    int fibres = 0;
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x) {
            ASSERT_NE(view.pixel(x, y), QColor(Qt::black).rgb())
                << "unpainted at " << x << "," << y;
            fibres += view.pixel(x, y) != Theme::paper().rgb() ? 1 : 0;
        }
    EXPECT_GT(fibres, 100);
}

TEST(Rule, IsOnePixelAcrossAndStretchesAlong) {
    test::needApplication();
    Rule vertical(true, Theme::rule());
    Rule horizontal(false, Theme::rule());
    EXPECT_EQ(vertical.sizeHint().width(), 1);
    EXPECT_EQ(vertical.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(horizontal.sizeHint().height(), 1);
    EXPECT_EQ(horizontal.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

    QImage image(9, 5, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    Rule::paint(painter, QRectF(0, 0, 9, 5), true, Qt::black);
    painter.end();
    for (int x = 0; x < 9; ++x) EXPECT_EQ(qGray(image.pixel(x, 2)) < 128, x == 4) << x;
}

}  // namespace
}  // namespace pathwright::look
