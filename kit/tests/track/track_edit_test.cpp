#include "track/track_edit.h"

#include <gtest/gtest.h>

#include "track/point_edit.h"
#include "track_kit.h"

namespace pathwright::kit {
namespace {

using track_kit::CannedCore;
using track_kit::captured;
using track_kit::TrackKit;

const std::string walk =
    "<gpx xmlns='http://www.topografix.com/GPX/1/1'><trk><name>Walk</name><trkseg>"
    "<trkpt lat='47' lon='8'><time>2024-05-01T08:00:00Z</time></trkpt>"
    "<trkpt lat='47.01' lon='8'><time>2024-05-01T08:10:00Z</time></trkpt>"
    "<trkpt lat='47.02' lon='8'><time>2024-05-01T08:20:00Z</time></trkpt>"
    "</trkseg></trk></gpx>";

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string textOf(const TrackEdit::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

template <class F>
std::string thrown(const F& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

TEST_F(TrackKit, TrackEditsThroughTheCore) {
    const auto opened = TrackEdit::open(bytesOf(walk));
    EXPECT_EQ(opened.track.name, "Walk");
    ASSERT_EQ(opened.track.points.size(), 3u);
    EXPECT_EQ(opened.track.points[2].coordinate(), (Coordinate{47.02, 8}));
    const auto words = TrackEdit::trimWords(opened.handle, 0, 1);
    EXPECT_EQ(words.bandRight, "KEEPING 1.1 KM");
    EXPECT_FALSE(words.order);
    const auto trimmed = textOf(TrackEdit::trim(opened.handle, 0, 1, "Walk · trimmed"));
    EXPECT_NE(trimmed.find("<name>Walk · trimmed</name>"), std::string::npos) << trimmed;
    const auto parts = TrackEdit::split(opened.handle, 1, {"a", "b"});
    EXPECT_EQ(parts.size(), 2u);
    const auto second = TrackEdit::open(bytesOf(walk));
    EXPECT_EQ(TrackEdit::joinWords({opened.handle, second.handle}, {"a", "b"}, {}).order,
              (std::vector<std::int64_t>{0, 1}));
    EXPECT_FALSE(TrackEdit::join({opened.handle, second.handle}, "j").empty());
    EXPECT_EQ(TrackEdit::defaultName(" Walk ", "part 1"), "Walk · part 1");
    TrackEdit::close({opened.handle, second.handle});
    EXPECT_EQ(thrown([&] { TrackEdit::trimWords(opened.handle, 0, 1); }), "that track is closed");
    EXPECT_EQ(
        captured().take(),
        (std::vector<std::string>{"shared code: track.trimWords failed: that track is closed"}));
}

TEST_F(TrackKit, PointEditsThroughTheCore) {
    const auto opened = PointEdit::open(bytesOf(walk));
    ASSERT_TRUE(opened.handle);
    EXPECT_EQ(opened.name, "Walk");
    EXPECT_FALSE(opened.done);
    const std::uint64_t h = *opened.handle;
    const auto moved = PointEdit::move(h, 1, {47.011, 8});
    EXPECT_EQ(moved.done, true);
    EXPECT_EQ(moved.changed, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(moved.changes, (std::vector<PointEdit::ChangeLine>{{"Moved point 2", "111 m"}}));
    EXPECT_EQ(PointEdit::add(h, 0, {47.005, 8}).bandRight, "4 POINTS");
    EXPECT_EQ(PointEdit::deletePoints(h, 0, 0).done, true);
    EXPECT_EQ(PointEdit::undo(h).done, true);
    EXPECT_EQ(PointEdit::redo(h).done, true);
    EXPECT_EQ(PointEdit::redo(h).done, false);
    const auto chosen = PointEdit::words(h, std::pair{1, 1}, std::nullopt).chosen;
    ASSERT_TRUE(chosen);
    ASSERT_EQ(chosen->size(), 2u);
    EXPECT_EQ((*chosen)[0], "1 POINT CHOSEN");
    EXPECT_TRUE((*chosen)[1].starts_with("0 m of line · ")) << (*chosen)[1];
    EXPECT_NE(textOf(PointEdit::write(h, "E")).find("<name>E</name>"), std::string::npos);
    PointEdit::close(h);
    EXPECT_EQ(PointEdit::words(h, std::nullopt, 0), PointEdit::Words{});
    EXPECT_EQ(captured().take(),
              (std::vector<std::string>{"shared code: points.words failed: that edit is closed"}));
}

TEST_F(TrackKit, WhatIsSentAndTheFallbacks) {
    can(R"({"chosen":null,"point":null})");
    EXPECT_EQ(PointEdit::words(7, std::nullopt, std::nullopt), PointEdit::Words{});
    EXPECT_EQ(CannedCore::lastArguments, R"({"handle":7})");
    PointEdit::words(7, std::pair{3, 3}, 2);
    EXPECT_EQ(CannedCore::lastArguments, R"({"first":3,"handle":7,"last":3,"point":2})");

    can("", "core down");
    EXPECT_EQ(TrackEdit::defaultName(std::nullopt, "edited"), "edited");
    TrackEdit::close({1});
    PointEdit::close(1);
    EXPECT_EQ(captured().take().size(), 3u);

    // A view needs its required keys; `done` may be missing.
    const std::string view =
        R"({"points":[{"lat":1,"lon":2,"km":0,"time":null}],"changed":[],"changes":[],)"
        R"("canUndo":false,"canRedo":false,"km":0,"band":"EDITING POINTS",)";
    can(view + R"("bandRight":"1 POINTS","cardText":"c"})");
    EXPECT_EQ(PointEdit::move(1, 0, {1, 2}).done, std::nullopt);
    can(view + R"("cardText":"c"})");
    EXPECT_TRUE(thrown([] {
                    PointEdit::move(1, 0, {1, 2});
                }).find("bandRight") != std::string::npos);
    const auto lines = captured().take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("shared code: points.move failed: the answer did not fit: "))
        << lines[0];

    // Files that are not strict base64 are refused without a log line; an empty split is fine.
    for (const char* data : {R"("Zm9v=")", R"("Zm9")", R"("Zm 9v")", R"("Zm9=")"}) {
        SCOPED_TRACE(data);
        can(std::string(R"({"data":)") + data + "}");
        EXPECT_EQ(thrown([] { TrackEdit::trim(1, 0, 1, "x"); }),
                  "the shared code sent a file that is not base64");
    }
    can(R"({"data":"Zm8="})");
    EXPECT_EQ(textOf(PointEdit::write(1, "x")), "fo");
    can(R"({"data":[]})");
    EXPECT_TRUE(TrackEdit::split(1, 1, {"a", "b"}).empty());
    can(R"({"data":["Zm9v","!"]})");
    EXPECT_EQ(thrown([] {
                  TrackEdit::split(1, 1, {"a", "b"});
              }),
              "the shared code sent a file that is not base64");
    EXPECT_TRUE(captured().take().empty());
}

}  // namespace
}  // namespace pathwright::kit
