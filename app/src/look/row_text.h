#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <QStringList>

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

/// The text broken into lines of at most this width, at word boundaries (anywhere inside a word
/// longer than a line); past maxLines the last line ends in an ellipsis.
QStringList wrappedLines(const MeasuredFont& face, const QString& text, double width, int maxLines);

/// The widest of the lines.
double widestLine(const MeasuredFont& face, const QStringList& lines);

}  // namespace pathwright::look
