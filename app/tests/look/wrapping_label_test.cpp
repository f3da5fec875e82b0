// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/wrapping_label.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <functional>
#include <memory>

#include "look/type.h"
#include "look_application.h"

namespace pathwright::look {
namespace {

// Checks that WrappingLabel answers questions about its size and height as a QLabel would. Each
// test sets up a WrappingLabel, builds a QLabel with the same text, font, alignment, margins and
// limits, and compares sizeHint, minimumSizeHint and heightForWidth. One test changes a single
// label step by step and asks for each height twice, so that an answer kept from an earlier state
// would show; the other goes through the widths pixel by pixel. No expected height is written down
// as a number, since the QLabel is the measure.
const QString paragraph = QStringLiteral(
    "Any GPX with tracks or routes, from any planner: each track becomes a route the GPS can "
    "navigate. Or a map: drop the one you downloaded and the app packs it into one file.");

// A QLabel set up as the wrapping one is, whose own answers the wrapping one must give.
std::unique_ptr<QLabel> plainLabel(const WrappingLabel& wrapping) {
    auto label = std::make_unique<QLabel>(wrapping.text());
    label->setWordWrap(true);
    // QLabel guesses by default whether a text is rich text; this keeps it from doing so.
    label->setTextFormat(Qt::PlainText);
    // Whatever a test changes on the wrapping label has to be copied over here, or the two would
    // differ for that reason alone.
    label->setFont(wrapping.font());
    label->setAlignment(wrapping.alignment());
    label->setMargin(wrapping.margin());
    label->setIndent(wrapping.indent());
    label->setContentsMargins(wrapping.contentsMargins());
    label->setMinimumSize(wrapping.minimumSize());
    label->setMaximumSize(wrapping.maximumSize());
    return label;
}

int labelHeight(const WrappingLabel& wrapping, int width) {
    // Each call makes a new QLabel, so the expected height cannot come from anything an earlier
    // call left behind.
    return plainLabel(wrapping)->heightForWidth(width);
}

void expectQLabelsSizes(const WrappingLabel& label) {
    const auto plain = plainLabel(label);
    EXPECT_EQ(label.sizeHint(), plain->sizeHint());
    EXPECT_EQ(label.minimumSizeHint(), plain->minimumSizeHint());
}

// Each change after sizes were asked for must give QLabel's sizes and heights for the new state,
// never the remembered ones.
TEST(WrappingLabel, GivesQLabelsSizesAndHeightAtEveryWidthAfterEveryChange) {
    test::needApplication();
    WrappingLabel label(paragraph);
    label.setFont(faceFont(Face::Regular, 12));
    label.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The steps build on one another, as all are applied to the same label: the margin of 9 and
    // the indent of 30 stay in force until the last step takes them back.
    const struct {
        const char* change;
        std::function<void(WrappingLabel&)> apply;
    } steps[] = {
        {"none", [](WrappingLabel&) {}},
        {"text", [](WrappingLabel& l) { l.setText(paragraph.left(40)); }},
        {"font", [](WrappingLabel& l) { l.setFont(faceFont(Face::DemiBold, 15)); }},
        {"alignment", [](WrappingLabel& l) { l.setAlignment(Qt::AlignLeft); }},
        {"margin", [](WrappingLabel& l) { l.setMargin(9); }},
        {"indent", [](WrappingLabel& l) { l.setIndent(30); }},
        {"contents margins", [](WrappingLabel& l) { l.setContentsMargins(20, 4, 40, 6); }},
        {"text back", [](WrappingLabel& l) { l.setText(paragraph); }},
        {"justified", [](WrappingLabel& l) { l.setAlignment(Qt::AlignJustify | Qt::AlignBottom); }},
        {"right", [](WrappingLabel& l) { l.setAlignment(Qt::AlignRight | Qt::AlignVCenter); }},
        {"line ends",
         [](WrappingLabel& l) { l.setText("First line\nsecond\tline\n\nafter a gap"); }},
        {"one word", [](WrappingLabel& l) { l.setText(QStringLiteral("Freizeitkarte\u2026")); }},
        {"minimum size",
         [](WrappingLabel& l) {
             // The step before left a single word, which has no blank to break at, so the
             // paragraph is put back first.
             l.setText(paragraph);
             l.setMinimumSize(150, 30);
         }},
        {"maximum width", [](WrappingLabel& l) { l.setMaximumWidth(240); }},
        {"no margins",
         [](WrappingLabel& l) {
             l.setMargin(0);
             // A negative indent is QLabel's default and lets the label work out the indent
             // itself.
             l.setIndent(-1);
             l.setContentsMargins(0, 0, 0, 0);
         }},
    };
    // From the second step on, the label has just answered twice for ten widths in its former
    // state. The first step, "none", checks it as set up.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply(label);
        expectQLabelsSizes(label);
        // Asked twice at each width, and across more widths than it keeps.
        for (int round = 0; round < 2; ++round)
            for (int width : {60, 90, 140, 200, 260, 333, 420, 600, 900, 1400})
                EXPECT_EQ(label.heightForWidth(width), labelHeight(label, width)) << width;
    }
}

// Every width the panel's column can take, in faces and sizes the panels use: each line break
// and every rounding must fall where QLabel's own do.
TEST(WrappingLabel, GivesQLabelsHeightAtEachPixelOfWidth) {
    test::needApplication();
    const QString drop = QStringLiteral(
        "Any GPX with tracks or routes, from Duneway, Gaia, Komoot, Calimoto or any other "
        "planner: each track becomes a route the GPS can navigate. Or a map: drop the .gmapi or "
        ".gmap you downloaded (Duneway, OpenMTBMap, Freizeitkarte\u2026) and the app packs it "
        "into the one file the GPS reads. A ready-made .img or the zip around one works too.");
    // Signs such as the arrow may be drawn by a fallback font with other advances and heights, and
    // the breaks and line heights must still agree.
    const QString warning = QStringLiteral(
        "The GPS has 12.4 MB free, and \"Alps \u2013 summer 2024.img\" needs 310 MB: take a map "
        "off it (On the GPS \u2192 Maps), or send the routes alone. It said: write failed (-28).");
    const struct {
        // A reference, so the cases share the two texts above, which have to outlive the table.
        const QString& text;
        Face face;
        double pixels;
        Qt::Alignment alignment;
    } cases[] = {
        {drop, Face::Regular, 12, Qt::AlignHCenter | Qt::AlignTop},
        {drop, Face::Regular, 10.5, Qt::AlignLeft | Qt::AlignTop},
        {drop, Face::DemiBold, 13, Qt::AlignHCenter | Qt::AlignTop},
        {warning, Face::Regular, 11, Qt::AlignLeft | Qt::AlignTop},
        {warning, Face::Medium, 11.5, Qt::AlignLeft | Qt::AlignTop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixels);
        WrappingLabel label(c.text);
        label.setFont(faceFont(c.face, c.pixels));
        label.setAlignment(c.alignment);
        expectQLabelsSizes(label);
        // One QLabel can serve all the widths, because nothing about the label changes in the
        // loop.
        const auto plain = plainLabel(label);
        // The ASSERT ends the test at the first width that differs, instead of reporting up to 531
        // of them for each case.
        for (int width = 30; width <= 560; ++width)
            ASSERT_EQ(label.heightForWidth(width), plain->heightForWidth(width)) << width;
    }
}

}  // namespace
}  // namespace pathwright::look
