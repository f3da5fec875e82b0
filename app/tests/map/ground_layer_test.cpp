// SPDX-License-Identifier: GPL-3.0-or-later
// The map's fixed stack of grounds: every ground is readied before any is painted, and only the
// top one that covers the view and those over it are painted, bottom first.
#include "map/ground_layer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <string>

#include "map/offline_camera.h"

namespace pathwright::map {
namespace {

// A ground that fills the view with its colour, or a band of it when it does not cover.
class Band : public GroundLayer {
  public:
    Band(char name, QColor colour, bool covering, std::string& log)
        : name_(name), colour_(colour), covering_(covering), log_(log) {}
    void prepare(const GroundFrame&) override { log_ += std::string("r") + name_; }
    bool covers(const GroundFrame&) const override { return covering_; }
    void paint(QPainter& painter, const GroundFrame& frame) override {
        log_ += std::string("p") + name_;
        const QSizeF size = frame.size;
        painter.fillRect(
            covering_ ? QRectF(QPointF(0, 0), size) : QRectF(0, 0, size.width() / 2, size.height()),
            colour_);
    }

  private:
    char name_;
    QColor colour_;
    bool covering_;
    std::string& log_;
};

TEST(GroundLayer, OnlyTheGroundsFromTheTopCoveringOneUpArePainted) {
    struct Case {
        const char* what;
        bool coversA, coversB, coversC;
        bool withB;
        const char* log;
        QRgb left, right;  // the view's left and right halves afterwards
    };
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255),
               grey = qRgb(9, 9, 9);
    const Case cases[] = {
        {"none covers: all, bottom first", false, false, false, true, "rArBrCpApBpC", blue, grey},
        {"the bottom covers", true, false, false, true, "rArBrCpApBpC", blue, red},
        {"the middle covers", true, true, false, true, "rArBrCpBpC", blue, green},
        {"the top covers", true, true, true, true, "rArBrCpC", blue, blue},
        {"a missing middle is skipped", true, false, false, false, "rArCpApC", blue, red},
        {"a missing middle under a covering top", true, false, true, false, "rArCpC", blue, blue},
    };
    OfflineCamera camera;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string log;
        Band a('A', QColor(red), c.coversA, log), b('B', QColor(green), c.coversB, log),
            top('C', QColor(blue), c.coversC, log);
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(grey);
        QPainter painter(&image);
        paintGrounds(painter, {camera, QSizeF(40, 20), 1, false},
                     {&a, c.withB ? &b : nullptr, &top});
        painter.end();
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(image.pixel(5, 10), c.left);
        EXPECT_EQ(image.pixel(35, 10), c.right);
    }
}

}  // namespace
}  // namespace pathwright::map
