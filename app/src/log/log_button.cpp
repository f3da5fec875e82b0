// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/log_button.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <future>
#include <memory>

#include "async/background.h"
#include "look/link_pointer.h"
#include "look/theme.h"
#include "look/type.h"

// Qt's blur, exported by Qt Widgets for its own effects and filters.
void qt_blurImage(QPainter* painter, QImage& image, qreal radius, bool quality, bool alphaOnly,
                  int transposed = 0);

namespace pathwright::app {
namespace {

constexpr double captionPixels = 10.5;
constexpr double captionTracking = 1.4;
constexpr int logButtonSide = 12;
constexpr int envelopeWidth = 13;
constexpr int envelopeHeight = 9;
constexpr int envelopeGap = 7;
const QString logButtonCaption = QStringLiteral("PROBLEM? SEND THE LOG");

// The button's drop shadow as Qt's drop shadow draws it, from the button's outline alone: the
// button fills its rectangle, so the shadow depends on its size only. Qt's own effect renders
// the whole button first to find that outline, and a widget rendered so makes its window deliver
// every pending move and resize first (the menus measure their items then): most of the first
// frame's cost of the button.
class OutlineShadow : public QGraphicsDropShadowEffect {
  public:
    /// `face` paints the button in its own coordinates.
    OutlineShadow(std::function<void(QPainter&)> face, QObject* parent)
        : QGraphicsDropShadowEffect(parent), face_(std::move(face)) {}

    /// Starts making the shadow of a button this large on the pool, for a paint to come.
    void prepare(QSize button) {
        const Key key = keyFor(layoutFor(QRect(QPoint(0, 0), button)));
        Made& shared = made();
        if ((!shared.picture.isNull() && shared.pictureFor == key) ||
            (shared.ahead.valid() && shared.aheadFor == key))
            return;
        auto task =
            std::make_shared<std::packaged_task<QImage()>>([key] { return shadowPicture(key); });
        shared.ahead = task->get_future();
        shared.aheadFor = key;
        Background::pool().start([task] { (*task)(); });
    }

  protected:
    void draw(QPainter* painter) override {
        const QPaintDevice* device = painter->device();
        // At other scales Qt's pixmaps are scaled too, and under a fading parent the button
        // fades as one picture: Qt's own way then.
        if (!device || device->devicePixelRatioF() != 1.0 || painter->opacity() != 1.0 ||
            painter->worldTransform().type() > QTransform::TxTranslate) {
            QGraphicsDropShadowEffect::draw(painter);
            return;
        }
        const Layout layout = layoutFor(sourceBoundingRect(Qt::DeviceCoordinates).toAlignedRect());
        const Key key = keyFor(layout);
        Made& shared = made();
        if (shared.picture.isNull() || shared.pictureFor != key) {
            shared.picture = QImage();
            if (shared.ahead.valid() && shared.aheadFor == key) {
                try {
                    shared.picture = shared.ahead.get();
                } catch (...) {
                    shared.picture = QImage();
                }
            }
            if (shared.picture.isNull()) shared.picture = shadowPicture(key);
            shared.pictureFor = key;
        }
        const QTransform kept = painter->worldTransform();
        painter->setWorldTransform(QTransform());
        painter->drawImage(layout.area.topLeft(), shared.picture);
        painter->setWorldTransform(kept);
        // The button straight onto the painter, as its own paint would, and as Qt's effect
        // copies it from its picture.
        painter->save();
        painter->setRenderHints(QPainter::RenderHints());
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        face_(*painter);
        painter->restore();
    }

  private:
    // Where the shadow's picture goes for a button in device pixels, and the button within it.
    struct Layout {
        QRect area;
        QRect button;
    };

    Layout layoutFor(QRect button) const {
        const QRect area = boundingRectFor(QRectF(button)).toAlignedRect();
        return {area, QRect(button.topLeft() - area.topLeft(), button.size())};
    }

    // All a shadow's picture depends on.
    struct Key {
        QSize size;
        QRect button;
        QPoint shift;
        qreal radius = 0;
        QColor colour;
        bool operator==(const Key&) const = default;
    };

    Key keyFor(const Layout& layout) const {
        return {layout.area.size(), layout.button, offset().toPoint(), blurRadius(), color()};
    }

    // The buttons' one picture, read and replaced on the main thread only: each window's button
    // is the same size.
    struct Made {
        QImage picture;
        Key pictureFor;
        std::future<QImage> ahead;
        Key aheadFor;
    };

    static Made& made() {
        static Made shared;
        return shared;
    }

    // The steps of Qt's drop shadow filter on a picture whose only opaque part is the button.
    static QImage shadowPicture(const Key& key) {
        QImage outline(key.size, QImage::Format_ARGB32_Premultiplied);
        outline.fill(0);
        {
            QPainter painter(&outline);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(key.button.translated(key.shift), Qt::black);
        }
        QImage blurred(key.size, QImage::Format_ARGB32_Premultiplied);
        blurred.fill(0);
        {
            QPainter painter(&blurred);
            qt_blurImage(&painter, outline, key.radius, false, true);
        }
        {
            QPainter painter(&blurred);
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(blurred.rect(), key.colour);
        }
        return blurred;
    }

    std::function<void(QPainter&)> face_;
};

void paintEnvelope(QPainter& painter, QRectF box, QColor colour) {
    painter.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 1.2, 1.2);
    QPainterPath flap;
    flap.moveTo(box.topLeft() + QPointF(0.8, 0.8));
    flap.lineTo(box.center().x(), box.top() + box.height() * 0.6);
    flap.lineTo(box.topRight() + QPointF(-0.8, 0.8));
    painter.drawPath(flap);
}

}  // namespace

LogButton::LogButton(std::function<void()> openLog, QWidget* parent)
    : HoverButton(logButtonCaption, captionPixels, parent) {
    setObjectName(QStringLiteral("logButton"));
    setFont(look::faceFont(look::Face::DinAlternate, captionPixels, captionTracking));
    setToolTip(QStringLiteral("Shows what the app and the GPS did, ready to email to support"));
    look::linkPointer(this);
    auto* shadow = new OutlineShadow([this](QPainter& painter) { paintFace(painter); }, this);
    shadow->setColor(QColor(0, 0, 0, 89));
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 3);
    setGraphicsEffect(shadow);
    connect(this, &QAbstractButton::clicked, this, [openLog = std::move(openLog)] {
        if (openLog) openLog();
    });
}

QSize LogButton::sizeHint() const {
    // The caption is the button's text in its font, measured once.
    return {logButtonSide + envelopeWidth + envelopeGap + titleWidth() + logButtonSide, height};
}

void LogButton::resizeEvent(QResizeEvent* event) {
    HoverButton::resizeEvent(event);
    // Sized as the window is laid out, before its first paint.
    if (auto* shadow = dynamic_cast<OutlineShadow*>(graphicsEffect())) shadow->prepare(size());
}

void LogButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintFace(painter);
}

void LogButton::paintFace(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ground = hovering() ? look::Theme::ink() : look::Theme::paper();
    const QColor figure = hovering() ? look::Theme::paper() : look::Theme::ink();
    painter.fillRect(rect(), ground);
    painter.setPen(QPen(look::Theme::ink(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    const double top = (height - envelopeHeight) / 2.0;
    paintEnvelope(painter, QRectF(logButtonSide, top, envelopeWidth, envelopeHeight), figure);
    painter.setPen(figure);
    painter.setFont(font());
    painter.drawText(QRect(logButtonSide + envelopeWidth + envelopeGap, 0, width(), height),
                     Qt::AlignLeft | Qt::AlignVCenter, logButtonCaption);
}

}  // namespace pathwright::app
