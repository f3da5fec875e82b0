// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <cstdint>
#include <vector>

class QPainter;
class QPixmap;

namespace pathwright::look {

/// One fibre of the paper: a short stroke from (x, y) to (x + length, y + dy).
struct Fibre {
    double x = 0;
    double y = 0;
    double length = 0;
    bool dark = false;
    double dy = 0;
};

/// The paper's fibres, drawn from a fixed seed so every window of one size shows the same
/// paper. The generator is a 64-bit xorshift; ranges are drawn without bias.
class PaperTexture {
  public:
    static constexpr std::uint64_t seed = 0x56E27EB562EDDF5D;

    explicit PaperTexture(std::uint64_t state = seed) : state_(state) {}

    /// The next raw value, which is also the new state.
    std::uint64_t next();
    /// A value in the closed range lo … hi, both ends included.
    double uniform(double lo, double hi);

    /// The fibres of a paper of this size: one per 260 square pixels, none for an empty or
    /// non-finite size.
    static std::vector<Fibre> fibres(QSizeF size);

  private:
    std::uint64_t state_;
};

/// Draws the paper of this size from (0, 0), stroke by stroke, without the cache; with `within`,
/// only that part of it.
void drawPaper(QPainter& painter, QSizeF size, const QRectF& within = {});

/// Paints the paper over the rectangle: the paper colour, then its fibres. A size painted
/// again is kept as a picture per size and device pixel ratio (the last few), so repaints only
/// copy pixels; the first paint at a size draws in place.
void paintPaper(QPainter& painter, const QRectF& rect);

/// Starts drawing the picture of the paper of this size on the pool, for a paint that is to come
/// (a window's first frame): that paint copies it rather than drawing the fibres itself, and
/// keeps it as a size painted again. A later call for another size replaces it.
void paintPaperAhead(QSizeF size, qreal ratio);

/// The most device rows one draw of a picture may cover and stay on the painting thread: Qt
/// spreads a taller draw over a pool of threads, which a window's first frame would start.
inline constexpr int rowsOnOneThread = 64;

/// `pixmap` drawn unscaled with its top-left at `topLeft` (on whole device pixels), in bands of
/// at most rowsOnOneThread device rows: the same pixels as one draw, from this thread alone.
void drawPixmapInBands(QPainter& painter, QPointF topLeft, const QPixmap& pixmap);

/// A widget whose background is the paper; children are drawn over it.
class PaperBackground : public QWidget {
  public:
    explicit PaperBackground(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A hairline, 1 or 2 pixels thick, stretching along its length and centred across it.
class Rule : public QWidget {
  public:
    Rule(bool vertical, QColor colour, int thickness = 1, QWidget* parent = nullptr);

    bool vertical() const { return vertical_; }
    QSize sizeHint() const override;

    /// Paints a hairline of this thickness centred in the rectangle across its length.
    static void paint(QPainter& painter, const QRectF& rect, bool vertical, QColor colour,
                      double thickness = 1);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool vertical_;
    QColor colour_;
    int thickness_;
};

}  // namespace pathwright::look
