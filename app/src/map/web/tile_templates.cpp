// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/web/tile_templates.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <QObject>
#include <algorithm>
#include <cmath>

#include "map/projection.h"

namespace pathwright::map::web {

// Does the tile grid arithmetic and turns a server's address template into tile URLs. Level z
// splits a square of 360 projected degrees into 2^z columns and rows; rows count down from the
// north while projected y grows northwards, so the conversions flip y. A view goes through
// covering to a range of tiles, and each key in it can then be put into a template. A template
// should pass problem first, which tries it on a sample tile and lets plain http through only for
// loopback hosts.
QRectF TileKey::projected() const {
    const double n = std::exp2(z);
    const double west = x / n * 360 - 180;
    const double north = 180 - y / n * 360;
    const double size = 360 / n;
    return {west, north - size, size, size};
}

bool TileKey::valid() const {
    // The level is checked before the shift: 1 << 30 still fits an int, and a negative shift would
    // be undefined.
    if (z < 0 || z > 30) return false;
    const int n = 1 << z;
    return x >= 0 && y >= 0 && x < n && y < n;
}

TileRange TileRange::covering(const QRectF& projected, int z) {
    TileRange range;
    range.z = z;
    const double n = std::exp2(z);
    const int last = static_cast<int>(n) - 1;
    auto column = [&](double lon) {
        const double v = std::floor((lon + 180) / 360 * n);
        // Clamping happens on the double, before the cast, so huge values cannot overflow the int.
        // At level 2, longitude 180 gives column 4, which is held to 3.
        return static_cast<int>(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, double(last)));
    };
    auto row = [&](double y) {
        const double v = std::floor((180 - y) / 360 * n);
        return static_cast<int>(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, double(last)));
    };
    // A rectangle wholly off the grid covers nothing.
    if (projected.right() < -180 || projected.left() > 180 || projected.bottom() < -180 ||
        projected.top() > 180)
        return range;
    range.x0 = column(projected.left());
    range.x1 = column(projected.right());
    // With y growing north, bottom() is the larger y and so the northern edge, which has the
    // smaller row number.
    range.y0 = row(projected.bottom());
    range.y1 = row(projected.top());
    return range;
}

TileRange TileRange::grown(int ring) const {
    TileRange g = *this;
    // An empty range stays empty; growing its -1 ends would make tiles out of nothing.
    if (count() == 0) return g;
    const int last = (1 << z) - 1;
    g.x0 = std::max(0, x0 - ring);
    g.y0 = std::max(0, y0 - ring);
    // Held at the grid's edge without wrapping: at level 2, columns 1 to 3 grown by 1 become 0 to
    // 3.
    g.x1 = std::min(last, x1 + ring);
    g.y1 = std::min(last, y1 + ring);
    return g;
}

QUrl TileTemplate::url(TileKey key, double devicePixelRatio) const {
    QString text = text_.trimmed();
    text.replace(QStringLiteral("{z}"), QString::number(key.z));
    text.replace(QStringLiteral("{x}"), QString::number(key.x));
    text.replace(QStringLiteral("{y}"), QString::number(key.y));
    text.replace(QStringLiteral("{r}"),
                 devicePixelRatio >= 1.5 ? QStringLiteral("@2x") : QString());
    return QUrl(text, QUrl::StrictMode);
}

QString TileTemplate::host() const { return QUrl(text_.trimmed()).host(); }

bool isLoopbackHost(const QString& host) {
    const QByteArray text = host.trimmed().toLatin1();
    if (text.compare("localhost", Qt::CaseInsensitive) == 0) return true;
    // Read as the C library reads an address, as Qt does, without Qt Network: the short forms
    // ("127.1") too, and an IPv6 one with or without its zone.
    if (!text.contains(':')) {
        in_addr v4{};
        // inet_aton fills the address in network order, so it is swapped before the top byte is
        // compared with 127.
        return ::inet_aton(text.constData(), &v4) != 0 && (ntohl(v4.s_addr) >> 24) == 127;
    }
    const qsizetype zone = text.indexOf('%');
    in6_addr v6{};
    // inet_pton takes no zone, so "::1%lo0" is cut to "::1" first.
    if (::inet_pton(AF_INET6, (zone < 0 ? text : text.left(zone)).constData(), &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

std::optional<QString> TileTemplate::problem() const {
    const QString text = text_.trimmed();
    if (text.isEmpty()) return QObject::tr("Give the address of a tile server.");
    for (const char* part : {"{z}", "{x}", "{y}"})
        if (!text.contains(QLatin1String(part)))
            return QObject::tr(
                "The address needs {z}, {x} and {y} where the tile's level, column "
                "and row go.");
    // The check runs on a filled-in address, tile 0/0/0 at ratio 1, because that is the form that
    // will be fetched; the braces are gone by then.
    const QUrl probe = url({0, 0, 0}, 1);
    if (!probe.isValid() || probe.host().isEmpty())
        return QObject::tr("This is not a web address.");
    const QString scheme = probe.scheme().toLower();
    if (scheme == QLatin1String("https")) return std::nullopt;
    if (scheme == QLatin1String("http") && isLoopbackHost(probe.host())) return std::nullopt;
    if (scheme == QLatin1String("http"))
        return QObject::tr(
            "Tiles are fetched only over https: plain http is for a server on this "
            "computer alone.");
    return QObject::tr("The address must begin with https://.");
}

}  // namespace pathwright::map::web
