// The baseline of the start-up benchmark: a bare QMainWindow program that says when its window
// was first painted, as the program does under PATHWRIGHT_MARK_FIRST_PAINT.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QWidget>
#include <cstdio>

namespace {

class Marked : public QWidget {
  protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Paint && !marked_) {
            marked_ = true;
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
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Bare");
    window.setCentralWidget(new Marked);
    window.resize(1300, 820);
    window.show();
    return QApplication::exec();
}
