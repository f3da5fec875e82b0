// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/track_edit.h"

#include <gtest/gtest.h>

#include "track/point_edit.h"
#include "track/track_graph.h"
#include "track_kit.h"

namespace pathwright::kit {
namespace {

using track_kit::CannedCore;
using track_kit::captured;
using track_kit::TrackKit;

// Edits tracks and single points through the shared core, first with its real answers and then
// with canned ones. TrackEdit::open and PointEdit::Editor::open turn GPX bytes into an object that
// owns a handle in the core; the object can be moved, and its end closes the handle. Failures come
// back as CoreFailure values or as a fallback, and the fixture gathers the log lines, so a test
// can also tell which failures are logged. The sample walk has three points, 0.01 degrees of
// latitude and ten minutes apart.
const std::string walk =
    "<gpx xmlns='http://www.topografix.com/GPX/1/1'><trk><name>Walk</name><trkseg>"
    "<trkpt lat='47' lon='8'><time>2024-05-01T08:00:00Z</time></trkpt>"
    "<trkpt lat='47.01' lon='8'><time>2024-05-01T08:10:00Z</time></trkpt>"
    "<trkpt lat='47.02' lon='8'><time>2024-05-01T08:20:00Z</time></trkpt>"
    "</trkseg></trk></gpx>";

// The span only borrows the text, which must outlive the call. A temporary, as in
// bytesOf("<kml/>"), lasts until the end of the full expression and is enough for an open.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string textOf(const TrackEdit::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

TEST_F(TrackKit, TrackEditsThroughTheCore) {
    auto opened = TrackEdit::open(bytesOf(walk));
    ASSERT_TRUE(opened);
    const TrackEdit::OpenTrack& track = *opened;
    EXPECT_EQ(track.track().name, "Walk");
    ASSERT_EQ(track.track().points.size(), 3u);
    EXPECT_EQ(track.track().points[2].coordinate(), (Coordinate{47.02, 8}));
    const auto words = TrackEdit::trimWords(track, 0, 1).value();
    // Points 0 to 1 span 0.01 degrees of latitude, about 1.11 km. A trim leaves order unset, while
    // the join further down fills it.
    EXPECT_EQ(words.bandRight, "KEEPING 1.1 KM");
    EXPECT_FALSE(words.order);
    const auto trimmed = textOf(TrackEdit::trim(track, 0, 1, "Walk · trimmed").value());
    EXPECT_NE(trimmed.find("<name>Walk · trimmed</name>"), std::string::npos) << trimmed;
    EXPECT_EQ(TrackEdit::split(track, 1, {"a", "b"})->size(), 2u);
    {
        const auto second = TrackEdit::open(bytesOf(walk)).value();
        EXPECT_EQ(TrackEdit::joinWords({&track, &second}, {"a", "b"}, {})->order,
                  (std::vector<std::int64_t>{0, 1}));
        EXPECT_FALSE(TrackEdit::join({&track, &second}, "j")->empty());
    }
    EXPECT_EQ(TrackEdit::defaultName(" Walk ", "part 1"), "Walk · part 1");
    EXPECT_TRUE(captured().take().empty());
}

TEST_F(TrackKit, AnOpenTrackClosesWithItsOwnerAndMovesWithoutClosing) {
    auto first = TrackEdit::open(bytesOf(walk)).value();
    // Passes the handle on, so the end of first must not close it.
    TrackEdit::OpenTrack moved = std::move(first);
    EXPECT_TRUE(TrackEdit::trimWords(moved, 0, 1));
    {
        // Takes the track into the block and closes it in the core at the block's end, while moved
        // is still in scope but empty.
        const TrackEdit::OpenTrack gone = std::move(moved);
        EXPECT_TRUE(TrackEdit::trimWords(gone, 0, 1));
    }
    // The owner closed it; the object moved from holds no track, which the core refuses.
    const auto closed = TrackEdit::trimWords(moved, 0, 1);
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error(), (CoreFailure{"track.trimWords", "that track is closed"}));
    EXPECT_EQ(
        captured().take(),
        (std::vector<std::string>{"shared code: track.trimWords failed: that track is closed"}));
}

TEST_F(TrackKit, PointEditsThroughTheCore) {
    auto opened = PointEdit::Editor::open(bytesOf(walk));
    ASSERT_TRUE(opened);
    const PointEdit::Editor& edit = opened->editor;
    EXPECT_EQ(opened->view.name, "Walk");
    EXPECT_FALSE(opened->view.done);
    // From 47.01 to 47.011 is 0.001 degrees of latitude, about 111 m. Indexes count from 0 but the
    // wording from 1, so index 1 reads as "point 2".
    const auto moved = edit.move(1, {47.011, 8}).value();
    EXPECT_EQ(moved.done, true);
    EXPECT_EQ(moved.changed, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(moved.changes, (std::vector<PointEdit::ChangeLine>{{"Moved point 2", "111 m"}}));
    EXPECT_EQ(edit.add(0, {47.005, 8})->bandRight, "4 POINTS");
    EXPECT_EQ(edit.deletePoints(0, 0)->done, true);
    EXPECT_EQ(edit.undo()->done, true);
    EXPECT_EQ(edit.redo()->done, true);
    // The one undone deletion is already back, so there is nothing to redo; that is a normal
    // answer with done false, not a failure.
    EXPECT_EQ(edit.redo()->done, false);
    // The pair is the first and last chosen index. With both at 1, one point is chosen and the
    // line between them is 0 m long.
    const auto chosen = edit.words(std::pair{1, 1}, std::nullopt).chosen;
    ASSERT_TRUE(chosen);
    ASSERT_EQ(chosen->size(), 2u);
    EXPECT_EQ((*chosen)[0], "1 POINT CHOSEN");
    EXPECT_TRUE((*chosen)[1].starts_with("0 m of line · ")) << (*chosen)[1];
    EXPECT_NE(textOf(edit.write("E").value()).find("<name>E</name>"), std::string::npos);

    PointEdit::Editor other = std::move(opened->editor);
    EXPECT_TRUE(other.undo());
    // The unnamed editor takes over the handle and dies at the semicolon, closing the edit. The
    // words call after it then logs a failure and returns empty Words.
    PointEdit::Editor{std::move(other)};
    EXPECT_EQ(other.words(std::nullopt, 0), PointEdit::Words{});
    EXPECT_EQ(captured().take(),
              (std::vector<std::string>{"shared code: points.words failed: that edit is closed"}));
}

TEST_F(TrackKit, EditFailuresAreValues) {
    const std::string text = "<gpx xmlns='http://www.topografix.com/GPX/1/1'></gpx>";
    const struct {
        std::string name;
        std::optional<CoreFailure> failure;
        std::string command;
    } cases[] = {
        {"no track to trim", TrackEdit::open(bytesOf(text)).error(), "track.open"},
        {"no track to edit", PointEdit::Editor::open(bytesOf(text)).error(), "points.open"},
        {"not GPX", TrackEdit::open(bytesOf("<kml/>")).error(), "track.open"},
        {"no profiles", TrackGraph::profiles(bytesOf("<kml/>")).error(), "track.profiles"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.failure);
        EXPECT_EQ(c.failure->command, c.command);
        EXPECT_FALSE(c.failure->sentence().empty());
    }
    // One line for each of the four failed calls above.
    EXPECT_EQ(captured().take().size(), 4u);
}

TEST_F(TrackKit, WhatIsSentAndTheFallbacks) {
    // Left open at the end on purpose: each use adds the remaining keys and the closing brace, and
    // so decides which keys the answer has.
    const std::string view =
        R"({"points":[{"lat":1,"lon":2,"km":0,"time":null}],"changed":[],"changes":[],)"
        R"("canUndo":false,"canRedo":false,"km":0,"band":"EDITING POINTS",)";
    can(view + R"("bandRight":"1 POINTS","cardText":"c","handle":7})");
    {
        auto opened = PointEdit::Editor::open(bytesOf(walk)).value();
        can(R"({"chosen":null,"point":null})");
        EXPECT_EQ(opened.editor.words(std::nullopt, std::nullopt), PointEdit::Words{});
        // Unset choices are left out of the arguments altogether, not sent as null.
        EXPECT_EQ(CannedCore::lastArguments, R"({"handle":7})");
        (void)opened.editor.words(std::pair{3, 3}, 2);
        // The pair travels as "first" and "last". The JSON library sorts object keys, so the text
        // can be compared exactly.
        EXPECT_EQ(CannedCore::lastArguments, R"({"first":3,"handle":7,"last":3,"point":2})");
        // From here every call fails, and two are made: defaultName, which falls back to the bare
        // suffix, and the close when opened ends with the block. The log lines below come in that
        // order.
        can("", "core down");
        EXPECT_EQ(TrackEdit::defaultName(std::nullopt, "edited"), "edited");
    }
    EXPECT_EQ(CannedCore::lastArguments, R"({"handle":7})") << "closed with its owner";
    EXPECT_EQ(captured().take(),
              (std::vector<std::string>{"shared code: track.defaultName failed: core down",
                                        "shared code: points.close failed: core down"}));

    // A view needs its required keys; `done` may be missing.
    can(view + R"("bandRight":"1 POINTS","cardText":"c","handle":1})");
    auto opened = PointEdit::Editor::open(bytesOf(walk)).value();
    // The canned answer stays until it is replaced, so move receives the same text as open did.
    EXPECT_EQ(opened.editor.move(0, {1, 2})->done, std::nullopt);
    can(view + R"("cardText":"c"})");
    // The call itself succeeds, but its answer lacks bandRight. That becomes a failure whose
    // sentence names the key.
    const auto broken = opened.editor.move(0, {1, 2});
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().sentence().find("bandRight"), std::string::npos);
    const auto lines = captured().take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("shared code: points.move failed: the answer did not fit: "))
        << lines[0];

    // Files that are not strict base64 are refused without a log line; an empty split is fine.
    can(R"({"handle":1,"track":{"name":"T","points":[],"km":0}})");
    const auto track = TrackEdit::open(bytesOf(walk)).value();
    // Only the message is shared; each check below adds the command that was called.
    const CoreFailure notBase64{"", "the shared code sent a file that is not base64"};
    // "Zm9v" is the strict form of "foo". The four variants have padding after a full group,
    // missing padding, a space inside, and a last digit whose unused bits are not zero.
    for (const char* data : {R"("Zm9v=")", R"("Zm9")", R"("Zm 9v")", R"("Zm9=")"}) {
        SCOPED_TRACE(data);
        can(std::string(R"({"data":)") + data + "}");
        const auto trimmed = TrackEdit::trim(track, 0, 1, "x");
        ASSERT_FALSE(trimmed);
        EXPECT_EQ(trimmed.error(), (CoreFailure{"track.trim", notBase64.message}));
    }
    // Here the digit before the padding leaves only zero bits over, so the text is valid and gives
    // two bytes.
    can(R"({"data":"Zm8="})");
    EXPECT_EQ(textOf(opened.editor.write("x").value()), "fo");
    can(R"({"data":[]})");
    EXPECT_TRUE(TrackEdit::split(track, 1, {"a", "b"})->empty());
    // One bad entry fails the whole split, although the first file would decode.
    can(R"({"data":["Zm9v","!"]})");
    const auto split = TrackEdit::split(track, 1, {"a", "b"});
    ASSERT_FALSE(split);
    EXPECT_EQ(split.error(), (CoreFailure{"track.split", notBase64.message}));
    EXPECT_TRUE(captured().take().empty());
}

}  // namespace
}  // namespace pathwright::kit
