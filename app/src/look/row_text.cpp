#include "look/row_text.h"

#include <QTextLayout>
#include <algorithm>

namespace pathwright::look {

QStringList wrappedLines(const MeasuredFont& face, const QString& text, double width,
                         int maxLines) {
    if (text.isEmpty() || maxLines <= 0) return {};
    // Most notes fit on one line: measuring once is much cheaper than a text layout.
    if (!text.contains(QLatin1Char('\n')) && face.width(text) <= width) return {text};
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flat, face.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            QString rest = flat.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            const QString last = face.metrics.elidedText(rest, Qt::ElideRight, width);
            lines << (last.isEmpty() ? QString(QChar(0x2026)) : last);
            break;
        }
        QString part = flat.mid(line.textStart(), line.textLength());
        while (!part.isEmpty() && (part.back().isSpace() || part.back() == QChar::LineSeparator))
            part.chop(1);
        lines << part;
    }
    layout.endLayout();
    return lines;
}

double widestLine(const MeasuredFont& face, const QStringList& lines) {
    double widest = 0;
    for (const QString& line : lines) widest = std::max(widest, face.width(line));
    return widest;
}

}  // namespace pathwright::look
