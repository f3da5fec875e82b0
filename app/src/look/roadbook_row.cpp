// SPDX-License-Identifier: GPL-3.0-or-later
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
#include "look/keyed_rows.h"
#include "look/light_palette.h"
#include "look/paper.h"
#include "look/roadbook_row_parts.h"
#include "look/row_text.h"
#include "look/symbols.h"
#include "look/type.h"

namespace pathwright::look {
using namespace rowparts;

namespace {

// The rename field: Return commits and Escape cancels; losing focus leaves it open.
class RowRenameField final : public QLineEdit {
  public:
    std::function<void()> onReturn;
    std::function<void()> onEscape;

    explicit RowRenameField(QWidget* parent) : QLineEdit(parent) {
        setFrame(false);
        // The base is transparent so that QLineEdit's own painting does not cover the white wash
        // that paintEvent lays down first.
        QPalette palette = lightPalette();
        palette.setColor(QPalette::Base, Qt::transparent);
        setPalette(palette);
        setFont(rowFonts().title.font);
        // QLineEdit keeps 2 pixels of its own inside the margins.
        setTextMargins(fieldSide - 2, 0, fieldSide - 2, 0);
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Accepting the event keeps Return and Escape from travelling on to the parent widgets. An
        // unset handler still swallows the key.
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
            // The inner scope ends this painter before QLineEdit opens its own, as a widget can
            // have only one active painter at a time.
            QPainter painter(this);
            painter.fillRect(rect(), QColor::fromRgbF(1, 1, 1, 0.75f));
            constexpr double border = 1.5;
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Theme::signal(), border));
            painter.setBrush(Qt::NoBrush);
            // A stroke is centred on its path, so the rectangle is inset by half the pen, 0.75, to
            // keep the whole border inside the widget.
            painter.drawRect(
                QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2));
        }
        QLineEdit::paintEvent(event);
    }
};

}  // namespace

RowModifiers RowModifiers::of(Qt::KeyboardModifiers keys) {
    // On macOS Qt reports the Command key as ControlModifier by default, so the second flag
    // follows Command there.
    return {keys.testFlag(Qt::ShiftModifier), keys.testFlag(Qt::ControlModifier)};
}

// Lowers the whole text, then raises the first character after each space: "SAVE gpx" becomes
// "Save Gpx". Only white space starts a word, so "re-open" becomes "Re-open", and "(new" keeps its
// small n because the bracket counts as the first character.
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

// Gives the trimmed draft, or nothing when it is blank or equal to the title. For the title
// "Alps", " Alps " gives nothing and " Alps 2 " gives "Alps 2".
std::optional<QString> renamedTo(const QString& draft, const QString& title) {
    const QString name = draft.trimmed();
    if (name.isEmpty()) return std::nullopt;
    // Compared in composed form, so an accented letter typed as one code point equals the same
    // letter stored as a base and a combining mark.
    if (name.normalized(QString::NormalizationForm_C) ==
        title.normalized(QString::NormalizationForm_C))
        return std::nullopt;
    return name;
}

RoadbookRow::RoadbookRow(Fields fields, QWidget* leading, QWidget* parent)
    : QWidget(parent), fields_(std::move(fields)) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth() instead of relying on the size hint's height alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Without tracking, Qt sends moves only while a mouse button is held, and the hover buttons
    // could not follow the pointer.
    setMouseTracking(true);
    setDimmed(this, fields_.dimmed);
    syncActionButton();
    setLeading(leading);
}

RoadbookRow::RoadbookRow(QWidget* parent) : RoadbookRow(Fields{}, nullptr, parent) {}

RoadbookRow::~RoadbookRow() = default;

void RoadbookRow::setFields(Fields fields) {
    // Taken before the fields change, so that the parent layout is asked to work again only when
    // the height differs. An open rename field keeps its draft throughout.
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
    // Passing the current widget again must stop here, or the delete below would destroy the
    // widget being set. The row owns its leading widget and deletes the old one on replacement.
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
        // The handler looks the action up in fields_ at click time, so new fields need no new
        // connection. It copies the function before the call, which may itself replace fields_.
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

// Does nothing without an onRename handler. If the field is already open, its draft is kept and
// only selected and focused again.
void RoadbookRow::beginRename() {
    if (!fields_.onRename) return;
    if (!field_) {
        auto* field = new RowRenameField(this);
        field->onReturn = [this] { commit(); };
        field->onEscape = [this] { cancelRename(); };
        field->setText(fields_.title);
        field_ = field;
        // The layout kept from before the field opened is dropped first, because placeChildren
        // positions the field by layout().title.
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
    retire(field_);
    // Cleared at once, though the widget may still be finishing its key event: from here draft()
    // is empty and a second commit() does nothing.
    field_ = nullptr;
    layout_.reset();
    update();
}

void RoadbookRow::commit() {
    if (!field_) return;
    // The text is read before cancelRename lets go of the field. The field closes even when the
    // draft gives no new name; onRename is then not called.
    const std::optional<QString> name = renamedTo(field_->text(), fields_.title);
    cancelRename();
    // Copied and called last, since the handler may give the row new fields or remove it.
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
        // The word has no help of its own; the empty text makes event() hide the tooltip.
        case HoverButton::Word:
            break;
    }
    return {};
}

std::vector<RoadbookRow::MenuItem> RoadbookRow::menuItems() const {
    std::vector<MenuItem> items;
    // The menu may outlive the row, so the Rename entry checks this pointer first. The other
    // entries carry copies of their callbacks instead. The cast is needed because beginRename() is
    // not const.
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

// Null when there is nothing to offer. With a null parent the caller owns the menu and must delete
// it.
QMenu* RoadbookRow::makeMenu(QWidget* parent) const {
    const std::vector<MenuItem> items = menuItems();
    if (items.empty()) return nullptr;
    auto* menu = new QMenu(parent);
    menu->setPalette(lightPalette());
    for (const MenuItem& item : items) {
        QAction* added = menu->addAction(item.text);
        // Qt menus have no destructive style; the property lets a style sheet mark it.
        added->setProperty("destructive", item.destructive);
        // The function is copied into the connection, because items is gone once this method
        // returns.
        QObject::connect(added, &QAction::triggered, menu, [act = item.action] {
            if (act) act();
        });
    }
    return menu;
}

void RoadbookRow::placeChildren() {
    if (leading_) {
        // Cut down to the leading column and the row's height, then centred: a 24-wide widget in a
        // 40-wide column would start at 8.
        const QSize hint = leading_->sizeHint().boundedTo(QSize(leadingWidth, height()));
        leading_->setGeometry((leadingWidth - hint.width()) / 2, (height() - hint.height()) / 2,
                              hint.width(), hint.height());
    }
    if (actionButton_) {
        const QSize hint = actionButton_->sizeHint();
        // Placed from the right, so a longer title grows the button leftwards and its right edge
        // stays put.
        actionButton_->setGeometry(width() - distanceWidth - 1 - rightTrailing - hint.width(),
                                   (height() - hint.height()) / 2, hint.width(), hint.height());
    }
    // The field starts fieldSide left of the title and its text margins add the same amount back,
    // so the text does not jump sideways when editing begins. toAlignedRect rounds outwards to
    // whole pixels.
    if (field_)
        field_->setGeometry(
            layout().title.adjusted(-fieldSide, -fieldVertical, 0, fieldVertical).toAlignedRect());
}

void RoadbookRow::resizeEvent(QResizeEvent* event) {
    // The kept layout belongs to the old size and must go before placeChildren asks for the
    // title's place.
    layout_.reset();
    placeChildren();
    QWidget::resizeEvent(event);
}

std::optional<RoadbookRow::HoverButton> RoadbookRow::buttonAt(QPoint point) const {
    for (const HoverPlace& place : hoverButtons())
        if (place.rect.contains(point)) return place.button;
    return std::nullopt;
}

void RoadbookRow::setHovered(std::optional<HoverButton> button) {
    // Called on every mouse move, so the row repaints only when the button under the pointer
    // changes.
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
        // Over a button its own help is shown, elsewhere the row's note.
        QString text = button ? hoverHelp(*button) : fields_.note;
        if (text.isEmpty()) {
            QToolTip::hideText();
            // An ignored tooltip event is offered to the parent widget next.
            event->ignore();
        } else {
            // Qt hides the tooltip when the pointer leaves this area: the button's rectangle for
            // its help, the whole row for the note.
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
    // A release that arrives after the pointer has left finds no pressed button and runs nothing.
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
    // A press only arms a button; the release runs it. The lock has no action, so a press on it
    // selects the row like a press anywhere else.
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
    // Cleared before run(), whose callback may remove the row.
    pressedButton_.reset();
    // Dragging off the button before letting go cancels the press.
    if (pressed && buttonAt(event->position().toPoint()) == pressed) run(*pressed);
}

void RoadbookRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    event->accept();
    // The first press has selected the row already; the second opens the field, unless it
    // lands on a button, where it is a second press of that button.
    const std::optional<HoverButton> button = buttonAt(event->position().toPoint());
    if (button && *button != HoverButton::Lock) {
        // Qt sends the double click in place of the second press, so the button is armed here for
        // the release that follows.
        pressedButton_ = button;
        return;
    }
    beginRename();
}

void RoadbookRow::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    // The menu has no parent, so it is deleted here once exec() returns, after a chosen action has
    // run. A row with no menu items shows nothing.
    const std::unique_ptr<QMenu> menu(makeMenu(nullptr));
    if (menu) menu->exec(event->globalPos());
}

}  // namespace pathwright::look
