// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <vector>

#include "map/web/tile_network.h"
#include "map/web/tile_templates.h"

namespace pathwright::map::web {

/// The raster tiles of one tile server for the view: asks the network for the view's tiles and
/// then a one-tile ring around them, drops what the view no longer needs, has them decoded off
/// the main thread and keeps decoded tiles in memory. A missing tile is stood in for by a cached
/// coarser one (up to four levels up) or by finer ones when zooming out. Tile bytes are outside
/// input: only images of at most 1024 × 1024 pixels are taken.
class WebTiles : public QObject {
    Q_OBJECT

  public:
    static constexpr int maxImageSide = 1024;
    static constexpr int standInLevels = 4;
    static constexpr qint64 firstBackoffMs = 30000;
    static constexpr qint64 lastBackoffMs = 30 * 60000;

    struct Options {
        qint64 memoryBytes = qint64(128) << 20;
        /// Milliseconds of a steady clock; tests give their own.
        std::function<qint64()> nowMs;
    };

    WebTiles(TileNetwork& network, TileTemplate tiles, Options options, QObject* parent = nullptr);
    ~WebTiles() override;

    const TileTemplate& tileTemplate() const { return template_; }
    QString host() const { return template_.host(); }

    /// The level drawn at a scale (view points per projected degree) on a screen of this ratio.
    int levelFor(double scale, double devicePixelRatio) const;
    /// The view is this projected rectangle at this scale: fetch what it lacks.
    void show(const QRectF& visible, double scale, double devicePixelRatio);

    /// One picture to draw: the part `source` of `image` over the projected rectangle `target`.
    struct Piece {
        TileKey key;
        QRectF target;
        QImage image;
        QRectF source;
        bool standIn = false;
    };
    /// What to draw for the last view, stand-ins first.
    std::vector<Piece> pieces();
    /// Every tile of the last view failed to come (not a 404, which is only blank).
    bool unreachable() const;

    /// For tests: fetches under way or waiting, tiles decoded in memory.
    int fetching() const { return static_cast<int>(tickets_.size()); }
    bool inMemory(TileKey key) const { return memory_.contains(key); }

  signals:
    /// A tile came (or failed): the view should be painted again.
    void arrived();

  private:
    struct Failure {
        qint64 retryAt = 0;
        qint64 backoff = 0;
    };
    qint64 now() const;
    void request(TileKey key, int priority, bool fresh);
    void received(TileKey key, bool fresh, TileAnswer answer);
    void failed(TileKey key, const QString& reason);
    void decoded(TileKey key, bool fromCache, QImage image);
    void refresh();
    void scheduleRetry();
    bool wantedNow(TileKey key) const;

    TileNetwork& network_;
    TileTemplate template_;
    Options options_;
    double ratio_ = 1;
    TileRange view_, ring_;
    QCache<TileKey, QImage> memory_;
    QHash<TileKey, std::uint64_t> tickets_;
    QSet<TileKey> blank_;  ///< answered 404: blank for this run
    QHash<TileKey, Failure> failures_;
    QTimer retry_;
};

}  // namespace pathwright::map::web
