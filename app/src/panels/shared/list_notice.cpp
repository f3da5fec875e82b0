// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/shared/list_notice.h"

#include <QFontMetrics>
#include <QPainter>

#include "look/controls.h"
#include "look/theme.h"
#include "look/type.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

namespace {

// Paints a framed notice with a title, wrapped text and, when there is something to do, a button
// at the top right. set replaces the content as a whole, then places the button, asks for a new
// layout and repaints. heightForWidth and paintEvent share textWidth, the fonts and these gaps, so
// the height asked for fits the lines drawn; a change to one must be made in the other.
constexpr int padding = 10;
constexpr int titleGap = 4;

QFont noticeTitleFont() { return look::faceFont(Face::DinAlternate, 10.5, 1.3); }
QFont noticeTextFont() { return look::faceFont(Face::Regular, 11.5); }

}  // namespace

ListNotice::ListNotice(QString title, QString text, QString action, std::function<void()> perform,
                       QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    set(std::move(title), std::move(text), std::move(action), std::move(perform));
}

void ListNotice::set(QString title, QString text, QString action, std::function<void()> perform) {
    title_ = std::move(title);
    text_ = std::move(text);
    perform_ = std::move(perform);
    // A button needs both a label and something to run; lacking either, the old one is removed,
    // and the null pointer gives its room back to the text.
    if (action.isEmpty() || !perform_) {
        delete button_;
        button_ = nullptr;
    } else {
        if (!button_) {
            button_ = new look::PlainLabelButton(action, this);
            // Connected once per button. It reads perform_ at the click, so a later set can swap
            // the callback without connecting again.
            connect(button_, &QAbstractButton::clicked, this, [this] {
                if (perform_) perform_();
            });
            // A child added to a parent already on screen stays hidden until it is shown.
            button_->show();
        }
        button_->setText(action);
    }
    // A new label can change the button's width without any resize of the notice, so resizeEvent
    // alone would not move it.
    place();
    updateGeometry();
    update();
}

void ListNotice::setWarning(bool warning) {
    warning_ = warning;
    update();
}

int ListNotice::textWidth(int width) const {
    const int buttonWidth = button_ ? button_->sizeHint().width() + padding : 0;
    // At width 320 with a button 40 wide, 320 - 20 - 50 leaves 250; without a button it is 300.
    // The floor of 40 keeps a very narrow notice from wrapping to a zero or negative width.
    return std::max(40, width - 2 * padding - buttonWidth);
}

int ListNotice::heightForWidth(int width) const {
    const QFontMetrics title(noticeTitleFont());
    const QFontMetrics text(noticeTextFont());
    // The height of 10000 is only room to wrap in; the rectangle that comes back is as tall as the
    // lines need.
    const QRect wrapped =
        text.boundingRect(QRect(0, 0, textWidth(width), 10000), Qt::TextWordWrap, text_);
    return padding + title.height() + titleGap + wrapped.height() + padding;
}

// 320 is a nominal width; a layout asks heightForWidth for the height at the real one.
QSize ListNotice::sizeHint() const { return {320, heightForWidth(320)}; }

void ListNotice::resizeEvent(QResizeEvent*) { place(); }

void ListNotice::place() {
    if (!button_) return;
    const QSize hint = button_->sizeHint();
    button_->setGeometry(width() - padding - hint.width(), padding - 2, hint.width(),
                         hint.height());
}

void ListNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Theme::paperShade());
    painter.setPen(QPen(Theme::rule(), 1));
    // The half-pixel inset centres the one-pixel pen on whole pixels, so antialiasing does not
    // blur the frame.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    // Drawn after the frame so that it covers the frame's left edge.
    painter.fillRect(QRect(0, 0, 3, height()), warning_ ? Theme::signal() : Theme::ink());
    const QFontMetrics title(noticeTitleFont());
    painter.setFont(noticeTitleFont());
    painter.setPen(warning_ ? Theme::signal() : Theme::ink());
    painter.drawText(QRect(padding, padding, textWidth(width()), title.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, title_);
    painter.setFont(noticeTextFont());
    painter.setPen(Theme::inkSoft());
    painter.drawText(QRect(padding, padding + title.height() + titleGap, textWidth(width()),
                           height() - padding - title.height() - titleGap),
                     Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text_);
}

}  // namespace pathwright::app
