// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <string>

namespace pathwright::app {

class AppModel;

/// The small outlined text button of the change line.
class OutlineChangeButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit OutlineChangeButton(const QString& title, QWidget* parent = nullptr);
    bool hovering() const { return hovering_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    bool hovering_ = false;
};

/// "CHANGE" and EDIT POINTS, TRIM, SPLIT, JOIN, enabled by how many history tracks are chosen.
class ChangeLine : public QWidget {
    Q_OBJECT
  public:
    /// What opens an edit; the track editing fills these. A button whose action is missing
    /// stays faint, so a click never seems to do something it does not.
    struct Actions {
        std::function<void(AppModel&)> startPointEdit;
        /// "trim", "split" or "join".
        std::function<void(AppModel&, const std::string& kind)> startChange;
        static Actions& table();
    };

    ChangeLine(AppModel& model, QWidget* parent = nullptr);
    OutlineChangeButton* button(int index) const { return buttons_[index]; }

  private:
    void refresh();

    AppModel& model_;
    OutlineChangeButton* buttons_[4] = {};
};

}  // namespace pathwright::app
