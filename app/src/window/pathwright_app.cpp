// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/pathwright_app.h"

#include <QDBusConnection>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

#include "async/background.h"
#include "async/main_thread.h"
#include "log/app_log.h"
#include "log/start_steps.h"
#include "look/type.h"
#include "panels/shared/view_slots.h"
#include "platform/quit_signals.h"
#include "platform/session_bus.h"
#include "state/app_model.h"
#include "window/after_first_paint.h"
#include "window/content_view.h"
#include "window/program_style.h"

namespace pathwright::app {
namespace {

// A benchmark's mark of the first paint: one line on standard output when the variable is set.
void markFirstPaint(MainWindow* window) {
    if (!std::getenv("PATHWRIGHT_MARK_FIRST_PAINT")) return;
    QObject::connect(window, &MainWindow::firstPainted, window, [] {
        std::fputs("first paint\n", stdout);
        std::fflush(stdout);
    });
}

}  // namespace

PathwrightApp::PathwrightApp(QApplication& application, WindowActions actions, Later later)
    : windows_(std::move(actions), std::move(later)) {
    application.setQuitOnLastWindowClosed(true);
    // At quit, synchronously, so the scratch folders are gone before the process ends.
    connect(&application, &QCoreApplication::aboutToQuit, this, [this] {
        MainThread::guarded("remove scratch folders", [this] {
            if (windows_.actions().removeScratch) windows_.actions().removeScratch();
        });
    });
}

PathwrightApp::~PathwrightApp() {
    ViewSlots::table().calls.openLog = nullptr;
    // Its window gone unpainted, nothing is left to wait for.
    AfterFirstPaint::painted();
}

void PathwrightApp::start(const QStringList& paths) {
    if (AppModel::hasShared() && !windows_.mainWindow()) {
        ViewSlots::table().calls.openLog = [this] { windows_.show(QStringLiteral("log")); };
        windows_.setMainContent([] { return new ContentView(AppModel::shared(), false); });
    }
    const bool firstShow = !windows_.mainWindow();
    // main() may have held work back already; this also sets the limit on the wait.
    if (firstShow) AfterFirstPaint::expect();
    auto* main = static_cast<MainWindow*>(windows_.show(QStringLiteral("main")));
    markFirstPaint(main);
    if (firstShow)
        connect(main, &MainWindow::firstPainted, this, [] { AfterFirstPaint::painted(); });
    if (!paths.isEmpty()) openPaths(paths);
}

void PathwrightApp::openPaths(const QStringList& paths) {
    windows_.show(QStringLiteral("main"));
    if (paths.isEmpty()) return;
    QList<QUrl> urls;
    for (const auto& path : paths) urls << QUrl::fromLocalFile(path);
    kit::AppLog::note("opened " + std::to_string(urls.size()) +
                      (urls.size() == 1 ? " file" : " files"));
    // From the event loop, as a file manager's request arrives: the caller returns at once.
    QMetaObject::invokeMethod(
        this,
        [this, urls] {
            MainThread::guarded("open files", [&] {
                if (windows_.actions().open) windows_.actions().open(urls);
            });
        },
        Qt::QueuedConnection);
}

bool PathwrightApp::displayAvailable() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

int PathwrightApp::run(int argc, char** argv, const std::vector<std::string>& files,
                       WindowActions actions) {
    const bool busAbsent = SessionBus::skipWhereAbsent();
    // Beside the application's making, which does not need it.
    const std::jthread fontConfiguration = look::readFontConfiguration();
    QApplication application(argc, argv);
    markStartStep("application");
    // Without a session bus Qt still starts its bus thread and tries the address when the menu
    // bar is made, the window waiting on both; tried here on a thread of its own, the failed
    // connection is there when the menu bar asks. (With a bus, the connection is left to Qt, as
    // its delivery depends on the thread that makes it.)
    std::jthread busTried;
    if (busAbsent) busTried = std::jthread([] { QDBusConnection::sessionBus(); });
    QApplication::setStyle(new ProgramStyle);
    // The font database is read on the pool while the window is made, so its first text need
    // not wait for it (5 to 10 ms here).
    Background::run(
        &application, "the faces", [] { look::prepareFaces(); },
        [](const Background::Value<void>&) {});
    QApplication::setApplicationName(QStringLiteral("Pathwright"));
    QApplication::setDesktopFileName(QStringLiteral("pathwright"));
    SingleInstance instance;
    // Two starts at once: the one that lost the race to listen hands over after all.
    if (!instance.listen() && SingleInstance::handOver(files)) return 0;

    // The state watches for the unit from the start; it goes before the application does.
    AppModel::makeShared();
    struct ReleaseModel {
        ~ReleaseModel() { AppModel::releaseShared(); }
    } releaseModel;
    PathwrightApp app(application, std::move(actions));
    QuitSignals quitSignals;
    QObject::connect(&instance, &SingleInstance::filesHandedOver, &app, &PathwrightApp::openPaths);
    QStringList paths;
    for (const auto& file : files) paths << QString::fromStdString(file);
    app.start(paths);
    markStartStep("shown");
    const int status = QApplication::exec();
    // A quit before the first paint still does what waited for it.
    AfterFirstPaint::painted();
    // Background work still running ends while the model and the application are there.
    Background::pool().waitForDone();
    // The lines of the last moments, the clean-up's among them, are in the file before the end.
    kit::AppLog::flush();
    return status;
}

}  // namespace pathwright::app
