// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/app_windows.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "log/log_button.h"
#include "window/pathwright_app.h"
#include "window_fixture.h"

namespace pathwright::app {
namespace {

// Opens the main and log windows through AppWindows, alone or under a whole PathwrightApp, with
// actions that only record what they are asked to do, and checks which windows exist, what reaches
// the app state and when the program ends. The log windows are counted among all of Qt's top-level
// widgets, so a second one shows up even if AppWindows has lost its pointer to it. Deleting a
// closed window and quitting both depend on Qt's events, so the tests send those events or run the
// loop themselves.
int visibleLogWindows() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (dynamic_cast<LogWindow*>(widget) && widget->isVisible()) ++count;
    return count;
}

class AppWindowsTest : public test::WindowTest {};

TEST_F(AppWindowsTest, OneLogWindowHoweverOftenItIsAskedFor) {
    AppWindows windows(recorded.actions());
    windows.show("main");
    QWidget* first = windows.show("log");
    windows.show("log");
    auto* button = windows.mainWindow()->findChild<QAbstractButton*>("logButton");
    ASSERT_NE(button, nullptr);
    // A third way to ask, by the main window's own button; it must find the window that is already
    // open.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(windows.logWindow(), first);
    EXPECT_EQ(visibleLogWindows(), 1);
    EXPECT_EQ(windows.show("nothing"), nullptr);
}

TEST_F(AppWindowsTest, AClosedLogWindowGoesAndComesBackNew) {
    AppWindows windows(recorded.actions());
    windows.show("log");
    windows.logWindow()->close();
    // With no event loop running, processEvents leaves deferred deletions queued, so they are sent
    // by hand; nullptr means for every receiver.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(windows.logWindow(), nullptr);
    windows.show("log");
    EXPECT_EQ(visibleLogWindows(), 1);
}

TEST_F(AppWindowsTest, FilesOpenedAtOnceGoToTheAppStateInOneCallInTheirOrder) {
    auto& application = *static_cast<QApplication*>(QCoreApplication::instance());
    PathwrightApp app(application, recorded.actions());
    // b comes before a, so a sorted list would fail the check.
    app.start({"/tmp/b.gpx", "/tmp/a.gpx"});
    QCoreApplication::processEvents();
    ASSERT_EQ(recorded.opened.size(), 1u);
    EXPECT_EQ(recorded.opened[0],
              (QList<QUrl>{QUrl::fromLocalFile("/tmp/b.gpx"), QUrl::fromLocalFile("/tmp/a.gpx")}));
    EXPECT_TRUE(logged("opened 2 files"));
    EXPECT_TRUE(app.windows().mainWindow()->isVisible());
}

// Inside the event loop, as the program runs: the program ends with the last window, and the
// scratch folders go at quit.
TEST_F(AppWindowsTest, ClosingTheMainWindowKeepsTheProgramWhileTheLogIsOpenAndTheLastQuits) {
    auto& application = *static_cast<QApplication*>(QCoreApplication::instance());
    PathwrightApp app(application, recorded.actions());
    app.start({});
    app.windows().show("log");
    int lastClosed = 0;
    QObject::connect(&application, &QGuiApplication::lastWindowClosed, [&] { ++lastClosed; });
    // Stays -1 if the timer's work does not run, which fails the check for 0 below.
    int afterMain = -1;
    int scratchBeforeQuit = -1;
    // Fires once exec() is running; a quit asked for before that would have no effect.
    QTimer::singleShot(0, [&] {
        app.windows().mainWindow()->close();
        // Gives a lastWindowClosed sent too early the chance to arrive before it is counted.
        QCoreApplication::processEvents();
        afterMain = lastClosed;
        scratchBeforeQuit = recorded.calls["removeScratch"];
        app.windows().logWindow()->close();
    });
    // Only a lost quit would need this.
    QTimer guard;
    guard.setSingleShot(true);
    // 7 differs from the 0 of a normal quit, so the status check tells the two endings apart.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(10000);
    const int status = QApplication::exec();

    EXPECT_EQ(status, 0);
    EXPECT_EQ(afterMain, 0);
    EXPECT_EQ(scratchBeforeQuit, 0);
    EXPECT_EQ(lastClosed, 1);
    EXPECT_EQ(recorded.calls["removeScratch"], 1);
}

}  // namespace
}  // namespace pathwright::app
