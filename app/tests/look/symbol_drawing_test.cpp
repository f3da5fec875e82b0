// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/symbol_drawing.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <functional>

#include "look/symbols.h"
#include "look_application.h"

namespace pathwright::look {
namespace {

// Checks SymbolDrawing, which reads an SVG symbol and paints it, in two ways. Each symbol in
// symbolNames() is read from the resources and painted both by it and by QSvgRenderer, and the two
// images are compared pixel by pixel. Then short SVG texts, most with a single unsupported or
// broken thing in them, must be refused with the expected reason. The drawing helper takes the
// painting as a callback, so both renderers get the same image format, render hint and target
// rectangle.
QImage drawn(qreal pixels, const std::function<void(QPainter&, QRectF)>& draw) {
    // A fractional size is rounded up so that its last partly covered pixel is kept; the target
    // rectangle below keeps the exact size.
    const int side = static_cast<int>(std::ceil(pixels));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, which would show up as differences wherever a
    // symbol paints nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter, QRectF(0, 0, pixels, pixels));
    return image;
}

TEST(SymbolDrawing, EverySymbolLooksAsQtSvgDrawsIt) {
    test::needApplication();
    for (const QString& name : symbolNames()) {
        SCOPED_TRACE(name.toStdString());
        QFile file(QStringLiteral(":/symbols/") + name + ".svg");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray svg = file.readAll();
        QString why;
        const auto ours = SymbolDrawing::read(svg, &why);
        ASSERT_TRUE(ours) << why.toStdString();
        QSvgRenderer theirs(svg);
        ASSERT_TRUE(theirs.isValid());
        // The view box is 24 units wide, so 24 pixels draw one unit per pixel, while 37 give about
        // 1.54 and put edges inside pixels.
        for (const qreal pixels : {12.0, 16.0, 24.0, 37.0, 96.0}) {
            SCOPED_TRACE(pixels);
            const QImage a = drawn(pixels, [&](QPainter& p, QRectF r) { ours->draw(p, r); });
            const QImage b = drawn(pixels, [&](QPainter& p, QRectF r) { theirs.render(&p, r); });
            int worst = 0, off = 0;
            QPoint where;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const int d = std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y)));
                    if (d > 0) ++off;
                    // Strictly greater keeps the first of several equally bad pixels, scanned row
                    // by row, for the message.
                    if (d > worst) {
                        worst = d;
                        where = {x, y};
                    }
                }
            // The same pieces of curve as Qt Svg's: at most a rounding's worth on an edge pixel.
            EXPECT_LE(worst, 2) << "at " << where.x() << "," << where.y();
            // The limit is for the whole image, so at 96 pixels a side two of 9216 may differ.
            EXPECT_LE(off, 2) << "pixels that differ at all";
        }
    }
}

TEST(SymbolDrawing, WhatOurSymbolsDoNotUseIsRefused) {
    struct Case {
        const char* svg;
        const char* why;
    };
    // Puts a fragment into a root that is accepted, as the last check of this test shows, so a
    // refusal comes from the fragment.
    const auto wrap = [](const char* inner) {
        return QByteArray(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)svg") +
               inner + "</svg>";
    };
    const Case cases[] = {
        {R"svg(<ellipse cx="12" cy="12" rx="4" ry="2"/>)svg",
         "the element ellipse is not one the symbols use"},
        {R"svg(<path d="M2 2Q12 12 22 2"/>)svg", "the path command Q is not one the symbols use"},
        {R"svg(<path d="M2 2L12"/>)svg", "the path command L lacks its numbers"},
        {R"svg(<path d="L2 2"/>)svg", "path data does not begin with a move"},
        {R"svg(<path d="M2 2h4z 3"/>)svg", "numbers follow a closing z"},
        {R"svg(<path transform="scale(2)" d="M2 2h4"/>)svg",
         "the attribute transform of path is not one the symbols use"},
        {R"svg(<path fill="url(#g)" d="M2 2h4v4z"/>)svg",
         "a paint or stroke width of path not one the symbols use"},
        {R"svg(<path fill-rule="odd" d="M2 2h4v4z"/>)svg", "the fill rule odd is not one SVG has"},
        {R"svg(<circle cx="12" cy="12"/>)svg", "a circle without its centre or radius"},
        {R"svg(<g><path d="M2 2h4v4z"/></g>)svg", "the element g is not one the symbols use"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.svg);
        QString why;
        EXPECT_FALSE(SymbolDrawing::read(wrap(c.svg), &why));
        // The whole message is compared, so a case also fails when its text is refused for some
        // other reason.
        EXPECT_EQ(why.toStdString(), c.why);
    }
    QString why;
    EXPECT_FALSE(
        SymbolDrawing::read(R"svg(<svg viewBox="0 0 48 48"><path d="M2 2h4"/></svg>)svg", &why));
    EXPECT_EQ(why.toStdString(), "a view box other than 0 0 24 24");
    // The root element is not closed here, and just the start of the message is compared.
    EXPECT_FALSE(SymbolDrawing::read("<svg viewBox=\"0 0 24 24\"><path d=\"M2 2h4\"/>", &why));
    EXPECT_TRUE(why.startsWith("not well-formed"));
    // The compact forms SVG allows: signs and points as separators, flags run together.
    EXPECT_TRUE(
        SymbolDrawing::read(wrap(R"svg(<path d="M1.5-.5.5.5l1e1 0a2 2 0 1010 0z"/>)svg"), &why))
        << why.toStdString();
}

}  // namespace
}  // namespace pathwright::look
