// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheets/history/history_sheets.h"

#include <fmt/format.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <filesystem>

#include "async/background.h"
#include "device/byte_count.h"
#include "log/build_info.h"
#include "look/controls.h"
#include "look/theme.h"
#include "look/type.h"
#include "state/app_model.h"
#include "state/history/history_keeper.h"
#include "state/history/history_text.h"
#include "state/update/updates.h"
#include "support/app_folders.h"

namespace pathwright::app {

using look::Face;
using look::Theme;
namespace fs = std::filesystem;

namespace {

// Makes a wrapping label in one font and colour. The colour goes in through a copy of the label's
// palette, which leaves its other roles as they were. The parent owns the label.
QLabel* text(const QString& words, const QFont& font, QColor colour, QWidget* parent) {
    auto* label = new QLabel(words, parent);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}

QFont titleFont() { return look::faceFont(Face::DinCondensed, 24, 0.6); }
QFont labelFont() { return look::faceFont(Face::DinAlternate, 9.5, 1.3); }
QFont sentenceFont() { return look::faceFont(Face::Regular, 12.5); }

// Shared background of the three sheets; each calls it from its own paintEvent, as the painter may
// only be opened on a widget while that widget is being painted.
void paintSheet(QWidget& sheet) {
    QPainter painter(&sheet);
    painter.fillRect(sheet.rect(), Theme::paper());
    painter.setPen(QPen(Theme::rule(), 1));
    // The half pixel inset puts the one pixel line on pixel centres and keeps the right and bottom
    // edges inside the widget.
    painter.drawRect(QRectF(sheet.rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// Installs the column as the sheet's own layout. A widget can have only one, so each sheet calls
// this once and adds everything else to the column returned.
QVBoxLayout* sheetColumn(QWidget* sheet) {
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(10);
    return column;
}

void styleField(QLineEdit* field) {
    field->setFont(look::faceFont(Face::Regular, 13));
    // Without the frame the shaded base colour alone marks the field, and the text margins below
    // keep the words off its edge.
    field->setFrame(false);
    QPalette colours = field->palette();
    colours.setColor(QPalette::Base, Theme::paperShade());
    colours.setColor(QPalette::Text, Theme::ink());
    field->setPalette(colours);
    field->setMinimumHeight(28);
    field->setTextMargins(6, 0, 6, 0);
}

}  // namespace

// Static and free of widgets, because measure() hands it to a background task; it works only on
// the path it is given and returns finished text.
std::string SettingsSheet::folderSize(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) return "Not there";
    std::uint64_t bytes = 0;
    std::int64_t tracks = 0;
    // The walk goes into subfolders and uses the error_code calls, so a failing step ends the loop
    // instead of throwing, and the sums reached by then are shown. Folders closed to the user are
    // skipped.
    for (fs::recursive_directory_iterator walk(
             folder, fs::directory_options::skip_permission_denied, error);
         !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (!walk->is_regular_file(error)) continue;
        // Each regular file adds to the size, history.json and the like included; only those
        // ending in ".gpx" add to the track count below. Three tracks and one list file read as "3
        // tracks" with the bytes of four files.
        bytes += walk->file_size(error);
        if (walk->path().extension() == ".gpx") ++tracks;
    }
    return fmt::format("{} {} \u00b7 {}", tracks, tracks == 1 ? "track" : "tracks",
                       kit::formatByteCount(bytes));
}

// Builds the rows from top to bottom, connects them, and only then calls refresh() and measure(),
// which need the labels and buttons to exist. The sheet keeps no settings of its own: each button
// goes to the model, and the model's signals bring the result back.
SettingsSheet::SettingsSheet(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setMinimumWidth(460);
    auto* column = sheetColumn(this);
    column->addWidget(text("SETTINGS", titleFont(), Theme::ink(), this));
    column->addWidget(text("HISTORY FOLDER", labelFont(), Theme::inkSoft(), this));
    // Left empty here; refresh() fills it, and takes the empty text as the sign that no folder has
    // been shown yet.
    folder_ = text({}, look::faceFont(Face::Medium, 13), Theme::ink(), this);
    folder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(folder_);
    // An ellipsis stands in until the first measurement comes back.
    size_ = text(QString::fromUtf8("\u2026"), sentenceFont(), Theme::inkSoft(), this);
    column->addWidget(size_);
    column->addWidget(
        text("Every track a GPS records is copied here as the GPS wrote it, with "
             "history.json beside it. Moving the folder takes every track, the "
             "list and the groups along.",
             sentenceFont(), Theme::inkSoft(), this));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(14);
    show_ = new look::PlainLabelButton("SHOW", this);
    choose_ = new look::InkButton(QString::fromUtf8("CHOOSE ANOTHER FOLDER\u2026"), this);
    default_ = new look::PlainLabelButton("BACK TO THE DEFAULT", this);
    buttons->addWidget(show_);
    buttons->addWidget(choose_);
    buttons->addWidget(default_);
    buttons->addStretch();
    column->addLayout(buttons);
    problem_ = text({}, sentenceFont(), Theme::signal(), this);
    column->addWidget(problem_);
    column->addWidget(text("UPDATES", labelFont(), Theme::inkSoft(), this));
    auto* updates = new QHBoxLayout;
    updates->setSpacing(4);
    checkUpdates_ = new look::CheckSquare(model_.updates().checksForUpdates(), this);
    checkUpdates_->setAccessibleName("Check for updates");
    updates->addWidget(checkUpdates_);
    auto* checkWords = text("Check for updates", sentenceFont(), Theme::ink(), this);
    updates->addWidget(checkWords, 1);
    column->addLayout(updates);
    column->addWidget(
        text(QString::fromStdString("At start and every hour, ask " + kit::BuildInfo::versionUrl() +
                                    " for a newer version. A copy installed as a package is "
                                    "updated by the package manager."),
             sentenceFont(), Theme::inkSoft(), this));
    auto* end = new QHBoxLayout;
    end->addStretch();
    done_ = new look::InkButton("DONE", this);
    end->addWidget(done_);
    column->addLayout(end);

    connect(show_, &QAbstractButton::clicked, this,
            [this] { model_.historyKeeper().showHistoryFolder(); });
    connect(choose_, &QAbstractButton::clicked, this,
            [this] { model_.historyKeeper().chooseHistoryFolder(); });
    connect(default_, &QAbstractButton::clicked, this,
            [this] { model_.historyKeeper().moveHistory(std::nullopt); });
    // The click flips the value the model holds, not what the box shows. The box is set from the
    // model in the updateChanged handler below, so a change made elsewhere shows here as well.
    connect(checkUpdates_, &QAbstractButton::clicked, this,
            [this] { model_.updates().setChecksForUpdates(!model_.updates().checksForUpdates()); });
    connect(&model_, &AppModel::updateChanged, this,
            [this] { checkUpdates_->setIsOn(model_.updates().checksForUpdates()); });
    // DONE only clears the flag in the history state; the sheet does not close itself.
    connect(done_, &QAbstractButton::clicked, this, [this] {
        model_.historyKeeper().edit([](HistoryState& s) { s.showSettings = false; });
    });
    connect(&model_, &AppModel::historyChanged, this, &SettingsSheet::refresh);
    connect(&model_, &AppModel::workingChanged, this, &SettingsSheet::refresh);
    refresh();
    // Needed beside refresh(): on the first call the folder label was empty, so refresh() did not
    // count the folder as moved and started no measurement.
    measure();
}

// Sums up the folder in the background, since walking a large history takes time, and writes the
// size label when the answer arrives. The path is copied into both lambdas, so the task does not
// read the model.
void SettingsSheet::measure() {
    const fs::path folder = model_.historyKeeper().historyFolder();
    Background::run(
        this, "measuring the history folder", [folder] { return folderSize(folder); },
        [this, folder](Background::Value<std::string> size) {
            // The folder may have changed while the walk ran. An answer for the old folder is
            // dropped, as is a task that brought no value; refresh() starts a new measurement when
            // the shown folder changes.
            if (!size || folder != model_.historyKeeper().historyFolder()) return;
            measured_ = *size;
            size_->setText(QString::fromStdString(measured_));
        });
}

// Brings the sheet in line with the model after each history or working change. It can run often,
// so it measures again only when the folder changed or a move has just ended.
void SettingsSheet::refresh() {
    const fs::path folder = model_.historyKeeper().historyFolder();
    const QString shown = QString::fromStdString(HistoryText::homeShort(folder));
    // Compared before the label is overwritten, as the label is the only record of the folder
    // shown last.
    const bool moved = folder_->text() != shown && !folder_->text().isEmpty();
    folder_->setText(shown);
    // The running work is known by its text, so this must stay equal to the words set where the
    // move starts. Other work only disables the buttons and leaves the size alone.
    const bool moving = model_.working() == std::optional<std::string>("Moving the history");
    const bool busy = model_.working().has_value();
    if (moving) size_->setText(QString::fromUtf8("Moving the history\u2026"));
    choose_->setEnabled(!busy);
    // There is nothing to go back to when the history already lies in the default folder.
    default_->setEnabled(!busy && folder != kit::AppFolders::tracks());
    const auto& problem = model_.historyKeeper().state().settingsProblem;
    problem_->setVisible(problem.has_value());
    problem_->setText(QString::fromStdString(problem.value_or("")));
    // The size label itself remembers that a move was going on. When the work ends it still reads
    // "Moving the history…" while moving is false, so the size is measured anew even if the folder
    // stayed the same, as after a failed move.
    if (moved || (!moving && size_->text() == QString::fromUtf8("Moving the history\u2026")))
        measure();
}

void SettingsSheet::paintEvent(QPaintEvent*) { paintSheet(*this); }

// The count of chosen tracks and the list of groups are read once, here. Nothing is connected to
// the model's signals, so the sheet shows the state of the moment it was made.
GroupSheet::GroupSheet(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setMinimumWidth(420);
    const auto chosen = model_.historyKeeper().chosenHistory().size();
    auto* column = sheetColumn(this);
    column->addWidget(text(chosen == 1 ? QString("PUT 1 TRACK IN A GROUP")
                                       : QString("PUT %1 TRACKS IN A GROUP").arg(chosen),
                           titleFont(), Theme::ink(), this));
    // Without any groups the heading would stand over nothing, so the sheet then starts with the
    // field for a new one.
    if (!model_.historyKeeper().state().historyGroups.empty()) {
        column->addWidget(text("INTO A GROUP THERE IS", labelFont(), Theme::inkSoft(), this));
        for (const auto& group : model_.historyKeeper().state().historyGroups) {
            // Only the name is put in capitals; a group "Alps" of four tracks reads "ALPS  ·  4".
            auto* button = new look::PlainLabelButton(
                QString::fromStdString(group.name).toUpper() +
                    QString::fromUtf8("  \u00b7  %1").arg(group.members.size()),
                this);
            column->addWidget(button, 0, Qt::AlignLeft);
            // The id is copied into the lambda, because the loop's reference into the model's
            // groups may no longer hold when the button is clicked. The empty second argument
            // means that no new name is given.
            connect(button, &QAbstractButton::clicked, this,
                    [this, id = group.id] { model_.historyKeeper().groupChosen(id, {}); });
        }
    }
    column->addWidget(text("OR A NEW ONE", labelFont(), Theme::inkSoft(), this));
    name_ = new QLineEdit(this);
    name_->setPlaceholderText("Group name");
    styleField(name_);
    column->addWidget(name_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new look::PlainLabelButton("CANCEL", this);
    make_ = new look::InkButton("MAKE THE GROUP", this);
    // The field starts empty and textChanged comes only with a change, so the button has to be
    // switched off by hand.
    make_->setEnabled(false);
    buttons->addWidget(cancel);
    buttons->addSpacing(14);
    buttons->addWidget(make_);
    column->addLayout(buttons);
    // Shared by the button and Return. Return reaches it even while the button is disabled, so the
    // test for an empty name is repeated here; a name of spaces alone does nothing.
    const auto make = [this] {
        const QString name = name_->text().trimmed();
        if (!name.isEmpty()) model_.historyKeeper().groupChosen(std::nullopt, name.toStdString());
    };
    connect(name_, &QLineEdit::textChanged, this,
            [this](const QString& now) { make_->setEnabled(!now.trimmed().isEmpty()); });
    connect(name_, &QLineEdit::returnPressed, this, make);
    connect(make_, &QAbstractButton::clicked, this, make);
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        model_.historyKeeper().edit([](HistoryState& s) { s.showGroupSheet = false; });
    });
}

void GroupSheet::paintEvent(QPaintEvent*) { paintSheet(*this); }

// Keeps its own copy of the group being renamed, so later changes to renamingGroup do not alter
// which group this sheet acts on. It may be empty; the sheet then still opens, but RENAME stays
// disabled.
RenameGroupSheet::RenameGroupSheet(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), group_(model.historyKeeper().state().renamingGroup) {
    setMinimumWidth(420);
    auto* column = sheetColumn(this);
    column->addWidget(text("RENAME THE GROUP", titleFont(), Theme::ink(), this));
    name_ = new QLineEdit(this);
    styleField(name_);
    if (group_) name_->setText(QString::fromStdString(group_->name));
    // With the old name selected, the first key typed replaces it.
    name_->selectAll();
    column->addWidget(name_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new look::PlainLabelButton("CANCEL", this);
    rename_ = new look::InkButton("RENAME", this);
    buttons->addWidget(cancel);
    buttons->addSpacing(14);
    buttons->addWidget(rename_);
    column->addLayout(buttons);
    const auto renameNow = [this] {
        const QString name = name_->text().trimmed();
        // Return calls this without asking the button, so both conditions are tested again.
        if (!group_ || name.isEmpty()) return;
        // An unchanged name only closes the sheet and skips the rename: "Alps " is trimmed to
        // "Alps" and counts as the same.
        if (name.toStdString() == group_->name) {
            model_.historyKeeper().edit([](HistoryState& s) { s.renamingGroup.reset(); });
            return;
        }
        model_.historyKeeper().renameGroup(*group_, name.toStdString());
    };
    const auto allowed = [this](const QString& now) {
        rename_->setEnabled(group_.has_value() && !now.trimmed().isEmpty());
    };
    // The name was set before textChanged was connected, so the button's first state is worked out
    // by a direct call.
    allowed(name_->text());
    connect(name_, &QLineEdit::textChanged, this, allowed);
    connect(name_, &QLineEdit::returnPressed, this, renameNow);
    connect(rename_, &QAbstractButton::clicked, this, renameNow);
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        model_.historyKeeper().edit([](HistoryState& s) { s.renamingGroup.reset(); });
    });
}

void RenameGroupSheet::paintEvent(QPaintEvent*) { paintSheet(*this); }

}  // namespace pathwright::app
