#include "look/roadbook_row.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "look/controls.h"
#include "look/dimming.h"
#include "look/light_palette.h"
#include "look/paper.h"
#include "look/row_text.h"
#include "look/symbols.h"
#include "look/type.h"

namespace pathwright::look {
namespace {

constexpr int textLeading = 12;
constexpr int textTrailing = 6;
constexpr int textVertical = 8;
constexpr int lineSpacing = 3;
constexpr int tagSpacing = 6;
constexpr int tagPadding = 5;
constexpr int tagHeight = 14;
constexpr int noteLines = 3;
constexpr int factsLines = 2;
constexpr int hoverSpacing = 2;
constexpr int hoverTrailing = 8;
constexpr int wordPadding = 5;
constexpr int wordHeight = 18;
constexpr int wordTrailing = 4;
constexpr int rightTrailing = 10;
constexpr int standingWidth = 96;
constexpr double lockPixels = 13;
constexpr double distanceShrink = 0.7;
constexpr int distanceTop = 5;
constexpr int distanceOverlap = 3;
constexpr int fieldSide = 5;
constexpr int fieldVertical = 2;

struct RowFonts {
    MeasuredFont title{faceFont(Face::DemiBold, 13.5)};
    MeasuredFont tag{faceFont(Face::DinAlternate, 8.5, 1)};
    MeasuredFont note{faceFont(Face::Regular, 11)};
    MeasuredFont word{faceFont(Face::DinAlternate, 8.5, 1)};
    MeasuredFont standing{faceFont(Face::DinAlternate, 9, 1.2)};
    MeasuredFont distance{faceFont(Face::DinCondensed, 24)};
    MeasuredFont unit{faceFont(Face::DinAlternate, 8.5, 1.4)};
};

// Made on first use, after the application, and shared by every row.
const RowFonts& rowFonts() {
    static const RowFonts fonts;
    return fonts;
}

int ceilWidth(double width) { return static_cast<int>(std::ceil(width)); }

int wordWidth(const QString& word) {
    return ceilWidth(rowFonts().word.width(word)) + 2 * wordPadding;
}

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

// The rename field: Return commits and Escape cancels; losing focus leaves it open.
class RowRenameField final : public QLineEdit {
  public:
    std::function<void()> onReturn;
    std::function<void()> onEscape;

    explicit RowRenameField(QWidget* parent) : QLineEdit(parent) {
        setFrame(false);
        QPalette palette = lightPalette();
        palette.setColor(QPalette::Base, Qt::transparent);
        setPalette(palette);
        setFont(rowFonts().title.font);
        // QLineEdit keeps 2 pixels of its own inside the margins.
        setTextMargins(fieldSide - 2, 0, fieldSide - 2, 0);
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        const auto call = [&](const std::function<void()>& handler) {
            event->accept();
            if (handler) handler();
        };
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                return call(onReturn);
            case Qt::Key_Escape:
                return call(onEscape);
            default:
                QLineEdit::keyPressEvent(event);
        }
    }

    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.fillRect(rect(), QColor::fromRgbF(1, 1, 1, 0.75f));
            constexpr double border = 1.5;
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Theme::signal(), border));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(
                QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2));
        }
        QLineEdit::paintEvent(event);
    }
};

}  // namespace

RowModifiers RowModifiers::of(Qt::KeyboardModifiers keys) {
    return {keys.testFlag(Qt::ShiftModifier), keys.testFlag(Qt::ControlModifier)};
}

QString capitalisedWords(const QString& text) {
    QString result = text.toLower();
    bool start = true;
    for (QChar& c : result) {
        if (c.isSpace()) {
            start = true;
        } else if (start) {
            c = c.toUpper();
            start = false;
        }
    }
    return result;
}

std::optional<QString> renamedTo(const QString& draft, const QString& title) {
    const QString name = draft.trimmed();
    if (name.isEmpty()) return std::nullopt;
    if (name.normalized(QString::NormalizationForm_C) ==
        title.normalized(QString::NormalizationForm_C))
        return std::nullopt;
    return name;
}

// Where everything of the row stands for one width and hover state.
struct RoadbookRow::Layout {
    int width = -1;
    bool showsHover = false;
    int height = minimumHeight;
    QRectF title;
    QString titleText;
    QRectF tag;
    QRectF note;
    QStringList noteLines;
    QRectF facts;
    QStringList factsLines;
    QRectF standing;
    QStringList standingLines;
    double distanceLeft = 0;
    QRectF distance;
    QFont distanceFont;
    QString distanceText;
    QRectF unit;
};

// What the fields measure at their natural width, worked out once per fields: a list's layout
// asks a row's height for several widths, and shaping text is the dear part of it.
struct RoadbookRow::Measures {
    explicit Measures(WrappedText wrappedNote) : note(std::move(wrappedNote)) {}
    WrappedText note;
    std::optional<WrappedText> facts;
    double tag = 0;
    int hover = 0;
    int right = 0;
    QStringList standing;
};

namespace {

// The text block's height with its padding, for the note's and facts' numbers of lines.
double blockHeight(const RoadbookRow::Fields& fields, int noteCount, int factsCount) {
    const RowFonts& fonts = rowFonts();
    double height = 2 * textVertical + fonts.title.metrics.height() + lineSpacing +
                    std::max<double>(fields.tag ? tagHeight : 0,
                                     fonts.note.linesHeight(std::max(1, noteCount)));
    if (fields.facts) height += lineSpacing + fonts.note.linesHeight(factsCount);
    return height;
}

double noteWidthIn(const RoadbookRow::Fields& fields, const RoadbookRow::Measures& measures,
                   double blockWidth) {
    return std::max(10.0, blockWidth - (fields.tag ? measures.tag + tagSpacing : 0));
}

// Everything between the leading rule and the distance rule that is not the text block.
double textWidthFor(int width, int hover, int right) {
    return width - RoadbookRow::leadingWidth - 1 - textLeading - textTrailing - hover - right - 1 -
           RoadbookRow::distanceWidth;
}

}  // namespace

const RoadbookRow::Measures& RoadbookRow::measures() const {
    if (measures_) return *measures_;
    const RowFonts& fonts = rowFonts();
    auto made = std::make_unique<Measures>(WrappedText(fonts.note, fields_.note));
    if (fields_.facts) made->facts.emplace(fonts.note, *fields_.facts);
    if (fields_.tag) made->tag = std::ceil(fonts.tag.width(*fields_.tag)) + 2 * tagPadding;
    const std::vector<HoverButton> buttons = hoverButtonsWanted();
    if (!buttons.empty()) {
        made->hover = hoverTrailing + hoverSpacing * static_cast<int>(buttons.size() - 1);
        for (HoverButton button : buttons)
            made->hover += button == HoverButton::Word
                               ? wordWidth(fields_.hoverWord->title) + wordTrailing
                               : RowIconButton::side;
    }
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

RoadbookRow::RoadbookRow(Fields fields, QWidget* leading, QWidget* parent)
    : QWidget(parent), fields_(std::move(fields)) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMouseTracking(true);
    setDimmed(this, fields_.dimmed);
    syncActionButton();
    setLeading(leading);
}

RoadbookRow::RoadbookRow(QWidget* parent) : RoadbookRow(Fields{}, nullptr, parent) {}

RoadbookRow::~RoadbookRow() = default;

void RoadbookRow::setFields(Fields fields) {
    const int before = heightForWidth(width());
    fields_ = std::move(fields);
    setDimmed(this, fields_.dimmed);
    syncActionButton();
    invalidate();
    if (heightForWidth(width()) != before) updateGeometry();
    placeChildren();
    update();
}

void RoadbookRow::setLeading(QWidget* leading) {
    if (leading == leading_) return;
    delete leading_;
    leading_ = leading;
    if (leading_) {
        leading_->setParent(this);
        leading_->show();
    }
    placeChildren();
}

void RoadbookRow::syncActionButton() {
    if (!fields_.action) {
        delete actionButton_;
        actionButton_ = nullptr;
        return;
    }
    if (!actionButton_) {
        actionButton_ = new InkButton(fields_.action->title, this);
        connect(actionButton_, &QAbstractButton::clicked, this, [this] {
            if (!fields_.action) return;
            const auto act = fields_.action->action;
            if (act) act();
        });
        actionButton_->show();
    } else if (actionButton_->text() != fields_.action->title) {
        actionButton_->setText(fields_.action->title);
    }
}

QString RoadbookRow::draft() const { return field_ ? field_->text() : QString(); }

QLineEdit* RoadbookRow::renameField() const { return field_; }

void RoadbookRow::beginRename() {
    if (!fields_.onRename) return;
    if (!field_) {
        auto* field = new RowRenameField(this);
        field->onReturn = [this] { commit(); };
        field->onEscape = [this] { cancelRename(); };
        field->setText(fields_.title);
        field_ = field;
        layout_.reset();
        placeChildren();
        field_->show();
        update();
    }
    field_->selectAll();
    field_->setFocus(Qt::OtherFocusReason);
}

void RoadbookRow::cancelRename() {
    if (!field_) return;
    // The field may be inside its own key handler: let it go once that returns.
    field_->hide();
    field_->deleteLater();
    field_ = nullptr;
    layout_.reset();
    update();
}

void RoadbookRow::commit() {
    if (!field_) return;
    const std::optional<QString> name = renamedTo(field_->text(), fields_.title);
    cancelRename();
    const auto rename = fields_.onRename;
    if (name && rename) rename(*name);
}

std::vector<RoadbookRow::HoverButton> RoadbookRow::hoverButtonsWanted() const {
    std::vector<HoverButton> buttons;
    if (fields_.hoverWord) buttons.push_back(HoverButton::Word);
    if (fields_.onRename) buttons.push_back(HoverButton::Rename);
    if (fields_.onDelete) buttons.push_back(HoverButton::Delete);
    if (fields_.onSave) buttons.push_back(HoverButton::Save);
    if (fields_.lockedHelp) buttons.push_back(HoverButton::Lock);
    return buttons;
}

std::vector<RoadbookRow::HoverPlace> RoadbookRow::hoverButtons() const {
    std::vector<HoverPlace> places;
    if (!hovering_ || field_) return places;
    // They stand from the right-hand item leftwards, centred on the row.
    const Measures& measured = measures();
    const double middle = height() / 2.0;
    double x = width() - distanceWidth - 1 - measured.right - measured.hover;
    for (HoverButton button : hoverButtonsWanted()) {
        const bool word = button == HoverButton::Word;
        const int w = word ? wordWidth(fields_.hoverWord->title) : RowIconButton::side;
        const int h = word ? wordHeight : RowIconButton::side;
        places.push_back({button, QRectF(x, middle - h / 2.0, w, h).toAlignedRect()});
        x += w + (word ? wordTrailing : 0) + hoverSpacing;
    }
    return places;
}

QString RoadbookRow::hoverHelp(HoverButton button) const {
    switch (button) {
        case HoverButton::Rename:
            return QStringLiteral("Rename");
        case HoverButton::Delete:
            return QStringLiteral("Delete");
        case HoverButton::Save:
            return QStringLiteral("Save a copy on this computer");
        case HoverButton::Lock:
            return fields_.lockedHelp.value_or(QString());
        case HoverButton::Word:
            break;
    }
    return {};
}

std::vector<RoadbookRow::MenuItem> RoadbookRow::menuItems() const {
    std::vector<MenuItem> items;
    const QPointer<RoadbookRow> self(const_cast<RoadbookRow*>(this));
    if (fields_.onRename)
        items.push_back({QStringLiteral("Rename"), false, [self] {
                             if (self) self->beginRename();
                         }});
    if (fields_.onDelete) items.push_back({QStringLiteral("Delete"), true, fields_.onDelete});
    if (fields_.onSave)
        items.push_back({QStringLiteral("Save a copy\u2026"), false, fields_.onSave});
    if (fields_.hoverWord)
        items.push_back(
            {capitalisedWords(fields_.hoverWord->title), false, fields_.hoverWord->action});
    return items;
}

QMenu* RoadbookRow::makeMenu(QWidget* parent) const {
    const std::vector<MenuItem> items = menuItems();
    if (items.empty()) return nullptr;
    auto* menu = new QMenu(parent);
    menu->setPalette(lightPalette());
    for (const MenuItem& item : items) {
        QAction* added = menu->addAction(item.text);
        // Qt menus have no destructive style; the property lets a style sheet mark it.
        added->setProperty("destructive", item.destructive);
        QObject::connect(added, &QAction::triggered, menu, [act = item.action] {
            if (act) act();
        });
    }
    return menu;
}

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
    double height = std::max<double>(minimumHeight, block);
    if (!measured.standing.isEmpty())
        height = std::max(height, rowFonts().standing.linesHeight(measured.standing.size()));
    const int result = static_cast<int>(std::ceil(height));
    heights_[nextHeight_] = {width, result};
    nextHeight_ = (nextHeight_ + 1) % heights_.size();
    return result;
}

QSize RoadbookRow::sizeHint() const {
    const int w = width() > minimumSizeHint().width() ? width() : 360;
    return {w, heightForWidth(w)};
}

QSize RoadbookRow::minimumSizeHint() const {
    return {leadingWidth + distanceWidth + 80, minimumHeight};
}

void RoadbookRow::invalidate() {
    layout_.reset();
    measures_.reset();
    heights_.fill({-1, 0});
}

const RoadbookRow::Layout& RoadbookRow::layout() const {
    const bool showsHover = hovering_ && !field_;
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
    double y = std::max(0.0, (rowHeight - block) / 2) + textVertical;

    at->title = QRectF(left, y, textWidth, fonts.title.metrics.height());
    at->titleText = fonts.title.metrics.elidedText(fields_.title, Qt::ElideMiddle, textWidth);
    y += at->title.height() + lineSpacing;
    double noteLeft = left;
    if (fields_.tag) {
        at->tag = QRectF(left, y, measured.tag, tagHeight);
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
        if (natural > room) {
            // Shrink to fit, down to 70 %, then cut the end.
            at->distanceFont.setPointSizeF(at->distanceFont.pointSizeF() *
                                           std::max(distanceShrink, room / natural));
            metrics = QFontMetricsF(at->distanceFont);
            at->distanceText = metrics.elidedText(at->distanceText, Qt::ElideRight, room);
        }
        const double numberHeight = metrics.height();
        const double unitHeight = fonts.unit.metrics.height();
        const double stack = distanceTop + numberHeight - distanceOverlap + unitHeight;
        const double top = middle - stack / 2;
        at->distance = QRectF(at->distanceLeft, top + distanceTop, distanceWidth, numberHeight);
        at->unit = QRectF(at->distanceLeft, at->distance.bottom() - distanceOverlap, distanceWidth,
                          unitHeight);
    }
    layout_ = std::move(at);
    return *layout_;
}

void RoadbookRow::placeChildren() {
    if (leading_) {
        const QSize hint = leading_->sizeHint().boundedTo(QSize(leadingWidth, height()));
        leading_->setGeometry((leadingWidth - hint.width()) / 2, (height() - hint.height()) / 2,
                              hint.width(), hint.height());
    }
    if (actionButton_) {
        const QSize hint = actionButton_->sizeHint();
        actionButton_->setGeometry(width() - distanceWidth - 1 - rightTrailing - hint.width(),
                                   (height() - hint.height()) / 2, hint.width(), hint.height());
    }
    if (field_)
        field_->setGeometry(
            layout().title.adjusted(-fieldSide, -fieldVertical, 0, fieldVertical).toAlignedRect());
}

void RoadbookRow::resizeEvent(QResizeEvent* event) {
    layout_.reset();
    placeChildren();
    QWidget::resizeEvent(event);
}

void RoadbookRow::paintContent(QPainter& painter, const Layout& at) const {
    const RowFonts& fonts = rowFonts();
    const QRectF whole(0, 0, width(), height());
    if (fields_.selected)
        painter.fillRect(whole, Theme::withAlpha(Theme::signal(), 0.14f));
    else if (hovering_)
        painter.fillRect(whole, Theme::withAlpha(Theme::ink(), 0.045f));
    Rule::paint(painter, QRectF(leadingWidth, 0, 1, height()), true, Theme::rule());
    Rule::paint(painter, QRectF(at.distanceLeft - 1, 0, 1, height()), true, Theme::rule());
    Rule::paint(painter, QRectF(0, height() - 1, width(), 1), false, Theme::rule());
    if (fields_.selected) painter.fillRect(QRectF(0, 0, selectionBar, height()), Theme::signal());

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
                painter.drawRect(box.adjusted(border / 2, border / 2, -border / 2, -border / 2));
                painter.setFont(fonts.word.font);
                painter.setPen(hoveredButton_ == HoverButton::Word ? Theme::signal()
                                                                   : Theme::inkSoft());
                painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
                                 fields_.hoverWord->title);
                break;
            }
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
    QImage layer((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter content(&layer);
        content.setRenderHint(QPainter::TextAntialiasing);
        paintContent(content, at);
    }
    painter.setOpacity(dimmedOpacity);
    painter.drawImage(QPointF(0, 0), layer);
}

std::optional<RoadbookRow::HoverButton> RoadbookRow::buttonAt(QPoint point) const {
    for (const HoverPlace& place : hoverButtons())
        if (place.rect.contains(point)) return place.button;
    return std::nullopt;
}

void RoadbookRow::setHovered(std::optional<HoverButton> button) {
    if (button == hoveredButton_) return;
    hoveredButton_ = button;
    update();
}

void RoadbookRow::run(HoverButton button) {
    // Copied first: the call may give the row new fields, or remove it.
    std::function<void()> act;
    switch (button) {
        case HoverButton::Word:
            if (fields_.hoverWord) act = fields_.hoverWord->action;
            break;
        case HoverButton::Rename:
            return beginRename();
        case HoverButton::Delete:
            act = fields_.onDelete;
            break;
        case HoverButton::Save:
            act = fields_.onSave;
            break;
        case HoverButton::Lock:
            return;
    }
    if (act) act();
}

bool RoadbookRow::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<HoverButton> button = buttonAt(help->pos());
        QString text = button ? hoverHelp(*button) : fields_.note;
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QRect area = rect();
            for (const HoverPlace& place : hoverButtons())
                if (button && place.button == *button) area = place.rect;
            QToolTip::showText(help->globalPos(), text, this, area);
        }
        return true;
    }
    return QWidget::event(event);
}

void RoadbookRow::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    hoveredButton_ = buttonAt(event->position().toPoint());
    update();
    QWidget::enterEvent(event);
}

void RoadbookRow::leaveEvent(QEvent* event) {
    hovering_ = false;
    hoveredButton_.reset();
    pressedButton_.reset();
    update();
    QWidget::leaveEvent(event);
}

void RoadbookRow::mouseMoveEvent(QMouseEvent* event) {
    if (!hovering_) {
        // A row made under a resting pointer learns of it at the first move.
        hovering_ = true;
        update();
    }
    setHovered(buttonAt(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void RoadbookRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    event->accept();
    const std::optional<HoverButton> button = buttonAt(event->position().toPoint());
    if (button && *button != HoverButton::Lock) {
        pressedButton_ = button;
        return;
    }
    const auto select = fields_.onSelect;
    if (select) select(RowModifiers::of(event->modifiers()));
}

void RoadbookRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    event->accept();
    const std::optional<HoverButton> pressed = pressedButton_;
    pressedButton_.reset();
    if (pressed && buttonAt(event->position().toPoint()) == pressed) run(*pressed);
}

void RoadbookRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    event->accept();
    // The first press has selected the row already; the second opens the field, unless it
    // lands on a button, where it is a second press of that button.
    const std::optional<HoverButton> button = buttonAt(event->position().toPoint());
    if (button && *button != HoverButton::Lock) {
        pressedButton_ = button;
        return;
    }
    beginRename();
}

void RoadbookRow::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    const std::unique_ptr<QMenu> menu(makeMenu(nullptr));
    if (menu) menu->exec(event->globalPos());
}

}  // namespace pathwright::look
