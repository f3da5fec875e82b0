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
