// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/content_view.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QShortcut>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <optional>

#include "async/background.h"
#include "joins/edit_map_link.h"
#include "joins/graph_follows.h"
#include "joins/map_join.h"
#include "look/motion.h"
#include "look/paper.h"
#include "look/theme.h"
#include "map/garmin/garmin_tiles.h"
#include "map/map_stand_in.h"
#include "map/map_view.h"
#include "map/offline_badge.h"
#include "map/offline_camera.h"
#include "map/offline_zoom_controls.h"
#include "map/web/tile_settings.h"
#include "map/world_outline.h"
#include "panels/roadbook/roadbook_panel.h"
#include "panels/shared/view_slots.h"
#include "sheets/map/tile_server_sheet.h"
#include "state/app_model.h"
#include "state/drawn_map.h"
#include "state/graph/graph.h"
#include "state/history/history_keeper.h"
#include "state/planner/planner.h"
#include "state/preview.h"
#include "state/update/updates.h"
#include "window/drop_target.h"
#include "window/map_furniture.h"
#include "window/map_view_memory.h"
#include "window/panel_edge.h"
#include "window/sheet_host.h"

namespace pathwright::app {
namespace {

using look::Theme;

// Lays out the window's content as stacked layers: the map column, the card shadows, the roadbook
// panel with its drag edge, and the furniture and top strip to its right. Model signals and the
// online state run chooseMap and chooseTopStrip, which pick a widget, make it at first need and
// hide the one it replaces. placeLayers then sets geometry and stacking from the panel width and
// the animated graph height, and followCover tells the map what lies over it. Shadows are blurred
// once per corner and radius, some ahead of time on a pool, and drawn as stretched patches.
constexpr int panelLeft = 14;
constexpr int panelTop = 36;
constexpr int panelBottom = 34;
constexpr int furnitureGap = 18;

// One box blur pass over the alpha of a premultiplied image, along rows or columns.
void blurPass(QImage& image, int radius, bool rows) {
    const int w = image.width();
    const int h = image.height();
    const int lines = rows ? h : w;
    const int length = rows ? w : h;
    // The line's alpha is copied out first, because its pixels are overwritten while later sums
    // still need the old values.
    std::vector<int> alpha(static_cast<std::size_t>(length));
    for (int line = 0; line < lines; ++line) {
        auto px = [&](int i) -> QRgb* {
            return rows ? reinterpret_cast<QRgb*>(image.scanLine(line)) + i
                        : reinterpret_cast<QRgb*>(image.scanLine(i)) + line;
        };
        for (int i = 0; i < length; ++i) alpha[static_cast<std::size_t>(i)] = qAlpha(*px(i));
        // Holds the sum over the window from i - radius to i + radius. Pixels past the ends count
        // as zero but the divisor stays the full span, so the blur fades out there. With radius 1
        // and alphas 0, 90, 90 the middle pixel becomes 180 / 3 = 60.
        int sum = 0;
        const int span = 2 * radius + 1;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? alpha[static_cast<std::size_t>(i)] : 0;
        for (int i = 0; i < length; ++i) {
            *px(i) = qRgba(0, 0, 0, sum / span);
            // Slides the window one pixel by dropping the value that leaves and adding the one
            // that enters, so the cost per pixel does not grow with the radius.
            const int out = i - radius;
            const int in = i + radius + 1;
            if (out >= 0) sum -= alpha[static_cast<std::size_t>(out)];
            if (in < length) sum += alpha[static_cast<std::size_t>(in)];
        }
    }
}

// A rounded rectangle's soft shadow, blurred once per corner and radius.
struct ShadowPicture {
    // The clear border around the shape that the blur spreads into.
    int margin = 0;
    // How far each corner piece reaches into the shape, a little more than the rounding.
    int inner = 0;
    QImage image;
};

// The picture is as small as it can be: four corner pieces with a single row and column between
// them, which drawing stretches. For corner 10 and radius 22 the margin is 24, inner is 12 and the
// side is 73, with the shape 25 wide in its middle.
ShadowPicture blurredShadow(double corner, double radius) {
    ShadowPicture made;
    made.margin = static_cast<int>(std::ceil(radius)) + 2;
    made.inner = static_cast<int>(std::ceil(corner)) + 2;
    const int side = 2 * (made.margin + made.inner) + 1;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter has a block of its own so that it has finished before the blur writes
        // straight into the image's memory.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(
            QRectF(made.margin, made.margin, side - 2 * made.margin, side - 2 * made.margin),
            corner, corner);
        painter.fillPath(path, Qt::black);
    }
    // Three box passes come close to a gaussian of this radius.
    const int box = std::max(1, static_cast<int>(std::lround(radius / 3)));
    // For radius 22 the box is 7, so three passes spread the shape by 21 pixels, which stays
    // inside the margin of 24.
    for (int pass = 0; pass < 3; ++pass) {
        blurPass(image, box, true);
        blurPass(image, box, false);
    }
    made.image = std::move(image);
    return made;
}

// The shadow stretched to any size by its nine patches, so a panel being dragged wider costs no
// blur.
class ShadowPatch {
  public:
    // The edges are built from the image before the last initialiser moves it away. Members are
    // initialised in the order they are declared, so edges_ must stay declared above pixmap_.
    explicit ShadowPatch(ShadowPicture picture)
        : margin_(picture.margin),
          inner_(picture.inner),
          edges_(stretchedEdges(picture.image, picture.margin + picture.inner)),
          pixmap_(QPixmap::fromImage(std::move(picture.image))) {}

    // The target is the card that casts the shadow; the picture is laid out around it with the
    // margin added on each side. The painter is given back with the state it came with.
    void draw(QPainter& painter, const QRect& target, double opacity) const {
        const int e = margin_ + inner_;
        const int side = pixmap_.width();
        const QRect outer = target.adjusted(-margin_, -margin_, margin_, margin_);
        // The corner pieces are never shrunk or overlapped: with a margin of 24 and inner of 12, a
        // shadow less than 72 wide or high is not drawn at all.
        if (outer.width() < 2 * e || outer.height() < 2 * e) return;
        painter.save();
        painter.setOpacity(opacity);
        // The cuts that split the picture into three columns, and likewise rows. With e = 36 and a
        // side of 73 they are 0, 36, 37 and 73, so the middle piece is one pixel wide.
        const int xs[] = {0, e, side - e, side};
        const int ys[] = {0, e, side - e, side};
        // QRect::right() is the last pixel inside the rectangle, one less than the edge, hence the
        // + 1 here and for bottom() below.
        const int txs[] = {outer.left(), outer.left() + e, outer.right() + 1 - e,
                           outer.right() + 1};
        const int tys[] = {outer.top(), outer.top() + e, outer.bottom() + 1 - e,
                           outer.bottom() + 1};
        // The middle row stretches one row of the picture, in bands that keep the draw on this
        // thread: the same pixels, as that row is all the bands sample.
        const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // The limit counts device rows, so it is divided by the ratio: at ratio 2 a band is half
        // as many points high. It is at least 1, or the loop over the bands would not move on.
        const int band = std::max(1, static_cast<int>(look::rowsOnOneThread / ratio));
        // At one device pixel a point the edges' stretched rows and columns are copied from
        // pictures that already hold them repeated: the pixels a stretch would sample, without
        // sampling each.
        const bool copyEdges = ratio == 1.0 && !edges_.rows.isNull();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const QRect source(xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]);
                // Only the middle row is split into bands; the top and bottom rows are drawn in
                // one go, as they are just e points high.
                const int step = j == 1 ? band : tys[j + 1] - tys[j];
                // The left and right edges: copies of the repeated row are set below each other
                // and the last one is cut to what is left.
                if (copyEdges && i != 1 && j == 1) {
                    for (int top = tys[1]; top < tys[2]; top += edges_.rows.height())
                        painter.drawPixmap(QPoint(txs[i], top), edges_.rows,
                                           QRect(xs[i], 0, xs[i + 1] - xs[i],
                                                 std::min(edges_.rows.height(), tys[2] - top)));
                    continue;
                }
                // The top and bottom edges, laid side by side in the same way. A middle part 1200
                // wide takes pieces of 512, 512 and 176.
                if (copyEdges && i == 1 && j != 1) {
                    for (int left = txs[1]; left < txs[2]; left += edges_.columns.width())
                        painter.drawPixmap(
                            QPoint(left, tys[j]), edges_.columns,
                            QRect(0, ys[j], std::min(edges_.columns.width(), txs[2] - left),
                                  ys[j + 1] - ys[j]));
                    continue;
                }
                // Draws the corners at their own size and stretches the centre. When the edges are
                // not copied, they are stretched here as well.
                for (int top = tys[j]; top < tys[j + 1]; top += step)
                    painter.drawPixmap(
                        QRect(txs[i], top, txs[i + 1] - txs[i], std::min(step, tys[j + 1] - top)),
                        pixmap_, source);
            }
        painter.restore();
    }

  private:
    // The picture's middle row repeated down one band, and its middle column repeated along.
    struct Edges {
        QPixmap rows;
        QPixmap columns;
    };

    static Edges stretchedEdges(const QImage& picture, int e) {
        // Any picture without exactly one middle row and column gives null pixmaps, and draw then
        // stretches the edges instead of copying them.
        if (picture.isNull() || picture.width() != 2 * e + 1 || picture.height() != 2 * e + 1)
            return {};
        // The rows go down at most a band, the columns (a few rows high) along a wide panel.
        constexpr int repeats = look::rowsOnOneThread;
        constexpr int along = 512;
        QImage rows(picture.width(), repeats, picture.format());
        // The new image has the picture's width and format, so its lines are equally long in bytes
        // and can be copied whole.
        for (int y = 0; y < repeats; ++y)
            std::memcpy(rows.scanLine(y), picture.constScanLine(e),
                        static_cast<std::size_t>(picture.bytesPerLine()));
        QImage columns(along, picture.height(), picture.format());
        for (int y = 0; y < picture.height(); ++y) {
            // Index e is the middle column, the one left between the two corner pieces.
            const QRgb middle = reinterpret_cast<const QRgb*>(picture.constScanLine(y))[e];
            auto* line = reinterpret_cast<QRgb*>(columns.scanLine(y));
            std::fill(line, line + along, middle);
        }
        return {QPixmap::fromImage(std::move(rows)), QPixmap::fromImage(std::move(columns))};
    }

    int margin_ = 0;
    int inner_ = 0;
    Edges edges_;
    QPixmap pixmap_;
};

using ShadowKey = std::pair<double, double>;

// Used both for blurring ahead and for painting. The two must pass the very same value, as it is
// part of the key that finds the finished shadow.
constexpr double panelShadowRadius = 22;

// Shadows being blurred on the pool for a first frame; a null picture where that failed.
std::map<ShadowKey, std::shared_future<ShadowPicture>>& shadowsAhead() {
    // The pool's job holds just the promise and never touches this map; entries are added by
    // blurShadowAhead and taken out by shadowPatch.
    static std::map<ShadowKey, std::shared_future<ShadowPicture>> ahead;
    return ahead;
}

// Patches stay here once made. A std::map does not move its elements when others are added, so the
// references shadowPatch returns stay valid.
std::map<ShadowKey, ShadowPatch>& madeShadows() {
    static std::map<ShadowKey, ShadowPatch> made;
    return made;
}

// Starts blurring a shadow the first frame will draw, while the window is made.
void blurShadowAhead(double corner, double radius) {
    const ShadowKey key{corner, radius};
    // Does nothing when the shadow is already made or on its way, so a second view with the same
    // cards starts no second blur.
    if (madeShadows().contains(key) || shadowsAhead().contains(key)) return;
    // A promise cannot be copied, so it is held by a shared pointer, which lets the lambda that
    // carries it be copied.
    auto promise = std::make_shared<std::promise<ShadowPicture>>();
    shadowsAhead().emplace(key, promise->get_future().share());
    Background::pool().start([promise, corner, radius] {
        ShadowPicture picture;
        // Whatever the blur throws ends as a null picture. The promise is still given a value, so
        // the paint that waits for it gets an answer and blurs the shadow itself.
        try {
            picture = blurredShadow(corner, radius);
        } catch (...) {
            picture = ShadowPicture();
        }
        promise->set_value(std::move(picture));
    });
}

// Looks among the finished patches first, then among those being blurred on the pool, and blurs on
// the spot when neither has a usable picture.
const ShadowPatch& shadowPatch(double corner, double radius) {
    std::map<ShadowKey, ShadowPatch>& patches = madeShadows();
    const ShadowKey key{corner, radius};
    auto found = patches.find(key);
    if (found == patches.end()) {
        ShadowPicture picture;
        if (auto ahead = shadowsAhead().find(key); ahead != shadowsAhead().end()) {
            // Waits here if the pool has not finished. The entry is then dropped, because the
            // result moves on into the finished patches.
            picture = ahead->second.get();
            shadowsAhead().erase(ahead);
        }
        if (picture.image.isNull()) picture = blurredShadow(corner, radius);
        found = patches.emplace(key, ShadowPatch(std::move(picture))).first;
    }
    return found->second;
}

// The layer under the cards that paints their shadows on the map; it takes no clicks.
class ShadowLayer : public QWidget {
  public:
    ShadowLayer(QWidget* parent, std::function<void(QPainter&)> paint)
        : QWidget(parent), paint_(std::move(paint)) {
        setObjectName(QStringLiteral("shadows"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Nothing is filled in before painting, so the map shows through wherever no shadow falls.
        setAttribute(Qt::WA_NoSystemBackground);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paint_(painter);
    }

  private:
    std::function<void(QPainter&)> paint_;
};

// Where the panel's opaque paper will cover the layers beneath: an opaque widget there of its own
// keeps the map and the shadows from painting pixels the panel paints over in the same pass
// (about a third of the window's ground and most of the panel's shadow). It paints nothing, as
// the panel above it is painted over whatever part of it is being painted.
class UnderPanel : public QWidget {
  public:
    explicit UnderPanel(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("underPanel"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    // The panel's rectangle without the rows of its round corners, which show what is beneath.
    void follow(const QRect& panel) {
        // Rounded up, so that a corner with a fraction still leaves its last, partly covered row
        // to the layers beneath.
        const int corner = static_cast<int>(std::ceil(roadbook::RoadbookPanel::corner));
        const QRect covered = panel.adjusted(0, corner, 0, -corner);
        setGeometry(covered);
        // An empty rectangle, or a panel no higher than its two corners, leaves nothing to cover
        // and hides the widget.
        setVisible(covered.width() > 0 && covered.height() > 0);
    }

  protected:
    void paintEvent(QPaintEvent*) override {}
};

// The map opens where the rider left it last time: true when a view was kept.
bool keptViewApplied(const AppModel& model, map::OfflineCamera& camera) {
    const auto kept = MapViewMemory::read(model.settings());
    // Besides answering, this moves the camera to the kept view, so it has to run before anything
    // reads the camera's start position.
    if (kept) MapViewMemory::apply(*kept, camera);
    return kept.has_value();
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here.
// Reading the kept view uses camera_, and the zoom controls' factory can make the map, which needs
// camera_ and mapColumn_, so those must be declared first. A still picture skips the kept view.
ContentView::ContentView(AppModel& model, bool isSnapshot, QWidget* parent)
    : QWidget(parent),
      model_(model),
      isSnapshot_(isSnapshot),
      camera_(std::make_unique<map::OfflineCamera>()),
      viewKept_(!isSnapshot && keptViewApplied(model, *camera_)),
      mapColumn_(new QWidget(this)),
      shadows_(new ShadowLayer(
          this,
          [this](QPainter& painter) {
              // This runs when the layer paints, not while the constructor builds it, so it may
              // use panel_ and furniture_ although they are made further down.
              const QRect panel = panel_->geometry();
              shadowPatch(roadbook::RoadbookPanel::corner, panelShadowRadius)
                  .draw(painter, panel.translated(6, 10), 0.45);
              // The furniture gives its shadows in its own coordinates, so its position is added
              // to bring them into this view's.
              for (const auto& s : furniture_->shadows())
                  shadowPatch(s.corner, s.radius)
                      .draw(painter, s.rect.translated(furniture_->pos() + s.offset), s.opacity);
          })),
      underPanel_(new UnderPanel(this)),
      panel_(new roadbook::RoadbookPanel(model, this)),
      edge_(new PanelEdge(model, this)),
      furniture_(new MapFurniture(
          model, isSnapshot,
          [this](QWidget* holder) -> QWidget* {
              if (const auto& slot = ViewSlots::table().zoomControls)
                  return ViewSlots::make(slot, model_, holder, "zoom");
              // Asking for the drawn map may make it here. If a slot supplies a widget that is not
              // a MapView, there are no zoom controls.
              auto* drawn = qobject_cast<map::MapView*>(drawnMapView());
              if (!drawn) return nullptr;
              return new map::OfflineZoomControls(
                  *camera_, drawn->motion(), [drawn] { drawn->fitPreview(); }, holder);
          },
          this)),
      dropHighlight_(new DropHighlight(model, this)),
      escape_(new QShortcut(Qt::Key_Escape, this)),
      graphMotion_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("content"));
    // The shadows of the first frame are blurred on the pool while the rest of the window is
    // made.
    blurShadowAhead(roadbook::RoadbookPanel::corner, panelShadowRadius);
    for (const auto& s : furniture_->shadows()) blurShadowAhead(s.corner, s.radius);
    // Tells Qt that this widget fills every pixel itself, which holds because paintEvent covers
    // the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 200);
    mapColumn_->setObjectName(QStringLiteral("mapColumn"));
    dropHighlight_->hide();
    new DropTarget(*this, model_);

    // Only while the planned line is dragged: Escape puts it back.
    escape_->setContext(Qt::WindowShortcut);
    // followLineDrag turns this on and off. Left on, it would take the Escape key from the rest of
    // the window.
    escape_->setEnabled(false);
    connect(escape_, &QShortcut::activated, this,
            [this] { model_.planner().edit([](PlanState& plan) { plan.lineDrag.reset(); }); });

    graphMotion_->setEasingCurve(QEasingCurve::OutCubic);
    // Each step of the motion lays everything out again, so the map and the furniture give way as
    // the graph row moves.
    connect(graphMotion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        g_ = value.toDouble();
        placeLayers();
    });

    follows_ = std::make_unique<GraphFollows>(model_);
    // A still picture gets no sheets, and no memory that follows its camera.
    if (!isSnapshot_) {
        sheets_ = new SheetHost(model_, this);
        memory_ = new MapViewMemory(model_.settings(), this);
        memory_->follow(*camera_);
    }
    // The shadow layer paints from the furniture's current pieces, so it must repaint when they
    // move, even though its own size stays the same.
    connect(furniture_, &MapFurniture::arranged, shadows_, qOverload<>(&QWidget::update));
    connect(furniture_, &MapFurniture::arranged, this, &ContentView::followCover);
    connect(&model_, &AppModel::panelChanged, this, &ContentView::placeLayers);
    connect(&model_, &AppModel::planChanged, this, &ContentView::followLineDrag);
    // The map and the strip are chosen first because placeLayers sets the geometry of the current
    // ones. It is called last in any case, since the choosers lay out just when they swap a
    // widget.
    connect(&model_, &AppModel::changed, this, [this] {
        chooseMap();
        chooseTopStrip();
        followGraph();
        placeLayers();
    });
    // Set without a motion, so a graph that is already shown is in place from the start. It comes
    // before chooseMap, which can reach placeLayers, and that reads g_.
    g_ = model_.graph().graphShown() ? graphHeight : 0;
    chooseMap();
    chooseTopStrip();
    followLineDrag();
}

ContentView::~ContentView() = default;

// Starts with the widget itself and climbs through its parents; a null widget, or one outside any
// content view, gives null.
ContentView* ContentView::of(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* view = qobject_cast<ContentView*>(w)) return view;
    return nullptr;
}

void ContentView::setOnline(bool online) {
    if (online == online_) return;
    online_ = online;
    furniture_->setOnline(online);
    chooseMap();
    chooseTopStrip();
    // Needed even when neither chooser swapped a widget, as the furniture and the badge may have
    // changed with the online state.
    placeLayers();
}

void ContentView::setDropTargeted(bool targeted) {
    // Kept because placeLayers raises the other layers and has to put the highlight back on top
    // while a drop hovers.
    dropTargeted_ = targeted;
    dropHighlight_->setVisible(targeted);
    if (targeted) dropHighlight_->raise();
}

// A slot's own offline map comes first; without such a slot, the MapView that also serves as the
// web map is used. A slot that makes nothing gives null and is asked again at the next call.
QWidget* ContentView::drawnMapView() {
    if (offlineMap_) return offlineMap_;
    if (const auto& slot = ViewSlots::table().offlineMap) {
        offlineMap_ = ViewSlots::make(slot, model_, mapColumn_, "offlineMap");
        if (offlineMap_) offlineMap_->hide();
        return offlineMap_;
    }
    return oneMap();
}

// Makes the shared map once and leaves it hidden until chooseMap picks it. Web and drawn ground
// use the same widget and camera, so changing between them keeps the view.
map::MapView* ContentView::oneMap() {
    if (mapView_) return mapView_;
    mapView_ = new map::MapView(*camera_, mapColumn_);
    mapView_->setOutline(map::WorldOutline::shared());
    new MapJoin(model_, *mapView_, isSnapshot_, viewKept_);
    connect(mapView_, &map::MapView::tileServerWanted, this, &ContentView::askTileServer);
    mapView_->hide();
    return mapView_;
}

void ContentView::chooseMap() {
    QWidget* wanted = nullptr;
    bool web = false;
    // The drawn map stands in for a web map that has no tile server for its ground.
    bool standsIn = false;
    // Checked first, so being offline or showing a Garmin map leads to the drawn map even for a
    // still picture or when a slot offers a web map.
    if (model_.drawnMap().showsGarminMap(online_) || !online_) {
        wanted = drawnMapView();
    } else if (isSnapshot_) {
        if (!standIn_) {
            standIn_ =
                ViewSlots::make(ViewSlots::table().mapStandIn, model_, mapColumn_, "mapStandIn");
            if (!standIn_) {
                auto* plain = new map::MapStandIn(mapColumn_);
                plain->setObjectName(QStringLiteral("mapStandIn"));
                // The still picture's map draws the preview as the maps would.
                const auto follow = [this, plain] {
                    const std::optional<Preview> preview = model_.previews().preview();
                    plain->setPreview(preview
                                          ? std::optional<map::Preview>(edit_map::toMap(*preview))
                                          : std::nullopt);
                };
                // The widget is the connection's context, so the connection ends with it. The call
                // that follows draws a preview that was there before the widget was made.
                connect(&model_, &AppModel::changed, plain, follow);
                follow();
                standIn_ = plain;
            }
            standIn_->hide();
        }
        wanted = standIn_;
    } else if (const auto& slot = ViewSlots::table().routeMap) {
        if (!routeMap_) {
            routeMap_ = ViewSlots::make(slot, model_, mapColumn_, "routeMap");
            if (routeMap_) routeMap_->hide();
        }
        wanted = routeMap_;
    } else {
        map::MapView* one = oneMap();
        // Done once, at the first need of the web map. Coming back to it later keeps the rider's
        // place instead of jumping to the start view again.
        if (!webOpened_) {
            webOpened_ = true;
            one->setNetwork(MapJoin::tileNetwork());
            one->setServers(map::web::TileServers::read(model_.settings()));
            // It opens on the view kept from the last run, else on the chosen map.
            const auto& drawn = model_.drawnMap().state().garminMap;
            if (viewKept_) {
                one->setStartView(camera_->center(), camera_->scale());
            } else if (drawn && drawn->map && drawn->map->info().bounds.size() >= 4) {
                // With no kept view, the south-west and north-east corners of the chosen map
                // become the points to fit. If the camera finds no frame for them, no start view
                // is set.
                const auto& chosen = *drawn->map;
                map::Preview area;
                area.fitPoints = {{chosen.southWest().lat, chosen.southWest().lon},
                                  {chosen.northEast().lat, chosen.northEast().lon}};
                if (const auto frame = camera_->fitFrame(area))
                    one->setStartView(frame->center, frame->scale);
            }
        }
        // With no tile server for the ground, the ground is what the program draws itself:
        // the chosen Garmin map, else the world outline, with the chip that offers a server.
        web = one->hasGround(model_.drawnMap().baseMap() == BaseMapStyle::satellite);
        // Without a slot for the offline map, drawnMapView returns this same widget, and then it
        // is just the ground that differs.
        wanted = web ? one : drawnMapView();
        standsIn = !web && wanted != nullptr;
    }
    // This comes before the early return below because the widget can stay the same while its
    // ground changes: going from offline to online with a tile server keeps mapView_ but turns its
    // ground from drawn to web.
    if (mapView_) {
        mapView_->setChip(standsIn ? map::MapView::noTilesText() : QString());
        if (wanted == mapView_)
            mapView_->setGround(web ? map::MapGround::web : map::MapGround::drawn);
    }
    furniture_->setDrawnMap(standsIn);
    if (wanted == map_) return;
    if (map_) map_->hide();
    map_ = wanted;
    if (map_) map_->show();
    // The new map has not been given its size or the panel's width yet, as placeLayers does that
    // for the current map alone.
    placeLayers();
}

void ContentView::askTileServer() {
    if (!mapView_) return;
    // The sheet's answer comes through a callback, by which time the map may be gone, hence the
    // QPointer. The servers are read again from the settings, and chooseMap can then change from
    // the drawn ground to the web one.
    map::web::TileServerSheet::ask(
        model_.settings(), MapJoin::tileNetwork(), this, [this, one = QPointer(mapView_)] {
            if (one) one->setServers(map::web::TileServers::read(model_.settings()));
            chooseMap();
        });
}

void ContentView::chooseTopStrip() {
    QWidget* wanted = nullptr;
    const std::optional<Preview> preview = model_.previews().preview();
    // A preview with a strip wins over the offline badge, so at most one of the two is shown, even
    // when offline.
    if (preview && preview->strip) {
        if (!changeStrip_) {
            changeStrip_ =
                ViewSlots::make(ViewSlots::table().changeStrip, model_, this, "changeStrip");
            if (changeStrip_) changeStrip_->hide();
        }
        wanted = changeStrip_;
    } else if (!online_) {
        if (!offlineBadge_) {
            offlineBadge_ =
                ViewSlots::make(ViewSlots::table().offlineBadge, model_, this, "offlineBadge");
            if (!offlineBadge_) {
                offlineBadge_ = new map::OfflineBadge(this);
                offlineBadge_->setObjectName(QStringLiteral("offlineBadge"));
            }
            offlineBadge_->hide();
        }
        // Brought up to date on every call while offline without a preview strip, not just when
        // the badge appears, since the map's name and the tab can change while it stays in place.
        // The name is left out unless Garmin tiles are in use and the planner has a map.
        if (auto* badge = qobject_cast<map::OfflineBadge*>(offlineBadge_)) {
            std::optional<QString> name;
            if (window_reads::garminTiles(model_))
                if (const kit::PlanningMap* planMap = model_.planner().planMap())
                    name = QString::fromStdString(planMap->name);
            badge->setState(name, model_.tab() == Tab::plan);
        }
        wanted = offlineBadge_;
    }
    if (wanted == topStrip_) return;
    if (topStrip_) topStrip_->hide();
    topStrip_ = wanted;
    if (topStrip_) topStrip_->show();
    placeLayers();
}

void ContentView::followGraph() {
    const double target = model_.graph().graphShown() ? graphHeight : 0;
    const QVariant end = graphMotion_->endValue();
    // While a motion runs, its end is compared and not g_, which is still on its way. Otherwise
    // every model change during the motion would start it afresh.
    if (graphMotion_->state() == QAbstractAnimation::Running ? end.toDouble() == target
                                                             : g_ == target)
        return;
    graphMotion_->stop();
    const int duration = look::Motion::duration(250);
    // A duration of zero means no motion: the row jumps to its place in one layout.
    if (duration == 0) {
        g_ = target;
        placeLayers();
        return;
    }
    // Starts from where the row is now, so a change of mind midway does not jump. If g_ is 60 when
    // the graph is hidden again, it runs from 60 to 0.
    graphMotion_->setStartValue(g_);
    graphMotion_->setEndValue(target);
    graphMotion_->setDuration(duration);
    graphMotion_->start();
}

void ContentView::followLineDrag() {
    const auto& drag = model_.planner().state().lineDrag;
    // Off when there is no drag, and also when one is kept but not being dragged.
    escape_->setEnabled(drag && drag->dragging);
}

void ContentView::placeLayers() {
    const int W = width();
    const int H = height();
    // Both the panel width and the graph height are kept with their fractions and rounded for the
    // widgets' geometry, while the maps are given the exact width.
    w_ = model_.historyKeeper().shownPanelWidth(W);
    const int w = static_cast<int>(std::lround(w_));
    const int g = static_cast<int>(std::lround(g_));

    mapColumn_->setGeometry(0, 0, W, H);
    if (map_) {
        // The map ends where the graph row begins, so the two do not overlap.
        map_->setGeometry(0, 0, W, H - g);
        if (auto* one = qobject_cast<map::MapView*>(map_)) one->setPanelWidth(w_);
        if (auto* plain = qobject_cast<map::MapStandIn*>(map_)) plain->setPanelWidth(w_);
    }
    // Made the first time the graph has any height, then kept and hidden at zero.
    if (g > 0 && !graphRow_) {
        graphRow_ = new QWidget(mapColumn_);
        graphRow_->setObjectName(QStringLiteral("graphRow"));
        auto* row = new QHBoxLayout(graphRow_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // Paper colour for the part of the row that runs below the panel, so the graph itself
        // starts to the right of it.
        auto* shade = new QWidget(graphRow_);
        shade->setObjectName(QStringLiteral("graphShade"));
        shade->setAutoFillBackground(true);
        QPalette palette = shade->palette();
        palette.setColor(QPalette::Window, Theme::paperShade());
        shade->setPalette(palette);
        row->addWidget(shade);
        if (QWidget* band =
                ViewSlots::make(ViewSlots::table().graphBand, model_, graphRow_, "graphBand"))
            row->addWidget(band, 1);
        else
            row->addStretch(1);
        graphRow_->show();
    }
    if (graphRow_) {
        graphRow_->setVisible(g > 0);
        // The shade follows the panel's width. A panel 400 wide ends at 414 and the shade at 428,
        // which leaves the same 14 on both sides.
        if (auto* shade = graphRow_->findChild<QWidget*>(QStringLiteral("graphShade")))
            shade->setFixedWidth(w + 28);
        // It comes in from the bottom edge: the row keeps its height and moves.
        graphRow_->setGeometry(0, H - g, W, graphHeight);
    }

    panel_->setGeometry(panelLeft, panelTop, w, std::max(0, H - panelTop - panelBottom));
    // isHidden tells whether the panel itself was hidden, not whether the window is on screen yet,
    // so the cover is also right in a layout before the first show.
    static_cast<UnderPanel*>(underPanel_)
        ->follow(panel_->isHidden() ? QRect() : panel_->geometry());
    edge_->setWindowWidth(W);
    // The strip lies just inside the panel's right edge and runs the full height of the window.
    edge_->setGeometry(panelLeft + w - PanelEdge::stripWidth, 0, PanelEdge::stripWidth, H);
    // The panel's left offset of 14 plus the furniture's gap of 18. With a panel 400 wide in a
    // window 1200 wide the furniture starts at 432 and is 750 wide, ending 18 short of the
    // window's edge.
    const int fx = w + 32;
    furniture_->setGeometry(fx, furnitureGap, std::max(0, W - fx - furnitureGap),
                            std::max(0, H - furnitureGap - (g + furnitureGap)));
    // A hidden widget gets its resize event only when shown: place the pieces now.
    furniture_->arrange();
    if (topStrip_) {
        const QSize size = topStrip_->sizeHint();
        // As wide as it asks to be, but cut to the room right of the panel, and never negative in
        // a narrow window.
        topStrip_->setGeometry(fx, furnitureGap, std::min(size.width(), std::max(0, W - fx - 18)),
                               size.height());
    }
    shadows_->setGeometry(0, 0, W, H);
    dropHighlight_->setGeometry(0, 0, W, H);

    // Bottom to top.
    mapColumn_->lower();
    // Each raise puts a widget above all its siblings, so the order of these calls is the stacking
    // order.
    shadows_->raise();
    underPanel_->raise();
    panel_->raise();
    edge_->raise();
    furniture_->raise();
    if (topStrip_) topStrip_->raise();
    if (dropTargeted_) dropHighlight_->raise();
    // The shadows follow the panel and the furniture, so they are painted again even if the layer
    // kept its size.
    shadows_->update();
    followCover();
}

void ContentView::followCover() {
    if (!map_) return;
    // Where the pieces rest once the graph band has come in or gone: a fit made as it moves
    // is the one it ends with.
    const int target = model_.graph().graphShown() ? graphHeight : 0;
    const int g = static_cast<int>(std::lround(g_));
    // Brings a place in the furniture's coordinates into the map's.
    const QPoint at = furniture_->pos() - map_->pos();
    const MapFurniture::Resting& resting = furniture_->resting();
    map::MapCover cover;
    if (resting.caption) cover.pieces.push_back(QRectF(resting.caption->translated(at)));
    // The bottom pieces ride on the graph row, so they are shifted by the way it still has to go:
    // with g at 60 and a target of 160 they move by -100, up to where they will rest. The caption
    // stays at its place and needs no shift.
    for (const QRect& piece : resting.bottom)
        cover.pieces.push_back(QRectF(piece.translated(at + QPoint(0, g - target))));
    if (topStrip_ && !topStrip_->isHidden())
        cover.pieces.push_back(QRectF(topStrip_->geometry().translated(-map_->pos())));
    // The map's lower end once the graph has settled, again in the map's coordinates.
    cover.bottom = height() - target - map_->y();
    if (auto* one = qobject_cast<map::MapView*>(map_)) one->setCover(std::move(cover));
}

void ContentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeLayers();
}

void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again whenever a hidden window returns. What follows must run once, or each
    // return would start another network watch.
    if (appeared_) return;
    appeared_ = true;
    const auto& calls = ViewSlots::table().calls;
    if (!isSnapshot_) {
        // The page for an update is left out when notes are already on show.
        if (!model_.updates().state().whatsNew && calls.whatsNewAfterUpdate)
            calls.whatsNewAfterUpdate(model_);
        if (calls.watchNetwork)
            calls.watchNetwork(this, [this](bool online) { setOnline(online); });
    } else if (calls.onlineNow) {
        // A still picture never asks the system, but draws the state it was given.
        setOnline(calls.onlineNow());
    }
    follows_->firstShown();
}

void ContentView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::ink());
}

}  // namespace pathwright::app
