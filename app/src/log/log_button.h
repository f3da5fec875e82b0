#pragma once

#include <QAbstractButton>
#include <functional>

namespace pathwright::app {

/// "PROBLEM? SEND THE LOG": the small button over the main window's map that opens the log
/// window. Ink on paper, paper on ink under the pointer.
class LogButton : public QAbstractButton {
  public:
    static constexpr int height = 26;

    explicit LogButton(std::function<void()> openLog, QWidget* parent = nullptr);

    bool hovering() const { return hovering_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    bool hovering_ = false;
};

}  // namespace pathwright::app
