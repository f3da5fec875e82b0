// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QString>
#include <optional>
#include <vector>

namespace pathwright::look {

/// A QLabel of plain text that wraps at words, with QLabel's own sizes worked out from one
/// shaping of its text while its text and font stay the same. QLabel shapes the whole text anew
/// for each answer: three to five times for its size hints, once more for every width a layout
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
    /// The text shaped once with its break opportunities, or nothing when it is not in one face
    /// or has line ends of its own.
    void shape() const;
    /// The size of the text laid out within this width, as QFontMetrics::boundingRect gives it
    /// with these flags.
    QSize textSize(int width, int flags) const;
    /// QLabel's size of the label for this width; a negative width asks for its preferred one.
    QSize sizeForWidth(int width) const;

    mutable Inputs answeredFor_;
    mutable std::vector<Height> heights_;
    mutable std::optional<QSize> hint_, minimumHint_;
    struct Shaped {
        struct Break {
            int position = 0;
            double x = 0;         // advance of the text before it
            double trimmedX = 0;  // the same without the blanks just before it
            double overhang = 0;  // how far the glyph before those blanks reaches past its advance
        };
        std::vector<Break> breaks;
        double lineHeight = 0;
    };
    mutable bool shapeTried_ = false;
    mutable std::optional<Shaped> shaped_;
};

}  // namespace pathwright::look
