// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/type.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <thread>

#include "look/theme.h"
#include "look_application.h"
#include "state/distance_text.h"

namespace pathwright::look {
namespace {

// Checks the kilometre text of the roadbook, the theme's inks and route colours, and the fonts
// behind each Face. The font tests follow a request to its outcome: the family and style a face
// resolves to, the families that draw a text once fallbacks have stepped in, and whether the app's
// own font configuration answers as fontconfig's does. They need Lato, OSP-DIN, Roboto Condensed
// and DejaVu Sans to be found on the machine. One table of distances serves two tests, the second
// of which changes the locale of the whole process.
struct KmCase {
    double km;
    const char* text;
};

// The switch to whole kilometres comes after rounding to one decimal: 9.96 still gets its decimal
// and becomes 10.0, while 10.04 is shown as 10. A half goes up, so 12.5 gives 13 where rounding to
// even would give 12. The negative case keeps its decimal, and what is not finite becomes a dash.
const KmCase kmCases[] = {
    {0, "0.0"},
    {9.94, "9.9"},
    {9.96, "10.0"},
    {10.04, "10"},
    {10.4, "10"},
    {12.5, "13"},
    {1234.4, "1234"},
    {1234567.5, "1234568"},
    {-3, "-3.0"},
    {std::nan(""), "–"},
    {std::numeric_limits<double>::infinity(), "–"},
    {-std::numeric_limits<double>::infinity(), "–"},
};

void expectKmTable() {
    for (const KmCase& c : kmCases) {
        SCOPED_TRACE(c.km);
        EXPECT_EQ(app::roadbookKm(c.km).toStdString(), c.text);
    }
}

TEST(RoadbookKm, OneDecimalBelowTenAndWholeKilometresAbove) { expectKmTable(); }

// QApplication takes the C locale from the environment; a decimal comma there must not reach
// the rows.
TEST(RoadbookKm, KeepsTheFullStopUnderALocaleWithADecimalComma) {
    // The next setlocale call may overwrite the string this one returns, so the name is copied
    // before the locale changes.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not generated";
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 9.94);
    EXPECT_STREQ(printed, "9,9") << "the locale has no decimal comma, so this shows nothing";
    expectKmTable();
    // The checks above are EXPECTs, which do not leave the test, so the locale is put back for
    // later tests even when they fail.
    std::setlocale(LC_ALL, before.c_str());
}

TEST(Theme, SoftInksAreInkWithAlpha) {
    // rgb() leaves the alpha out, so this compares the colour alone.
    for (const QColor& soft : {Theme::inkSoft(), Theme::inkFaint(), Theme::rule()})
        EXPECT_EQ(soft.rgb(), Theme::ink().rgb());
    EXPECT_NEAR(Theme::rule().alphaF(), 0.2, 0.002);
    EXPECT_EQ(Theme::routeColor(0), Theme::signal());
    // The route colours repeat after five and the index wraps both ways: 7 gives the colour of 2,
    // and -1 that of 4, although -1 % 5 is -1 in C++.
    EXPECT_EQ(Theme::routeColor(5), Theme::signal());
    EXPECT_EQ(Theme::routeColor(7), Theme::routeColor(2));
    EXPECT_EQ(Theme::routeColor(-1), Theme::routeColor(4));
}

struct FaceCase {
    Face face;
    double pixels;
    // Letter spacing in pixels, where 0 asks for none.
    double tracking;
    const char* family;
    const char* style;
};

TEST(Type, EveryFaceResolvesToItsDebianFontAtAFixedPixelSize) {
    test::needApplication();
    const FaceCase cases[] = {
        {Face::Regular, 11, 0, "Lato", "Regular"},
        {Face::Medium, 12, 0, "Lato", "Medium"},
        {Face::DemiBold, 13.5, 0, "Lato", "Semibold"},
        {Face::DinAlternate, 10.5, 1.4, "OSP-DIN", "DIN"},
        {Face::DinCondensed, 24, 0, "Roboto Condensed", "Bold"},
    };
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(faceSource(c.face).role);
        const QFont made = faceFont(c.face, c.pixels, c.tracking);
        // QFontInfo tells which font was really matched, while QFont repeats the request, so a
        // missing font shows here as another family.
        const QFontInfo info(made);
        EXPECT_EQ(info.family().toStdString(), c.family);
        EXPECT_EQ(info.styleName().toStdString(), c.style);
        // Offscreen and under Xvfb the logical DPI is 96: a pixel is three quarters of a point.
        EXPECT_DOUBLE_EQ(made.pointSizeF(), c.pixels * 0.75);
        // Without tracking the spacing type has no effect, so it is checked just where spacing was
        // asked for.
        if (c.tracking != 0) {
            EXPECT_EQ(made.letterSpacingType(), QFont::AbsoluteSpacing);
        }
        // Qt keeps the spacing in 64ths of a pixel.
        EXPECT_NEAR(made.letterSpacing(), c.tracking, 1.0 / 64);
    }
}

// Lays the text out on one line and collects the family behind each glyph run. Qt starts a new run
// where a fallback font steps in, so the set holds the fallbacks as well as the font asked for.
std::set<std::string> familiesDrawing(const QFont& font, const QString& text) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::set<std::string> families;
    for (const QGlyphRun& run : layout.glyphRuns())
        families.insert(run.rawFont().familyName().toStdString());
    return families;
}

// The faces are prepared on another thread while the window is made; what the window's text is
// then drawn with, its fallbacks for the signs a face lacks among it, is what it would be anyway.
TEST(Type, TextAfterTheFacesWerePreparedElsewhereTakesTheFaceAndDejaVuForWhatItLacks) {
    test::needApplication();
    // Joined at once, so the fonts below are made after the preparation has ended and its thread
    // is gone.
    std::thread([] { prepareFaces(); }).join();
    struct TextCase {
        Face face;
        double pixels;
        const char* text;
        std::set<std::string> families;
    };
    // The first text needs DejaVu Sans beside OSP-DIN, the second, with letters and digits alone,
    // does not, and Lato draws the ellipsis itself.
    const TextCase cases[] = {
        {Face::DinAlternate,
         10,
         "NO MAP TILES \u00b7 SET A TILE SERVER\u2026",
         {"OSP-DIN", "DejaVu Sans"}},
        {Face::DinAlternate, 12.5, "DRIVESMART 66 CONNECTED", {"OSP-DIN"}},
        {Face::DinCondensed, 31, "PATHWRIGHT", {"Roboto Condensed"}},
        {Face::Regular, 10.5, "Freizeitkarte\u2026", {"Lato"}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(familiesDrawing(faceFont(c.face, c.pixels), QString::fromUtf8(c.text)),
                  c.families);
    }
}

// The answers the window's text asks of fontconfig: the file, and how it is to be drawn.
std::string drawingOf(FcConfig* config, const char* name) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
    // The order matters: the configuration's rules edit the request first, then the defaults fill
    // in what is still unset, and only then is the pattern ready to be matched.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return "no match";
    FcChar8* text = FcPatternFormat(
        match, reinterpret_cast<const FcChar8*>(
                   "%{file} %{hintstyle} %{hinting} %{antialias} %{rgba} %{lcdfilter}"));
    // A std::string cannot be made from null, so a failed format becomes an empty answer; the text
    // is copied before it is freed.
    std::string answer = text ? reinterpret_cast<const char*>(text) : "";
    FcStrFree(text);
    FcPatternDestroy(match);
    return answer;
}

// A set makes the comparison independent of the order in which the files were read, and its copies
// outlive the configuration.
std::set<std::string> filesOf(FcConfig* config) {
    std::set<std::string> files;
    FcStrList* list = FcConfigGetConfigFiles(config);
    while (const FcChar8* file = FcStrListNext(list))
        files.insert(reinterpret_cast<const char*>(file));
    FcStrListDone(list);
    return files;
}

// The configuration read ahead of the application leaves out only what matching never reads: it
// has fontconfig's own files, fonts and answers.
TEST(FontConfiguration, ReadAheadIsTheOneFontconfigWouldRead) {
    FcConfig* ours = loadFontConfiguration();
    ASSERT_NE(ours, nullptr);
    FcConfig* theirs = FcInitLoadConfigAndFonts();
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(filesOf(ours), filesOf(theirs));
    // Two empty sets would be equal too, so this makes sure that files were read at all.
    EXPECT_GT(filesOf(ours).size(), 1u);
    EXPECT_EQ(FcConfigGetFonts(ours, FcSetSystem)->nfont,
              FcConfigGetFonts(theirs, FcSetSystem)->nfont);
    for (const char* name : {"Lato:style=Regular:pixelsize=12", "OSP-DIN:style=DIN:pixelsize=10",
                             "Roboto Condensed:style=Bold:pixelsize=31", "DejaVu Sans:pixelsize=13",
                             "sans-serif", "monospace"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(drawingOf(ours, name), drawingOf(theirs, name));
    }
    // Both configurations belong to the test and must live until the last match has been compared.
    FcConfigDestroy(ours);
    FcConfigDestroy(theirs);
}

TEST(Type, TheSentenceFaceFollowsTheWeight) {
    // A weight without a face of its own takes a neighbour: Bold goes to DemiBold and Light to
    // Regular.
    EXPECT_EQ(faceByWeight(QFont::Bold), Face::DemiBold);
    EXPECT_EQ(faceByWeight(QFont::DemiBold), Face::DemiBold);
    EXPECT_EQ(faceByWeight(QFont::Medium), Face::Medium);
    EXPECT_EQ(faceByWeight(QFont::Normal), Face::Regular);
    EXPECT_EQ(faceByWeight(QFont::Light), Face::Regular);
}

}  // namespace
}  // namespace pathwright::look
