// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/edit/change_sheet.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "look/keyed_rows.h"
#include "look/paper.h"
#include "look/theme.h"
#include "look/type.h"
#include "panels/edit/edit_parts.h"
#include "panels/edit/point_sheet.h"
#include "state/app_model.h"
#include "state/edit/track_editing.h"

namespace pathwright::app {

using edit_parts::qt;

using look::Face;
using look::Theme;
using Kind = TrackChange::Kind;

namespace {

// Draws the body of the edit panel and turns its buttons and name fields into calls on
// TrackEditing. ChangeSheet::refresh() runs on each editingChanged: it chooses between the point
// sheet and the change, calls build() when the kind or the number of rows differs from what
// stands, and then fills the widgets from the change's words. Rows, break lines and figures paint
// what they were last given. Names typed and steps clicked go to TrackEditing, and come back to
// the widgets through the next refresh.
constexpr int tagWidth = 58;
constexpr int kmWidth = 66;

// The text under a join's row, on a pale shade with a hairline under it.
class BreakLine : public QLabel {
  public:
    explicit BreakLine(QWidget* parent) : QLabel(parent) {
        setFont(look::faceFont(Face::Regular, 11));
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, Theme::inkSoft());
        setPalette(colours);
        // The bottom margin of 1 keeps the label's text off the pixel row where paintEvent() draws
        // the hairline.
        setContentsMargins(72, 0, 0, 1);
        setFixedHeight(24);
        // The text comes from the change's words; a QLabel left to itself would guess the format
        // and could take characters such as < for markup.
        setTextFormat(Qt::PlainText);
    }

  protected:
    // Paints in three layers: the shade, the label's own text, the hairline. The inner block ends
    // the first painter before QLabel::paintEvent() opens its own, as a widget may have only one
    // active painter at a time.
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.fillRect(rect(), Theme::withAlpha(Theme::paperShade(), 0.45f));
        }
        QLabel::paintEvent(event);
        QPainter painter(this);
        painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::rule());
    }
};

// The join's figures side by side, each an equal share.
class FiguresRow : public QWidget {
  public:
    explicit FiguresRow(QWidget* parent) : QWidget(parent) { setFixedHeight(66); }
    void set(std::vector<kit::TrackEdit::Figure> figures) {
        // refresh() hands over the figures at every editing change, so equal ones return here
        // without a repaint.
        if (figures == figures_) return;
        figures_ = std::move(figures);
        update();
    }
    const std::vector<kit::TrackEdit::Figure>& figures() const { return figures_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QRect inside = rect().adjusted(14, 10, -14, -10);
        // At least 1, so that an empty list does not divide by zero; the loop then draws nothing
        // and only the hairline remains.
        const int n = std::max<int>(1, int(figures_.size()));
        const double share = inside.width() / double(n);
        const QFont value = look::faceFont(Face::DinCondensed, 27);
        const QFont unit = look::faceFont(Face::DinAlternate, 8.5, 1.3);
        const int valueHeight = QFontMetrics(value).height();
        for (int i = 0; i < int(figures_.size()); ++i) {
            // With a width of 328 the inside is 300 wide, and three figures get 100 each. The
            // second starts at x = 114 with its dividing line, its text begins at 126 and is 88
            // wide, which ends it at the next line.
            const double x = inside.left() + i * share;
            double textX = x;
            if (i > 0) {
                painter.fillRect(QRectF(x, inside.top() + 4, 1, inside.height() - 8),
                                 Theme::rule());
                textX += 12;
            }
            painter.setFont(value);
            painter.setPen(Theme::ink());
            painter.drawText(QRectF(textX, inside.top(), share - 12, valueHeight),
                             Qt::AlignLeft | Qt::AlignVCenter, qt(figures_[i].value));
            painter.setFont(unit);
            painter.setPen(Theme::inkSoft());
            painter.drawText(QRectF(textX, inside.top() + valueHeight + 2, share - 12, 12),
                             Qt::AlignLeft | Qt::AlignTop, qt(figures_[i].unit));
        }
        painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::rule());
    }

  private:
    std::vector<kit::TrackEdit::Figure> figures_;
};

// One mark of a trim or split: the title is both the label shown and the key for steps(), and the
// handle is what its buttons move.
struct MarkSpec {
    const char* title;
    ChangeHandle handle;
};

}  // namespace

StepButton::StepButton(const QString& symbol, QWidget* parent) : QAbstractButton(parent) {
    setText(symbol);
    setFixedSize(20, 20);
    setCursor(Qt::PointingHandCursor);
    // Holding the button down gives no run of clicks: one press and release is one step.
    setAutoRepeat(false);
}

void StepButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (hovering_) painter.fillRect(rect(), Theme::ink());
    painter.setPen(QPen(Theme::ink(), 1));
    // A pen of width 1 is centred on its path, so the inset of half a pixel puts the frame exactly
    // on the outermost pixels of the square.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setFont(look::symbolFont(13, QFont::Bold));
    painter.setPen(hovering_ ? Theme::paper() : Theme::ink());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void StepButton::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void StepButton::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

// With a part number the row belongs to a split and gets an editable name; without one there is no
// field, and paintEvent() draws the title in that place.
ChangeRow::ChangeRow(AppModel& model, std::optional<std::int64_t> part, QWidget* parent)
    : QWidget(parent), model_(model), edits_(TrackEditing::of(model)), part_(part) {
    setMinimumHeight(54);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (part_) {
        field_ = new edit_parts::NameField(this);
        // The transparent background lets the row's own painting show through, including the tint
        // of a cut row.
        field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none;"
                                             " color: %1; }")
                                  .arg(Theme::ink().name()));
        field_->setTextMargins(0, 0, 0, 0);
        field_->setFont(look::faceFont(Face::DemiBold, 14));
        connect(field_, &QLineEdit::textEdited, this,
                [this](const QString& text) { edits_.renameChange(text.toStdString(), part_); });
    }
}

// The vertical size policy is Fixed, so the 54 here is the height a layout gives the row.
QSize ChangeRow::sizeHint() const { return {300, 54}; }

// The name is read from the open change and not from the row. It goes to the field before the
// comparison, since a name can change while the row stays equal. A part number beyond the list of
// names gives an empty name.
void ChangeRow::set(const kit::TrackEdit::Row& row, Kind kind) {
    const std::string name = [&] {
        const auto& change = edits_.trackChange();
        if (!part_ || !change) return std::string();
        const auto i = static_cast<std::size_t>(*part_);
        return i < change->names.size() ? change->names[i] : std::string();
    }();
    if (field_) field_->show(qt(name));
    if (row == row_ && kind == kind_) return;
    row_ = row;
    kind_ = kind;
    // Whether the row has a second line of text decides how high the field sits, so the field is
    // placed again although the size is the same. The handler ignores its argument, which is why
    // null will do.
    resizeEvent(nullptr);
    update();
}

void ChangeRow::resizeEvent(QResizeEvent*) {
    if (!field_) return;
    // Past the tag column, its 1 pixel line and a gap of 12, the field starts at 71. In a row 300
    // wide it gets 300 - 71 - 66 - 12 = 151. In a height of 54 its top is at 15 when alone and at
    // 6 with a text below. paintEvent() uses the same left edge and width for the title, so change
    // both together.
    const int left = tagWidth + 1 + 12;
    const int width = std::max(10, this->width() - left - kmWidth - 12);
    const int fieldHeight = 24;
    const int textHeight = row_.text.empty() ? 0 : 17;
    const int top = (height() - fieldHeight - textHeight) / 2;
    field_->setGeometry(left, top, width, fieldHeight);
}

void ChangeRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool cut = row_.cut;
    if (cut) painter.fillRect(rect(), Theme::withAlpha(Theme::ink(), 0.04f));
    const QColor strong = cut ? Theme::inkFaint() : Theme::ink();
    // The last pixel row is kept for the hairline, so everything else is centred in one pixel
    // less.
    const int h = height() - 1;

    // A trim's tag is set small and spaced, the tags of the other kinds in large condensed
    // figures.
    painter.setFont(kind_ == Kind::trim ? look::faceFont(Face::DinAlternate, 10, 1.3)
                                        : look::faceFont(Face::DinCondensed, 25));
    painter.setPen(strong);
    painter.drawText(QRect(0, 0, tagWidth, h), Qt::AlignCenter, qt(row_.tag));
    painter.fillRect(QRect(tagWidth, 0, 1, h), Theme::rule());

    const int left = tagWidth + 1 + 12;
    const int nameWidth = std::max(10, width() - left - kmWidth - 12);
    QFont title = look::faceFont(Face::DemiBold, 14);
    title.setStrikeOut(cut);
    const QFont note = look::faceFont(Face::Regular, 11.5);
    const int titleHeight = QFontMetrics(title).height();
    const int noteHeight = row_.text.empty() ? 0 : QFontMetrics(note).height() + 2;
    const int top = (h - titleHeight - noteHeight) / 2;
    // Only the drawing is skipped when a field stands here; the title's height still counts, as it
    // places the note below.
    if (!field_) {
        painter.setFont(title);
        painter.setPen(strong);
        painter.drawText(QRect(left, top, nameWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(title).elidedText(qt(row_.title), Qt::ElideRight, nameWidth));
    }
    if (!row_.text.empty()) {
        painter.setFont(note);
        painter.setPen(cut ? Theme::inkFaint() : Theme::inkSoft());
        painter.drawText(QRect(left, top + titleHeight + 2, nameWidth, noteHeight),
                         Qt::AlignLeft | Qt::AlignTop,
                         QFontMetrics(note).elidedText(qt(row_.text), Qt::ElideRight, nameWidth));
    }

    const QRect km(width() - kmWidth, 0, kmWidth, h);
    QFont figure = look::faceFont(Face::DinCondensed, 25);
    figure.setStrikeOut(cut);
    const QFont unit = look::faceFont(Face::DinAlternate, 8.5, 1.3);
    const int figureHeight = QFontMetrics(figure).height();
    const int unitHeight = QFontMetrics(unit).height();
    // Figure, a gap of 1 and the unit are centred as one block. With h = 53 and heights of 30 and
    // 10 the figure starts at 6 and the unit at 37.
    const int kmTop = km.top() + (h - figureHeight - 1 - unitHeight) / 2;
    painter.setFont(figure);
    painter.setPen(strong);
    painter.drawText(QRect(km.left(), kmTop, km.width(), figureHeight), Qt::AlignCenter,
                     qt(row_.km));
    painter.setFont(unit);
    painter.setPen(Theme::inkSoft());
    painter.drawText(QRect(km.left(), kmTop + figureHeight + 1, km.width(), unitHeight),
                     Qt::AlignCenter, QStringLiteral("KM"));
    painter.fillRect(QRect(0, h, width(), 1), Theme::rule());
}

ChangeSheet::ChangeSheet(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      edits_(TrackEditing::of(model)),
      column_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("changeSheet"));
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    pointSheet_ = new PointSheet(model_, this);
    column_->addWidget(pointSheet_);
    // The stretch stays last and takes the spare height, so the content keeps to the top. build()
    // relies on this order when it inserts at index 1.
    column_->addStretch(1);
    connect(&model_, &AppModel::editingChanged, this, &ChangeSheet::refresh);
    refresh();
}

// Makes new content for the kind and number of rows, leaving the texts to refresh(). The change
// must have its words, which refresh() checks before the call. On the first build change_ is still
// null.
void ChangeSheet::build(const TrackChange& change) {
    look::retire(change_);
    // These lists point to children of the content being replaced, so they are emptied before
    // anything new is added.
    rows_.clear();
    breaks_.clear();
    marks_.clear();
    figures_ = nullptr;
    change_ = new QWidget(this);
    auto* column = new QVBoxLayout(change_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    band_ = new edit_parts::Band(change_);
    column->addWidget(band_);
    const kit::TrackEdit::Words& words = *change.words;
    for (std::size_t i = 0; i < words.rows.size(); ++i) {
        // Only a split's rows have names of their own; the row's index is the part number that
        // renameChange() receives.
        const auto part = change.kind == Kind::split
                              ? std::optional<std::int64_t>(static_cast<std::int64_t>(i))
                              : std::nullopt;
        auto* row = new ChangeRow(model_, part, change_);
        rows_.push_back(row);
        column->addWidget(row);
        // Every row of a join gets a line, the last one too. refresh() hides those without text:
        // three rows with two breaks leave the third line hidden.
        if (change.kind == Kind::join) {
            auto* line = new BreakLine(change_);
            breaks_.push_back(line);
            column->addWidget(line);
        }
    }
    if (change.kind == Kind::join) {
        figures_ = new FiguresRow(change_);
        column->addWidget(figures_);
    } else {
        std::vector<MarkSpec> specs;
        QString note;
        if (change.kind == Kind::trim) {
            specs = {{"START", ChangeHandle::start}, {"END", ChangeHandle::end}};
            note = QStringLiteral("Drag START and END on the map, or step a point at a time here.");
        } else {
            specs = {{"CUT AT", ChangeHandle::cut}};
            note = QStringLiteral(
                "Click the track where it should be cut, or step one point at a time here. "
                "Change a part's name in its row.");
        }
        auto* block = new QWidget(change_);
        auto* steps = new QVBoxLayout(block);
        steps->setContentsMargins(14, 12, 14, 13);
        steps->setSpacing(10);
        auto* markRow = new QHBoxLayout;
        markRow->setSpacing(26);
        for (const MarkSpec& spec : specs) {
            auto* mark = new QHBoxLayout;
            mark->setSpacing(10);
            mark->addWidget(edit_parts::label(
                spec.title, look::faceFont(Face::DinAlternate, 10, 1.4), Theme::ink(), block));
            auto* minus = new StepButton(QString::fromUtf8("\u2212"), block);
            auto* plus = new StepButton(QStringLiteral("+"), block);
            mark->addWidget(minus);
            mark->addWidget(plus);
            markRow->addLayout(mark);
            // The handle is copied into the lambda, because spec refers into a local list that is
            // gone by the time of a click. The minus button passes -1 and the plus button 1.
            connect(minus, &QAbstractButton::clicked, this,
                    [this, h = spec.handle] { edits_.stepChange(h, -1); });
            connect(plus, &QAbstractButton::clicked, this,
                    [this, h = spec.handle] { edits_.stepChange(h, 1); });
            marks_.push_back({spec.title, minus, plus});
        }
        markRow->addStretch(1);
        steps->addLayout(markRow);
        steps->addWidget(edit_parts::label(note, look::faceFont(Face::Regular, 11.5),
                                           Theme::inkSoft(), block, true));
        column->addWidget(block);
        column->addWidget(new look::Rule(false, Theme::rule(), 1, change_));
    }
    // Index 1 is the place after the point sheet and before the stretch.
    column_->insertWidget(1, change_);
    built_ = std::make_pair(change.kind, words.rows.size());
}

void ChangeSheet::refresh() {
    const TrackEditing& editing = edits_;
    pointSheet_->setVisible(editing.pointEditing().has_value());
    const TrackChange* change =
        !editing.pointEditing() && editing.trackChange() && editing.trackChange()->words
            ? &*editing.trackChange()
            : nullptr;
    if (!change) {
        // The content is only hidden. A later change of the same kind with as many rows takes it
        // up again without a build.
        if (change_) change_->hide();
        return;
    }
    const kit::TrackEdit::Words& words = *change->words;
    // Rebuilding only for another kind or row count keeps the widgets alive between refreshes;
    // otherwise a name field could be replaced while the user types in it.
    if (!change_ || built_ != std::make_pair(change->kind, words.rows.size())) build(*change);
    change_->show();
    band_->setTexts(qt(words.band), qt(words.bandRight));
    // build() made one row for each entry, and the check above renews them when the count differs,
    // so the index needs no test here. The breaks have no such tie and are tested.
    for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i]->set(words.rows[i], change->kind);
    for (std::size_t i = 0; i < breaks_.size(); ++i) {
        const QString text = i < words.breaks.size() ? qt(words.breaks[i]) : QString();
        breaks_[i]->setText(text);
        breaks_[i]->setVisible(!text.isEmpty());
    }
    // FiguresRow is local to this source, so the header holds a plain QWidget. The cast holds
    // because build() assigns nothing else to figures_ but null.
    if (figures_) static_cast<FiguresRow*>(figures_)->set(words.figures);
}

// isHidden() asks about each line itself, so the texts are listed even while the whole content or
// the window is not shown.
std::vector<QString> ChangeSheet::breaksShown() const {
    std::vector<QString> shown;
    for (auto* line : breaks_)
        if (!line->isHidden()) shown.push_back(line->text());
    return shown;
}

// The title must match exactly; one the present kind lacks, such as "CUT AT" during a trim, gives
// two nulls. The buttons belong to the present content, so ask again after a rebuild.
std::pair<StepButton*, StepButton*> ChangeSheet::steps(const QString& mark) const {
    for (const Mark& m : marks_)
        if (m.title == mark) return {m.minus, m.plus};
    return {nullptr, nullptr};
}

// Empty for a trim or a split, which have no figures row.
std::vector<std::pair<QString, QString>> ChangeSheet::figuresShown() const {
    std::vector<std::pair<QString, QString>> shown;
    if (figures_)
        for (const auto& f : static_cast<FiguresRow*>(figures_)->figures())
            shown.emplace_back(qt(f.value), qt(f.unit));
    return shown;
}

// Before the first build there is no content at all, hence the null test.
bool ChangeSheet::showsChange() const { return change_ && !change_->isHidden(); }

}  // namespace pathwright::app
