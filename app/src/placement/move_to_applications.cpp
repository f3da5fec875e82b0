// SPDX-License-Identifier: GPL-3.0-or-later
#include "placement/move_to_applications.h"

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "base/trash.h"
#include "finder/environment_roots.h"
#include "log/app_log.h"
#include "log/build_info.h"
#include "log/device_log_app.h"
#include "log/machine_facts.h"
#include "support/app_folders.h"
#include "support/settings.h"
#include "update/app_location.h"
#include "update/app_swap.h"
#include "update/updater.h"

namespace pathwright::app {
namespace {
namespace fs = std::filesystem;
using kit::AppLog;

// Offers to move the running app folder into a fixed folder under the user's home, and does the
// move. The offer reaches processes, alerts and the exit only through the functions held in a
// World, which World::system ties to the real machine. After a yes the order matters: other
// running copies must have quit before the target is replaced, the new copy must be in place
// before the old one goes to the Trash, and the log is flushed before the process exits. A failed
// move leaves the app running where it is.
bool under(const fs::path& path, const fs::path& folder) {
    const std::string p = kit::AppLocation::standard(path.string());
    const std::string f = kit::AppLocation::standard(folder.string());
    // The slash after the prefix keeps neighbours out: /home/a/opt2/x starts with /home/a/opt but
    // is not under it. A folder is not under itself either.
    return p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/';
}

// A folder whose app info cannot be read counts as not ours.
bool ours(const fs::path& app) {
    const auto info = kit::AppInfo::read(app);
    return info && info->identifier == kit::Updater::identifier;
}

// The other app folders of ours that run now, found by their programs in /proc.
std::vector<MoveToApplications::OtherCopy> runningCopies(const fs::path& proc) {
    std::vector<MoveToApplications::OtherCopy> found;
    std::error_code error;
    // Errors go to the error code instead of being thrown. If /proc cannot be opened the list is
    // empty, and an error midway ends the search with what was found so far.
    for (fs::directory_iterator it(proc, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Process folders have names made of digits only; the other entries of /proc are passed
        // over.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        // Without this the app would find itself and be asked to quit along with the others.
        if (pid == ::getpid()) continue;
        std::error_code unreadable;
        const fs::path exe = fs::read_symlink(it->path() / "exe", unreadable);
        // The link cannot be read for processes that have just ended or that belong to other
        // users; these are skipped.
        if (unreadable || exe.filename() != "pathwright") continue;
        const auto app = kit::Updater::appOf(exe);
        if (!app || !ours(*app)) continue;
        const auto info = kit::AppInfo::read(*app);
        // An empty version is stored as none, so the alert says "Another copy" rather than
        // "Version" with nothing after it.
        found.push_back({pid, info && !info->version.empty()
                                  ? std::optional<std::string>(info->version)
                                  : std::nullopt});
    }
    return found;
}

// A process that is gone or a zombie no longer runs.
bool stillRunning(const fs::path& proc, pid_t pid) {
    std::ifstream stat(proc / std::to_string(pid) / "stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The program name stands in parentheses and may contain spaces or a ')' itself, so the last
    // ')' is sought. The state letter comes two characters later, as in "123 (pathwright) Z".
    const auto end = line.rfind(')');
    // A line that cannot be parsed counts as running, which errs towards not moving the app.
    return end == std::string::npos || end + 2 >= line.size() || line[end + 2] != 'Z';
}

// Qt's alerts need an application; before the window's there is none, so one lives for the
// offer alone.
std::unique_ptr<QApplication> alertApplication() {
    if (QCoreApplication::instance()) return nullptr;
    // QApplication keeps references to argc and argv for its whole life, so they are static rather
    // than locals that end with this function.
    static int argc = 1;
    static char name[] = "pathwright";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

MoveToApplications::Answer askWithAlert(const MoveToApplications::Alert& alert) {
    // Declared before the box so that it is destroyed after it; a widget must not outlive the
    // application object.
    const auto application = alertApplication();
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Pathwright"));
    box.setIcon(QMessageBox::Question);
    box.setText(QString::fromStdString(alert.message));
    box.setInformativeText(QString::fromStdString(alert.informative));
    auto* first = box.addButton(QString::fromStdString(alert.firstButton), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Not Now"), QMessageBox::RejectRole);
    box.setDefaultButton(first);
    auto* dontAsk = new QCheckBox(QStringLiteral("Don't ask again"));
    box.setCheckBox(dontAsk);
    box.exec();
    // Closing the box without a choice counts as no. The check box is read whichever button was
    // pressed.
    return {box.clickedButton() == first, dontAsk->isChecked()};
}

void tellWithAlert(const std::string& message, const std::string& informative) {
    const auto application = alertApplication();
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Pathwright"));
    box.setIcon(QMessageBox::Warning);
    box.setText(QString::fromStdString(message));
    box.setInformativeText(QString::fromStdString(informative));
    box.addButton(QMessageBox::Ok);
    // Returns only when the user closes the box, so the message is seen before the caller goes on,
    // perhaps to exit.
    box.exec();
}

}  // namespace

std::string MoveToApplications::locationText() {
    return kit::MachineFacts::read(kit::EnvironmentRoots::fromEnvironment()).location;
}

// True for any app folder of ours wherever it lies; the place is not compared with
// destinationFolder.
bool MoveToApplications::runsFromInstallFolder() {
    const auto app = kit::Updater::runningApp();
    return app && ours(*app);
}

fs::path MoveToApplications::destinationFolder(const fs::path& home) {
    return home / ".local" / "opt";
}

MoveToApplications::World MoveToApplications::World::system() {
    World world;
    world.home = kit::AppFolders::home();
    world.settings = &kit::Settings::shared();
    world.runningApp = [] { return kit::Updater::runningApp(); };
    // The lambdas below take their own copies of this path, since the World outlives this
    // function.
    const fs::path proc = kit::EnvironmentRoots::fromEnvironment().proc;
    world.others = [proc] { return runningCopies(proc); };
    world.ask = askWithAlert;
    world.tell = tellWithAlert;
    // SIGTERM is a request that the other copy can handle in its own way. The result is not looked
    // at, because the caller polls for the process to end.
    world.askToQuit = [](pid_t pid) { ::kill(pid, SIGTERM); };
    world.running = [proc](pid_t pid) { return stillRunning(proc, pid); };
    world.wait = [](std::chrono::milliseconds step) { std::this_thread::sleep_for(step); };
    world.reopen = [](const fs::path& app) { return kit::AppSwap::reopen(app); };
    world.exit = [](int status) { std::exit(status); };
    world.keepUnder = kit::EnvironmentRoots::fromEnvironment().mountRoots;
    return world;
}

void MoveToApplications::offerIfNeeded() { offerIfNeeded(World::system()); }

void MoveToApplications::offerIfNeeded(const World& world) {
    // The package's copy and a build tree are no app folder: they are never offered a move.
    const auto bundle = world.runningApp();
    if (!bundle || !ours(*bundle)) return;
    const fs::path folder = destinationFolder(world.home);
    // Also makes sure that the running copy is not the target that the move is about to replace.
    if (under(*bundle, folder)) return;
    if (world.settings->value<bool>(dontAskKey).value_or(false)) return;
    const fs::path target = folder / appName;
    const std::vector<OtherCopy> others = world.others();

    Alert alert;
    alert.message =
        others.empty() ? "Move Pathwright to Applications?" : "Another Pathwright is still open";
    std::string base = "It is running from " + bundle->parent_path().filename().string() +
                       ". In Applications it is easy to find, and a new version replaces it "
                       "instead of adding another copy.";
    std::error_code error;
    // Looks at the entry itself without following a link, so even a link that leads nowhere is
    // announced as going to the Trash.
    if (fs::exists(fs::symlink_status(target, error))) {
        base += "\n\nThe Pathwright already in Applications";
        if (const auto info = kit::AppInfo::read(target); info && !info->version.empty())
            base += " (" + info->version + ")";
        base += " goes to the Trash.";
    }
    if (!others.empty()) {
        // The alert names only the first copy found, though all of them are asked to quit later.
        const std::string name =
            others.front().version ? "Version " + *others.front().version : "Another copy";
        alert.informative = name + " is open as well as this one (" + kit::BuildInfo::version() +
                            "). This one can quit it and take its place in Applications.\n\n" +
                            base;
        alert.firstButton = "Quit It and Move to Applications";
    } else {
        alert.informative = base;
        alert.firstButton = "Move to Applications";
    }

    const Answer answer = world.ask(alert);
    // Saved before the answer is acted on, so the choice holds after a yes as well as after a no.
    if (answer.dontAsk) world.settings->set(dontAskKey, true);
    if (!answer.first) {
        AppLog::note("left where it is: not moved to Applications");
        return;
    }

    if (!others.empty()) {
        AppLog::note("asking the other Pathwright that is open to quit");
        for (const auto& other : others) world.askToQuit(other.pid);
        const auto step = std::chrono::milliseconds(200);
        const auto anyRunning = [&] {
            for (const auto& other : others)
                if (world.running(other.pid)) return true;
            return false;
        };
        // Looks before each wait, so nothing is waited for when the copies are gone at once. A
        // quitWait of 1 second would allow five steps of 200 ms.
        for (auto waited = std::chrono::milliseconds(0); anyRunning() && waited < world.quitWait;
             waited += step)
            world.wait(step);
        // Asked again because the loop also ends when the time is up, and the last step may have
        // been enough for the copy to quit.
        if (anyRunning()) {
            AppLog::note("the other Pathwright did not quit; not moved to Applications");
            world.tell("The other Pathwright did not quit",
                       "Quit it yourself (it may be busy with the GPS), then open this one again.");
            AppLog::flush();
            world.exit(0);
            // world.exit is a replaceable function that may return; without this line the move
            // would then go ahead beside a running copy.
            return;
        }
    }

    if (auto moved = move(*bundle, target, world.keepUnder); !moved) {
        AppLog::error("could not move the app to " + target.string() + ": " + moved.error());
        world.tell("Pathwright could not be moved",
                   moved.error() +
                       "\n\nIt keeps running from here. To move it yourself, quit it and move it "
                       "to " +
                       folder.string() + " in the file manager.");
        return;
    }
    AppLog::note("moved to " + target.string() + "; opening it from there");
    // By now the app is already in its new place, so a failure here is only logged and this copy
    // exits all the same.
    if (auto reopened = world.reopen(target); !reopened)
        AppLog::error("could not arrange for " + target.string() +
                      " to open once this copy has quit: " + reopened.error() +
                      "; open it yourself");
    AppLog::flush();
    world.exit(0);
}

// Success is an empty result and failure a text for the user. Up to a successful install each
// failure returns early, so the running copy is not sent to the Trash unless the target is in
// place.
base::Result<void, std::string> MoveToApplications::move(const fs::path& running,
                                                         const fs::path& target,
                                                         const std::vector<fs::path>& keepUnder) {
    const fs::path folder = target.parent_path();
    std::error_code error;
    // A folder that already exists is not an error here.
    fs::create_directories(folder, error);
    if (error) return "could not make " + folder.string() + ": " + error.message();
    // One step where the file system trades two folders so; else the old one goes aside first.
    const bool oneStep = !kit::AppSwap::exchangeRefused(folder);
    if (auto placed = kit::AppSwap::install(running, target, kit::appDeviceLog(),
                                            "moving to Applications", oneStep);
        !placed)
        return placed.error().description();
    // A copy on a removable disk stays there, as does one the Trash cannot take.
    bool keep = kit::AppLocation::isOnAnotherVolume(running.string());
    // Each root can only turn keep on, never off: with /media among the roots, a copy in
    // /media/usb stays.
    for (const auto& root : keepUnder) keep = keep || under(running, root);
    if (!keep) {
        // A refusal by the Trash is noted but does not fail the move, as the new copy is already
        // installed.
        if (auto refused = base::toTrash(running))
            AppLog::note("left the copy in " + running.parent_path().string() + ": " + *refused);
    }
    return {};
}

}  // namespace pathwright::app
