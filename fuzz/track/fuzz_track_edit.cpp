// SPDX-License-Identifier: GPL-3.0-or-later
// Outside GPX bytes through the track edits: whatever opens, every file we write from it must read
// back as a track holding exactly the points we meant to keep, at the positions we meant.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "point_edit/point_edit.h"
#include "track_edit/track_edit.h"

namespace edit = pathwright::core::track_edit;
using pathwright::core::point_edit::PointEdit;

namespace {

const edit::Editable& readBack(const std::string& text) {
    static edit::Editable kept;
    auto read = edit::read(text);
    if (!std::holds_alternative<edit::Editable>(read)) std::abort();  // we wrote a broken file
    kept = std::move(std::get<edit::Editable>(read));
    return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto read = edit::read(bytes);
    if (!std::holds_alternative<edit::Editable>(read)) return 0;
    const edit::Editable& track = std::get<edit::Editable>(read);
    const std::size_t n = track.points.size();
    if (n >= 2) {
        const auto all = edit::trim(bytes, 0, n - 1, "a & <b>");
        if (!std::holds_alternative<std::string>(all)) std::abort();
        const edit::Editable& again = readBack(std::get<std::string>(all));
        if (again.points.size() != n) std::abort();
        for (std::size_t i = 0; i < n; ++i) {
            if (again.points[i].lat != track.points[i].lat ||
                again.points[i].lon != track.points[i].lon)
                std::abort();
        }
        if (again.name != "a & <b>") std::abort();
    }
    auto opened = PointEdit::open(bytes);
    if (!std::holds_alternative<PointEdit>(opened)) return 0;
    PointEdit& points = std::get<PointEdit>(opened);
    if (points.pointCount() < 3) return 0;
    points.movePoint(1, 10.5, 20.25);
    points.addAfter(0, -5.125, 7.5);
    points.deletePoints(points.pointCount() - 1, points.pointCount() - 1);
    const auto written = points.write("edited");
    // A moved point whose position is not in its start tag is refused, never written wrong.
    if (!std::holds_alternative<std::string>(written)) return 0;
    const edit::Editable& back = readBack(std::get<std::string>(written));
    const auto view = points.view();
    if (back.points.size() != view.points.size()) std::abort();
    for (std::size_t i = 0; i < back.points.size(); ++i) {
        if (std::fabs(back.points[i].lat - view.points[i].lat) > 1e-7 ||
            std::fabs(back.points[i].lon - view.points[i].lon) > 1e-7)
            std::abort();
    }
    return 0;
}
