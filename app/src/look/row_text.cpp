#include "look/row_text.h"

#include <QTextLayout>
#include <algorithm>

namespace pathwright::look {

WrappedText::WrappedText(const MeasuredFont& face, const QString& text)
    : face_(&face), text_(text) {
    text_.replace(QLatin1Char('\n'), QChar::LineSeparator);
    natural_ = text_.isEmpty() ? 0 : face.width(text_);
}

WrappedText::~WrappedText() = default;
WrappedText::WrappedText(WrappedText&&) noexcept = default;
WrappedText& WrappedText::operator=(WrappedText&&) noexcept = default;

bool WrappedText::fitsOnOneLine(double width) const {
    // Most notes fit: one measure is much cheaper than a text layout.
    return natural_ <= width && !text_.contains(QChar::LineSeparator);
}

QTextLayout& WrappedText::layout() const {
    if (!layout_) {
        layout_ = std::make_unique<QTextLayout>(text_, face_->font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout_->setTextOption(option);
        layout_->setCacheEnabled(true);
    }
    return *layout_;
}

int WrappedText::lineCount(double width, int maxLines) const {
    if (text_.isEmpty() || maxLines <= 0) return 0;
    if (fitsOnOneLine(width)) return 1;
    QTextLayout& wrapped = layout();
    int count = 0;
    wrapped.beginLayout();
    for (QTextLine line = wrapped.createLine(); line.isValid() && count < maxLines;
         line = wrapped.createLine()) {
        line.setLineWidth(width);
        ++count;
    }
    wrapped.endLayout();
    return count;
}

QStringList WrappedText::lines(double width, int maxLines) const {
    if (text_.isEmpty() || maxLines <= 0) return {};
    if (fitsOnOneLine(width)) return {text_};
    QTextLayout& wrapped = layout();
    QStringList lines;
    wrapped.beginLayout();
    for (QTextLine line = wrapped.createLine(); line.isValid(); line = wrapped.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            QString rest = text_.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            const QString last = face_->metrics.elidedText(rest, Qt::ElideRight, width);
            lines << (last.isEmpty() ? QString(QChar(0x2026)) : last);
            break;
        }
        QString part = text_.mid(line.textStart(), line.textLength());
        while (!part.isEmpty() && (part.back().isSpace() || part.back() == QChar::LineSeparator))
            part.chop(1);
        lines << part;
    }
    wrapped.endLayout();
    return lines;
}

QStringList wrappedLines(const MeasuredFont& face, const QString& text, double width,
                         int maxLines) {
    return WrappedText(face, text).lines(width, maxLines);
}

double widestLine(const MeasuredFont& face, const QStringList& lines) {
    double widest = 0;
    for (const QString& line : lines) widest = std::max(widest, face.width(line));
    return widest;
}

}  // namespace pathwright::look
