// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/main_window.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QImage>
#include <cstdint>

#include "async/background.h"
#include "log/log_button.h"
#include "log/start_steps.h"
#include "look/light_palette.h"
#include "look/paper.h"

namespace pathwright::app {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Pathwright"));
    setObjectName(QStringLiteral("main"));
    look::useLightPalette(this);
    resize(defaultSize);
    setMinimumSize(smallest);
}

void MainWindow::prepareFirstPaint() {
    // The picture is what the first paint writes whole: on an X server's shared memory, four
    // megabytes of pages the first writes fault in one by one (a thousand faults, a quarter of
    // the first paint). Made here, the paint finds it at its size and keeps it.
    winId();
    QBackingStore* store = backingStore();
    if (!store) return;
    store->resize(size());
    const auto* picture = dynamic_cast<const QImage*>(store->paintDevice());
    if (!picture || picture->isNull()) return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(picture->constBits()) & ~(page - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(picture->constBits()) +
                    static_cast<std::uintptr_t>(picture->sizeInBytes());
    // The kernel brings the pages in without writing them, so the paint may start meanwhile; a
    // kernel without MADV_POPULATE_WRITE refuses it, and the paint faults them in as before.
    Background::pool().start(
        [from, to] { ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE); });
}

void MainWindow::setContent(QWidget* content) {
    // The content is often covered whole by opaque children (the map), which then get the only
    // paints: any paint in this window counts, so the filter watches the application until one.
    if (!painted_) QCoreApplication::instance()->installEventFilter(this);
    setCentralWidget(content);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (!painted_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        painted_ = true;
        markStartStep("painting");
        QCoreApplication::instance()->removeEventFilter(this);
        // After this paint is done, so a listener sees the window drawn.
        QMetaObject::invokeMethod(this, &MainWindow::firstPainted, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

QWidget* makePlaceholderContent(std::function<void()> openLog) {
    auto* paper = new look::PaperBackground;
    paper->setObjectName(QStringLiteral("content"));
    auto* layout = new QGridLayout(paper);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->addWidget(new LogButton(std::move(openLog), paper), 0, 0,
                      Qt::AlignRight | Qt::AlignTop);
    return paper;
}

}  // namespace pathwright::app
