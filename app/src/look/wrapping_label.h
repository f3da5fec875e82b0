#pragma once

#include <QLabel>
#include <QString>
#include <vector>

namespace pathwright::look {

/// A QLabel of plain text that wraps at words and remembers the height it gave for each width
/// while its text, font and margins stay the same. A layout asks for the height again at every
/// activation as the window settles, and each answer of QLabel's shapes the whole text anew;
/// a long paragraph was shaped sixteen times for the main window's first frame.
class WrappingLabel : public QLabel {
  public:
    explicit WrappingLabel(const QString& text, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;

  private:
    struct Height {
        int width;
        int height;
    };
    // What QLabel's answer depends on; the answers are dropped when any of it changed.
    struct Inputs {
        QString text;
        QFont font;
        Qt::Alignment alignment;
        int margin = 0;
        int indent = 0;
        QMargins contents;
        bool operator==(const Inputs&) const = default;
    };
    Inputs inputs() const;

    mutable Inputs answeredFor_;
    mutable std::vector<Height> heights_;
};

}  // namespace pathwright::look
