// SPDX-License-Identifier: GPL-3.0-or-later
// The baseline of the start-up benchmark: a bare QMainWindow program that says when its window
// was first painted, and marks the steps it shares with the program's start, as the program does
// under PATHWRIGHT_MARK_FIRST_PAINT.
//
// Built with PW_BARE_WORDS, it is the bare window with the words of the main window's first
// frame on a drive unit and nothing else: its menu titles, and each text of the panel and the map
// in the face, size and spacing the program draws it in, from one widget, the font configuration
// read on a thread of its own beside the application's making, as the program reads it. What
// the program takes beyond this is what its own content costs; what this takes beyond the bare
// window is the least the words cost.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QWidget>
#include <cstdio>

#include "log/start_steps.h"

#ifdef PW_BARE_WORDS
#include <fontconfig/fontconfig.h>

#include <QFont>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <thread>
#endif

namespace {

#ifdef PW_BARE_WORDS
// The program's faces as it finds them here (look/type.cpp), each with the same fallback.
enum class Face { regular, dinAlternate, dinCondensed };

struct Words {
    Face face;
    double pixels;
    double tracking;
    const char* text;
};

// The first frame's texts, top to bottom: the panel's header, tabs, drop card, controls and
// footer, then the map's notice, log button and switch.
constexpr Words firstFrame[] = {
    {Face::dinCondensed, 31, 1.2, "PATHWRIGHT"},
    {Face::dinCondensed, 17, 1.2, ".APP"},
    {Face::dinAlternate, 10, 2.4, "FOR GARMIN GPS"},
    {Face::dinAlternate, 12.5, 1.3, "DRIVESMART 66 CONNECTED"},
    {Face::regular, 11.5, 0, "83.41 GB free"},
    {Face::dinAlternate, 10.5, 1.4, "EJECT"},
    {Face::dinCondensed, 17, 0.9, "TO SEND"},
    {Face::dinCondensed, 17, 0.9, "PLAN"},
    {Face::dinCondensed, 17, 0.9, "ON THE GPS"},
    {Face::dinAlternate, 10.5, 0, "0"},
    {Face::dinCondensed, 17, 0.9, "HISTORY"},
    {Face::dinCondensed, 24, 1.4, "DROP A GPX FILE HERE"},
    {Face::regular, 12, 0, "Any GPX with tracks or routes, from Duneway, Gaia, Komoot,"},
    {Face::regular, 12, 0, "Calimoto or any other planner: each track becomes a route the"},
    {Face::regular, 12, 0, "GPS can navigate. Or a map: drop the .gmapi or .gmap you"},
    {Face::regular, 12, 0, "downloaded (Duneway, OpenMTBMap, Freizeitkarte...) and the"},
    {Face::regular, 12, 0, "app packs it into the one file the GPS reads. A ready-made .img"},
    {Face::regular, 12, 0, "or the zip around one works too."},
    {Face::dinAlternate, 10.5, 1.4, "CHOOSE A FILE"},
    {Face::dinAlternate, 10.5, 1.4, "PIN EVERY"},
    {Face::dinCondensed, 20, 0, "30 KM"},
    {Face::regular, 11, 0,
     "This GPS gets a pin at least every 250 km and at most 50 to a route (a longer"},
    {Face::regular, 11, 0, "one goes in parts), and each track as well, to follow."},
    {Face::dinCondensed, 23, 1.6, "NOTHING TO SEND YET"},
    {Face::dinAlternate, 9.5, 1.6, "PATHWRIGHT.APP"},
    {Face::dinAlternate, 9.5, 1.2, "VERSION 0.1.0"},
    {Face::dinAlternate, 10, 1.2, "NO MAP TILES \u00b7 SET A TILE SERVER\u2026"},
    {Face::dinAlternate, 10.5, 1.4, "PROBLEM? SEND THE LOG"},
    {Face::dinAlternate, 10.5, 1.4, "SATELLITE"},
    {Face::dinAlternate, 10.5, 1.4, "MAP"},
};

QFont fontFor(const Words& words) {
    QFont font;
    switch (words.face) {
        case Face::regular:
            font.setFamily(QStringLiteral("Lato"));
            font.setStyleName(QStringLiteral("Regular"));
            font.setWeight(QFont::Normal);
            break;
        case Face::dinAlternate:
            font.setFamily(QStringLiteral("OSP-DIN"));
            font.setStyleName(QStringLiteral("DIN"));
            font.setWeight(QFont::Normal);
            break;
        case Face::dinCondensed:
            font.setFamily(QStringLiteral("Roboto Condensed"));
            font.setStyleName(QStringLiteral("Bold"));
            font.setWeight(QFont::Bold);
            break;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    font.setPointSizeF(words.pixels * 72.0 / (screen ? screen->logicalDotsPerInchY() : 96.0));
    if (words.tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, words.tracking);
    font.setFamilies({font.family(), QStringLiteral("DejaVu Sans")});
    return font;
}
#endif

class Marked : public QWidget {
  protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Paint && !marked_) {
            marked_ = true;
            pathwright::app::markStartStep("painting");
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::fputs("first paint\n", stdout);
                    std::fflush(stdout);
                },
                Qt::QueuedConnection);
        }
        return QWidget::event(event);
    }

#ifdef PW_BARE_WORDS
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(Qt::black);
        int top = 8;
        for (const Words& words : firstFrame) {
            painter.setFont(fontFor(words));
            const int height = static_cast<int>(words.pixels) + 8;
            painter.drawText(QRect(16, top, width() - 32, height), Qt::AlignLeft | Qt::AlignVCenter,
                             QString::fromUtf8(words.text));
            top += height;
        }
    }
#endif

  private:
    bool marked_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    pathwright::app::markStartStep("program");
#ifdef PW_BARE_WORDS
    const std::jthread fontConfiguration([] { FcInit(); });
#endif
    QApplication application(argc, argv);
    pathwright::app::markStartStep("application");
    QMainWindow window;
    window.setWindowTitle("Bare");
#ifdef PW_BARE_WORDS
    for (const char* title : {"Pathwright", "File", "Help"})
        window.menuBar()->addMenu(QString::fromLatin1(title));
#endif
    window.setCentralWidget(new Marked);
    window.resize(1300, 820);
    window.show();
    pathwright::app::markStartStep("shown");
    return QApplication::exec();
}
