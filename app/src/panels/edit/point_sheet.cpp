// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/edit/point_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "look/controls.h"
#include "look/keyed_rows.h"
#include "look/paper.h"
#include "look/theme.h"
#include "look/type.h"
#include "panels/edit/edit_parts.h"
#include "state/app_model.h"
#include "state/edit/track_editing.h"

namespace pathwright::app {

using edit_parts::qt;

using edit_parts::label;
using look::Face;
using look::Theme;

namespace {

// A box painted on a fill, with a bar along its left edge and a hairline under it.
class FilledBox : public QWidget {
  public:
    // A bar width of 0 means no bar, and the bar colour is then never used, so it may be left as
    // an invalid default.
    FilledBox(QColor fill, QColor bar, int barWidth, QWidget* parent)
        : QWidget(parent), fill_(fill), bar_(bar), barWidth_(barWidth) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), fill_);
        if (barWidth_ > 0) painter.fillRect(QRect(0, 0, barWidth_, height()), bar_);
        // The hairline takes the bottom pixel row and is painted last, so it also crosses the foot
        // of the bar.
        painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::rule());
    }

  private:
    QColor fill_, bar_;
    int barWidth_;
};

// One step of the change list: its number, what was done and a detail at the right.
class ChangeListRow : public QWidget {
  public:
    // Number, text and detail are fixed for the life of a row; PointSheet::refresh makes new rows
    // when the list differs.
    ChangeListRow(int number, QString text, QString detail, QWidget* parent)
        : QWidget(parent), number_(number), text_(std::move(text)), detail_(std::move(detail)) {
        setFixedHeight(30);
    }
    int number() const { return number_; }
    const QString& text() const { return text_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The last pixel row is left to the hairline: a height of 30 leaves 29 for the texts and
        // the upright rule.
        const int h = height() - 1;
        painter.setFont(look::faceFont(Face::DinCondensed, 18));
        painter.setPen(Theme::ink());
        painter.drawText(QRect(0, 0, 36, h), Qt::AlignCenter, QString::number(number_));
        painter.fillRect(QRect(36, 0, 1, h), Theme::rule());
        const QFont detail = look::faceFont(Face::Regular, 11.5);
        // The detail is measured first because it gets its full width, and the text at the left
        // has to make do with the rest.
        const int detailWidth = QFontMetrics(detail).horizontalAdvance(detail_);
        painter.setFont(detail);
        painter.setPen(Theme::inkSoft());
        painter.drawText(QRect(width() - 14 - detailWidth, 0, detailWidth, h),
                         Qt::AlignRight | Qt::AlignVCenter, detail_);
        const QFont text = look::faceFont(Face::Regular, 12);
        // 49 is where the text starts: 36 for the number, 1 for the rule and a gap of 12. A row
        // 300 wide with a detail of 60 leaves 300 - 14 - 60 - 12 - 49 = 165. The floor of 10 keeps
        // the width positive in a narrow row.
        const int room = std::max(10, width() - 14 - detailWidth - 12 - 49);
        painter.setFont(text);
        painter.setPen(Theme::ink());
        painter.drawText(QRect(49, 0, room, h), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(text).elidedText(text_, Qt::ElideRight, room));
        painter.fillRect(QRect(0, h, width(), 1), Theme::rule());
    }

  private:
    int number_;
    QString text_, detail_;
};

// Builds a verb, an upright rule and a sentence side by side. Each row is a separate layout, so
// only the fixed verb width keeps the rules of the stacked rows in one line.
QWidget* howToRow(const QString& verb, const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    auto* title = label(verb, look::faceFont(Face::DinAlternate, 9.5, 1.3), Theme::ink(), row);
    title->setFixedWidth(74);
    title->setContentsMargins(14, 9, 0, 0);
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Top alignment keeps the verb beside the first line of a sentence that wraps.
    line->addWidget(title, 0, Qt::AlignTop);
    line->addWidget(new look::Rule(true, Theme::rule(), 1, row));
    auto* sentence = label(text, look::faceFont(Face::Regular, 11.5),
                           Theme::withAlpha(Theme::ink(), 0.75f), row, true);
    sentence->setContentsMargins(12, 7, 12, 7);
    line->addWidget(sentence, 1);
    return row;
}

}  // namespace

// Makes every lasting widget once; refresh afterwards only fills, shows, hides and enables them,
// and replaces the change rows. The first refresh has to come last, because it uses nearly all the
// members set here.
PointSheet::PointSheet(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), edits_(TrackEditing::of(model)) {
    setObjectName(QStringLiteral("pointSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    band_ = new edit_parts::Band(this);
    column->addWidget(band_);

    howTo_ = new QWidget(this);
    auto* rows = new QVBoxLayout(howTo_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const std::pair<const char*, const char*> how[] = {
        {"MOVE", "Drag a point."},
        {"ADD", "Click the line between two points."},
        {"DELETE",
         "Click a point, then DELETE. Shift-click a second point to take every point between "
         "them."}};
    for (const auto& [verb, text] : how) {
        rows->addWidget(howToRow(verb, text, howTo_));
        rows->addWidget(new look::Rule(false, Theme::rule(), 1, howTo_));
    }
    column->addWidget(howTo_);

    chosenBox_ = new FilledBox(Theme::withAlpha(Theme::signal(), 0.12f), Theme::signal(), 3, this);
    auto* chosen = new QVBoxLayout(chosenBox_);
    // The left margin of 14 also covers the 3 pixel bar that the box paints beneath its contents.
    chosen->setContentsMargins(14, 11, 14, 12);
    chosen->setSpacing(8);
    auto* words = new QHBoxLayout;
    words->setSpacing(10);
    chosenTag_ =
        label({}, look::faceFont(Face::DinAlternate, 10, 1.3), Theme::signal(), chosenBox_);
    chosenDetail_ = label({}, look::faceFont(Face::Regular, 11.5), Theme::inkSoft(), chosenBox_);
    words->addWidget(chosenTag_);
    words->addWidget(chosenDetail_, 1);
    chosen->addLayout(words);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(14);
    // This title is only a start: refresh writes the real count whenever points are chosen.
    delete_ = new look::InkButton(QStringLiteral("DELETE 1 POINT"), chosenBox_);
    clear_ = new look::PlainLabelButton(QStringLiteral("CLEAR"), chosenBox_);
    actions->addWidget(delete_);
    actions->addWidget(clear_);
    actions->addWidget(label(QStringLiteral("or press Delete"), look::faceFont(Face::Regular, 11),
                             Theme::inkSoft(), chosenBox_));
    actions->addStretch(1);
    chosen->addLayout(actions);
    column->addWidget(chosenBox_);
    // The buttons only call the editing object and change nothing in the sheet themselves; what
    // the sheet shows follows when editingChanged brings refresh round again.
    connect(delete_, &QAbstractButton::clicked, this, [this] { edits_.deleteChosenPoints(); });
    connect(clear_, &QAbstractButton::clicked, this, [this] { edits_.clearChosenPoints(); });

    auto* head = new FilledBox(Theme::withAlpha(Theme::paperShade(), 0.6f), {}, 0, this);
    head->setFixedHeight(30);
    auto* headRow = new QHBoxLayout(head);
    // The bottom margin of 1 keeps the row clear of the box's hairline.
    headRow->setContentsMargins(14, 0, 14, 1);
    headRow->setSpacing(14);
    headRow->addWidget(label(QStringLiteral("CHANGES"),
                             look::faceFont(Face::DinAlternate, 9.5, 1.3), Theme::inkSoft(), head));
    headRow->addStretch(1);
    undo_ = new look::PlainLabelButton(QStringLiteral("UNDO"), head);
    redo_ = new look::PlainLabelButton(QStringLiteral("REDO"), head);
    headRow->addWidget(undo_);
    headRow->addWidget(redo_);
    column->addWidget(head);
    connect(undo_, &QAbstractButton::clicked, this, [this] { edits_.undoPoints(); });
    connect(redo_, &QAbstractButton::clicked, this, [this] { edits_.redoPoints(); });

    nothing_ = label(QStringLiteral("Nothing changed yet. Zoom in until you can see the points "
                                    "you want."),
                     look::faceFont(Face::Regular, 11.5), Theme::inkSoft(), this, true);
    nothing_->setContentsMargins(14, 12, 14, 12);
    column->addWidget(nothing_);
    // The rows have their own holder, so the whole list can be hidden at once while the line for
    // an empty list stands in its place.
    list_ = new QWidget(this);
    listColumn_ = new QVBoxLayout(list_);
    listColumn_->setContentsMargins(0, 0, 0, 0);
    listColumn_->setSpacing(0);
    column->addWidget(list_);

    // The keys act only while their buttons can.
    deleteKey_ = new QShortcut(QKeySequence(Qt::Key_Delete), this);
    undoKey_ = new QShortcut(QKeySequence::Undo, this);
    redoKey_ = new QShortcut(QKeySequence::Redo, this);
    // Window context lets the keys work wherever the focus is in the window, not just inside this
    // sheet. That is why refresh has to switch them off when no edit is open.
    for (QShortcut* key : {deleteKey_, undoKey_, redoKey_}) key->setContext(Qt::WindowShortcut);
    // Each key clicks its button, so it takes the same path as the mouse and does nothing while
    // the button is disabled.
    connect(deleteKey_, &QShortcut::activated, delete_, &QAbstractButton::click);
    connect(undoKey_, &QShortcut::activated, undo_, &QAbstractButton::click);
    connect(redoKey_, &QShortcut::activated, redo_, &QAbstractButton::click);

    connect(&model_, &AppModel::editingChanged, this, &PointSheet::refresh);
    refresh();
}

void PointSheet::refresh() {
    const auto& edit = edits_.pointEditing();
    // Without an edit only the keys are switched off; the widgets keep their last contents until
    // the next edit fills them.
    if (!edit) {
        for (QShortcut* key : {deleteKey_, undoKey_, redoKey_}) key->setEnabled(false);
        return;
    }
    const auto& view = edit->view;
    band_->setTexts(qt(view.band), qt(view.bandRight));
    const bool chosen = edit->chosen.has_value();
    // The instructions and the chosen box take turns in the same place, so exactly one of them is
    // set visible.
    howTo_->setVisible(!chosen);
    chosenBox_->setVisible(chosen);
    if (chosen) {
        // Both ends of the chosen range count, so 13 to 27 is 15 points and a single point has
        // equal ends.
        const auto count = edit->chosen->second - edit->chosen->first + 1;
        delete_->setText(count == 1 ? QStringLiteral("DELETE 1 POINT")
                                    : QStringLiteral("DELETE %1 POINTS").arg(count));
        // The button's width follows its title, so the layout is told that the size may have
        // changed.
        delete_->updateGeometry();
        const auto& words = edits_.pointWords().chosen;
        // The words can be absent or fewer than two while points are already chosen; a missing one
        // shows as empty text rather than leaving that of an earlier choice.
        const auto text = [&](std::size_t i) {
            return words && i < words->size() ? qt((*words)[i]) : QString();
        };
        chosenTag_->setText(text(0));
        chosenDetail_->setText(text(1));
    }
    // Buttons and keys take the same flags from the view, so a shortcut is never enabled for a
    // step that its button refuses.
    undo_->setEnabled(view.canUndo);
    redo_->setEnabled(view.canRedo);
    deleteKey_->setEnabled(chosen && delete_->isEnabled());
    undoKey_->setEnabled(view.canUndo);
    redoKey_->setEnabled(view.canRedo);

    nothing_->setVisible(view.changes.empty());
    list_->setVisible(!view.changes.empty());
    const auto n = view.changes.size();
    // The list is unchanged when the row count and every text agree. The view holds the oldest
    // change first and the rows the newest first, so with three changes row 0 is compared with
    // change 2.
    bool same = changeRows_.size() == n;
    for (std::size_t i = 0; same && i < n; ++i) {
        // The cast holds because changeRows_ is filled only below, and only with ChangeListRow
        // objects.
        const auto* row = static_cast<ChangeListRow*>(changeRows_[i]);
        same = row->text() == qt(view.changes[n - 1 - i].text);
    }
    // editingChanged also comes for other reasons, such as a new choice of points; the rows then
    // stay in place instead of being rebuilt.
    if (same) return;
    for (QWidget* row : changeRows_) look::retire(row);
    // The pointers are dropped together with the retired rows, so rowNumbers and rowTexts see only
    // the current ones.
    changeRows_.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const auto& change = view.changes[n - 1 - i];
        // A number is the change's place in time: with three changes the rows read 3, 2, 1 from
        // the top, and the oldest is always 1.
        auto* row =
            new ChangeListRow(static_cast<int>(n - i), qt(change.text), qt(change.detail), list_);
        listColumn_->addWidget(row);
        changeRows_.push_back(row);
    }
}

std::vector<int> PointSheet::rowNumbers() const {
    std::vector<int> numbers;
    for (QWidget* row : changeRows_) numbers.push_back(static_cast<ChangeListRow*>(row)->number());
    return numbers;
}

// Gives the full texts, even where the painted row cuts one short with an ellipsis.
std::vector<QString> PointSheet::rowTexts() const {
    std::vector<QString> texts;
    for (QWidget* row : changeRows_) texts.push_back(static_cast<ChangeListRow*>(row)->text());
    return texts;
}

}  // namespace pathwright::app
