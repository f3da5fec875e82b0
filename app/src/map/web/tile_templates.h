// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRectF>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <optional>

namespace pathwright::map::web {

/// One tile of the web grid: level z, column x from 180° W, row y from the north edge.
struct TileKey {
    int z = 0;
    int x = 0;
    int y = 0;
    friend bool operator==(const TileKey&, const TileKey&) = default;
    friend auto operator<=>(const TileKey&, const TileKey&) = default;

    TileKey parent(int levels = 1) const { return {z - levels, x >> levels, y >> levels}; }
    /// The tile's rectangle in projected degrees (origin south-west, y the Mercator ordinate).
    QRectF projected() const;
    bool valid() const;
};

inline std::size_t qHash(const TileKey& key, std::size_t seed = 0) {
    return std::hash<std::uint64_t>{}((std::uint64_t(key.z) << 58) ^ (std::uint64_t(key.x) << 29) ^
                                      std::uint64_t(key.y)) ^
           seed;
}

/// The columns and rows of level z that cover a projected rectangle, held inside the grid.
struct TileRange {
    int z = 0;
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  ///< inclusive
    bool contains(TileKey key) const {
        return key.z == z && key.x >= x0 && key.x <= x1 && key.y >= y0 && key.y <= y1;
    }
    int count() const { return x1 < x0 || y1 < y0 ? 0 : (x1 - x0 + 1) * (y1 - y0 + 1); }
    /// The range grown by `ring` tiles on every side, still inside the grid.
    TileRange grown(int ring) const;
    static TileRange covering(const QRectF& projected, int z);
};

/// The deepest level tile servers commonly give.
inline constexpr int maxTileLevel = 19;

/// A tile template: "{z}", "{x}", "{y}" and optionally "{r}", which reads "@2x" on a screen of
/// at least 1.5 device pixels per point and nothing otherwise.
class TileTemplate {
  public:
    TileTemplate() = default;
    explicit TileTemplate(QString text) : text_(std::move(text)) {}

    const QString& text() const { return text_; }
    bool empty() const { return text_.trimmed().isEmpty(); }
    bool hasRatio() const { return text_.contains(QStringLiteral("{r}")); }
    QUrl url(TileKey key, double devicePixelRatio) const;
    QString host() const;

    /// Why the template cannot be used, as a sentence for the user; none when it can. Only https
    /// leaves the computer: plain http is taken only to the computer itself.
    std::optional<QString> problem() const;

  private:
    QString text_;
};

/// True for a host that names this computer: localhost, 127.0.0.0/8 or ::1.
bool isLoopbackHost(const QString& host);

}  // namespace pathwright::map::web
