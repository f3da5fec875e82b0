// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/gallery.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "look/controls.h"
#include "look/dimming.h"
#include "look/light_palette.h"
#include "look/link_pointer.h"
#include "look/symbols.h"
#include "look/type.h"
#include "state/distance_text.h"

namespace pathwright::look {
namespace {

// The position of a stage in its list, as the list to send numbers them.
class GalleryNumber final : public QWidget {
  public:
    explicit GalleryNumber(int number) : text_(QString::number(number)) {
        // Clicks pass through the number to the widget beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return {40, 32}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(inheritedOpacity(this));
        painter.setFont(faceFont(Face::DinCondensed, 24));
        painter.setPen(Theme::ink());
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }

  private:
    QString text_;
};

// Builds a tick box and a glyph side by side and hands the tick back through `tick`, so the caller
// can connect its click. The layout makes both children of the box, which has no parent itself
// until the caller places it.
QWidget* tickAndGlyph(CheckSquare** tick, const QString& symbol) {
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(7);
    *tick = new CheckSquare(false);
    line->addWidget(*tick);
    line->addWidget(new StatusGlyph(symbol, Theme::ink()));
    return box;
}

}  // namespace

LookGallery::LookGallery(QWidget* parent) : PaperBackground(parent) {
    setWindowTitle(QStringLiteral("Pathwright look"));
    useLightPalette(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(10);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(14, 0, 14, 0);
    controls->setSpacing(12);
    tick_ = new CheckSquare(false);
    // CheckSquare never flips itself on a click, so the handler turns it; without this line of
    // control the box would stay as it was.
    connect(tick_, &QAbstractButton::clicked, this, [this] {
        calls_ << QStringLiteral("tick");
        tick_->setIsOn(!tick_->isOn());
    });
    ink_ = new InkButton(QStringLiteral("SEND TO GPS"));
    connect(ink_, &QAbstractButton::clicked, this, [this] { calls_ << QStringLiteral("send"); });
    link_ = new PlainLabelButton(QStringLiteral("SHOW THE LOG"));
    linkPointer(link_);
    connect(link_, &QAbstractButton::clicked, this, [this] { calls_ << QStringLiteral("log"); });
    controls->addWidget(tick_);
    controls->addWidget(ink_);
    controls->addWidget(link_);
    controls->addStretch();
    controls->addWidget(new RowIconButton(QStringLiteral("pencil"), QStringLiteral("Rename")));
    controls->addWidget(new RowIconButton(QStringLiteral("trash"), QStringLiteral("Delete")));
    column->addLayout(controls);

    auto* glyphs = new QHBoxLayout;
    glyphs->setContentsMargins(14, 0, 14, 0);
    glyphs->setSpacing(6);
    const QStringList names = symbolNames();
    // Positions 0, 3, 6 and so on are drawn in signal and the rest in ink, so both colours appear
    // along the line.
    for (qsizetype i = 0; i < names.size(); ++i)
        glyphs->addWidget(new StatusGlyph(names[i], i % 3 == 0 ? Theme::signal() : Theme::ink()));
    glyphs->addStretch();
    column->addLayout(glyphs);

    quiet_ = new QuietLine(QStringLiteral("Nothing to send yet"));
    column->addWidget(quiet_);
    column->setSpacing(0);
    addRows(column);
    // Takes up any spare height, so the rows stay together at the top when the window grows.
    column->addStretch();
    // Comes last, because the size hint counts only what has already been added to the column.
    resize(520, sizeHint().height());
}

// Appends one row and wires its selection to select(). An onSelect already in `fields` is
// overwritten. The column is this window's own layout, so the window owns the row and rows_ only
// points to it.
RoadbookRow* LookGallery::addRow(QVBoxLayout* column, RoadbookRow::Fields fields,
                                 QWidget* leading) {
    // Read before the push, so it is the place the row is about to take: 0 for the first. The
    // callback keeps this number, which stays right only while rows are neither removed nor
    // reordered.
    const int index = static_cast<int>(rows_.size());
    fields.onSelect = [this, index](RowModifiers modifiers) { select(index, modifiers); };
    auto* row = new RoadbookRow(std::move(fields), leading);
    rows_.push_back(row);
    column->addWidget(row);
    return row;
}

// Fills the list with its sample rows. The numbers in the callbacks ("delete 0", "FIX 1", "save
// 3") are written by hand and have to match the order of the addRow() calls; a row put in between
// shifts all those after it.
void LookGallery::addRows(QVBoxLayout* column) {
    // Makes a rename callback for a row that does not exist yet: the index is looked up in rows_
    // only when the callback runs, after addRow() has stored the row. Renaming row 0 to Melk
    // records "rename 0 Melk" and then changes its title.
    const auto renamer = [this](int index) {
        return [this, index](const QString& name) {
            calls_ << QStringLiteral("rename %1 %2").arg(index).arg(name);
            // A copy of the row's present fields, so that its selection and callbacks survive when
            // only the title changes.
            RoadbookRow::Fields changed = rows_[static_cast<std::size_t>(index)]->fields();
            changed.title = name;
            rows_[static_cast<std::size_t>(index)]->setFields(std::move(changed));
        };
    };
    // Makes a callback that records `what`. The text is captured by value, as the callback runs
    // long after addRows() has returned.
    const auto called = [this](QString what) { return [this, what] { calls_ << what; }; };

    RoadbookRow::Fields stage;
    stage.title = QStringLiteral("Krems to Melk along the Danube");
    stage.note = QStringLiteral("42 pins · replaces Wachau loop on the GPS");
    stage.tag = QStringLiteral("REPLACES");
    stage.facts = QStringLiteral("4 h 10 min · 612 m up");
    stage.distance = app::roadbookKm(86.43);
    stage.unit = QStringLiteral("KM");
    stage.onRename = renamer(0);
    stage.onDelete = called(QStringLiteral("delete 0"));
    stage.hoverWord = RoadbookRow::Word{QStringLiteral("SHOW"), called(QStringLiteral("show 0"))};
    addRow(column, std::move(stage), new GalleryNumber(1));

    RoadbookRow::Fields off;
    off.title = QStringLiteral("Wachau loop");
    off.note = QStringLiteral("planned 212 km · worst at pin 7");
    off.tag = QStringLiteral("OFF YOUR LINE");
    off.tagColor = Theme::signal();
    off.distance = app::roadbookKm(212);
    off.unit = QStringLiteral("KM");
    // Selected from the start without going through select(), so calls() is still empty when the
    // window opens. A plain click on another row clears it.
    off.selected = true;
    off.lockedHelp = QStringLiteral(
        "The GPS keeps this route in its own memory. Delete or rename it on the GPS, in Apps → "
        "Route Planner.");
    off.action = RoadbookRow::Word{QStringLiteral("FIX"), called(QStringLiteral("FIX 1"))};
    addRow(column, std::move(off),
           new StatusGlyph(QStringLiteral("exclamationmark.triangle"), Theme::signal()));

    RoadbookRow::Fields old;
    old.title = QStringLiteral("Wachau loop (2)");
    old.note = QStringLiteral("replaced by Wachau loop (3) · delete this trip on the GPS screen");
    old.tag = QStringLiteral("OLD");
    old.distance = app::roadbookKm(9.96);
    old.unit = QStringLiteral("KM");
    old.dimmed = true;
    old.standing = QStringLiteral("DELETE ON THE GPS SCREEN");
    // This row names its leading symbol in the fields and passes null for the leading widget; the
    // other rows pass a widget.
    old.leadingSymbol = QStringLiteral("clock.arrow.circlepath");
    addRow(column, std::move(old), nullptr);

    RoadbookRow::Fields file;
    file.title = QStringLiteral("Current");
    file.note = QStringLiteral(
        "the GPS ignores tracks · Current.gpx, which the GPS writes while it records and keeps "
        "for itself, so it is saved as a copy and never deleted from the unit · on the Internal "
        "Storage, beside the other tracks of this week's rides");
    file.tag = QStringLiteral("TRACK");
    file.distance = app::roadbookKm(1234.4);
    file.unit = QStringLiteral("KM");
    file.lockedHelp = QStringLiteral("The GPS's own file. This app leaves it alone.");
    file.onSave = called(QStringLiteral("save 3"));
    // Set by tickAndGlyph() while the arguments of addRow() are evaluated, so it is null until
    // that call has been made.
    CheckSquare* fileTick = nullptr;
    RoadbookRow* fileRow = addRow(column, std::move(file),
                                  tickAndGlyph(&fileTick, QStringLiteral("scribble.variable")));
    fileTick->setToolTip(
        QStringLiteral("Tick to save it as GPX. The GPS's own file is never deleted."));
    // With the row as context, the connection ends when the row is destroyed. As with the tick at
    // the top, the handler has to flip the box itself.
    connect(fileTick, &QAbstractButton::clicked, fileRow, [this, fileTick] {
        calls_ << QStringLiteral("tick 3");
        fileTick->setIsOn(!fileTick->isOn());
    });

    RoadbookRow::Fields gone;
    gone.title = QStringLiteral("Semmering pass and the long way back over the Wechsel");
    gone.note = QStringLiteral(
        "no longer in Route Planner · send it again, or remove it from "
        "this list");
    // The distance is left unset here, unlike in the rows above, while the unit is still given.
    gone.unit = QStringLiteral("KM");
    gone.dimmed = true;
    gone.onDelete = called(QStringLiteral("forget 4"));
    gone.action =
        RoadbookRow::Word{QStringLiteral("SEND AGAIN"), called(QStringLiteral("send again 4"))};
    addRow(column, std::move(gone),
           new StatusGlyph(QStringLiteral("arrow.uturn.backward"), Theme::ink()));
}

// Records the click, then works out each row's selection. With row 1 selected, a plain click on
// row 2 leaves only 2 selected, while a command click leaves both; a second command click on 2
// takes it out again. Shift is recorded but selects no range: alone, it acts as a plain click.
void LookGallery::select(int index, RowModifiers modifiers) {
    // Shift is written before command, so a click on row 2 with both held reads "select 2 shift
    // command", and one with neither reads "select 2".
    calls_ << QStringLiteral("select %1%2%3")
                  .arg(index)
                  .arg(modifiers.shift ? QStringLiteral(" shift") : QString())
                  .arg(modifiers.command ? QStringLiteral(" command") : QString());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        RoadbookRow::Fields fields = rows_[i]->fields();
        const bool clicked = static_cast<int>(i) == index;
        const bool next =
            modifiers.command ? (clicked ? !fields.selected : fields.selected) : clicked;
        // Rows whose selection stays the same are not given their fields again; a second plain
        // click on the only selected row changes none.
        if (next == fields.selected) continue;
        fields.selected = next;
        rows_[i]->setFields(std::move(fields));
    }
}

}  // namespace pathwright::look
