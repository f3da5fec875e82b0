// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <utility>
#include <vector>

namespace pathwright::look {

/// A face with its metrics, measured once.
struct MeasuredFont {
    QFont font;
    QFontMetricsF metrics;

    explicit MeasuredFont(const QFont& made) : font(made), metrics(made) {}
    double width(const QString& text) const { return metrics.horizontalAdvance(text); }
    /// The height of this many lines of the face.
    double linesHeight(qsizetype lines) const {
        return lines <= 0
                   ? 0
                   : metrics.height() + static_cast<double>(lines - 1) * metrics.lineSpacing();
    }
};

/// A text broken into lines at its break opportunities, for any width; a word wider than a line
/// keeps a line of its own and ends in an ellipsis. It is shaped once: a list asks each row for
/// several widths.
class WrappedText {
  public:
    WrappedText(const MeasuredFont& face, const QString& text);
    ~WrappedText();
    WrappedText(WrappedText&&) noexcept;
    WrappedText& operator=(WrappedText&&) noexcept;

    /// The width of the text on one line.
    double naturalWidth() const { return std::max(0.0, natural_); }
    /// How many lines it takes at this width, at most maxLines.
    int lineCount(double width, int maxLines) const;
    /// Its lines at this width; past maxLines the last line ends in an ellipsis.
    QStringList lines(double width, int maxLines) const;

  private:
    struct Break {
        int position = 0;
        bool mandatory = false;
        double x = 0;         // advance of the text before it
        double trimmedX = 0;  // the same without the blanks just before it
    };
    /// The lines as ranges of the text, the last one holding the rest past maxLines.
    std::vector<std::pair<int, int>> spans(double width, int maxLines) const;

    const MeasuredFont* face_;
    QString text_;
    double natural_ = 0;  // negative when the text has line ends of its own
    std::vector<Break> breaks_;
};

/// The text broken into lines of at most this width, as WrappedText does.
QStringList wrappedLines(const MeasuredFont& face, const QString& text, double width, int maxLines);

/// The widest of the lines.
double widestLine(const MeasuredFont& face, const QStringList& lines);

}  // namespace pathwright::look
