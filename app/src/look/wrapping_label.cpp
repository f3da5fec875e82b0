#include "look/wrapping_label.h"

#include <algorithm>

namespace pathwright::look {
namespace {

// A layout settles on a few widths; a handful kept covers them and stays quick to search.
constexpr std::size_t keptHeights = 8;

}  // namespace

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

WrappingLabel::Inputs WrappingLabel::inputs() const {
    return {text(), font(), alignment(), margin(), indent(), contentsMargins()};
}

int WrappingLabel::heightForWidth(int width) const {
    Inputs now = inputs();
    if (!(now == answeredFor_)) {
        answeredFor_ = std::move(now);
        heights_.clear();
    }
    const auto known = std::find_if(heights_.begin(), heights_.end(),
                                    [width](const Height& h) { return h.width == width; });
    if (known != heights_.end()) return known->height;
    const int height = QLabel::heightForWidth(width);
    if (heights_.size() == keptHeights) heights_.erase(heights_.begin());
    heights_.push_back({width, height});
    return height;
}

}  // namespace pathwright::look
