// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/notice_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "look/controls.h"
#include "look/paper.h"
#include "look/symbols.h"
#include "look/theme.h"
#include "look/type.h"
#include "panels/roadbook/text_line.h"
#include "platform/desktop.h"

namespace pathwright::app {
namespace {

using look::Face;
using look::Theme;

// Builds, lays out and paints the card for one notice, and copies the notice's path to the
// clipboard. The constructor creates the child widgets but no layout; the first setNotice()
// installs it, and until then heightForWidth() gives 0 and sizeHint() an invalid size. Each
// setNotice() stores the notice, which copyPath() and paintEvent() read later. A press of the copy
// button runs copyPath(), which changes the label through setCopied() and has later_ change it
// back. The close button only calls the dismiss callback: the card does not hide itself.
constexpr int cardCorner = 4;
// copyPath() turns this into whole milliseconds: 1.6 * 1000 gives 1600.
constexpr double copiedSeconds = 1.6;

// The card's close button: the xmark in soft ink, no chrome.
class DismissButton : public QAbstractButton {
  public:
    explicit DismissButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("dismiss"));
        setFixedSize(18, 18);
        setToolTip(QStringLiteral("Dismiss"));
        setFocusPolicy(Qt::NoFocus);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 10 by 10 symbol sits centred in the 18 by 18 button: 4 + 10 + 4 on each axis.
        look::paintSymbol(painter, QStringLiteral("xmark"), QRectF(4, 4, 10, 10), Theme::inkSoft());
    }
};

}  // namespace

// Members are initialised in the order the header declares them, so pathRow_ must stay declared
// before copy_ and path_, which take it as their parent.
NoticeCard::NoticeCard(std::function<void()> dismiss, QWidget* parent, Later later)
    : QWidget(parent),
      later_(std::move(later)),
      text_(new QLabel(this)),
      pathRow_(new QWidget(this)),
      copy_(new look::InkButton(QStringLiteral("COPY PATH"), pathRow_)),
      path_(new roadbook::TextLine(look::faceFont(Face::Regular, 10.5), Theme::inkSoft(), pathRow_,
                                   Qt::ElideMiddle)),
      close_(new DismissButton(this)) {
    setObjectName(QStringLiteral("noticeCard"));
    // The default argument is an empty function, and calling one throws, so a single-shot timer
    // takes its place.
    if (!later_)
        later_ = [](int ms, std::function<void()> run) { QTimer::singleShot(ms, std::move(run)); };
    text_->setObjectName(QStringLiteral("noticeText"));
    text_->setWordWrap(true);
    // Left to detect the format itself, a QLabel would render a notice that looks like markup as
    // rich text.
    text_->setTextFormat(Qt::PlainText);
    text_->setFont(look::faceFont(Face::Medium, 12.5));
    QPalette palette = text_->palette();
    palette.setColor(QPalette::WindowText, Theme::ink());
    text_->setPalette(palette);
    copy_->setObjectName(QStringLiteral("copyPath"));
    path_->setObjectName(QStringLiteral("noticePath"));

    connect(close_, &QAbstractButton::clicked, this, [dismiss = std::move(dismiss)] {
        if (dismiss) dismiss();
    });
    connect(copy_, &QAbstractButton::clicked, this, &NoticeCard::copyPath);
    setMaximumWidth(widest);
}

QAbstractButton* NoticeCard::copyButton() const { return copy_; }

// Must run only once: making the row with `this` installs it as the card's layout, which is what
// setNotice() tests for.
void NoticeCard::layOut() {
    auto* row = new QHBoxLayout(this);
    // The left margin leaves room for the 5 pixel stripe paintEvent() draws, so the text starts 11
    // pixels after it.
    row->setContentsMargins(16, 11, 10, 11);
    row->setSpacing(10);
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->addWidget(text_);
    auto* pathLayout = new QHBoxLayout(pathRow_);
    pathLayout->setContentsMargins(0, 0, 0, 0);
    pathLayout->setSpacing(10);
    pathLayout->addWidget(copy_, 0, Qt::AlignVCenter);
    pathLayout->addWidget(path_, 1, Qt::AlignVCenter);
    column->addWidget(pathRow_);
    row->addLayout(column, 1);
    row->addWidget(close_, 0, Qt::AlignTop);
}

void NoticeCard::setNotice(const Notice& notice) {
    // Compared before notice_ is overwritten, so the same notice set again leaves COPIED showing.
    if (notice != notice_) setCopied(false);
    notice_ = notice;
    // Laid out with its first notice: a hidden card's layout is still run whenever the window
    // is rendered for an effect, and measured its faces for the first frame to no purpose.
    if (!layout()) layOut();
    text_->setText(QString::fromStdString(notice.text));
    pathRow_->setVisible(notice.copyPath.has_value());
    if (notice.copyPath) {
        const QString path = QString::fromStdString(*notice.copyPath);
        path_->setText(path);
        copy_->setToolTip(path);
    }
    // New text can change the height the card needs, and isError the colour of its stripe, so both
    // a new layout and a repaint are asked for.
    updateGeometry();
    update();
}

void NoticeCard::copyPath() {
    if (!notice_.copyPath) return;
    Desktop::current().setClipboardText(QString::fromStdString(*notice_.copyPath));
    setCopied(true);
    // Each press its own reset, so a second press can be turned back by the first one's.
    QPointer<NoticeCard> card(this);
    // The guarded pointer goes null with the card, so a callback that fires after its destruction
    // does nothing.
    later_(static_cast<int>(copiedSeconds * 1000), [card] {
        if (card) card->setCopied(false);
    });
}

void NoticeCard::setCopied(bool copied) {
    copied_ = copied;
    copy_->setText(copied ? QStringLiteral("COPIED") : QStringLiteral("COPY PATH"));
    // The two labels differ in length, so the row has to ask the button for its size again.
    copy_->updateGeometry();
}

int NoticeCard::heightForWidth(int width) const {
    return layout() ? layout()->heightForWidth(width) : 0;
}

QSize NoticeCard::sizeHint() const {
    if (!layout()) return {};
    // The height depends on the width because the text wraps, so the width is capped first: a
    // layout asking for 600 gets 440 and the height for 440.
    const int width = std::min(widest, layout()->sizeHint().width());
    return {width, heightForWidth(width)};
}

void NoticeCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), cardCorner, cardCorner);
    // Without the clip, the paper and the square-ended stripe would fill the rounded corners.
    painter.setClipPath(card);
    look::paintPaper(painter, QRectF(rect()));
    painter.fillRect(QRectF(0, 0, 5, height()), notice_.isError ? Theme::signal() : Theme::ink());
}

}  // namespace pathwright::app
