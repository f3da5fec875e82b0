// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "look/row_icon_button.h"
#include "look/status_glyph.h"
#include "look/theme.h"

class QLineEdit;
class QMenu;

namespace pathwright::look {

class InkButton;

/// The keys held during a click on a row, as the selection reads them; command is Ctrl here.
struct RowModifiers {
    bool shift = false;
    bool command = false;

    static RowModifiers of(Qt::KeyboardModifiers keys);
    bool operator==(const RowModifiers&) const = default;
};

/// The one row of every list of the panel and the history: leading column, title, tag, note,
/// facts, hover buttons, a dark button or a standing remark, and the distance column. It paints
/// all of that itself; only the leading content, the dark button and, while renaming, the
/// rename field are child widgets, so a list of thousands stays cheap.
class RoadbookRow : public QWidget {
    Q_OBJECT
  public:
    /// A titled action: the hover word, or the dark button.
    struct Word {
        QString title;
        std::function<void()> action;
    };

    /// What the row shows and what its gestures call; absent fields show nothing.
    struct Fields {
        QString title;
        QString note;  ///< also the row's tooltip
        std::optional<QString> facts;
        std::optional<QString> tag;
        QColor tagColor = Theme::withAlpha(Theme::ink(), 0.72f);
        std::optional<QString> distance;
        QString unit;
        bool selected = false;
        bool dimmed = false;
        std::optional<QString> lockedHelp;
        std::function<void(RowModifiers)> onSelect;
        std::function<void(const QString&)> onRename;
        std::function<void()> onDelete;
        std::function<void()> onSave;
        std::optional<Word> hoverWord;
        std::optional<Word> action;
        std::optional<QString> standing;
        /// A status symbol the row paints in its leading column when it has no leading widget:
        /// a StatusGlyph without a widget of its own, for long lists.
        std::optional<QString> leadingSymbol;
        QColor leadingColor = Theme::ink();
    };

    /// The buttons shown while the pointer is over the row, in their order.
    enum class HoverButton { Word, Rename, Delete, Save, Lock };
    struct HoverPlace {
        HoverButton button;
        QRect rect;
    };

    /// An item of the context menu.
    struct MenuItem {
        QString text;
        bool destructive = false;
        std::function<void()> action;
    };

    /// The fields' natural widths, worked out once per fields.
    struct Measures;

    static constexpr int leadingWidth = 58;
    static constexpr int distanceWidth = 66;
    static constexpr int minimumHeight = 56;
    static constexpr int selectionBar = 4;

    explicit RoadbookRow(QWidget* parent = nullptr);
    /// The row takes the leading widget (may be null) as its child.
    explicit RoadbookRow(Fields fields, QWidget* leading = nullptr, QWidget* parent = nullptr);
    ~RoadbookRow() override;

    const Fields& fields() const { return fields_; }
    /// Shows new fields in place; an open rename field keeps its text.
    void setFields(Fields fields);

    QWidget* leading() const { return leading_; }
    /// Replaces the leading content; the old one is deleted.
    void setLeading(QWidget* leading);

    bool hovering() const { return hovering_; }
    bool editing() const { return field_ != nullptr; }
    /// The text in the rename field; empty while it is closed.
    QString draft() const;
    QLineEdit* renameField() const;
    InkButton* actionButton() const { return actionButton_; }

    /// Opens the rename field on the title, focused and selected, when the row can be renamed.
    void beginRename();
    /// Closes the rename field and renames to its trimmed text, unless that is empty or the
    /// same text as the title.
    void commit();
    /// Closes the rename field without renaming.
    void cancelRename();

    /// The hover buttons the fields ask for, in their order, whether shown now or not.
    std::vector<HoverButton> hoverButtonsWanted() const;
    /// Where the hover buttons stand now; empty unless hovering and not renaming.
    std::vector<HoverPlace> hoverButtons() const;
    /// The tooltip of a hover button.
    QString hoverHelp(HoverButton button) const;
    /// The context menu's items for the fields, in their order.
    std::vector<MenuItem> menuItems() const;
    /// The context menu, in the light palette; null when it would be empty.
    QMenu* makeMenu(QWidget* parent) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    struct Layout;
    const Layout& layout() const;
    const Measures& measures() const;
    void invalidate();
    void placeChildren();
    void syncActionButton();
    void paintContent(QPainter& painter, const Layout& at) const;
    std::optional<HoverButton> buttonAt(QPoint point) const;
    void run(HoverButton button);
    void setHovered(std::optional<HoverButton> button);

    Fields fields_;
    QWidget* leading_ = nullptr;
    InkButton* actionButton_ = nullptr;
    QLineEdit* field_ = nullptr;
    bool hovering_ = false;
    std::optional<HoverButton> hoveredButton_;
    std::optional<HoverButton> pressedButton_;
    mutable std::unique_ptr<Layout> layout_;
    mutable std::unique_ptr<Measures> measures_;
    // A list's layout asks each row's height for a few widths again and again.
    mutable std::array<std::pair<int, int>, 3> heights_{{{-1, 0}, {-1, 0}, {-1, 0}}};
    mutable std::size_t nextHeight_ = 0;
};

/// Each word with its first letter upper case and the rest lower case ("SEND AGAIN" →
/// "Send Again"), as a hover word reads in the context menu.
QString capitalisedWords(const QString& text);

/// Whether a new name renames: trimmed of blanks and line ends, not empty, and not the same
/// text as the title (canonically equivalent texts are the same). Gives the trimmed name.
std::optional<QString> renamedTo(const QString& draft, const QString& title);

}  // namespace pathwright::look
