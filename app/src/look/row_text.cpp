// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/row_text.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>

namespace pathwright::look {
namespace {

bool breaksAfter(QChar c) { return c.isSpace() || c == QChar::LineSeparator; }

// The x of each position on the text laid out on one line; only boundaries are asked for.
std::vector<double> advancesAt(const QString& text, const QFont& font,
                               const std::vector<int>& positions) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    std::vector<double> x;
    x.reserve(positions.size());
    if (line.isValid()) {
        line.setLineWidth(1e9);
        for (int position : positions) x.push_back(line.cursorToX(position));
    }
    layout.endLayout();
    x.resize(positions.size(), 0);
    return x;
}

}  // namespace

WrappedText::WrappedText(const MeasuredFont& face, const QString& text)
    : face_(&face), text_(text) {
    text_.replace(QLatin1Char('\n'), QChar::LineSeparator);
    if (text_.isEmpty()) return;
    // The text is shaped once, on one line; every width's lines are then worked out from the
    // advances at its break opportunities, with no shaping again.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text_);
    breaks_.push_back({0, false});
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        const bool mandatory =
            finder.boundaryReasons().testFlag(QTextBoundaryFinder::MandatoryBreak);
        breaks_.push_back({static_cast<int>(at), mandatory});
    }
    std::vector<int> positions;
    for (const Break& b : breaks_) {
        positions.push_back(b.position);
        int end = b.position;
        while (end > 0 && breaksAfter(text_.at(end - 1))) --end;
        positions.push_back(end);
    }
    const std::vector<double> x = advancesAt(text_, face.font, positions);
    for (std::size_t i = 0; i < breaks_.size(); ++i) {
        breaks_[i].x = x[2 * i];
        breaks_[i].trimmedX = x[2 * i + 1];
    }
    natural_ = breaks_.back().trimmedX;
    for (const Break& b : breaks_) natural_ = std::max(natural_, b.trimmedX);
    if (text_.contains(QChar::LineSeparator)) natural_ = -1;
}

WrappedText::~WrappedText() = default;
WrappedText::WrappedText(WrappedText&&) noexcept = default;
WrappedText& WrappedText::operator=(WrappedText&&) noexcept = default;

std::vector<std::pair<int, int>> WrappedText::spans(double width, int maxLines) const {
    std::vector<std::pair<int, int>> result;
    if (text_.isEmpty() || maxLines <= 0) return result;
    if (natural_ >= 0 && natural_ <= width) return {{0, static_cast<int>(text_.size())}};
    std::size_t start = 0;
    while (start + 1 < breaks_.size() && static_cast<int>(result.size()) < maxLines) {
        const double left = breaks_[start].x;
        std::size_t end = start + 1;
        // The furthest break whose line fits, stopping at a line end of the text itself.
        for (std::size_t next = start + 1; next < breaks_.size(); ++next) {
            if (breaks_[next].trimmedX - left > width && next > start + 1) break;
            end = next;
            if (breaks_[next].trimmedX - left > width || breaks_[next].mandatory) break;
        }
        result.push_back({breaks_[start].position, breaks_[end].position});
        start = end;
    }
    // Past the last line allowed, the rest goes on it to be cut with an ellipsis.
    if (start + 1 < breaks_.size() && !result.empty())
        result.back().second = static_cast<int>(text_.size());
    return result;
}

int WrappedText::lineCount(double width, int maxLines) const {
    return static_cast<int>(spans(width, maxLines).size());
}

QStringList WrappedText::lines(double width, int maxLines) const {
    QStringList lines;
    for (const auto& [from, to] : spans(width, maxLines)) {
        QString part = text_.mid(from, to - from);
        while (!part.isEmpty() && breaksAfter(part.back())) part.chop(1);
        part.replace(QChar::LineSeparator, QLatin1Char(' '));
        // A word wider than the line, or the rest past the last line, ends in an ellipsis.
        if (face_->width(part) > width) {
            part = face_->metrics.elidedText(part, Qt::ElideRight, width);
            if (part.isEmpty()) part = QString(QChar(0x2026));
        }
        lines << part;
    }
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
