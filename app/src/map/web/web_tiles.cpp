// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/web/web_tiles.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "log/app_log.h"
#include "map/projection.h"
#include "map/web/tile_network.h"

namespace pathwright::map::web {
namespace {

// Decodes untrusted bytes: the header's size is checked before any pixel is made. A null picture
// when they are no tile.
QImage decodeTile(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // A size the reader cannot tell from the header comes back invalid and is refused too.
    if (!size.isValid() || size.width() > WebTiles::maxImageSide ||
        size.height() > WebTiles::maxImageSide)
        return {};
    QImage image = reader.read();
    // Checked again on the result, since the decoded picture need not match the size the header
    // gave.
    if (image.isNull() || image.width() > WebTiles::maxImageSide ||
        image.height() > WebTiles::maxImageSide)
        return {};
    // The formats the painter copies fastest.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

qint64 steadyMs() {
    using namespace std::chrono;
    // A steady clock does not jump when the system time is changed, so retry times stay true.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

WebTiles::WebTiles(TileNetwork& network, TileTemplate tiles, Options options, QObject* parent)
    : QObject(parent),
      network_(network),
      template_(std::move(tiles)),
      options_(std::move(options)) {
    // The cache counts cost in bytes. An option of zero or less becomes 1, and QCache drops at
    // once any picture that costs more than its limit.
    memory_.setMaxCost(static_cast<qsizetype>(std::max<qint64>(options_.memoryBytes, 1)));
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &WebTiles::refresh);
}

WebTiles::~WebTiles() {
    // The fetch callbacks hold this, so what is still outstanding is cancelled before the object
    // goes.
    for (const std::uint64_t ticket : std::as_const(tickets_)) network_.cancel(ticket);
}

qint64 WebTiles::now() const { return options_.nowMs ? options_.nowMs() : steadyMs(); }

int WebTiles::levelFor(double scale, double devicePixelRatio) const {
    // A tile of 256 pixels should cover about 256 device pixels: a "{r}" server's 512-pixel
    // tiles do so at the plain level, others one level finer on a sharp screen.
    const bool doubled = template_.hasRatio() && devicePixelRatio >= 1.5;
    // At zoom 10 and ratio 2, a template without "{r}" gives level 11 and one with it stays at 10.
    const double level = projection::zoomOfScale(scale) +
                         (doubled ? 0.0 : std::log2(std::max(devicePixelRatio, 1.0)));
    // Caught before lround, which has no defined result for infinity or NaN.
    if (!std::isfinite(level)) return 0;
    return std::clamp(static_cast<int>(std::lround(level)), 0, maxTileLevel);
}

void WebTiles::show(const QRectF& visible, double scale, double devicePixelRatio) {
    const int z = levelFor(scale, devicePixelRatio);
    const TileRange view = TileRange::covering(visible, z);
    const bool same = view.z == view_.z && view.x0 == view_.x0 && view.x1 == view_.x1 &&
                      view.y0 == view_.y0 && view.y1 == view_.y1 && devicePixelRatio == ratio_;
    // Panning within the same tiles changes nothing here; retries are then left to the timer.
    if (same) return;
    if (devicePixelRatio != ratio_) {
        // Other pixels: the decoded tiles of the old ratio are other pictures.
        memory_.clear();
        ratio_ = devicePixelRatio;
    }
    view_ = view;
    // Both ranges must be set before refresh, which chooses tiles by the ring and their priority
    // by the view.
    ring_ = view.grown(1);
    refresh();
}

bool WebTiles::wantedNow(TileKey key) const { return ring_.contains(key); }

void WebTiles::refresh() {
    // Whatever the view has left behind is not wanted any more.
    for (auto it = tickets_.begin(); it != tickets_.end();) {
        if (wantedNow(it.key())) {
            // A pending tile can move between ring and view as the map pans, so its priority is
            // set anew on each pass.
            network_.setPriority(it.value(), view_.contains(it.key()) ? 0 : 1);
            ++it;
        } else {
            network_.cancel(it.value());
            // erase hands back the next position; incrementing the erased iterator would be
            // invalid.
            it = tickets_.erase(it);
        }
    }
    const qint64 t = now();
    // In tile units, so a view of columns 4 to 7 has its middle at 5.5.
    const QPointF middle((view_.x0 + view_.x1) / 2.0, (view_.y0 + view_.y1) / 2.0);
    std::vector<std::pair<double, TileKey>> asked;
    for (int y = ring_.y0; y <= ring_.y1; ++y)
        for (int x = ring_.x0; x <= ring_.x1; ++x) {
            const TileKey key{ring_.z, x, y};
            if (memory_.contains(key) || tickets_.contains(key) || blank_.contains(key)) continue;
            // A failed tile is left alone until its waiting time is over.
            if (const auto f = failures_.constFind(key); f != failures_.cend() && f->retryAt > t)
                continue;
            // The view's tiles from its middle out, then the ring.
            const double d = std::hypot(x - middle.x(), y - middle.y());
            // Adding 1e6 sorts the whole ring behind the view. At level 19 the grid is 524288
            // tiles wide, so no distance inside the view comes near it.
            asked.emplace_back(view_.contains(key) ? d : 1e6 + d, key);
        }
    std::sort(asked.begin(), asked.end());
    for (const auto& [order, key] : asked) request(key, order < 1e6 ? 0 : 1, false);
    scheduleRetry();
}

// The ticket kept here marks the tile as pending for refresh and lets it be cancelled later. The
// fresh flag travels with the callback, so the answer is judged by how it was asked for.
void WebTiles::request(TileKey key, int priority, bool fresh) {
    const QUrl url = template_.url(key, ratio_);
    const std::uint64_t ticket = network_.fetch(
        url, priority, fresh, decodeTile,
        [this, key, fresh](TileAnswer answer) { received(key, fresh, std::move(answer)); });
    tickets_.insert(key, ticket);
}

void WebTiles::received(TileKey key, bool fresh, TileAnswer answer) {
    // Removed first, because decoded may request the same tile again and store a new ticket under
    // this key.
    tickets_.remove(key);
    if (answer.status == 404) {
        blank_.insert(key);
        emit arrived();
        return;
    }
    if (answer.status != 200) {
        failed(key, answer.status > 0 ? tr("HTTP %1").arg(answer.status) : answer.error);
        return;
    }
    // An answer to a fresh request never counts as cached, which limits the second fetch in
    // decoded to one.
    decoded(key, answer.fromCache && !fresh, std::move(answer.image));
}

void WebTiles::decoded(TileKey key, bool fromCache, QImage image) {
    if (image.isNull()) {
        // Bytes kept on disk that do not decode are dropped and fetched again once.
        const QUrl url = template_.url(key, ratio_);
        // Must come before the new request, so that it does not meet the same bytes again.
        network_.forget(url);
        if (fromCache && wantedNow(key)) {
            request(key, view_.contains(key) ? 0 : 1, true);
            return;
        }
        failed(key, tr("the answer was not a picture of at most %1 × %1 pixels").arg(maxImageSide));
        return;
    }
    // Forgets the backoff as well, so a later failure starts again at 30 seconds.
    failures_.remove(key);
    // Read before the image is moved into the cache, which leaves it empty.
    const qsizetype bytes = image.sizeInBytes();
    // The cache owns the new picture and may evict others to make room for it.
    memory_.insert(key, new QImage(std::move(image)), bytes);
    emit arrived();
}

void WebTiles::failed(TileKey key, const QString& reason) {
    Failure& failure = failures_[key];
    // Waits double from 30 seconds: 60, 120, 240, 480, 960, then 1800, where the cap of 30 minutes
    // holds them.
    failure.backoff =
        failure.backoff == 0 ? firstBackoffMs : std::min(failure.backoff * 2, lastBackoffMs);
    failure.retryAt = now() + failure.backoff;
    const int count = network_.countFailure(host());
    // Logs the first failure the network counts for a host and then each hundredth, so a dead
    // server does not flood the log.
    if (count == 1 || count % 100 == 0)
        kit::AppLog::error(
            ("map: tiles of " + host() + " could not be fetched: " + reason).toStdString());
    scheduleRetry();
    emit arrived();
}

void WebTiles::scheduleRetry() {
    if (options_.nowMs) return;  // a test's clock: the test asks again itself
    qint64 soonest = -1;
    // Only tiles in the ring count; failures elsewhere wait until the view returns to them.
    for (auto it = failures_.cbegin(); it != failures_.cend(); ++it)
        if (wantedNow(it.key()) && (soonest < 0 || it->retryAt < soonest)) soonest = it->retryAt;
    if (soonest < 0) {
        retry_.stop();
        return;
    }
    // The extra 50 ms make the timer fire after retryAt, since refresh still skips a tile whose
    // time has not come.
    retry_.start(static_cast<int>(std::clamp<qint64>(soonest - now() + 50, 50, lastBackoffMs)));
}

bool WebTiles::unreachable() const {
    if (view_.count() == 0) return false;
    for (int y = view_.y0; y <= view_.y1; ++y)
        for (int x = view_.x0; x <= view_.x1; ++x)
            if (!failures_.contains({view_.z, x, y})) return false;
    return true;
}

std::vector<WebTiles::Piece> WebTiles::pieces() {
    std::vector<Piece> standIns, exact;
    for (int y = view_.y0; y <= view_.y1; ++y)
        for (int x = view_.x0; x <= view_.x1; ++x) {
            const TileKey key{view_.z, x, y};
            // object() also marks the picture as recently used, so tiles in view are the last to
            // be evicted.
            if (const QImage* image = memory_.object(key)) {
                exact.push_back({key, key.projected(), *image, QRectF(image->rect()), false});
                continue;
            }
            if (blank_.contains(key)) continue;
            bool covered = false;
            for (int up = 1; up <= standInLevels && up <= key.z && !covered; ++up) {
                const TileKey parent = key.parent(up);
                const QImage* image = memory_.object(parent);
                if (!image) continue;
                const int n = 1 << up;
                const double w = double(image->width()) / n, h = double(image->height()) / n;
                // For tile 5,6 two levels up, the parent is 1,1 and n is 4. A 256-pixel picture
                // gives parts of 64, so the source starts at (5-4)*64 = 64 and (6-4)*64 = 128.
                const QRectF source((key.x - (parent.x << up)) * w, (key.y - (parent.y << up)) * h,
                                    w, h);
                standIns.push_back({key, key.projected(), *image, source, true});
                covered = true;
            }
            if (covered || key.z >= maxTileLevel) continue;
            // Zooming out: the finer tiles still in memory.
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    // Each tile splits into four one level down. Those in memory are used even if
                    // some are missing, so the tile may be only partly covered.
                    const TileKey child{key.z + 1, key.x * 2 + dx, key.y * 2 + dy};
                    if (const QImage* image = memory_.object(child))
                        standIns.push_back(
                            {child, child.projected(), *image, QRectF(image->rect()), true});
                }
        }
    standIns.insert(standIns.end(), std::make_move_iterator(exact.begin()),
                    std::make_move_iterator(exact.end()));
    return standIns;
}

}  // namespace pathwright::map::web
