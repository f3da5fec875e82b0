// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "bridge/bridge.h"
#include "gpx/gpx_editor.h"
#include "gpx/gpx_export.h"
#include "gpx/gpx_reader.h"
#include "testkit/temp_folder.h"

namespace pathwright::kit {
namespace {

// Checks edits to GPX text held in memory and the saving of GPX files, including the failures and
// sentences each gives back. Text is turned into bytes for the editor, and its answers are turned
// back into text to compare. One table runs the editor's failures through small functions that
// bring results of different types down to an optional failure. The export test writes into a
// temporary folder and reads the saved file back to count its tracks.
std::vector<std::uint8_t> editorBytes(const std::string& text) {
    return {text.begin(), text.end()};
}
std::string editorText(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// The tests rely on this exact content: one route, one track, and two points at the same place but
// two hours apart.
const std::string routeAndTrack =
    "<gpx version=\"1.1\" creator=\"t\"><rte><name>R</name></rte><trk><name>T</name><trkseg>"
    "<trkpt lat=\"1\" lon=\"2\"><time>2024-05-01T08:00:00Z</time></trkpt>"
    "<trkpt lat=\"1\" lon=\"2\"><time>2024-05-01T10:00:00Z</time></trkpt></trkseg></trk></gpx>";

TEST(GPXEditorTest, EditsThroughTheCore) {
    const auto data = editorBytes(routeAndTrack);
    // The text "<name>R<" is 8 characters long, and the replacement works on a copy. Everything
    // outside the name must come back byte for byte.
    EXPECT_EQ(editorText(GPXEditor::rename(data, GPXEditor::ItemKind::route, 0, "Neu").value()),
              std::string(routeAndTrack).replace(routeAndTrack.find("<name>R<"), 8, "<name>Neu<"));
    EXPECT_EQ(
        editorText(GPXEditor::remove(data, GPXEditor::ItemKind::track, 0).value()).find("<trk>"),
        std::string::npos);
    const auto tracks = GPXEditor::tracksAsFiles(data);
    ASSERT_EQ(tracks->size(), 1u);
    EXPECT_EQ((*tracks)[0].first, "T");
    // From 08:00 to 10:00 is 7200 seconds, more than the 3600 given, so the one track falls into
    // two outings.
    EXPECT_EQ(GPXEditor::outings(data, 3600)->size(), 2u);
}

TEST(GPXEditorTest, AnswersItsFailuresAsValues) {
    using Kind = GPXFailure::Kind;
    using Edit = std::function<std::optional<GPXFailure>(const std::vector<std::uint8_t>&)>;
    // The editor's calls succeed with different types, so this drops the value and keeps just the
    // failure; an empty result means the edit worked.
    auto failure = [](const auto& result) -> std::optional<GPXFailure> {
        if (result) return std::nullopt;
        return result.error();
    };
    // Index 3 is beyond the single route and single track, which is how the first two cases come
    // to itemNotFound.
    const std::map<std::string, Edit> edits{
        {"rename",
         [&](const auto& d) {
             return failure(GPXEditor::rename(d, GPXEditor::ItemKind::route, 3, "x"));
         }},
        {"remove",
         [&](const auto& d) {
             return failure(GPXEditor::remove(d, GPXEditor::ItemKind::track, 3));
         }},
        {"tracksAsFiles", [&](const auto& d) { return failure(GPXEditor::tracksAsFiles(d)); }},
        {"outings", [&](const auto& d) { return failure(GPXEditor::outings(d, 60)); }},
    };
    // "<kml/>" is sound XML with another root, while "<gpx>" is never closed and fails as XML.
    // Only the start of the sentence is compared, because the unreadable ones go on after the
    // colon.
    const struct {
        std::string edit;
        std::string input;
        Kind kind;
        std::string sentence;  // the start of it
    } cases[] = {
        {"rename", routeAndTrack, Kind::itemNotFound, "That route is no longer in the file."},
        {"remove", routeAndTrack, Kind::itemNotFound, "That route is no longer in the file."},
        {"rename", "<kml/>", Kind::notGPX, "This file is not a GPX file."},
        {"remove", "<kml/>", Kind::notGPX, "This file is not a GPX file."},
        {"tracksAsFiles", "<kml/>", Kind::notGPX, "This file is not a GPX file."},
        {"outings", "<kml/>", Kind::notGPX, "This file is not a GPX file."},
        {"outings", "<gpx>", Kind::unreadable, "The file could not be read as XML: "},
        {"tracksAsFiles", "<gpx>", Kind::unreadable, "The file could not be read as XML: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit + " of " + c.input);
        // The name in the table has to match a key of the map; at() throws on a misspelt one.
        const auto got = edits.at(c.edit)(editorBytes(c.input));
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->kind(), c.kind);
        EXPECT_TRUE(got->sentence().starts_with(c.sentence)) << got->sentence();
    }
}

TEST(GPXExportTest, SavesAndTellsTheOutcome) {
    const testkit::TempFolder temp("pw-kit-export");
    const std::filesystem::path folder = temp.path();
    EXPECT_EQ(
        GPXExport::words(GPXExport::What::places, 1, false),
        (GPXExport::Words{"SAVE 1 PLACE AS GPX", "A FILE EACH", "1 file, named after its place"}));
    // Both items carry the same name, and joining them into one file must still keep both.
    const std::vector<GPXExport::Item> items{{"Ride", editorBytes(routeAndTrack)},
                                             {"Ride", editorBytes(routeAndTrack)}};
    EXPECT_EQ(
        GPXExport::save(GPXExport::What::tracks, items, true, folder / "Both.gpx", "Downloads"),
        GPXExport::Outcome(GPXExport::Saved{
            {folder / "Both.gpx"}, "SAVED 1 GPX FILE", "In Downloads, as Both.gpx."}));
    // Each item holds one track, so two in the file show that neither was lost or overwritten.
    EXPECT_EQ(GPXReader::read(folder / "Both.gpx")->tracks.size(), 2u);
    // An empty list has to come back as a Failed value with its sentence, not as a Saved without
    // files.
    const auto missing = GPXExport::save(GPXExport::What::tripDays, {}, false, folder, "Downloads");
    EXPECT_EQ(missing,
              GPXExport::Outcome(GPXExport::Failed{
                  "There was nothing to save. Nothing was saved, and your trip is untouched."}));
}

}  // namespace
}  // namespace pathwright::kit
