// SPDX-License-Identifier: GPL-3.0-or-later
// The caption card: what it shows of a preview.
#include "map/caption/map_caption.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "../../look/look_application.h"
#include "look/theme.h"

namespace pathwright::map {
namespace {

using app::Preview;
using Figures = std::vector<std::pair<QString, QString>>;

// Puts n pins one degree of latitude apart, from -22 northwards on longitude 17. With n = 0 the
// preview has no pins, which keeps a PINS figure out of the card.
Preview withPins(int n) {
    Preview p;
    for (int i = 0; i < n; ++i) p.pins.push_back({{-22.0 + i, 17.0}, "Stop", {}, {}});
    return p;
}

TEST(MapCaption, FiguresFollowTheirRules) {
    look::test::needApplication();
    struct Case {
        const char* what;
        Preview preview;
        Figures figures;
    };
    Preview given = withPins(3);
    given.lengthKm = 12;
    // Given figures replace the computed ones: neither the 12 km nor the 3 pins set above may show
    // beside them.
    given.figures = std::vector<Preview::Figure>{{"4", "DAYS"}, {"812", "KM"}};
    Preview empty = withPins(3);
    empty.lengthKm = 50;
    // A list that is set but empty differs from one never set: it shows nothing, where an unset
    // list would fall back to the 50 km and the 3 pins.
    empty.figures = std::vector<Preview::Figure>{};
    Preview pins = withPins(3);
    Preview driving = withPins(3);
    driving.driving = "2 h 05 min";
    Preview long_ = withPins(0);
    // From 10 km on the decimals go, so 123.4 reads 123; without pins it is the sole figure.
    long_.lengthKm = 123.4;
    Preview short_ = withPins(2);
    // Below 10 km one decimal stays, so 8.26 rounds to 8.3.
    short_.lengthKm = 8.26;
    const Case cases[] = {
        {"given figures only", given, {{"4", "DAYS"}, {"812", "KM"}}},
        {"an empty list of figures shows none", empty, {}},
        {"length 0 with 3 pins", pins, {{"3", "PINS"}}},
        {"a driving time instead of the pins", driving, {{"2 h 05 min", "DRIVING"}}},
        {"a length from 10 km in whole numbers", long_, {{"123", "KM"}}},
        {"below 10 km with one decimal, and the pins", short_, {{"8.3", "KM"}, {"2", "PINS"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MapCaption(c.preview).figures(), c.figures);
    }
}

TEST(MapCaption, MembersTitleAndKeys) {
    look::test::needApplication();
    Preview preview;
    preview.title =
        "A very long title of a trip through the whole of the Namib and beyond the "
        "Kalahari to the sea and back again";
    // One member more than the 20 rows the card holds, so the last is counted in the "and 1 more"
    // line.
    for (int i = 0; i < 21; ++i)
        preview.members.push_back({std::to_string(i), "Day " + std::to_string(i + 1), {}, 100});
    MapCaption caption(preview);
    EXPECT_EQ(caption.memberRows(), 20);
    EXPECT_EQ(caption.moreLine(), "and 1 more");
    EXPECT_EQ(caption.titleLines().size(), 2);
    // The title needs more than two lines, so the second ends in an ellipsis (U+2026).
    EXPECT_TRUE(caption.titleLines().back().endsWith(QChar(0x2026)));
    EXPECT_EQ(caption.swatch(6), look::Theme::routeColor(1));
    EXPECT_EQ(caption.sizeHint().width(), 310);
    EXPECT_EQ(caption.accessibleName(), QString::fromStdString(preview.title));
    // The 20 members left just fit, so the line for the rest must become empty.
    preview.members.pop_back();
    preview.faintMembers = true;
    // The same card takes the new preview, so nothing worked out from the earlier one may remain.
    caption.setPreview(preview);
    EXPECT_EQ(caption.moreLine(), "");
    for (int i : {0, 3, 7})
        EXPECT_EQ(caption.swatch(i), look::Theme::withAlpha(look::Theme::ink(), 0.35f));
    // This preview has neither a reference line nor edit tags, so there is no line to explain.
    EXPECT_EQ(caption.lineKey(), "");

    Preview cut = withPins(2);
    cut.reference = {{-22, 17}, {-23, 18}};
    EXPECT_EQ(MapCaption(cut).lineKey(), "your planned line");
    EXPECT_TRUE(MapCaption(cut).showsPinKey());
    // The reference is still set: an edit tag takes precedence over it in the key.
    cut.editTags.push_back({"CUT HERE", "", {-22, 17}, 2});
    EXPECT_EQ(MapCaption(cut).lineKey(), "cut");
    EXPECT_FALSE(MapCaption(Preview{}).showsPinKey());
    // Taller with more to show; the signal bar along the top whatever the content.
    EXPECT_GT(caption.sizeHint().height(), MapCaption(cut).sizeHint().height());
    QImage image(caption.sizeHint(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image's pixels are read.
        QPainter painter(&image);
        caption.paint(painter);
    }
    // rgb() leaves the alpha out, so just the colour of the bar is compared.
    EXPECT_EQ(image.pixelColor(150, 1).rgb(), look::Theme::signal().rgb());
}

}  // namespace
}  // namespace pathwright::map
