#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <QStringList>
#include <memory>

class QTextLayout;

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

/// A text broken into lines at word boundaries (anywhere inside a word longer than a line),
/// for any width. It is shaped once: a list asks each row for several widths.
class WrappedText {
  public:
    WrappedText(const MeasuredFont& face, const QString& text);
    ~WrappedText();
    WrappedText(WrappedText&&) noexcept;
    WrappedText& operator=(WrappedText&&) noexcept;

    /// The width of the text on one line.
    double naturalWidth() const { return natural_; }
    /// How many lines it takes at this width, at most maxLines.
    int lineCount(double width, int maxLines) const;
    /// Its lines at this width; past maxLines the last line ends in an ellipsis.
    QStringList lines(double width, int maxLines) const;

  private:
    bool fitsOnOneLine(double width) const;
    QTextLayout& layout() const;

    const MeasuredFont* face_;
    QString text_;
    double natural_ = 0;
    mutable std::unique_ptr<QTextLayout> layout_;
};

/// The text broken into lines of at most this width, as WrappedText does.
QStringList wrappedLines(const MeasuredFont& face, const QString& text, double width, int maxLines);

/// The widest of the lines.
double widestLine(const MeasuredFont& face, const QStringList& lines);

}  // namespace pathwright::look
