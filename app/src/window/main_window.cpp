#include "window/main_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>

#include "log/log_button.h"
#include "look/light_palette.h"
#include "look/paper.h"
#include "main/start_steps.h"

namespace pathwright::app {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Pathwright"));
    setObjectName(QStringLiteral("main"));
    look::useLightPalette(this);
    resize(defaultSize);
    setMinimumSize(smallest);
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
