// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/garmin/garmin_tiles.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "async/main_thread.h"
#include "log/app_log.h"
#include "look/symbols.h"
#include "look/theme.h"
#include "look/type.h"
#include "map/garmin/garmin_map_style.h"

namespace pathwright::map {
namespace {

using Place = kit::GarminMapTile::Place;

// Widens by dx on the left and on the right and by dy above and below, so a 10 × 10 dot grown by 1
// and 1 is 12 × 12.
QRectF grown(const QRectF& rect, double dx, double dy) { return rect.adjusted(-dx, -dy, dx, dy); }

// The rectangles a place pass has taken, bucketed in cells so that each test looks only at its
// neighbours: a view holds thousands of places that mostly collide.
class TakenRects {
  public:
    // Looks in each cell the rectangle reaches and tests the real rectangles there, so sharing a
    // cell is not yet a collision. Rectangles that only meet at an edge do not intersect.
    bool touches(const QRectF& rect) const {
        bool found = false;
        visit(rect, [&](std::int64_t cell) {
            const auto bucket = cells_.find(cell);
            if (bucket == cells_.end()) return;
            for (int index : bucket->second)
                if (rects_[size_t(index)].intersects(rect)) found = true;
        });
        return found;
    }
    // The rectangle is stored once and its index goes into each cell it reaches, so a long plate
    // is found from any of them.
    void add(const QRectF& rect) {
        const int index = int(rects_.size());
        rects_.push_back(rect);
        visit(rect, [&](std::int64_t cell) { cells_[cell].push_back(index); });
    }

  private:
    // A cell's side in the same units as the rectangles. One from 30 to 42 across reaches columns
    // 0 and 1, because 30 / 32 floors to 0 and 42 / 32 to 1.
    static constexpr double side = 32;
    template <class F>
    static void visit(const QRectF& rect, F f) {
        // The clamp comes before the cast, since converting a double beyond the integer's range is
        // undefined.
        const auto cell = [](double v) {
            return std::int64_t(std::floor(std::clamp(v, -1e9, 1e9) / side));
        };
        for (std::int64_t y = cell(rect.top()); y <= cell(rect.bottom()); ++y)
            for (std::int64_t x = cell(rect.left()); x <= cell(rect.right()); ++x)
                f(y * 100000007 + x);
    }
    std::vector<QRectF> rects_;
    std::unordered_map<std::int64_t, std::vector<int>> cells_;
};

}  // namespace

// The running hash is multiplied before each xor, so the place of z, x and y in the key counts and
// (z, x, y) differs in general from (z, y, x).
std::size_t GarminTiles::KeyHash::operator()(const Key& key) const noexcept {
    std::size_t h = std::hash<int>()(key.z);
    h = h * 1000003u ^ std::hash<int>()(key.x);
    return h * 1000003u ^ std::hash<int>()(key.y);
}

// The source lambda keeps its own share of the map, so loads can read it whatever becomes of map_.
// With a null map the name is empty and each tile is GarminMapTile::empty(). The parameter is
// moved from only in the body, after the delegated constructor has used it.
GarminTiles::GarminTiles(std::shared_ptr<const kit::GarminMap> map, std::string planMapId,
                         QObject* parent)
    : GarminTiles([map](int z, int x,
                        int y) { return map ? map->tile(z, x, y) : kit::GarminMapTile::empty(); },
                  map ? map->info().name : std::string(), std::move(planMapId), parent) {
    map_ = std::move(map);
}

// The source sits behind a shared pointer to const, so each load on the pool can hold a share of
// it instead of a copy.
GarminTiles::GarminTiles(Source source, std::string mapName, std::string planMapId, QObject* parent)
    : QObject(parent),
      source_(std::make_shared<const Source>(std::move(source))),
      mapName_(std::move(mapName)),
      planMapId_(std::move(planMapId)),
      townFont_(look::faceFont(look::Face::DemiBold, 11)),
      placeFont_(look::faceFont(look::Face::Medium, 10)) {
    pool_.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

// Jobs on the pool carry this object's pointer, so they are waited for before any member goes.
GarminTiles::~GarminTiles() { pool_.waitForDone(); }

QColor GarminTiles::land() const { return GarminMapStyle::land(); }
QColor GarminTiles::water() const { return GarminMapStyle::water(); }

// Finds the columns and rows the rectangle touches, on a square world that runs from -180 to 180
// both ways, with y upwards and row 0 at the top. At zoom 2 there are 4 tiles of 90 a side: x from
// -100 to 10 gives columns 0 to 2, and y from -20 to 100 gives rows 0 to 2. Either order of top
// and bottom will do. Nothing wraps round at ±180, and a rectangle wholly outside gives nothing.
std::optional<GarminTiles::Range> GarminTiles::range(const QRectF& covering, int zoom) {
    // The limit also keeps the shift below well inside an int.
    if (zoom < 0 || zoom > 24) return std::nullopt;
    const double minX = covering.left(), maxX = covering.right();
    const double minY = std::min(covering.top(), covering.bottom());
    const double maxY = std::max(covering.top(), covering.bottom());
    // A NaN would pass through the clamp below and make the cast to int undefined.
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) ||
        !std::isfinite(maxY))
        return std::nullopt;
    const int n = 1 << zoom;
    const double s = 360.0 / n;
    // Clamped as doubles first: a rectangle far outside the world must not overflow an int.
    const auto column = [n](double v) {
        // One tile beyond either end is kept on purpose: a rectangle wholly to the right gives
        // first column n, which stays above the last, n - 1, and is turned away below. An edge at
        // exactly 180 also gives n and is cut back to n - 1.
        return static_cast<int>(std::clamp(std::floor(v), -1.0, double(n)));
    };
    Range r{column((minX + 180) / s), column((maxX + 180) / s), column((180 - maxY) / s),
            column((180 - minY) / s)};
    r.x0 = std::max(r.x0, 0);
    r.y0 = std::max(r.y0, 0);
    r.x1 = std::min(r.x1, n - 1);
    r.y1 = std::min(r.y1, n - 1);
    if (r.x1 < r.x0 || r.y1 < r.y0) return std::nullopt;
    return r;
}

std::vector<GarminTiles::Listed> GarminTiles::listing(const QRectF& covering, int zoom) {
    return listing(covering, zoom, true);
}

std::vector<GarminTiles::Listed> GarminTiles::listing(const QRectF& covering, int zoom,
                                                      bool withPlaces) {
    const auto r = range(covering, zoom);
    // Returning here leaves the three sets as the last successful listing made them.
    if (!r || r->count() > maxListed) return {};
    std::vector<Listed> current;
    std::vector<Key> fallbacks;
    std::unordered_set<Key, KeyHash> wanted;
    for (int y = r->y0; y <= r->y1; ++y) {
        for (int x = r->x0; x <= r->x1; ++x) {
            const Key key{zoom, x, y};
            wanted.insert(key);
            if (const auto found = tiles_.find(key); found != tiles_.end()) {
                // A frame's listing leaves the places where they are: drawPlaces reads them.
                current.push_back(
                    {key, withPlaces ? found->second : Drawn{found->second.image, {}}});
                touch(key);
                continue;
            }
            // A tile is asked for once while it is loading. One turned away by the limit is not
            // queued anywhere; a later listing has to meet it again.
            if (!loading_.contains(key) && loading_.size() < size_t(maxLoading)) {
                loading_.insert(key);
                request(key);
            }
            // The nearest held ancestor stands in, each step up halving column and row: for zoom
            // 10, tile 523, 381 it tries 261, 190 at zoom 9, then 130, 95 at zoom 8. Zoom 0 is
            // never used.
            for (int up = 1; up <= fallbackLevels && zoom - up >= 1; ++up) {
                const Key parent{zoom - up, x >> up, y >> up};
                if (!tiles_.contains(parent)) continue;
                // Up to four neighbours share a parent one level up, and more share one further
                // up; it is listed once.
                if (std::find(fallbacks.begin(), fallbacks.end(), parent) == fallbacks.end())
                    fallbacks.push_back(parent);
                break;
            }
        }
    }
    // The sets are replaced only now, when the view is known whole. The requests made above are
    // queued, so they test their keys against this new set.
    wanted_ = std::move(wanted);
    current_.clear();
    for (const Listed& listed : current) current_.insert(listed.key);
    standIns_ = std::unordered_set<Key, KeyHash>(fallbacks.begin(), fallbacks.end());
    // Coarse pictures come first and the view's own tiles last, so that drawing in list order puts
    // the finer over the coarser.
    std::stable_sort(fallbacks.begin(), fallbacks.end(),
                     [](const Key& a, const Key& b) { return a.z < b.z; });
    std::vector<Listed> out;
    out.reserve(fallbacks.size() + current.size());
    // Fallbacks lend their picture only: their places belong to another zoom.
    for (const Key& key : fallbacks) out.push_back({key, Drawn{tiles_.at(key).image, {}}});
    for (Listed& listed : current) out.push_back(std::move(listed));
    return out;
}

std::vector<MapTile> GarminTiles::tiles(const QRectF& visible, int zoom) {
    std::vector<MapTile> out;
    for (Listed& listed : listing(visible, zoom, false))
        out.push_back({listed.key.z, listed.key.x, listed.key.y, std::move(listed.drawn.image)});
    return out;
}

// Stores or replaces a tile and keeps two rules that trim relies on: bytes_ is the sum of the
// costs of the tiles held, and order_ names each held tile once, the latest used at the end.
void GarminTiles::keep(Key key, Drawn drawn) {
    bytes_ += cost(drawn.image);
    if (const auto was = tiles_.find(key); was != tiles_.end()) {
        bytes_ -= cost(was->second.image);
        was->second = std::move(drawn);
    } else {
        tiles_.emplace(key, std::move(drawn));
    }
    touch(key);
}

void GarminTiles::trim() {
    // Least recently used first; past the count every tile may go, past the bytes only those
    // the view does not show now, so a view larger than the bound still draws whole.
    while (order_.size() > size_t(maxCached)) {
        bytes_ -= cost(tiles_.at(order_.front()).image);
        tiles_.erase(order_.front());
        order_.erase(order_.begin());
    }
    for (auto it = order_.begin(); bytes_ > maxCachedBytes && it != order_.end();) {
        // Tiles in use are stepped over, not moved, so their place in the order stays. If only
        // such tiles remain, the loop ends with the bytes still above the bound.
        if (wanted_.contains(*it) || current_.contains(*it) || standIns_.contains(*it)) {
            ++it;
            continue;
        }
        const auto found = tiles_.find(*it);
        bytes_ -= cost(found->second.image);
        tiles_.erase(found);
        it = order_.erase(it);
    }
}

// Moves the key to the end, or adds it if new. The search is linear over the held tiles.
void GarminTiles::touch(Key key) {
    if (const auto at = std::find(order_.begin(), order_.end(), key); at != order_.end())
        order_.erase(at);
    order_.push_back(key);
}

namespace {

// A tile its areas cover whole is kept as an opaque picture, the same pixels: drawing it is a
// copy instead of a blend of every pixel, several times faster at two device pixels a point.
QImage opaqueWhereCovered(QImage image) {
    // A null picture has another format and leaves here too.
    if (image.format() != QImage::Format_ARGB32_Premultiplied) return image;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // One pixel that is not fully opaque settles it, and the picture goes back unchanged.
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 255) return image;
    }
    // With alpha 255 a premultiplied pixel has the same 32 bits as an RGB32 one, so only the
    // format's name changes and no pixel is converted.
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

// The picture of every tile with nothing to draw (at sea, beyond the map): one, shared.
const QImage& blankTile() {
    // A function's static is initialised once even when several pool threads arrive together.
    // Copies share its data and so its cache key, by which cost knows them.
    static const QImage blank = [] {
        QImage image(GarminMapStyle::pixels, GarminMapStyle::pixels,
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }();
    return blank;
}

}  // namespace

// The shared blank picture counts nothing, however many tiles hold it, and neither does a failed
// one. A 512 × 512 picture at 4 bytes a pixel counts 1 048 576 bytes.
qint64 GarminTiles::cost(const QImage& image) {
    if (image.isNull() || image.cacheKey() == blankTile().cacheKey()) return 0;
    return image.sizeInBytes();
}

// Static and free of the cache's members, so it runs on a pool thread for request and on the
// caller's thread for prefill. Any exception becomes a null picture without places, which arrived
// counts as failed.
GarminTiles::Drawn GarminTiles::load(const Source& source, Key key) {
    // A tile that cannot be read or drawn shows plain; it is counted where it arrives.
    try {
        kit::GarminMapTile tile = source(key.z, key.x, key.y);
        // Places alone need no picture: the tile takes the blank one and keeps its places for
        // drawPlaces.
        if (tile.areas.empty() && tile.lines.empty())
            return Drawn{blankTile(), std::move(tile.places)};
        return Drawn{opaqueWhereCovered(GarminMapStyle::render(tile, key.z)),
                     std::move(tile.places)};
    } catch (...) {
        return {};
    }
}

void GarminTiles::request(Key key) {
    // Queued first, so a tile that scrolls away before its turn is never read.
    app::MainThread::post(this, [this, key] {
        // The key must leave loading_ here too, or listing would take it as under way and never
        // ask again.
        if (!wanted_.contains(key)) {
            loading_.erase(key);
            return;
        }
        app::Receiver receiver(this);
        std::shared_ptr<const Source> source = source_;
        // The job works on its copies of the key and the source. It passes the object's pointer on
        // but uses it only in the lambda posted back, so the cache is changed on the main thread
        // and needs no lock.
        pool_.start([this, key, source, receiver] {
            app::MainThread::guarded("a Garmin map tile", [&] {
                // The source is held here, so the map stays open until this load is done.
                auto drawn = std::make_shared<Drawn>(load(*source, key));
                app::MainThread::post(receiver,
                                      [this, key, drawn] { arrived(key, std::move(*drawn)); });
            });
        });
    });
}

// A failed tile is kept as well, with its null picture, so that listing finds it and does not ask
// for it at every frame.
void GarminTiles::arrived(Key key, Drawn drawn) {
    loading_.erase(key);
    if (drawn.image.isNull()) {
        ++failedImages_;
        // Logs the 1st, 100th, 200th failure and so on, so a broken map does not flood the log.
        if (failedImages_ == 1 || failedImages_ % 100 == 0)
            kit::AppLog::error("map: a tile of " + mapName_ +
                               " could not be drawn into an image (" +
                               std::to_string(failedImages_) + " so far); its area shows plain");
    }
    // The tile is stored before the trim, so the bounds are checked with it counted, and the
    // signal comes last, when listeners can already find it.
    keep(key, std::move(drawn));
    trim();
    ++revision_;
    emit revisionChanged(revision_);
}

// Loads the range at once on the calling thread, reading again even tiles already held, and
// signals once at the end. It does not touch current_, so drawPlaces shows these places only after
// a listing has named their tiles.
void GarminTiles::prefill(const QRectF& covering, int zoom) {
    const auto r = range(covering, zoom);
    if (!r) return;
    for (int y = r->y0; y <= r->y1; ++y) {
        for (int x = r->x0; x <= r->x1; ++x) {
            const Key key{zoom, x, y};
            keep(key, load(*source_, key));
        }
    }
    ++revision_;
    emit revisionChanged(revision_);
}

// A ratio of 0 matches no painter's, so drawPlacesAgain returns false until drawPlaces has chosen
// afresh.
void GarminTiles::setHidden(std::set<std::uint8_t> categories) {
    hidden_ = std::move(categories);
    shownRatio_ = 0;  // the last pass's places are not drawn again
}

// Stroking hundreds of small circles a frame costs more than the rest of the layer: each
// category's dot is drawn once per pixel ratio and copied.
const QPixmap& GarminTiles::dotPicture(std::uint8_t category, qreal ratio) {
    const auto key = std::pair<int, qreal>(category, ratio);
    if (const auto found = dots_.find(key); found != dots_.end()) return found->second;
    const double side = 2 * dotReach;
    QPixmap pixmap(QSize(int(std::ceil(side * ratio)), int(std::ceil(side * ratio))));
    // Set before painting, so that the sizes below are in points and not in device pixels.
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen straddles the edge: a circle of radius 5 with a 1.5 pen reaches 5.75 from the
        // centre, which dotReach has to cover.
        const QRectF dot(dotReach - 5, dotReach - 5, 10, 10);
        painter.setBrush(GarminMapStyle::colour(category));
        painter.setPen(QPen(look::Theme::paper(), 1.5));
        painter.drawEllipse(dot);
        if (const auto glyph = GarminMapStyle::glyph(category))
            look::paintSymbol(painter, *glyph, QRectF(dotReach - 3, dotReach - 3, 6, 6), Qt::white);
    }
    return dots_.emplace(key, std::move(pixmap)).first->second;
}

// Measures a name once per font, wrapped at 220 wide and cut to 30 high. The caller must be done
// with the reference before the next call, which may insert into the table or empty it.
const GarminTiles::Label& GarminTiles::label(const QString& name, bool town) {
    QHash<QString, Label>& labels = town ? townLabels_ : placeLabels_;
    if (const auto found = labels.constFind(name); found != labels.constEnd()) return *found;
    const QFontMetricsF metrics(town ? townFont_ : placeFont_);
    const QSizeF measured =
        metrics.boundingRect(QRectF(0, 0, 220, 30), Qt::TextWordWrap, name).size();
    // Emptied whole when too large; names still in use are simply measured again.
    if (labels.size() > 4000) labels.clear();
    return *labels.insert(name, Label{name, QSizeF(std::min(measured.width(), 220.0),
                                                   std::min(measured.height(), 30.0))});
}

namespace {

// A plate's picture holds one device pixel of margin around its rounded edge.
QPointF plateOrigin(qreal ratio) { return {3 + 1 / ratio, 1 + 1 / ratio}; }

}  // namespace

// Filling a rounded plate and clipping its text on the view cost the place layer most of a
// frame at two device pixels a point (a fill that large is split across Qt's painting threads);
// each label's plate is painted once per pixel ratio into one kept picture, and copied from it.
// One picture, not one each: new pictures cost their allocation and page faults every time.
QRect GarminTiles::platePicture(const Label& text, bool town, qreal ratio) {
    PlateAtlas& atlas = plates_;
    // Plates painted for another pixel ratio have the wrong size, so the picture and both tables
    // start again.
    if (atlas.image.isNull() || atlas.image.devicePixelRatio() != ratio) {
        // Some 400 plates; touched whole at once, so later plates cost no page faults.
        atlas = PlateAtlas{};
        atlas.image = QImage(int(std::ceil(1024 * ratio)), int(std::ceil(512 * ratio)),
                             QImage::Format_ARGB32_Premultiplied);
        atlas.image.setDevicePixelRatio(ratio);
        atlas.image.fill(Qt::transparent);
    }
    QHash<QString, QRect>& where = town ? atlas.towns : atlas.others;
    if (const auto found = where.constFind(text.name); found != where.constEnd()) return *found;
    const QPointF origin = plateOrigin(ratio);
    const QSizeF side(text.size.width() + 2 * origin.x(), text.size.height() + 2 * origin.y());
    // Rounded up to whole device pixels. A text of 80 × 14 at ratio 2 has a side of 87 × 17 points
    // and takes 174 × 34 pixels.
    const QSize pixels(int(std::ceil(side.width() * ratio)), int(std::ceil(side.height() * ratio)));
    // Shelves of plates, left to right and down; when full, every plate is painted again.
    if (atlas.x + pixels.width() > atlas.image.width()) {
        atlas.x = 0;
        atlas.y += atlas.shelf;
        atlas.shelf = 0;
    }
    // Only the tables and the position are reset. The old pixels stay until a new plate takes
    // their place.
    if (atlas.y + pixels.height() > atlas.image.height()) {
        atlas.towns.clear();
        atlas.others.clear();
        atlas.x = atlas.y = atlas.shelf = 0;
    }
    const QRect at(QPoint(atlas.x, atlas.y), pixels);
    atlas.x += pixels.width();
    atlas.shelf = std::max(atlas.shelf, pixels.height());
    // Clears what an earlier plate left here, since the translucent plate would otherwise blend
    // over it. The format has 4 bytes a pixel.
    for (int row = at.top(); row <= at.bottom(); ++row)
        std::memset(atlas.image.scanLine(row) + std::size_t(at.left()) * 4, 0,
                    std::size_t(at.width()) * 4);
    {
        QPainter painter(&atlas.image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The rectangle is in device pixels and the painter works in points, hence the division.
        painter.translate(at.left() / ratio, at.top() / ratio);
        const QRectF plate(origin, text.size);
        painter.setPen(Qt::NoPen);
        painter.setBrush(look::Theme::withAlpha(look::Theme::paper(), 0.78f));
        painter.drawRoundedRect(grown(plate, 3, 1), 3, 3);
        QStaticText laidOut(text.name);
        // The same width as in label, so the lines break where they were measured; the clip below
        // cuts what goes beyond the measured box.
        laidOut.setTextWidth(220);
        laidOut.setTextFormat(Qt::PlainText);
        painter.setFont(town ? townFont_ : placeFont_);
        painter.setPen(look::Theme::ink());
        painter.setClipRect(plate);
        painter.drawStaticText(plate.topLeft(), laidOut);
    }
    return *where.insert(text.name, at);
}

// Gathers the places of the view's own tiles, then lets them claim room in order of priority,
// lowest number first. What is drawn is remembered for drawPlacesAgain and placeAt.
void GarminTiles::drawPlaces(QPainter& painter, const std::vector<MapTile>& tiles, double webZoom,
                             const std::function<QPointF(Coordinate)>& screen, double left,
                             const std::vector<QRectF>& clear) {
    std::vector<const Place*> places;
    for (const MapTile& tile : tiles) {
        const Key key{tile.z, tile.x, tile.y};
        if (!current_.contains(key)) continue;
        const auto found = tiles_.find(key);
        // A key in current_ may have been dropped by trim since the listing.
        if (found == tiles_.end()) continue;
        for (const Place& place : found->second.places)
            if (!hidden_.contains(place.category)) places.push_back(&place);
    }
    // Stable, so equal priorities keep the order of their tiles and the choice does not flicker
    // between passes. The pointers lead into the cache, which must not change during the pass.
    std::stable_sort(places.begin(), places.end(),
                     [](const Place* a, const Place* b) { return a->priority < b->priority; });

    TakenRects taken;
    std::vector<Shown> shown;
    std::vector<bool> labelled;
    int labels = 0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    for (const Place* place : places) {
        if (shown.size() >= size_t(maxPlaces)) break;
        const QPointF p = screen({place->coordinate.lat, place->coordinate.lon});
        const bool town = place->category == 0;
        // Category 0 shows from zoom 5 and the others from zoom 9; their names start at 5 and 11.
        if (p.x() <= left || webZoom < 5 || (!town && webZoom < 9)) continue;
        const QRectF dot(p.x() - 5, p.y() - 5, 10, 10);
        // Both sides carry the margin of 1: dots level with each other are refused with centres 11
        // apart and both drawn at 12.
        if (taken.touches(grown(dot, 1, 1))) continue;
        QRectF box = dot;
        if (place->name && !place->name->empty() && labels < maxLabels &&
            webZoom >= (town ? 5 : 11)) {
            const QString name = QString::fromStdString(*place->name);
            const Label& text = label(name, town);
            const QSizeF size = text.size;
            const QRectF plate(p.x() + 8, p.y() - size.height() / 2, size.width(), size.height());
            const bool overPin = std::any_of(clear.begin(), clear.end(), [&](const QRectF& pin) {
                return pin.intersects(grown(plate, 3, 2));
            });
            // Tested before the place's own dot is taken. The grown plate starts 5 right of the
            // centre and the grown dot ends at 6, so the other order would refuse every label. A
            // refused label still leaves its dot.
            if (!overPin && !taken.touches(grown(plate, 3, 2))) {
                drawLabel(painter, plate, text, town, ratio);
                taken.add(grown(plate, 3, 2));
                box = dot.united(plate);
                ++labels;
            }
        }
        painter.drawPixmap(QPointF(p.x() - dotReach, p.y() - dotReach),
                           dotPicture(place->category, ratio));
        taken.add(grown(dot, 1, 1));
        labelled.push_back(box != dot);
        // The place is copied, so the remembered list outlives the tile it came from.
        shown.push_back({box, *place});
    }
    painter.restore();
    placesShown_ = std::move(shown);
    labelled_ = std::move(labelled);
    shownRatio_ = ratio;
}

void GarminTiles::drawLabel(QPainter& painter, const QRectF& plate, const Label& text, bool town,
                            qreal ratio) {
    // Comes before the atlas is read below, because it may remake or repaint it.
    const QRect from = platePicture(text, town, ratio);
    // On whole device pixels the plate is copied, not filtered; it moves by less than half a
    // device pixel.
    const QPointF corner = plate.topLeft() - plateOrigin(ratio);
    // At ratio 2 a corner at 10.3 is 20.6 device pixels, rounds to 21 and is drawn at 10.5.
    const QPointF to(std::round(corner.x() * ratio) / ratio,
                     std::round(corner.y() * ratio) / ratio);
    painter.drawImage(QRectF(to, QSizeF(from.size()) / ratio), plates_.image, QRectF(from));
}

// Draws the last pass's choice at its new positions without testing collisions, zoom or pins
// again. On false nothing has been drawn, and drawPlaces is needed.
bool GarminTiles::drawPlacesAgain(QPainter& painter,
                                  const std::function<QPointF(Coordinate)>& screen, double left) {
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (placesShown_.empty() || shownRatio_ != ratio) return false;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < placesShown_.size(); ++i) {
        Shown& shown = placesShown_[i];
        const Place& place = shown.place;
        const QPointF p = screen({place.coordinate.lat, place.coordinate.lon});
        // The box moves with its place, so a click still finds what is drawn.
        shown.box.translate(p - QPointF(shown.box.left() + 5, shown.box.center().y()));
        if (p.x() <= left) continue;
        const bool town = place.category == 0;
        if (labelled_[i] && place.name) {
            const Label& text = label(QString::fromStdString(*place.name), town);
            drawLabel(painter,
                      QRectF(p.x() + 8, p.y() - text.size.height() / 2, text.size.width(),
                             text.size.height()),
                      text, town, ratio);
        }
        painter.drawPixmap(QPointF(p.x() - dotReach, p.y() - dotReach),
                           dotPicture(place.category, ratio));
    }
    painter.restore();
    return true;
}

// The box, label included, is widened by half the reach on each side: with reach 20 a bare dot
// answers over 30 × 30. Where several answer, the nearest dot centre wins, and a tie goes to the
// one drawn first.
std::optional<kit::GarminMapTile::Place> GarminTiles::placeAt(QPointF at, double reach) const {
    const Shown* best = nullptr;
    double bestDistance = 0;
    for (const Shown& shown : placesShown_) {
        if (!grown(shown.box, reach / 2, reach / 2).contains(at)) continue;
        const QPointF centre(shown.box.left() + 5, shown.box.center().y());
        const double distance = std::hypot(at.x() - centre.x(), at.y() - centre.y());
        if (!best || distance < bestDistance) {
            best = &shown;
            bestDistance = distance;
        }
    }
    if (!best) return std::nullopt;
    return best->place;
}

// A place without a name is still returned, with an empty string for it.
std::optional<DrawnPlace> GarminTiles::place(QPointF at, double reach) const {
    const auto found = placeAt(at, reach);
    if (!found) return std::nullopt;
    return DrawnPlace{QString::fromStdString(found->name.value_or(std::string())),
                      {found->coordinate.lat, found->coordinate.lon}};
}

}  // namespace pathwright::map
