#pragma once

#include <QLabel>
#include <QString>
#include <QTextLayout>
#include <memory>
#include <optional>
#include <vector>

namespace pathwright::look {

/// A QLabel of plain text that wraps at words, with QLabel's own sizes worked out from one
/// shaping of its text while its text and font stay the same. QLabel lays the whole text out
/// anew for each answer: five times for its size hints, once more for every width a layout
/// asks the height for as the window settles.
class WrappingLabel : public QLabel {
  public:
    explicit WrappingLabel(const QString& text, QWidget* parent = nullptr);
    ~WrappingLabel() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

  private:
    struct Height {
        int width;
        int height;
    };
    // What QLabel's answers depend on; the answers are dropped when any of it changed.
    struct Inputs {
        QString text;
        QFont font;
        Qt::Alignment alignment;
        int margin = 0;
        int indent = 0;
        QMargins contents;
        QSize minimum;
        int maximumWidth = 0;
        bool operator==(const Inputs&) const = default;
    };
    Inputs inputs() const;
    /// Whether this label is one whose sizes are worked out here; others get QLabel's.
    bool ownSizes() const;
    void follow() const;
    /// The size of the text laid out within this width, as QFontMetrics::boundingRect gives it.
    QSize textSize(int width) const;
    /// QLabel's size of the label for this width; a negative width asks for its preferred one.
    QSize sizeForWidth(int width) const;

    mutable Inputs answeredFor_;
    mutable std::vector<Height> heights_;
    mutable std::optional<QSize> hint_, minimumHint_;
    mutable std::unique_ptr<QTextLayout> layout_;
};

}  // namespace pathwright::look
