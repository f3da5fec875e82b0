// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QStaticText>
#include <QThreadPool>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "map/map_tiles.h"
#include "maps/garmin_map.h"

namespace pathwright::map {

/// The drawn tiles of one open Garmin map on the window: which tiles cover a view, their loads
/// in the background (a bounded number at once), coarser cached tiles standing in for missing
/// ones, the most recently used kept, and the place layer over them. Main thread only; only the
/// reading and drawing of one tile runs elsewhere.
class GarminTiles : public QObject, public MapTiles {
    Q_OBJECT

  public:
    struct Key {
        int z = 0;
        int x = 0;
        int y = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };
    struct Drawn {
        QImage image;  ///< null when no picture could be made
        std::vector<kit::GarminMapTile::Place> places;
    };
    struct Listed {
        Key key;
        Drawn drawn;
    };
    struct Shown {
        QRectF box;  ///< the dot and its label, in view points
        kit::GarminMapTile::Place place;
    };
    /// Reads one tile; may run on several threads at once and may throw.
    using Source = std::function<kit::GarminMapTile(int z, int x, int y)>;

    static constexpr int maxListed = 120;
    static constexpr int maxLoading = 16;
    static constexpr int maxCached = 160;
    /// The drawn tiles kept beyond those the view shows now, by their pictures' bytes: a
    /// minute of zooming would otherwise keep 160 pictures of a mebibyte each.
    static constexpr qint64 maxCachedBytes = qint64(40) << 20;
    static constexpr int fallbackLevels = 4;
    static constexpr int maxPlaces = 500;
    static constexpr int maxLabels = 140;

    /// Tiles of an open map; every load holds the map, so it closes after the last of them.
    GarminTiles(std::shared_ptr<const kit::GarminMap> map, std::string planMapId,
                QObject* parent = nullptr);
    /// Tiles from any source, named in log lines by mapName.
    GarminTiles(Source source, std::string mapName, std::string planMapId = {},
                QObject* parent = nullptr);
    /// Waits for the loads already drawing.
    ~GarminTiles() override;

    const std::string& planMapId() const { return planMapId_; }
    /// The open map the tiles come from; none for tiles of another source.
    const std::shared_ptr<const kit::GarminMap>& map() const { return map_; }
    const std::string& mapName() const { return mapName_; }
    int revision() const { return revision_; }
    int failedImages() const { return failedImages_; }

    /// The tiles to draw for a projected rectangle at a zoom: fallbacks (coarsest first), then
    /// the cached tiles of this zoom. Starts loads of the missing ones.
    std::vector<Listed> listing(const QRectF& covering, int zoom);
    /// Reads and draws every tile of the range now, on this thread (for still pictures).
    void prefill(const QRectF& covering, int zoom);
    /// The place categories left out of the place layer.
    void setHidden(std::set<std::uint8_t> categories);
    const std::set<std::uint8_t>& hidden() const { return hidden_; }
    /// The drawn place under a view point, from the last place pass.
    std::optional<kit::GarminMapTile::Place> placeAt(QPointF at, double reach) const;

    const std::vector<Shown>& placesShown() const { return placesShown_; }
    bool isCached(Key key) const { return tiles_.contains(key); }
    bool isLoading(Key key) const { return loading_.contains(key); }
    size_t cachedCount() const { return tiles_.size(); }
    /// The bytes of the pictures kept; a blank tile's picture is shared and costs none.
    qint64 cachedBytes() const { return bytes_; }
    size_t loadingCount() const { return loading_.size(); }
    /// Least recently used first.
    const std::vector<Key>& order() const { return order_; }

    /// The covering range of a rectangle at a zoom; nothing when it misses the world.
    struct Range {
        int x0, x1, y0, y1;
        int count() const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
    };
    static std::optional<Range> range(const QRectF& covering, int zoom);

    // MapTiles
    QColor land() const override;
    QColor water() const override;
    std::vector<MapTile> tiles(const QRectF& visible, int zoom) override;
    void drawPlaces(QPainter& painter, const std::vector<MapTile>& tiles, double webZoom,
                    const std::function<QPointF(Coordinate)>& screen, double left,
                    const std::vector<QRectF>& clear = {}) override;
    bool drawPlacesAgain(QPainter& painter, const std::function<QPointF(Coordinate)>& screen,
                         double left) override;
    std::optional<DrawnPlace> place(QPointF at, double reach) const override;

  signals:
    /// After every arrived tile and every prefill: the map redraws.
    void revisionChanged(int revision);

  private:
    std::vector<Listed> listing(const QRectF& covering, int zoom, bool withPlaces);
    void touch(Key key);
    void keep(Key key, Drawn drawn);
    void trim();
    static qint64 cost(const QImage& image);
    void request(Key key);
    void arrived(Key key, Drawn drawn);
    static Drawn load(const Source& source, Key key);
    struct Label {
        QString name;
        QSizeF size;
    };
    const Label& label(const QString& name, bool town);
    const QPixmap& dotPicture(std::uint8_t category, qreal ratio);
    QRect platePicture(const Label& text, bool town, qreal ratio);
    void drawLabel(QPainter& painter, const QRectF& plate, const Label& text, bool town,
                   qreal ratio);
    static constexpr double dotReach = 6;  // the dot's radius and half its ring

    std::shared_ptr<const Source> source_;
    std::shared_ptr<const kit::GarminMap> map_;
    std::string mapName_;
    std::string planMapId_;
    int revision_ = 0;
    std::unordered_map<Key, Drawn, KeyHash> tiles_;
    std::vector<Key> order_;
    qint64 bytes_ = 0;
    std::unordered_set<Key, KeyHash> loading_;
    std::unordered_set<Key, KeyHash> wanted_;
    std::unordered_set<Key, KeyHash> current_;   // this zoom's keys of the last listing
    std::unordered_set<Key, KeyHash> standIns_;  // the coarser tiles it drew under them
    std::vector<Shown> placesShown_;
    // Whether each place shown has its label, and the pass's ratio: what drawPlacesAgain needs.
    std::vector<bool> labelled_;
    qreal shownRatio_ = 0;
    int failedImages_ = 0;
    std::set<std::uint8_t> hidden_;
    QFont townFont_;
    QFont placeFont_;
    QHash<QString, Label> townLabels_;
    QHash<QString, Label> placeLabels_;
    std::map<std::pair<int, qreal>, QPixmap> dots_;
    // Every label's plate at the last pixel ratio, and where in the picture each lies.
    struct PlateAtlas {
        QImage image;
        QHash<QString, QRect> towns, others;
        int x = 0, y = 0, shelf = 0;
    } plates_;
    QThreadPool pool_;
};

}  // namespace pathwright::map
