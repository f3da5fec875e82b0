#include "look/wrapping_label.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <functional>

#include "look/type.h"
#include "look_application.h"

namespace pathwright::look {
namespace {

const QString paragraph = QStringLiteral(
    "Any GPX with tracks or routes, from any planner: each track becomes a route the GPS can "
    "navigate. Or a map: drop the one you downloaded and the app packs it into one file.");

// What QLabel itself answers for a label set up as the wrapping one is.
int labelHeight(const WrappingLabel& wrapping, int width) {
    QLabel label(wrapping.text());
    label.setWordWrap(true);
    label.setTextFormat(Qt::PlainText);
    label.setFont(wrapping.font());
    label.setAlignment(wrapping.alignment());
    label.setMargin(wrapping.margin());
    label.setIndent(wrapping.indent());
    label.setContentsMargins(wrapping.contentsMargins());
    return label.heightForWidth(width);
}

// Each change after heights were asked for must give QLabel's heights for the new state, never
// the remembered ones.
TEST(WrappingLabel, GivesQLabelsHeightAtEveryWidthAfterEveryChange) {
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
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply(label);
        // Asked twice at each width, and across more widths than it keeps.
        for (int round = 0; round < 2; ++round)
            for (int width : {60, 90, 140, 200, 260, 333, 420, 600, 900, 1400})
                EXPECT_EQ(label.heightForWidth(width), labelHeight(label, width)) << width;
    }
}

}  // namespace
}  // namespace pathwright::look
