// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pathwright::map {

/// The world's land rings and place names from WorldOutline.bin, already in the camera plane.
struct WorldOutline {
    struct Ring {
        std::vector<QPointF> points;
        QRectF box;  ///< origin at the smallest x and y
    };
    struct Label {
        std::uint8_t kind = 1;  ///< 0 a country in capitals, 2 a capital, anything else a town
        double minZoom = 0;
        QPointF at;
        QString name;
    };
    std::vector<Ring> rings;
    std::vector<Label> labels;  ///< countries, then capitals, then the rest; by minZoom within

    /// The outline in the file's bytes, or nothing when they are not one (no partial outline).
    static std::optional<WorldOutline> parse(const QByteArray& bytes);
    /// The bytes of the file that parses back to this outline.
    QByteArray write() const;

    /// Reads and parses the file, logging why when there is no outline.
    static std::shared_ptr<const WorldOutline> load(const QString& path);
    /// The program's outline from its resources, read once per process; null when unreadable.
    static std::shared_ptr<const WorldOutline> shared();
    /// Replaces what shared() gives, for tests; null gives none.
    static void setSharedForTesting(std::shared_ptr<const WorldOutline> outline);
};

}  // namespace pathwright::map
