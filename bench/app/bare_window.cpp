// The baseline of the start-up benchmark: a bare QMainWindow program that says when its window
// was first painted, and marks the steps it shares with the program's start, as the program does
// under PATHWRIGHT_MARK_FIRST_PAINT.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QWidget>
#include <cstdio>

#include "main/start_steps.h"

namespace {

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

  private:
    bool marked_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    pathwright::app::markStartStep("program");
    QApplication application(argc, argv);
    pathwright::app::markStartStep("application");
    QMainWindow window;
    window.setWindowTitle("Bare");
    window.setCentralWidget(new Marked);
    window.resize(1300, 820);
    window.show();
    pathwright::app::markStartStep("shown");
    return QApplication::exec();
}
