// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/delete_confirmations.h"

#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <functional>

#include "device/byte_count.h"
#include "state/app_model.h"
#include "state/history/history_keeper.h"
#include "state/unit_changes.h"

namespace pathwright::app::delete_confirmations {
namespace {

using Status = DeviceItem::Status;

// Ends each single-item message and stands as a complete sentence, so the text before it must end
// with a full stop and a space.
const char* const copyKept = "A copy is kept on this computer.";

// Puts a blank line between paragraphs and none before the first or after the last: "a" and "b"
// give "a", an empty line, "b". An empty list gives an empty string.
std::string joinedParagraphs(const std::vector<std::string>& paragraphs) {
    std::string text;
    for (const auto& p : paragraphs) text += (text.empty() ? "" : "\n\n") + p;
    return text;
}

/// An alert the sheet host holds as its content. The destructive button is never the default
/// and takes no Return: only a click (or Tab to it and Space) deletes; Return and Escape cancel.
QMessageBox* makeAlert(QWidget* parent, const std::string& title, const std::string& message,
                       const std::string& destructive, std::function<void()> confirm,
                       std::function<void()> cancel) {
    // The parent owns the box through Qt's object tree, so callers hand the pointer on and need
    // not delete it while the parent lives.
    auto* box = new QMessageBox(parent);
    // Shown inside the host's window-modal dialog, not as a window of its own.
    box->setWindowFlags(Qt::Widget);
    box->setObjectName(QStringLiteral("deleteAlert"));
    box->setIcon(QMessageBox::Warning);
    box->setText(QString::fromStdString(title));
    box->setInformativeText(QString::fromStdString(message));
    QPushButton* yes =
        box->addButton(QString::fromStdString(destructive), QMessageBox::DestructiveRole);
    // destructiveButton finds the button by this name, so the two strings must stay the same.
    yes->setObjectName(QStringLiteral("destructive"));
    // Push buttons in a dialog are auto-default unless told otherwise, and an auto-default button
    // with the focus answers Return. Without this, tabbing to the button and pressing Return would
    // delete.
    yes->setAutoDefault(false);
    yes->setDefault(false);
    QPushButton* no = box->addButton(QMessageBox::Cancel);
    no->setObjectName(QStringLiteral("cancel"));
    box->setDefaultButton(no);
    box->setEscapeButton(no);
    no->setFocus();
    // The box is also the connection's context, so both callbacks live as long as it does.
    // Whatever they capture by reference, here the app model, must outlive the box.
    QObject::connect(
        box, &QMessageBox::buttonClicked, box,
        [yes, confirm = std::move(confirm), cancel = std::move(cancel)](QAbstractButton* clicked) {
            // Only the destructive button confirms; a click on any other button counts as a
            // cancel, so a button added later would cancel until it gets a case here.
            if (clicked == yes)
                confirm();
            else
                cancel();
        });
    return box;
}

}  // namespace

// A single item is named, several are only counted: three items give "Delete 3 items from the
// GPS?".
std::string deleteTitle(const std::vector<DeviceItem>& items) {
    if (items.size() == 1) return "Delete " + items.front().name + " from the GPS?";
    return "Delete " + std::to_string(items.size()) + " items from the GPS?";
}

std::string deleteButton(std::size_t items) {
    return items == 1 ? "Delete" : "Delete " + std::to_string(items);
}

// Counts routes and tracks apart, makes one phrase for each kind that is present and joins them
// into a sentence that follows on from "The route goes from the GPS". Two routes and one track
// give "So do the other 2 parts and the track sent with it."
std::optional<std::string> alongText(const std::vector<DeviceItem>& along) {
    const auto routes = std::count_if(along.begin(), along.end(), [](const DeviceItem& i) {
        return i.kind == DeviceItem::Kind::route;
    });
    const auto tracks = std::count_if(along.begin(), along.end(), [](const DeviceItem& i) {
        return i.kind == DeviceItem::Kind::track;
    });
    std::vector<std::string> parts;
    if (routes == 1) parts.push_back("its other part");
    if (routes > 1) parts.push_back("the other " + std::to_string(routes) + " parts");
    if (tracks == 1) parts.push_back("the track sent with it");
    if (tracks > 1) parts.push_back("the " + std::to_string(tracks) + " tracks sent with them");
    // No value, rather than an empty string, lets callers leave out the space or the paragraph
    // that would go before the sentence.
    if (parts.empty()) return std::nullopt;
    // The verb follows the total and not the number of phrases: one route and one track make 2, so
    // "So do its other part and the track sent with it."
    std::string text = routes + tracks == 1 ? "So does " : "So do ";
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? " and " : "") + parts[i];
    return text + ".";
}

// The status picks the text first; the item's kind and what goes along with it count only for
// items that are on the GPS, the one status that leaves the switch without returning.
std::string deleteMessage(const DeviceItem& item, const std::vector<DeviceItem>& along) {
    switch (item.status) {
        case Status::waiting:
        case Status::skipped:
        case Status::basecamp:
            // The literal is wrapped in a std::string because copyKept is a plain pointer, and two
            // C strings cannot be joined with +.
            return std::string(
                       "The GPS has not imported this route yet, so it will not appear in "
                       "Route Planner. ") +
                   copyKept;
        case Status::imported:
            // Both texts say that only a leftover file goes; tripDeleted decides whether the user
            // is also told that the route is still on the GPS and where to delete it.
            return std::string(item.tripDeleted
                                   ? "Its trip was already deleted on the GPS; this only removes "
                                     "the leftover file. "
                                   : "Only this leftover file is removed. The route stays in "
                                     "Route Planner on the GPS; delete it there if you want it "
                                     "gone. ") +
                   copyKept;
        case Status::track:
            return std::string("The GPS does not use this track. ") + copyKept;
        case Status::stops:
            return std::string("These stops will not be added to the saved places on the GPS. ") +
                   copyKept;
        // Leaves the switch for the code below, which needs the kind as well as the status.
        case Status::onGPS:
            break;
    }
    if (item.kind == DeviceItem::Kind::track)
        return std::string("The track goes from the GPS with its file. ") + copyKept;
    std::string text = "The route goes from the GPS with its file.";
    if (const auto more = alongText(along)) text += " " + *more;
    return text + " " + copyKept;
}

// Builds the message as separate paragraphs: the names first, then those notes that apply to at
// least one item, and last the note on the copies, which is always there.
std::string deleteMessage(const std::vector<DeviceItem>& items,
                          const std::vector<DeviceItem>& along) {
    std::vector<std::string> paragraphs;
    std::string names;
    for (std::size_t i = 0; i < items.size() && i < 6; ++i)
        names += (i ? ", " : "") + items[i].name;
    // At most six names are listed, so a long selection cannot make the alert grow without limit.
    // Six items end in a full stop; eight end in " and 2 more."
    names += items.size() <= 6 ? "." : " and " + std::to_string(items.size() - 6) + " more.";
    paragraphs.push_back(names);
    const auto notImported = std::count_if(items.begin(), items.end(), [](const DeviceItem& i) {
        return i.status == Status::waiting || i.status == Status::basecamp;
    });
    if (notImported == 1)
        paragraphs.push_back(
            "1 of these is a route the GPS has not imported yet; it will not appear in Route "
            "Planner.");
    else if (notImported > 1)
        paragraphs.push_back(std::to_string(notImported) +
                             " of these are routes the GPS has not imported yet; they will not "
                             "appear in Route Planner.");
    // One imported item is enough for this paragraph, and it appears once however many there are.
    if (std::any_of(items.begin(), items.end(),
                    [](const DeviceItem& i) { return i.status == Status::imported; }))
        paragraphs.push_back(
            "Routes already imported stay in Route Planner on the GPS; only their leftover files "
            "go.");
    if (const auto more = alongText(along)) paragraphs.push_back(*more);
    paragraphs.push_back("A copy of each is kept on this computer.");
    return joinedParagraphs(paragraphs);
}

// Without a group the title is empty; deleteGroupAlert returns before asking for a title in that
// case.
std::string groupTitle(const std::optional<kit::HistoryGroup>& group) {
    return group ? "Delete the group " + group->name + "?" : std::string();
}

std::string groupMessage(const kit::HistoryGroup& group) {
    if (group.members.size() == 1) return "Its track stays in the history.";
    return "Its " + std::to_string(group.members.size()) +
           " tracks stay in the history, in any other groups they are in, and under BY DATE.";
}

// The name falls back to "this map" when there is no map, so the title can be built without
// checking first.
std::string mapTitle(const std::optional<DeviceFile>& map) {
    return "Delete " + (map ? map->name : std::string("this map")) + " from the GPS?";
}

std::string mapMessage(const DeviceFile& map) {
    return "The map (" + kit::formatByteCount(map.size) +
           ") is copied to this computer first, which takes a few minutes. The GPS stops offering "
           "it in myMaps after its next restart.";
}

// Returns nullptr when nothing is pending, so the caller must check before showing the result. The
// callbacks keep a reference to the model, which must outlive the alert.
QWidget* deleteItemsAlert(AppModel& model, QWidget* parent) {
    // The alert acts on the items it shows, even if the list changes behind it.
    const std::vector<DeviceItem> items = model.unitChanges().pendingDelete();
    if (items.empty()) return nullptr;
    // One item gets the message written for its status, several get the summary; front() is valid
    // because the empty list has already returned.
    const std::string message =
        items.size() == 1 ? deleteMessage(items.front(), model.unitChanges().goingWith(items))
                          : deleteMessage(items, model.unitChanges().goingWith(items));
    // The confirm callback holds its own copy of the items, while cancel empties the pending list
    // and deletes nothing.
    return makeAlert(
        parent, deleteTitle(items), message, deleteButton(items.size()),
        [&model, items] { model.unitChanges().confirmDelete(items); },
        [&model] { model.unitChanges().setPendingDelete({}); });
}

QWidget* deleteMapAlert(AppModel& model, QWidget* parent) {
    const std::optional<DeviceFile> map = model.unitChanges().pendingMapDelete();
    if (!map) return nullptr;
    return makeAlert(
        parent, mapTitle(map), mapMessage(*map), "Delete",
        [&model, file = *map] {
            // The pending entry is cleared before the delete begins; the callback's own copy of
            // the file keeps the map known after that.
            model.unitChanges().setPendingMapDelete(std::nullopt);
            model.unitChanges().confirmDeleteMap(file);
        },
        [&model] { model.unitChanges().setPendingMapDelete(std::nullopt); });
}

QWidget* deleteGroupAlert(AppModel& model, QWidget* parent) {
    const std::optional<kit::HistoryGroup> group = model.historyKeeper().state().deletingGroup;
    if (!group) return nullptr;
    // Confirm and cancel both end by resetting deletingGroup, so they share this step. It goes
    // through edit, as the state is changed by the keeper and not directly.
    const auto clear = [&model] {
        model.historyKeeper().edit([](HistoryState& s) { s.deletingGroup.reset(); });
    };
    return makeAlert(
        parent, groupTitle(group), groupMessage(*group), "Delete the Group",
        [&model, clear, g = *group] {
            // The group is passed from the callback's own copy, so the delete does not depend on
            // deletingGroup still being set.
            model.historyKeeper().deleteGroup(g);
            clear();
        },
        clear);
}

// Searches the alert's children by object name and gives nullptr for a null alert or one without
// such a button.
QPushButton* destructiveButton(QMessageBox* alert) {
    return alert ? alert->findChild<QPushButton*>(QStringLiteral("destructive")) : nullptr;
}

}  // namespace pathwright::app::delete_confirmations
