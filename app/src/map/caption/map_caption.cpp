// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/caption/map_caption.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

#include "look/paper.h"
#include "look/theme.h"
#include "look/type.h"
#include "map/marks/map_marks.h"
#include "state/distance_text.h"

namespace pathwright::map {
namespace {

using look::Face;
using look::Theme;

// Measures and draws the card that describes what is selected on the map: title, figures, caption
// text, member tracks and the keys to pins and lines. setPreview stores the content and marks the
// layout stale; titleLines, sizeHint and paint each call layOut first, which does its work once
// per preview. layOut adds up the sections' heights from top to bottom, and paint walks the same
// sections with the same steps. A spacing changed in one must change in the other, or the card
// ends too early or too late for its content.
constexpr double side = 16, top = 12, bottom = 12, gap = 8;
constexpr double inner = MapCaption::cardWidth - 2 * side;

QString qt(const std::string& text) { return QString::fromStdString(text); }

// The lines of a text wrapped to a width, at most `limit` of them (0: all).
QStringList wrapped(const QString& text, const QFont& font, double width, int limit) {
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    // A single word wider than the card is broken inside the word; with plain word wrapping it
    // would run past the right margin.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // With a limit of 2 this is met when one line is already taken, so the second gets all the
        // remaining text. The ellipsis appears only if that text is too wide. A limit of 0 never
        // gets here.
        if (limit > 0 && lines.size() == limit - 1) {
            // The last line allowed takes the rest, cut with an ellipsis.
            const QString rest = text.mid(line.textStart());
            lines << QFontMetricsF(font).elidedText(rest.simplified(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // The list is never empty, so an empty title or caption still takes the height of one line, in
    // layOut and in paint alike.
    if (lines.isEmpty()) lines << QString();
    return lines;
}

// Measuring and drawing both ask these functions for their fonts, so a size changed here moves the
// card's height and its text together.
QFont titleFont() { return look::faceFont(Face::DinCondensed, 27, 1); }
QFont captionFont() { return look::faceFont(Face::Regular, 11.5); }
QFont valueFont() { return look::faceFont(Face::DinCondensed, 34); }
QFont unitFont() { return look::faceFont(Face::DinAlternate, 10, 1.4); }
QFont nameFont() { return look::faceFont(Face::DemiBold, 11); }
QFont smallFont() { return look::faceFont(Face::Regular, 11); }

double lineHeight(const QFont& font) { return QFontMetricsF(font).height(); }

}  // namespace

MapCaption::MapCaption(app::Preview preview, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mapCaption"));
    setAttribute(Qt::WA_TranslucentBackground);
    setPreview(std::move(preview));
}

void MapCaption::setPreview(app::Preview preview) {
    preview_ = std::move(preview);
    setAccessibleName(qt(preview_.title));
    // Laid out when first measured or painted: the map makes its card with the window, hidden
    // until something is selected, and its fonts would be the first frame's to load.
    laidOut_ = false;
    updateGeometry();
    update();
}

// Figures that come with the preview replace the derived ones entirely, even when their list is
// empty. Otherwise a length above 0 comes first, then the driving text or, without one, the number
// of pins: 3 pins and no driving text give "3" and PINS.
std::vector<std::pair<QString, QString>> MapCaption::figures() const {
    std::vector<std::pair<QString, QString>> out;
    if (preview_.figures) {
        for (const auto& f : *preview_.figures) out.emplace_back(qt(f.value), qt(f.unit));
        return out;
    }
    if (preview_.lengthKm > 0) out.emplace_back(app::roadbookKm(preview_.lengthKm), tr("KM"));
    if (preview_.driving)
        out.emplace_back(qt(*preview_.driving), tr("DRIVING"));
    else if (!preview_.pins.empty())
        out.emplace_back(QString::number(preview_.pins.size()), tr("PINS"));
    return out;
}

// Counts the members shown, not lines on the card: they stand two to a line, so 5 shown members
// take (5 + 1) / 2 = 3 lines. Those over the limit are only counted, in moreLine.
int MapCaption::memberRows() const {
    return std::min(static_cast<int>(preview_.members.size()), maxMemberRows);
}

QString MapCaption::moreLine() const {
    const int more = static_cast<int>(preview_.members.size()) - maxMemberRows;
    if (more <= 0) return {};
    return tr("and ") + QString::number(more) + tr(" more");
}

QColor MapCaption::swatch(int member) const {
    if (preview_.faintMembers) return Theme::withAlpha(Theme::ink(), 0.35f);
    return Theme::routeColor(member);
}

QString MapCaption::lineKey() const {
    if (preview_.reference.empty()) return {};
    return preview_.editTags.empty() ? tr("your planned line") : tr("cut");
}

void MapCaption::layOut() const {
    if (laidOut_) return;
    laidOut_ = true;
    // Put in capitals before wrapping, because capitals are wider and the breaks have to fit the
    // text as paint draws it.
    titleLines_ = wrapped(qt(preview_.title).toUpper(), titleFont(), inner, 2);
    double h = top + 5 + titleLines_.size() * lineHeight(titleFont());
    h += gap + 4 + lineHeight(valueFont());  // the figures' row, empty or not
    h += gap + 1;                            // the rule
    h += gap +
         wrapped(qt(preview_.caption), captionFont(), inner, 0).size() * lineHeight(captionFont());
    if (!preview_.members.empty()) {
        const int rows = (memberRows() + 1) / 2;
        // The 5 stands between lines only, so 3 lines have 2 such gaps, 10 in all, and a single
        // line has none.
        h += gap + 2 + rows * lineHeight(nameFont()) + std::max(rows - 1, 0) * 5;
        if (!moreLine().isEmpty()) h += 5 + lineHeight(smallFont());
    }
    if (showsPinKey()) h += gap + 20;
    if (!lineKey().isEmpty()) h += gap + lineHeight(smallFont());
    // Rounded up, since font heights can be fractions: 200.3 becomes 201, where cutting it to 200
    // would shave the bottom margin.
    height_ = static_cast<int>(std::ceil(h + bottom));
}

QStringList MapCaption::titleLines() const {
    layOut();
    return titleLines_;
}

QSize MapCaption::sizeHint() const {
    layOut();
    return {cardWidth, height_};
}

void MapCaption::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter);
}

void MapCaption::paint(QPainter& painter) const {
    layOut();
    // Paired with the restore at the end, so the caller's painter comes back with its own pen,
    // font and clip.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(0, 0, cardWidth, height_);
    QPainterPath clip;
    clip.addRoundedRect(card, 4, 4);
    painter.setClipPath(clip);
    look::paintPaper(painter, card);
    painter.setClipping(false);
    // The signal bar is laid after the clip, so its top corners stay square.
    painter.fillRect(QRectF(0, 0, cardWidth, 4), Theme::signal());

    double y = top + 5;
    painter.setFont(titleFont());
    painter.setPen(Theme::ink());
    const QFontMetricsF title(titleFont());
    for (const QString& line : titleLines_) {
        painter.drawText(QPointF(side, y + title.ascent()), line);
        y += title.height();
    }
    y += gap + 4;
    const QFontMetricsF value(valueFont()), unit(unitFont());
    const double baseline = y + value.ascent();
    double x = side;
    for (const auto& [v, u] : figures()) {
        painter.setFont(valueFont());
        painter.setPen(Theme::signal());
        painter.drawText(QPointF(x, baseline), v);
        x += value.horizontalAdvance(v) + 4;
        painter.setFont(unitFont());
        painter.setPen(Theme::inkSoft());
        painter.drawText(QPointF(x, baseline), u);
        x += unit.horizontalAdvance(u) + 18;
    }
    y += value.height() + gap;
    painter.fillRect(QRectF(side, y, inner, 1), Theme::rule());
    y += 1 + gap;
    painter.setFont(captionFont());
    painter.setPen(Theme::inkSoft());
    const QFontMetricsF caption(captionFont());
    // Wrapped again with the same font, width and limit as in layOut, so the number of lines
    // matches the height counted there.
    for (const QString& line : wrapped(qt(preview_.caption), captionFont(), inner, 0)) {
        painter.drawText(QPointF(side, y + caption.ascent()), line);
        y += caption.height();
    }
    const QFontMetricsF name(nameFont()), small(smallFont());
    if (!preview_.members.empty()) {
        y += gap + 2;
        const double column = (inner - 14) / 2;
        for (int i = 0; i < memberRows(); ++i) {
            const auto& member = preview_.members[std::size_t(i)];
            // The remainder picks the column and the quotient the line: member 3 stands in the
            // right column of the second line.
            const double cx = side + (i % 2) * (column + 14);
            const double cy = y + (i / 2) * (name.height() + 5);
            const double middle = cy + name.height() / 2;
            painter.setPen(Qt::NoPen);
            painter.setBrush(swatch(i));
            painter.drawRoundedRect(QRectF(cx, middle - 2, 14, 4), 1.5, 1.5);
            const QString length = app::roadbookKm(member.lengthKm) + QStringLiteral(" km");
            const double lengthWidth = small.horizontalAdvance(length);
            // What the column leaves after the 14 wide swatch, 6 behind it, 4 before the length
            // and the length itself: a column of 120 with a length of 40 leaves 56. The floor of
            // 10 keeps a long length from making the width negative.
            const double nameWidth = std::max(column - 14 - 6 - 4 - lengthWidth, 10.0);
            painter.setFont(nameFont());
            painter.setPen(Theme::ink());
            painter.drawText(QPointF(cx + 20, cy + name.ascent()),
                             name.elidedText(qt(member.name), Qt::ElideMiddle, nameWidth));
            painter.setFont(smallFont());
            painter.setPen(Theme::inkSoft());
            painter.drawText(QPointF(cx + column - lengthWidth, cy + name.ascent()), length);
        }
        const int rows = (memberRows() + 1) / 2;
        y += rows * name.height() + std::max(rows - 1, 0) * 5;
        if (const QString more = moreLine(); !more.isEmpty()) {
            y += 5;
            painter.setFont(smallFont());
            painter.setPen(Theme::inkSoft());
            painter.drawText(QPointF(side, y + small.ascent()), more);
            y += small.height();
        }
    }
    if (showsPinKey()) {
        y += gap;
        const double middle = y + 10;
        // Saved apart from the outer state, so that the move and the 0.7 scale apply to this mark
        // alone and not to the words after it.
        painter.save();
        painter.translate(side + 10, middle);
        painter.scale(0.7, 0.7);
        marks::PinMark{1, PointKind::via, true, false}.paint(painter, {0, 0});
        painter.restore();
        painter.setFont(smallFont());
        painter.setPen(Theme::inkSoft());
        const QString stop = tr("stop"), silent = tr("silent pin");
        painter.drawText(QPointF(side + 25, middle - small.height() / 2 + small.ascent()), stop);
        const double second = side + 25 + small.horizontalAdvance(stop) + 14;
        marks::PinMark{2, PointKind::shaping, false, false}.paint(painter, {second + 10, middle});
        // Set again because the second mark was given this same painter with no save around it,
        // and could have changed both.
        painter.setFont(smallFont());
        painter.setPen(Theme::inkSoft());
        painter.drawText(QPointF(second + 25, middle - small.height() / 2 + small.ascent()),
                         silent);
        y += 20;
    }
    if (const QString key = lineKey(); !key.isEmpty()) {
        y += gap;
        const double middle = y + small.height() / 2;
        QPen dashed(Theme::ink(), 2.5, Qt::CustomDashLine, Qt::RoundCap, Qt::MiterJoin);
        dashed.setMiterLimit(10);
        // Qt counts dashes in pen widths, so dividing by 2.5 gives 2 drawn and 6 left open. The
        // round caps add 1.25 at each end, so a dash looks 4.5 long with 3.5 between.
        dashed.setDashPattern({2 / 2.5, 6 / 2.5});
        painter.setPen(dashed);
        painter.drawLine(QPointF(side, middle), QPointF(side + 34, middle));
        painter.setFont(smallFont());
        painter.setPen(Theme::inkSoft());
        painter.drawText(QPointF(side + 42, y + small.ascent()), key);
    }
    painter.restore();
}

}  // namespace pathwright::map
