// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/program_style.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <optional>

namespace pathwright::app {
namespace {

// A standard icon of the style, read from it at the first question about its pictures.
class LaterIcon : public QIconEngine {
  public:
    // Only notes which icon to ask for; the style is not touched until a paint, pixmap or size
    // request reaches icon().
    LaterIcon(const QStyle* style, QStyle::StandardPixmap which) : style_(style), which_(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    // Asked as a button is laid out: the style's extension icons are never empty.
    bool isNull() override { return icon_ && icon_->isNull(); }
    QString key() const override { return QStringLiteral("pathwright.later"); }
    // The copy takes icon_ along, so a clone of an icon already read does not read it again.
    QIconEngine* clone() const override { return new LaterIcon(*this); }

  private:
    // Reads at most once per engine and keeps the result. If the style is already gone, an empty
    // icon is kept instead.
    const QIcon& icon() {
        if (!icon_) icon_ = style_ ? style_->standardIcon(which_) : QIcon();
        return *icon_;
    }

    // Goes null when the style is destroyed, which icon() checks before using it.
    QPointer<const QStyle> style_;
    QStyle::StandardPixmap which_;
    // No value means not read yet, which differs from a value holding an empty icon: isNull()
    // answers false for the first and true for the second.
    std::optional<QIcon> icon_;
};

}  // namespace

QIcon ProgramStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                 const QWidget* widget) const {
    if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton)
        return QIcon(new LaterIcon(baseStyle(), icon));
    return QProxyStyle::standardIcon(icon, option, widget);
}

}  // namespace pathwright::app
