// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/row_text.h"

#include <gtest/gtest.h>

#include "look/type.h"
#include "look_application.h"

namespace pathwright::look {
namespace {

// Checks how WrappedText breaks a string into lines for a given pixel width, using a real font. A
// table case gives its width in widths of "0", which the test turns into pixels with the same
// MeasuredFont that does the wrapping, so the cases hold without fixed pixel numbers. Both tests
// then measure each returned line on its own and allow it half a pixel beyond the width.
struct WrapCase {
    const char* what;
    QString text;
    double widthInChars;  // the line width, in widths of "0"
    int maxLines;
    // An expected line of "?" stands for whatever ends in an ellipsis, since where the cut falls
    // depends on the font's advances.
    QStringList lines;
};

TEST(WrappedText, BreaksAtWordsKeepsLineEndsAndCutsWhatDoesNotFit) {
    test::needApplication();
    const MeasuredFont face(faceFont(Face::Regular, 11));
    const double zero = face.width(QStringLiteral("0"));
    const QString ellipsis(QChar(0x2026));
    const WrapCase cases[] = {
        {"fits", "42 pins", 20, 3, {"42 pins"}},
        {"empty", "", 20, 3, {}},
        {"at spaces, blanks dropped at the break", "aaaa bbbb cccc", 10, 3, {"aaaa bbbb", "cccc"}},
        {"a line end of its own", "aaaa\nbb", 20, 3, {"aaaa", "bb"}},
        {"a word wider than the line", "aaaaaaaaaaaaaaaaaaaa bb", 8, 3, {"?", "bb"}},
        {"past the last line", "aaaa bbbb cccc dddd", 5, 2, {"aaaa", "?"}},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.what);
        const WrappedText wrapped(face, c.text);
        const double width = c.widthInChars * zero;
        const QStringList lines = wrapped.lines(width, c.maxLines);
        EXPECT_EQ(wrapped.lineCount(width, c.maxLines), lines.size());
        // An ASSERT, because the loop below indexes c.lines with the same i and would run past its
        // end if the counts differed.
        ASSERT_EQ(lines.size(), c.lines.size()) << lines.join('|').toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            EXPECT_LE(face.width(lines[i]), width + 0.5) << lines[i].toStdString();
            if (c.lines[i] == "?")
                EXPECT_TRUE(lines[i].endsWith(ellipsis)) << lines[i].toStdString();
            else
                EXPECT_EQ(lines[i], c.lines[i]);
        }
    }
}

// The breaks come from the advances of one shaping; a line must still fit when drawn alone.
TEST(WrappedText, EveryLineOfARealNoteFitsItsWidth) {
    test::needApplication();
    const MeasuredFont face(faceFont(Face::Regular, 11));
    const QString note = QStringLiteral(
        "the GPS rejected it · re-send drops its 14 extra pins · calculated without Alps, "
        "TopoAustria and Wachau · corrected twice · no specialised map on the GPS");
    const WrappedText wrapped(face, note);
    for (double width : {80.0, 133.0, 157.5, 210.0, 333.0}) {
        SCOPED_TRACE(width);
        // A hundred lines are far more than this note needs even at 80 pixels, so nothing is cut
        // and its letters can be compared whole.
        const QStringList lines = wrapped.lines(width, 100);
        EXPECT_GT(lines.size(), 1);
        for (const QString& line : lines)
            EXPECT_LE(face.width(line), width + 0.5) << line.toStdString();
        // Lines may also break after a hyphen, so only the blanks between them are unknown.
        const auto letters = [](QString text) {
            // The text is taken by value because remove changes it in place.
            return text.remove(QLatin1Char(' ')).toStdString();
        };
        EXPECT_EQ(letters(lines.join(QString())), letters(note)) << "nothing lost or doubled";
    }
}

}  // namespace
}  // namespace pathwright::look
