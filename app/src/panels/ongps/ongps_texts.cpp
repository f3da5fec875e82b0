// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/ongps/ongps_texts.h"

#include <fmt/format.h>

#include <cmath>

#include "device/byte_count.h"
#include "state/distance_text.h"

namespace pathwright::app::ongps {
namespace {

// Turns the connection, route, file and map records into the words and symbol names the tab shows.
// The functions keep nothing between calls, so they can run in any order. Those for one row have
// to agree: plannerNote, plannerTag, plannerTagIsSignal and plannerSymbol each test supersededBy
// before the route check, while itemStatus picks tag, symbol and note together. An absent optional
// means there is nothing to show, which is different from an empty string. The small helpers here
// build pieces used by several texts; lower() changes only ASCII letters, so the bytes of longer
// UTF-8 characters pass through untouched.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The same number format as the roadbook's, converted to std::string so that it can be joined to
// the other pieces.
std::string km(double value) { return app::roadbookKm(value).toStdString(); }

// Takes the note by value and extends that copy. Without a storage name the note comes back
// unchanged; with "SD card" the text "TRACK" would become "TRACK · on the SD card".
std::string withStorage(std::string note, const std::optional<std::string>& storage) {
    if (storage) note += " \u00b7 on the " + *storage;
    return note;
}

std::string pins(std::size_t count) { return std::to_string(count) + " pins"; }

}  // namespace

// Picks the line by the type of the state the connection holds. std::visit needs an overload for
// each alternative and one common return type, so a new connection state does not compile until it
// has its words here.
std::optional<std::string> quietLine(const Connection& connection) {
    struct Words {
        std::optional<std::string> operator()(const Connection::Searching&) const {
            return "Looking for the GPS\u2026";
        }
        std::optional<std::string> operator()(const Connection::Unplugged&) const {
            return "Plug the GPS into this computer with its USB cable to see what is on it.";
        }
        std::optional<std::string> operator()(const Connection::Reading&) const {
            return "Reading the GPS\u2026";
        }
        std::optional<std::string> operator()(const Connection::InUse& s) const {
            return s.app + " has locked the GPS. Quit it and the list appears here.";
        }
        // The failure's own text is shown word for word, without a lead or an ending added here.
        std::optional<std::string> operator()(const Connection::Failed& s) const { return s.text; }
        std::optional<std::string> operator()(const Connection::Ejected&) const {
            return "The GPS is ejected: unplug it now. It reads its GPX folder as it starts, so "
                   "what was sent is there once it is on. Plug it in again to see what is on it.";
        }
        std::optional<std::string> operator()(const Connection::Unidentified& s) const {
            // The product ID is cut to its low 16 bits and padded to four hex digits, the usual
            // form of a USB ID: 0x4c gives "USB 091e:004c". Without a product ID only the maker's
            // half can be named.
            const std::string named = s.productID
                                          ? fmt::format("USB 091e:{:04x}", *s.productID & 0xffff)
                                          : std::string("USB, Garmin's maker ID 091e");
            return "A Garmin is plugged in (" + named +
                   "), but the system is not reporting what it is, so Pathwright cannot open it. "
                   "Unplug it, wake it so its screen is on, and plug it in again.";
        }
        std::optional<std::string> operator()(const Connection::Ready&) const {
            // The one state without a line; an empty string instead would still count as a line to
            // show.
            return std::nullopt;
        }
    };
    return std::visit(Words{}, connection.state);
}

std::string shownMapName(const std::string& fileName) {
    // The length is tested first because size() - 4 would wrap round on a shorter name and make
    // substr throw. Only the copy being compared is lowered, so "Alps.IMG" gives "Alps" with its
    // capital kept. A name that is just ".img" gives an empty string.
    if (fileName.size() >= 4 && lower(fileName.substr(fileName.size() - 4)) == ".img")
        return fileName.substr(0, fileName.size() - 4);
    return fileName;
}

// Order and duplicates are kept, so each result stands at the index of its file name.
std::vector<std::string> shownMapNames(const std::vector<std::string>& fileNames) {
    std::vector<std::string> shown;
    shown.reserve(fileNames.size());
    for (const auto& name : fileNames) shown.push_back(shownMapName(name));
    return shown;
}

// The separator goes in front of each name but the first, so none trails: "A" and "B" give "A, B",
// one name stands alone and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& names, const std::string& by) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) text += (i ? by : "") + names[i];
    return text;
}

// Only a count of exactly one takes the singular; zero would read as the plural, so the heading
// makes sense only when something is missing.
std::string missingMapsTitle(std::size_t names) {
    return names == 1 ? "A MAP YOUR ROUTES NEED IS NOT ON THE GPS"
                      : "MAPS YOUR ROUTES NEED ARE NOT ON THE GPS";
}

// The names open the sentence, so the list has to hold at least one. They are joined as given: an
// ending such as ".img" must already be gone.
std::string missingMapsText(const std::vector<std::string>& names) {
    return joined(names) +
           " was on the GPS when you sent these routes. Any route it imports without it is "
           "calculated on other roads; those rows say so, their check means nothing and Fix is "
           "off for them. Drop the map's .gmapi or .img on the app and send it first.";
}

// The hint and the action come together, from two routes on, since showing several needs more than
// one. Below that the note is empty and the action absent.
StripText plannerStrip(std::size_t routes) {
    if (routes >= 2) return {"IN ROUTE PLANNER", "Ctrl-click to see several", "SHOW ALL"};
    return {"IN ROUTE PLANNER", "", std::nullopt};
}

StripText deletedTripsStrip() {
    return {"DELETED ON THE GPS", "the app still has these tracks", std::nullopt};
}

// The action's words follow the selection, not the number of logs: 0 selected gives "SAVE ALL", 3
// selected gives "SAVE 3 SELECTED". The note counts and measures what the caller passes in,
// whatever is selected.
StripText tripLogsStrip(std::size_t logs, double lengthKm, std::size_t selected) {
    return {"TRIP LOGS", std::to_string(logs) + " recorded \u00b7 " + km(lengthKm) + " km",
            selected == 0 ? "SAVE ALL" : "SAVE " + std::to_string(selected) + " SELECTED"};
}

// Each kind of unit uses one of the two counts: a watch looks at `items` for its hint and ignores
// `savedPlaces`, the others do the reverse. Neither offers an action.
StripText filesStrip(bool watch, std::size_t items, std::size_t savedPlaces) {
    if (watch)
        return {"COURSES ON THE WATCH", items >= 2 ? "Ctrl-click to see several" : "",
                std::nullopt};
    return {"FILES ON THE GPS", std::to_string(savedPlaces) + " saved places", std::nullopt};
}

// With no maps the note is only the folder's name; with maps it says where the listed ones lie.
// The remark about Garmin's own maps is made only for units that are not handhelds.
StripText mapsStrip(bool handheld, std::size_t maps) {
    std::string note;
    if (maps > 0)
        note = handheld ? "in the Garmin folder"
                        : "in the Map folder \u00b7 Garmin's own maps are not listed";
    else
        note = handheld ? "Garmin folder" : "Map folder";
    return {"MAPS ON THE GPS", note, std::nullopt};
}

std::string noPlannerRoutesLine() { return "The GPS has not imported any routes yet."; }

std::string noFilesLine(bool watch) {
    return watch ? "No courses on the watch yet. Drop a GPX file on TO SEND, or plan a trip, and "
                   "send it: it goes as a course."
                 : "No route or track files in the GPX folder.";
}

std::string noMapsLine(const std::string& mapPlace) {
    return "No map files in " + mapPlace + ". Drop a Garmin map (.img) on the app to send one.";
}

// The leading std::string makes the + operators join text, as two character pointers cannot be
// added. The brackets round the choice keep the final full stop outside it, so both endings get
// one.
std::string plannerLockedHelp(bool handheld) {
    return std::string(
               "The GPS keeps this route in its own memory. Delete or rename it on the "
               "GPS, in ") +
           (handheld ? "its list of saved routes" : "Apps \u2192 Route Planner") + ".";
}

// The first case that applies wins: replaced by another route, then a fix already sent, then a fix
// ready to send, then a route without a check, and last the verdict. The earlier cases tell the
// user what to delete, so they hide the verdict even when there is one. The names in them come
// from the route or from the fix state.
std::string plannerNote(const PlannerRoute& route, const FixState& fix,
                        bool detoursAreUnavoidable) {
    if (route.supersededBy)
        return "replaced by " + *route.supersededBy + " \u00b7 delete this trip on the GPS screen";
    // get_if gives null unless the fix is in this very state, so the two tests cannot both succeed
    // and control falls through for the other states.
    if (const auto* sent = std::get_if<FixState::WaitingOnGPS>(&fix.state))
        return sent->name +
               " is on the GPS as a file \u00b7 delete this trip on the GPS screen, then re-send";
    if (const auto* queued = std::get_if<FixState::Staged>(&fix.state))
        return queued->name +
               " is ready \u00b7 this trip has to go first, and only the GPS screen can delete it";
    // This return has to stay above the dereference below it. It also means that missing maps and
    // map advice are mentioned only for a route that has a check.
    if (!route.check) return pins(route.route.points.size()) + " \u00b7 calculated by the GPS";
    const kit::RouteCheck& check = *route.check;
    std::string note;
    switch (check.verdict) {
        case kit::RouteCheck::Verdict::follows:
            note = "matches your line, " + km(check.lineKm) + " km";
            break;
        case kit::RouteCheck::Verdict::close:
            note = "within " + km(check.gapKm) + " km of your line \u00b7 planned " +
                   km(check.lineKm) + " km";
            break;
        case kit::RouteCheck::Verdict::off:
            note = "planned " + km(check.lineKm) + " km";
            // The parts are added in turn, each with its own separator, so any of them may be
            // absent. With the worst leg at pin 4 and unavoidable detours the note ends " · worst
            // at pin 4 · no road on the GPS".
            if (check.worstLeg)
                note += " \u00b7 worst at pin " + std::to_string(check.worstLeg->pin);
            if (detoursAreUnavoidable) note += " \u00b7 no road on the GPS";
            break;
    }
    // Added after the switch, so it follows whichever verdict was given, a match included. The
    // names lose their ".img" first.
    if (!route.missingMaps.empty())
        note += " \u00b7 calculated without " + joined(shownMapNames(route.missingMaps));
    // Only whether there is advice matters here; its own text is not shown. Two fixes read
    // "corrected twice", three read "corrected 3 times".
    if (!route.mapAdvice.empty())
        note += " \u00b7 corrected " +
                (route.fixes == 2 ? std::string("twice") : std::to_string(route.fixes) + " times") +
                " \u00b7 no specialised map on the GPS";
    return note;
}

// A replaced route is "OLD" whatever its check says, and one without a check has no tag at all.
// The `off` case leaves the switch for the last return, which gives the function a result on each
// path.
std::optional<std::string> plannerTag(const PlannerRoute& route) {
    if (route.supersededBy) return "OLD";
    if (!route.check) return std::nullopt;
    switch (route.check->verdict) {
        case kit::RouteCheck::Verdict::follows:
            return "ON YOUR LINE";
        case kit::RouteCheck::Verdict::close:
            return "CLOSE";
        case kit::RouteCheck::Verdict::off:
            break;
    }
    return "OFF YOUR LINE";
}

// True just when plannerTag gives "OFF YOUR LINE", so the two conditions must be changed together.
// The check is tested before it is read, as a route may have none.
bool plannerTagIsSignal(const PlannerRoute& route) {
    return !route.supersededBy && route.check &&
           route.check->verdict == kit::RouteCheck::Verdict::off;
}

// A route without a check gets the same checkmark as one that follows its line or comes close;
// only its missing tag and its note set it apart.
std::string plannerSymbol(const PlannerRoute& route) {
    if (route.supersededBy) return "clock.arrow.circlepath";
    if (route.check && route.check->verdict == kit::RouteCheck::Verdict::off)
        return "exclamationmark.triangle";
    return "checkmark";
}

// Speaks up only for the two states in which the old trip has to be deleted on the unit first. A
// fix state is one alternative at a time, so a route with a standing never passes plannerCanFix.
std::optional<std::string> plannerStanding(const FixState& fix) {
    if (std::holds_alternative<FixState::Staged>(fix.state)) return "DELETE ON THE GPS SCREEN";
    if (std::holds_alternative<FixState::WaitingOnGPS>(fix.state))
        return "SENT \u00b7 DELETE ON THE GPS SCREEN";
    return std::nullopt;
}

bool plannerCanFix(const FixState& fix) {
    return std::holds_alternative<FixState::CanFix>(fix.state);
}

std::string deletedTripNote() {
    return "no longer in Route Planner \u00b7 send it again, or remove it from this list";
}

// The status picks tag, symbol and note in one assignment. The handheld, watch, waitingCourse and
// trackToFollow facts matter only for `stops` and `onGPS`; the other statuses read the same on
// each kind of unit.
ItemStatus itemStatus(const DeviceItem& item, const ItemFacts& facts) {
    using S = DeviceItem::Status;
    const std::string& file = item.file.name;
    const std::size_t points = item.points.size();
    ItemStatus s;
    switch (item.status) {
        case S::waiting:
            s = {"WAITING", "hourglass", pins(points) + " \u00b7 unplug the GPS to import"};
            break;
        case S::skipped:
            // The note is left empty here and filled by one of the three branches below. A
            // blocking trip comes first, even if the file has hold pins too, because it must be
            // deleted before a re-send. With no trip and 3 hold pins the note ends "re-send drops
            // its 3 extra pins".
            s = {"SKIPPED", "exclamationmark.triangle", ""};
            if (item.blockedBy)
                s.note = "the GPS skipped it: delete the trip " + *item.blockedBy +
                         " on the GPS screen, then re-send";
            else if (item.holdPins.empty())
                s.note = "the GPS skipped it \u00b7 re-send under a fresh name";
            else
                s.note = "the GPS rejected it \u00b7 re-send drops its " +
                         std::to_string(item.holdPins.size()) + " extra pins";
            break;
        case S::imported:
            // Tag and symbol stay the same whether or not the trip still exists; only the note
            // tells the two apart.
            s = {"LEFTOVER", "checkmark",
                 item.tripDeleted ? "imported, then its trip was deleted on the GPS \u00b7 "
                                    "leftover, safe to delete"
                                  : "already imported \u00b7 safe to delete"};
            break;
        case S::track:
            s = {"TRACK", "scribble.variable", "the GPS ignores tracks \u00b7 " + file};
            break;
        case S::basecamp:
            s = {"BASECAMP", "doc", pins(points) + " \u00b7 BaseCamp's file \u00b7 safe to delete"};
            break;
        case S::stops:
            // Off a handheld, saved places wait for an import as routes do, so they share the
            // WAITING tag but keep the pin symbol. The type is spelled out since a conditional
            // expression cannot choose between bare braces.
            s = facts.handheld ? ItemStatus{"STOPS", "mappin", "saved places \u00b7 " + file}
                               : ItemStatus{"WAITING", "mappin",
                                            "saved places \u00b7 unplug the GPS to import"};
            break;
        case S::onGPS:
            // The order matters: the watch is asked first, so a track on a watch is called a
            // course. `waitingCourse` counts only together with `watch`, and `trackToFollow` only
            // for an item of kind track. What is left is a route or places, described by pin count
            // and by where the unit lists it.
            if (facts.watch && facts.waitingCourse)
                s = {"WAITING", "hourglass",
                     "waiting in NewFiles: the watch takes it in when unplugged \u00b7 " + file};
            else if (facts.watch)
                s = {"COURSE", "flag.checkered",
                     "a course on the watch (Navigation \u2192 Courses) \u00b7 " + file};
            else if (item.kind == DeviceItem::Kind::track && facts.trackToFollow)
                s = {"TRACK", "scribble.variable",
                     "the track to follow, sent with its route \u00b7 " + file};
            else if (item.kind == DeviceItem::Kind::track)
                s = {"TRACK", "scribble.variable", "a track on the GPS \u00b7 " + file};
            else
                s = {"ON THE GPS", "checkmark",
                     pins(points) + " \u00b7 on the GPS, in " +
                         (facts.handheld ? "its list of saved routes"
                                         : "Apps \u2192 Route Planner")};
            break;
    }
    // Done once after the switch, so a new status gets its storage name without extra code. The
    // note is moved out and assigned back, not copied.
    s.note = withStorage(std::move(s.note), facts.storage);
    return s;
}

bool itemTagIsSignal(const DeviceItem& item) { return item.status == DeviceItem::Status::skipped; }

std::string protectedFileHelp() { return "The GPS's own file. This app leaves it alone."; }

// The unit's own files can be ticked as well, for saving only, which is why they have a text of
// their own here.
std::string tickHelp(bool protectedFile) {
    return protectedFile ? "Tick to save it as GPX. The GPS's own file is never deleted."
                         : "Tick to save or delete several at once";
}

std::string mapTitle(const DeviceFile& map) {
    // The last four characters, not bytes: a name may end in a long character.
    std::size_t end = map.name.size();
    // Steps back one byte at a time and counts only bytes that start a character; in UTF-8 the
    // following bytes have 10 as their top bits. "Alps.img" stops at 4 and gives "Alps". In
    // "a.imé" the last character takes two bytes but counts once, so "a" is left. A name of four
    // characters or fewer gives an empty string. Unlike shownMapName, this does not look at what
    // the ending is.
    for (int dropped = 0; end > 0 && dropped < 4;)
        if ((static_cast<unsigned char>(map.name[--end]) & 0xC0) != 0x80) ++dropped;
    return map.name.substr(0, end);
}

// The advice to tick the map in myMaps is kept for maps that are not Garmin's own. The storage
// name comes last, as in itemStatus.
std::string mapNote(const DeviceFile& map, const std::optional<std::string>& storage) {
    return withStorage(kit::formatByteCount(map.size) +
                           (map.isGarminsMap() ? " \u00b7 Garmin's own map"
                                               : " \u00b7 tick it in myMaps on the GPS"),
                       storage);
}

std::string mapMegabytes(std::uint64_t bytes) {
    // Divides as a floating-point number so that the result is rounded, not cut off: 10,000,000
    // bytes are 9.54 MiB and show as "10". A file under half a MiB shows as "0".
    return fmt::format("{:.0f}", static_cast<double>(bytes) / 1048576.0);
}

std::string garminsMapHelp() { return "Garmin's own map. This app leaves it alone."; }

// Without ticks the title carries no number, and saveButtonHelp, given the same count, asks for
// ticks. Two ticked files give "SAVE 2 AS GPX…".
std::string saveButtonTitle(std::size_t tickedFiles) {
    return tickedFiles == 0 ? "SAVE AS GPX\u2026"
                            : "SAVE " + std::to_string(tickedFiles) + " AS GPX\u2026";
}

std::string saveButtonHelp(std::size_t tickedFiles) {
    return tickedFiles == 0
               ? "Tick files to save them as GPX"
               : "Copies the ticked files to a place you choose. They stay on the GPS.";
}

// One file is named, several are only counted, and both leads run into the same ending: three give
// "3 ticked are the GPS's own files: saved as GPX, never deleted." The early return also keeps
// front() from being called on an empty list.
std::optional<std::string> protectedNote(const std::vector<DeviceItem>& tickedProtected) {
    if (tickedProtected.empty()) return std::nullopt;
    const std::string lead =
        tickedProtected.size() == 1
            ? tickedProtected.front().file.name + " is the GPS's own file"
            : std::to_string(tickedProtected.size()) + " ticked are the GPS's own files";
    return lead + ": saved as GPX, never deleted.";
}

// One route needs no number. Zero would read "RE-SEND 0 SKIPPED ROUTES", so the title is meant for
// when there is something to send.
std::string resendTitle(std::size_t resendable) {
    return resendable == 1 ? "RE-SEND SKIPPED ROUTE"
                           : "RE-SEND " + std::to_string(resendable) + " SKIPPED ROUTES";
}

std::string resendNote() { return "under fresh file names, then unplug the GPS"; }

std::string deleteNote(bool watch) {
    return watch ? "Ticked courses are copied to this computer, then removed from the watch."
                 : "Ticked files are copied to this computer, then removed from the GPS. Routes "
                   "already in Route Planner stay on the GPS.";
}

}  // namespace pathwright::app::ongps
