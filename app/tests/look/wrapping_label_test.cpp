#include "look/wrapping_label.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <functional>
#include <memory>

#include "look/type.h"
#include "look_application.h"

namespace pathwright::look {
namespace {

const QString paragraph = QStringLiteral(
    "Any GPX with tracks or routes, from any planner: each track becomes a route the GPS can "
    "navigate. Or a map: drop the one you downloaded and the app packs it into one file.");

// A QLabel set up as the wrapping one is, whose own answers the wrapping one must give.
std::unique_ptr<QLabel> plainLabel(const WrappingLabel& wrapping) {
    auto label = std::make_unique<QLabel>(wrapping.text());
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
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
             l.setText(paragraph);
             l.setMinimumSize(150, 30);
         }},
        {"maximum width", [](WrappingLabel& l) { l.setMaximumWidth(240); }},
        {"no margins",
         [](WrappingLabel& l) {
             l.setMargin(0);
             l.setIndent(-1);
             l.setContentsMargins(0, 0, 0, 0);
         }},
    };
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

}  // namespace
}  // namespace pathwright::look
