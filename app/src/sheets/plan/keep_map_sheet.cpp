// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheets/plan/keep_map_sheet.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <filesystem>

#include "device/byte_count.h"
#include "look/paper.h"
#include "look/theme.h"
#include "look/type.h"
#include "sheets/plan/plan_sheet.h"
#include "sheets/plan/sheet_dates.h"
#include "state/app_model.h"
#include "state/planner/planner.h"
#include "support/app_folders.h"
#include "update/app_location.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

namespace {

// For showing only: the home folder is passed along so the path can be put in its short form. The
// planner calls get map_, not this text.
QString keepHomePath(const std::string& path) {
    return QString::fromStdString(
        kit::AppLocation::logText(path, std::nullopt, kit::AppFolders::home().string()));
}

// Gives the folder without a closing slash: "/maps/alps.img" becomes "/maps".
std::string keepFolder(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

// Built at the first call and then kept, since fonts need the running application and this one is
// used both to measure and to paint. Both must use the same font, or the text would not fit the
// height worked out for it.
const QFont& choiceTitleFont() {
    static const QFont font = look::faceFont(Face::DemiBold, 13.5);
    return font;
}
const QFont& choiceNoteFont() {
    static const QFont font = look::faceFont(Face::Regular, 11.5);
    return font;
}

// Width of the round mark in pixels; with the gap below, the text of a choice starts at 14 + 9 =
// 23.
constexpr int choiceMark = 14;
constexpr int choiceGap = 9;

/// The file box: the path on at most two lines, its middle left out when it is longer.
class KeepFileBox : public QLabel {
  public:
    // The whole path stays in path_, because the label's own text may be a shortened one and could
    // not be lengthened again from there.
    KeepFileBox(const QString& path, QWidget* parent) : QLabel(parent), path_(path) {
        setTextFormat(Qt::PlainText);
        setFont(look::faceFont(Face::DemiBold, 12.5));
        setWordWrap(true);
        setContentsMargins(9, 7, 9, 7);
        setText(path);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, Theme::ink());
        setPalette(palette);
    }

  protected:
    // Chooses the text anew for each width. With 200 pixels a path of 380 is shown whole, as it is
    // within two lines of 200; one of 450 is cut in the middle to 400 less four average letters.
    // The start of the path and the file name stay readable.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        const int width = contentsRect().width();
        if (width <= 0) return;
        const QFontMetrics metrics(font());
        // Two lines' worth, less a little for where the lines break.
        const QString shown = metrics.horizontalAdvance(path_) <= 2 * width
                                  ? path_
                                  : metrics.elidedText(path_, Qt::ElideMiddle,
                                                       2 * width - metrics.averageCharWidth() * 4);
        // Setting a text makes the layout work again and may resize the label, so an unchanged
        // text is left alone to keep this from going round.
        if (shown != text()) setText(shown);
    }
    void paintEvent(QPaintEvent* event) override {
        {
            // The inner block ends this painter before QLabel opens its own; two painters cannot
            // be active on one widget. The box has to be painted first, or it would cover the
            // words.
            QPainter painter(this);
            painter.fillRect(rect(), QColor(255, 255, 255, 140));
            painter.setPen(QPen(Theme::withAlpha(Theme::ink(), 0.45f), 1));
            painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        QLabel::paintEvent(event);
    }

  private:
    QString path_;
};

/// The amber warning: a bold run and a regular run in one wrapping text.
class KeepWarning : public QLabel {
  public:
    // Rich text lets the bold and the regular part wrap together as one paragraph, which two
    // labels could not do.
    KeepWarning(const QString& note, QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::RichText);
        setWordWrap(true);
        setContentsMargins(15, 10, 12, 10);
        setFont(look::faceFont(Face::Regular, 13));
        const QFont bold = look::faceFont(Face::DemiBold, 13);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, Theme::ink());
        setPalette(palette);
        // Font name and note are escaped, since an "&" or "<" in them would be read as markup. All
        // three pieces go into one arg() call, so a "%1" inside a piece is not replaced in turn.
        setText(
            QStringLiteral("<span style=\"font-family:'%1'; font-weight:600;\">%2</span>%3")
                .arg(bold.family().toHtmlEscaped(),
                     QStringLiteral("If this file is deleted, renamed or moved, planning "
                                    "along the roads stops working"),
                     (QStringLiteral(" until you add the map again. ") + note).toHtmlEscaped()));
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.fillRect(rect(), Theme::withAlpha(Theme::amber(), 0.28f));
            // A solid bar, three pixels wide, over the pale wash; the left margin of 15 keeps the
            // words clear of it.
            painter.fillRect(QRect(0, 0, 3, height()), Theme::amber());
        }
        QLabel::paintEvent(event);
    }
};

}  // namespace

// A choice drawn by hand, with a round mark, a title and a note. A click does not change the mark:
// the sheet hears the click and calls setOn() on both choices, so the two stay opposite.
KeepChoice::KeepChoice(const QString& title, const QString& note, QWidget* parent)
    : QAbstractButton(parent), note_(note) {
    setText(title);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void KeepChoice::setOn(bool on) {
    on_ = on;
    update();
}

// Where the wrapped note goes, for a given width. heightForWidth() and paintEvent() both ask here,
// so the space reserved and the space painted agree. At a width of 400 the note wraps at 400 - 23
// = 377. The 10000 is only a height the note will not reach, and the width is held at 1 or more
// for a very narrow widget.
QRect KeepChoice::noteRect(int width) const {
    const int left = choiceMark + choiceGap;
    const int top = QFontMetrics(choiceTitleFont()).height() + 2;
    const QRect bounds =
        QFontMetrics(choiceNoteFont())
            .boundingRect(QRect(0, 0, std::max(1, width - left), 10000), Qt::TextWordWrap, note_);
    return {left, top, std::max(1, width - left), bounds.height()};
}

// QRect::bottom() is the last row inside, one less than top plus height: a note from 20 with
// height 30 has its bottom at 49, and the choice needs 50 rows.
int KeepChoice::heightForWidth(int width) const { return noteRect(width).bottom() + 1; }

QSize KeepChoice::sizeHint() const { return {400, heightForWidth(400)}; }

void KeepChoice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The ring is drawn with a pen 1.2 wide, half of it outside the shape, so an inset of 0.6
    // makes the outer edge run from 0 to exactly 14. It sits 2 lower than the top to line up with
    // the title.
    const QRectF mark(0.6, 2.6, choiceMark - 1.2, choiceMark - 1.2);
    painter.setPen(QPen(Theme::ink(), 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(mark);
    if (on_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::ink());
        // The centre of the ring: 7 across, and 2 + 7 = 9 down.
        painter.drawEllipse(QPointF(choiceMark / 2.0, 2 + choiceMark / 2.0), 3.5, 3.5);
    }
    const int left = choiceMark + choiceGap;
    painter.setPen(Theme::ink());
    painter.setFont(choiceTitleFont());
    painter.drawText(QRect(left, 0, width() - left, QFontMetrics(choiceTitleFont()).height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
    painter.setPen(Theme::inkSoft());
    painter.setFont(choiceNoteFont());
    painter.drawText(noteRect(width()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, note_);
}

// Looks at the folder and not the whole path, so a file that is itself called Downloads does not
// count, while folders inside Downloads do. Elsewhere the note is empty and the warning ends with
// its own sentence.
QString KeepMapSheet::placeNote(const std::string& path) {
    const std::string folder = keepFolder(path);
    return folder.find("/Downloads") != std::string::npos
               ? QStringLiteral("Downloads is a folder that gets tidied.")
               : QString();
}

// A negative size is raised to 0 before the cast, as -1 would turn into a huge unsigned number.
// Capitals come last, so the unit gets them too.
QString KeepMapSheet::sizeLabel(std::int64_t bytes) {
    return (QStringLiteral("THE MAP FILE \u00B7 ") +
            QString::fromStdString(
                kit::formatByteCount(static_cast<std::uint64_t>(std::max<std::int64_t>(bytes, 0)))))
        .toUpper();
}

QString KeepMapSheet::moveNote(const std::string& path) {
    return QStringLiteral("It leaves ") + keepHomePath(keepFolder(path)) +
           QStringLiteral(" and is kept in ") + keepHomePath(kit::AppFolders::maps().string()) +
           QStringLiteral(". Nothing is stored twice.");
}

// Builds the sheet from top to bottom. The choice passed in is only shown at the end, by
// setMove(), and nothing happens to the file before the main button is pressed.
KeepMapSheet::KeepMapSheet(AppModel& model, const kit::PlanningMap& map, bool move, QWidget* parent)
    : QWidget(parent), model_(model), map_(map), move_(move) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* sheet = new PlanSheet(QStringLiteral("PLAN"), 560, this);
    outer->addWidget(sheet);
    QVBoxLayout* rows = sheet->content();

    auto* title = new QLabel(QStringLiteral("KEEP THIS MAP FILE"), sheet);
    SheetDates::style(title, look::faceFont(Face::DinCondensed, 28, 1.2), Theme::ink());
    title->setContentsMargins(0, 16, 0, 0);
    rows->addWidget(title);
    intro_ = new QLabel(QString::fromStdString(map.name) +
                            QStringLiteral(" is ready to plan on. The planner reads the roads "
                                           "from this file every time you plan:"),
                        sheet);
    SheetDates::style(intro_, look::faceFont(Face::Regular, 13), Theme::ink());
    intro_->setWordWrap(true);
    intro_->setContentsMargins(0, 4, 0, 0);
    rows->addWidget(intro_);
    size_ = new SheetLabel(sizeLabel(map.bytes), sheet);
    rows->addWidget(size_);
    file_ = new KeepFileBox(keepHomePath(map.path), sheet);
    file_->setObjectName(QStringLiteral("mapFile"));
    // The box may show a shortened path, so the tool tip gives all of it. It is markup to keep the
    // path on one line, hence the escaping.
    file_->setToolTip(QStringLiteral("<p style='white-space:pre'>") +
                      QString::fromStdString(map.path).toHtmlEscaped() + QStringLiteral("</p>"));
    rows->addWidget(file_);
    rows->addSpacing(12);
    warning_ = new KeepWarning(placeNote(map.path), sheet);
    warning_->setObjectName(QStringLiteral("warning"));
    rows->addWidget(warning_);
    rows->addWidget(new SheetLabel(QStringLiteral("WHERE SHOULD IT LIVE?"), sheet));
    moveChoice_ = new KeepChoice(QStringLiteral("Move it to the app's Maps folder"),
                                 moveNote(map.path), sheet);
    moveChoice_->setObjectName(QStringLiteral("moveIt"));
    rows->addWidget(moveChoice_);
    rows->addSpacing(8);
    leaveChoice_ = new KeepChoice(QStringLiteral("Leave it where it is"),
                                  QStringLiteral("I will keep the file there myself."), sheet);
    leaveChoice_->setObjectName(QStringLiteral("leaveIt"));
    rows->addWidget(leaveChoice_);
    // Both choices go through setMove(), so one of them is always on; clicking the one already
    // chosen changes nothing.
    connect(moveChoice_, &QAbstractButton::clicked, this, [this] { setMove(true); });
    connect(leaveChoice_, &QAbstractButton::clicked, this, [this] { setMove(false); });
    rows->addSpacing(14);
    rows->addWidget(new look::Rule(false, Theme::rule(), 1, sheet));
    auto* after = new QLabel(
        QStringLiteral("Sending the map to the GPS does not need the file afterwards; planning "
                       "does."),
        sheet);
    SheetDates::style(after, look::faceFont(Face::Regular, 11.5), Theme::inkSoft());
    after->setWordWrap(true);
    after->setContentsMargins(0, 9, 0, 0);
    rows->addWidget(after);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 16, 0, 0);
    buttons->setSpacing(10);
    buttons->addStretch(1);
    notNow_ = new SheetBigButton(QStringLiteral("NOT NOW"), false, sheet);
    notNow_->setObjectName(QStringLiteral("notNow"));
    // Made without words, because they depend on the choice; setMove() puts them in.
    main_ = new SheetBigButton(QString(), true, sheet);
    main_->setObjectName(QStringLiteral("keepMain"));
    // Clears keepingMap and asks the planner for neither a move nor a stay, so the file is not
    // touched.
    connect(notNow_, &QAbstractButton::clicked, this,
            [this] { model_.planner().edit([](PlanState& s) { s.keepingMap.reset(); }); });
    connect(main_, &QAbstractButton::clicked, this, &KeepMapSheet::press);
    buttons->addWidget(notNow_, 0, Qt::AlignVCenter);
    buttons->addWidget(main_, 0, Qt::AlignVCenter);
    rows->addLayout(buttons);
    // Has to come last: it uses both choices and the main button, which must exist by now.
    setMove(move_);
}

// The one place where the choice changes, so marks, button words and move_ cannot drift apart.
void KeepMapSheet::setMove(bool move) {
    move_ = move;
    moveChoice_->setOn(move);
    leaveChoice_->setOn(!move);
    main_->setText(move ? QStringLiteral("MOVE IT AND PLAN") : QStringLiteral("LEAVE IT AND PLAN"));
    // The two wordings differ in length, so the layout is told to ask for the button's size again.
    main_->updateGeometry();
}

void KeepMapSheet::press() {
    // A second Return before the sheet has closed would move a file already on its way.
    if (pressed_) return;
    // Set before the planner is called, so that a press arriving during that call also returns at
    // once. It is not cleared afterwards: one sheet answers one press.
    pressed_ = true;
    // Reads the choice at the moment of the press; either way the planner gets the same map and
    // carries on from there.
    if (move_)
        model_.planner().moveMapIntoAppFolder(map_);
    else
        model_.planner().leaveMapInPlace(map_);
}

}  // namespace pathwright::app
