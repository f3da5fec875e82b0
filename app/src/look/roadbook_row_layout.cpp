// SPDX-License-Identifier: GPL-3.0-or-later
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "look/controls.h"
#include "look/dimming.h"
#include "look/paper.h"
#include "look/roadbook_row.h"
#include "look/roadbook_row_parts.h"
#include "look/row_text.h"
#include "look/symbols.h"
#include "look/type.h"

namespace pathwright::look {
namespace rowparts {

// Measures, places and paints the row's own content. measures() works out natural widths from the
// fields; the size hint, the height for a width and the placed rectangles are derived from these,
// and painting reads the placed result. The const methods fill their caches on demand, so a change
// of fields must be followed by invalidate(), while layout() notices a change of size or hover
// itself. All steps share one set of fonts, built on first use, so text is drawn with the fonts it
// was measured with.
const RowFonts& rowFonts() {
    static const RowFonts fonts;
    return fonts;
}

// Rounds up so that text never gets less room than it measured: 40.2 becomes 41.
int ceilWidth(double width) { return static_cast<int>(std::ceil(width)); }

// Both measures(), which reserves the room, and hoverButtons(), which places the word, take the
// width from here, so the two cannot disagree.
int wordWidth(const QString& word) {
    return ceilWidth(rowFonts().word.width(word)) + 2 * wordPadding;
}

}  // namespace rowparts

using namespace rowparts;

namespace {

// Word has no symbol because paintContent() draws it as bordered text; it leaves the switch and
// yields the empty string. With no default case, compilers can warn when a new button is added
// without a symbol.
const char* symbolOf(RoadbookRow::HoverButton button) {
    switch (button) {
        case RoadbookRow::HoverButton::Rename:
            return "pencil";
        case RoadbookRow::HoverButton::Delete:
            return "trash";
        case RoadbookRow::HoverButton::Save:
            return "square.and.arrow.down";
        case RoadbookRow::HoverButton::Lock:
            return "lock.fill";
        case RoadbookRow::HoverButton::Word:
            break;
    }
    return "";
}

// The text block's height with its padding, for the note's and facts' numbers of lines.
double blockHeight(const RoadbookRow::Fields& fields, int noteCount, int factsCount) {
    const RowFonts& fonts = rowFonts();
    // The title is always one line. The second line of the block is as high as the taller of tag
    // and note, and an empty note still counts as one line, so a row without a note keeps the same
    // title position as one with a short note. layout() advances its y by these same terms, so
    // change both together.
    double height = 2 * textVertical + fonts.title.metrics.height() + lineSpacing +
                    std::max<double>(fields.tag ? tagHeight : 0,
                                     fonts.note.linesHeight(std::max(1, noteCount)));
    if (fields.facts) height += lineSpacing + fonts.note.linesHeight(factsCount);
    return height;
}

// The tag stands in front of the note and takes its width and spacing from every note line, not
// just the first. The floor of 10 keeps the width positive when a long tag fills a narrow row;
// sizeHint() divides by it.
double noteWidthIn(const RoadbookRow::Fields& fields, const RoadbookRow::Measures& measures,
                   double blockWidth) {
    return std::max(10.0, blockWidth - (fields.tag ? measures.tag + tagSpacing : 0));
}

// Everything between the leading rule and the distance rule that is not the text block.
double textWidthFor(int width, int hover, int right) {
    // The two single pixels are the vertical rules that paintContent() draws beside the leading
    // and distance columns. For a width of 360 with no hover buttons and no right-hand item, 360 -
    // 58 - 1 - 1 - 66 leaves 234, less the text's own leading and trailing space. The result can
    // be negative for narrow rows, so callers clamp it to at least 20.
    return width - RoadbookRow::leadingWidth - 1 - textLeading - textTrailing - hover - right - 1 -
           RoadbookRow::distanceWidth;
}

}  // namespace

// Builds the widths once and returns a reference into the cache, which is valid only until the
// next invalidate().
const RoadbookRow::Measures& RoadbookRow::measures() const {
    if (measures_) return *measures_;
    const RowFonts& fonts = rowFonts();
    auto made = std::make_unique<Measures>(WrappedText(fonts.note, fields_.note));
    if (fields_.facts) made->facts.emplace(fonts.note, *fields_.facts);
    if (fields_.tag) made->tag = std::ceil(fonts.tag.width(*fields_.tag)) + 2 * tagPadding;
    const std::vector<HoverButton> buttons = hoverButtonsWanted();
    if (!buttons.empty()) {
        // Spacing is counted between buttons only, so two icon buttons need hoverTrailing, one
        // hoverSpacing and twice the icon side. hoverButtons() walks the same sum from left to
        // right.
        made->hover = hoverTrailing + hoverSpacing * static_cast<int>(buttons.size() - 1);
        for (HoverButton button : buttons)
            made->hover += button == HoverButton::Word
                               ? wordWidth(fields_.hoverWord->title) + wordTrailing
                               : RowIconButton::side;
    }
    // The dark button wins over the standing remark: with both present the remark is not wrapped,
    // its lines stay empty, and it is neither placed nor drawn.
    if (fields_.action && actionButton_) {
        made->right = actionButton_->sizeHint().width() + rightTrailing;
    } else if (fields_.standing) {
        made->standing = wrappedLines(fonts.standing, *fields_.standing, standingWidth, 100);
        if (!made->standing.isEmpty())
            made->right = ceilWidth(widestLine(fonts.standing, made->standing)) + rightTrailing;
    }
    measures_ = std::move(made);
    return *measures_;
}

std::vector<RoadbookRow::HoverPlace> RoadbookRow::hoverButtons() const {
    std::vector<HoverPlace> places;
    // The same condition as showsHover in layout(), so buttons appear exactly when the text has
    // given up room for them.
    if (!hovering_ || field_) return places;
    // They stand from the right-hand item leftwards, centred on the row.
    const Measures& measured = measures();
    const double middle = height() / 2.0;
    // Starts at the left end of the reserved strip, so the last button ends hoverTrailing short of
    // the right-hand item.
    double x = width() - distanceWidth - 1 - measured.right - measured.hover;
    for (HoverButton button : hoverButtonsWanted()) {
        const bool word = button == HoverButton::Word;
        const int w = word ? wordWidth(fields_.hoverWord->title) : RowIconButton::side;
        const int h = word ? wordHeight : RowIconButton::side;
        // Rounds outwards to whole pixels. In a row 57 high the middle is 28.5, so an item 20 high
        // spans 18.5 to 38.5 and becomes 18 to 39.
        places.push_back({button, QRectF(x, middle - h / 2.0, w, h).toAlignedRect()});
        x += w + (word ? wordTrailing : 0) + hoverSpacing;
    }
    return places;
}

// Answers from the small cache of recent widths first; wrapping the text is the costly part.
int RoadbookRow::heightForWidth(int width) const {
    for (const auto& [known, height] : heights_)
        if (known == width) return height;
    // The room of the hover buttons is kept whether they show or not, so hovering a row never
    // changes its height and the list around it never lays out again.
    const Measures& measured = measures();
    const double textWidth = std::max(20.0, textWidthFor(width, measured.hover, measured.right));
    const int facts = measured.facts ? measured.facts->lineCount(textWidth, factsLines) : 0;
    const double block = blockHeight(
        fields_, measured.note.lineCount(noteWidthIn(fields_, measured, textWidth), noteLines),
        facts);
    // The tallest of three wins: the fixed minimum, the text block, and the standing remark, which
    // wraps in its own column and can be taller than the text beside it.
    double height = std::max<double>(minimumHeight, block);
    if (!measured.standing.isEmpty())
        height = std::max(height, rowFonts().standing.linesHeight(measured.standing.size()));
    const int result = static_cast<int>(std::ceil(height));
    // The slots are reused in turn, so a fourth distinct width replaces the oldest of the three.
    heights_[nextHeight_] = {width, result};
    nextHeight_ = (nextHeight_ + 1) % heights_.size();
    return result;
}

QSize RoadbookRow::sizeHint() const {
    // The minimum width is 58 + 66 + 80 = 204. A row no wider than that is treated as not yet laid
    // out and hints for 360 instead.
    const int w = width() > minimumSizeHint().width() ? width() : 360;
    for (const auto& [known, height] : heights_)
        if (known == w) return {w, height};
    // Layouts ask every row for its hint before they know the width; the height for the width
    // itself comes from heightForWidth, so a guess from the one-line widths does here.
    const Measures& measured = measures();
    const double textWidth = std::max(20.0, textWidthFor(w, measured.hover, measured.right));
    // Estimates lines as the one-line width over the room, rounded up: 500 in 234 gives 3, capped
    // at the most lines allowed. Word breaks are ignored, so real wrapping may need more.
    const auto guess = [](double natural, double room, int most) {
        return natural <= 0 ? 0 : std::min(most, static_cast<int>(std::ceil(natural / room)));
    };
    const int note =
        guess(measured.note.naturalWidth(), noteWidthIn(fields_, measured, textWidth), noteLines);
    const int facts =
        measured.facts ? guess(measured.facts->naturalWidth(), textWidth, factsLines) : 0;
    const double height = std::max<double>(minimumHeight, blockHeight(fields_, note, facts));
    // The estimate is not put in heights_, as heightForWidth() would then return it as an exact
    // height.
    return {w, static_cast<int>(std::ceil(height))};
}

QSize RoadbookRow::minimumSizeHint() const {
    return {leadingWidth + distanceWidth + 80, minimumHeight};
}

// Needed after any change to the fields or the dark button, since layout() compares only size and
// hover, and heights_ only widths. It also ends the life of references from layout() and
// measures(). nextHeight_ may stay where it is, because every slot is empty again.
void RoadbookRow::invalidate() {
    layout_.reset();
    measures_.reset();
    heights_.fill({-1, 0});
}

const RoadbookRow::Layout& RoadbookRow::layout() const {
    const bool showsHover = hovering_ && !field_;
    // Opening the rename field while hovering also flips showsHover, so the text is wrapped again
    // at its full width.
    if (layout_ && layout_->width == width() && layout_->showsHover == showsHover &&
        layout_->height == height())
        return *layout_;
    const RowFonts& fonts = rowFonts();
    auto at = std::make_unique<Layout>();
    at->width = width();
    at->height = height();
    at->showsHover = showsHover;
    const double rowHeight = height();
    const double middle = rowHeight / 2;

    const Measures& measured = measures();
    at->standingLines = measured.standing;
    // Shown, the hover buttons take their room from the text; hidden, the text has it.
    const double textWidth =
        std::max(20.0, textWidthFor(width(), showsHover ? measured.hover : 0, measured.right));
    const QStringList note =
        measured.note.lines(noteWidthIn(fields_, measured, textWidth), noteLines);
    const QStringList facts =
        measured.facts ? measured.facts->lines(textWidth, factsLines) : QStringList();
    const double block =
        blockHeight(fields_, static_cast<int>(note.size()), static_cast<int>(facts.size()));
    const double left = leadingWidth + 1 + textLeading;
    // Centres the block: 60 in a row of 80 starts at 10. A block taller than the row starts at the
    // top and runs over the bottom instead, keeping the title visible. The padding is added here
    // because blockHeight() includes it.
    double y = std::max(0.0, (rowHeight - block) / 2) + textVertical;

    at->title = QRectF(left, y, textWidth, fonts.title.metrics.height());
    at->titleText = fonts.title.metrics.elidedText(fields_.title, Qt::ElideMiddle, textWidth);
    y += at->title.height() + lineSpacing;
    double noteLeft = left;
    if (fields_.tag) {
        at->tag = QRectF(left, y, measured.tag, tagHeight);
        // Only the note moves over for the tag; the facts below start at the left edge again.
        noteLeft += measured.tag + tagSpacing;
    }
    at->noteLines = note;
    const double noteHeight = fonts.note.linesHeight(std::max<qsizetype>(1, note.size()));
    at->note = QRectF(noteLeft, y, left + textWidth - noteLeft, noteHeight);
    y += std::max<double>(fields_.tag ? tagHeight : 0, noteHeight);
    if (fields_.facts) {
        y += lineSpacing;
        at->factsLines = facts;
        at->facts = QRectF(left, y, textWidth, fonts.note.linesHeight(facts.size()));
    }

    if (!at->standingLines.isEmpty()) {
        // Takes back the trailing space added in measures(), leaving the width of the widest line.
        const double w = measured.right - rightTrailing;
        const double h = fonts.standing.linesHeight(at->standingLines.size());
        at->standing =
            QRectF(width() - distanceWidth - 1 - rightTrailing - w, middle - h / 2, w, h);
    }

    at->distanceLeft = width() - distanceWidth;
    if (fields_.distance) {
        at->distanceText = *fields_.distance;
        at->distanceFont = fonts.distance.font;
        const double room = distanceWidth - 4;
        const double natural = fonts.distance.width(at->distanceText);
        QFontMetricsF metrics = fonts.distance.metrics;
        // With 62 pixels of room, a text 80 wide is scaled by 62 / 80 = 0.775 and about fits. One
        // 100 wide would need 0.62, which is under the floor, so it stays at 0.7 and is cut. The
        // font is the layout's own copy; the shared one keeps its size.
        if (natural > room) {
            // Shrink to fit, down to 70 %, then cut the end.
            at->distanceFont.setPointSizeF(at->distanceFont.pointSizeF() *
                                           std::max(distanceShrink, room / natural));
            metrics = QFontMetricsF(at->distanceFont);
            at->distanceText = metrics.elidedText(at->distanceText, Qt::ElideRight, room);
        }
        const double numberHeight = metrics.height();
        const double unitHeight = fonts.unit.metrics.height();
        // The unit is pulled up under the number by distanceOverlap, so the overlap is taken off
        // the stack's height before centring it.
        const double stack = distanceTop + numberHeight - distanceOverlap + unitHeight;
        const double top = middle - stack / 2;
        at->distance = QRectF(at->distanceLeft, top + distanceTop, distanceWidth, numberHeight);
        at->unit = QRectF(at->distanceLeft, at->distance.bottom() - distanceOverlap, distanceWidth,
                          unitHeight);
    }
    layout_ = std::move(at);
    return *layout_;
}

void RoadbookRow::paintContent(QPainter& painter, const Layout& at) const {
    const RowFonts& fonts = rowFonts();
    const QRectF whole(0, 0, width(), height());
    // Selection wins over hover, so a selected row looks the same in the background whether or not
    // the pointer is over it.
    if (fields_.selected)
        painter.fillRect(whole, Theme::withAlpha(Theme::signal(), 0.14f));
    else if (hovering_)
        painter.fillRect(whole, Theme::withAlpha(Theme::ink(), 0.045f));
    Rule::paint(painter, QRectF(leadingWidth, 0, 1, height()), true, Theme::rule());
    Rule::paint(painter, QRectF(at.distanceLeft - 1, 0, 1, height()), true, Theme::rule());
    Rule::paint(painter, QRectF(0, height() - 1, width(), 1), false, Theme::rule());
    // Drawn after the rules so that the bar covers the bottom rule at the left edge.
    if (fields_.selected) painter.fillRect(QRectF(0, 0, selectionBar, height()), Theme::signal());
    if (!leading_ && fields_.leadingSymbol) {
        constexpr double side = StatusGlyph::pixels;
        paintSymbol(painter, *fields_.leadingSymbol,
                    QRectF((leadingWidth - side) / 2, (height() - side) / 2, side, side),
                    fields_.leadingColor);
    }

    // While renaming, the title is left out so that it does not show around the rename field.
    if (!field_) {
        painter.setFont(fonts.title.font);
        painter.setPen(Theme::ink());
        painter.drawText(at.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         at.titleText);
    }
    if (fields_.tag) {
        painter.fillRect(at.tag, fields_.tagColor);
        painter.setFont(fonts.tag.font);
        painter.setPen(Theme::paper());
        painter.drawText(at.tag, Qt::AlignCenter | Qt::TextSingleLine, *fields_.tag);
    }
    // The box is passed by value, so moving its top down line by line leaves the stored layout
    // untouched. An empty list draws nothing, which is how absent facts or a missing remark are
    // skipped.
    const auto drawLines = [&](const MeasuredFont& face, const QStringList& lines, QRectF box,
                               QColor colour, Qt::Alignment align) {
        painter.setFont(face.font);
        painter.setPen(colour);
        for (const QString& line : lines) {
            painter.drawText(QRectF(box.left(), box.top(), box.width(), face.metrics.height()),
                             align | Qt::AlignTop | Qt::TextSingleLine, line);
            box.setTop(box.top() + face.metrics.lineSpacing());
        }
    };
    drawLines(fonts.note, at.noteLines, at.note, Theme::inkSoft(), Qt::AlignLeft);
    drawLines(fonts.note, at.factsLines, at.facts, Theme::ink(), Qt::AlignLeft);

    for (const HoverPlace& place : hoverButtons()) {
        const QRectF box(place.rect);
        switch (place.button) {
            case HoverButton::Word: {
                constexpr double border = 1;
                painter.setPen(QPen(Theme::inkFaint(), border));
                painter.setBrush(Qt::NoBrush);
                // Insetting by half the pen width keeps the stroke inside the box: centred on 0.5,
                // a one pixel line covers 0 to 1.
                painter.drawRect(box.adjusted(border / 2, border / 2, -border / 2, -border / 2));
                painter.setFont(fonts.word.font);
                painter.setPen(hoveredButton_ == HoverButton::Word ? Theme::signal()
                                                                   : Theme::inkSoft());
                painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
                                 fields_.hoverWord->title);
                break;
            }
            // The lock is drawn without a hover colour, unlike the word and the icon buttons.
            case HoverButton::Lock: {
                const QRectF glyph(box.center().x() - lockPixels / 2,
                                   box.center().y() - lockPixels / 2, lockPixels, lockPixels);
                paintSymbol(painter, QString::fromLatin1(symbolOf(place.button)), glyph,
                            Theme::inkSoft());
                break;
            }
            default:
                RowIconButton::paint(painter, box, QString::fromLatin1(symbolOf(place.button)),
                                     hoveredButton_ == place.button);
        }
    }
    drawLines(fonts.standing, at.standingLines, at.standing, Theme::inkSoft(), Qt::AlignRight);

    if (fields_.distance) {
        painter.setFont(at.distanceFont);
        painter.setPen(fields_.selected ? Theme::signal() : Theme::ink());
        painter.drawText(at.distance, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                         at.distanceText);
        painter.setFont(fonts.unit.font);
        painter.setPen(Theme::inkSoft());
        painter.drawText(at.unit, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                         fields_.unit);
    }
}

void RoadbookRow::paintEvent(QPaintEvent* event) {
    const Layout& at = layout();
    QPainter painter(this);
    if (!fields_.dimmed) {
        painter.setClipRegion(event->region());
        painter.setRenderHint(QPainter::TextAntialiasing);
        paintContent(painter, at);
        return;
    }
    // Faded as one layer, so a tag's text over its box fades with it instead of through it.
    const qreal ratio = devicePixelRatioF();
    // The layer is sized in device pixels and then told its ratio, so painting still uses the
    // row's own coordinates: 400 by 56 at a ratio of 1.5 gives 600 by 84 pixels without blurring
    // the text.
    QImage layer((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is painted over
    // it.
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is drawn, so the image is finished
        // and no longer being painted on.
        QPainter content(&layer);
        content.setRenderHint(QPainter::TextAntialiasing);
        paintContent(content, at);
    }
    painter.setOpacity(dimmedOpacity);
    painter.drawImage(QPointF(0, 0), layer);
}

}  // namespace pathwright::look
