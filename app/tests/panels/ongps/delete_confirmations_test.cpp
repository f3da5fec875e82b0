// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/delete_confirmations.h"

#include <gtest/gtest.h>

namespace pathwright::app::delete_confirmations {
namespace {

using Status = DeviceItem::Status;
using Kind = DeviceItem::Kind;

// Uses the name as the id too. The defaults give a route already on the GPS, so a test names only
// what differs from that.
DeviceItem named(std::string name, Status status = Status::onGPS, Kind kind = Kind::route) {
    DeviceItem i;
    // Copied before the next line moves the name away; the other way round the id would be taken
    // from an emptied string.
    i.id = name;
    i.name = std::move(name);
    i.status = status;
    i.kind = kind;
    return i;
}

TEST(DeleteConfirmationTexts, OneItemByItsStatus) {
    const std::string copy = "A copy is kept on this computer.";
    const std::string notImported =
        "The GPS has not imported this route yet, so it will not appear in Route Planner. " + copy;
    // Both leftovers have the status imported and differ only in tripDeleted, so the flag must be
    // looked at before the general leftover text is chosen.
    auto leftover = named("L", Status::imported);
    auto deletedTrip = leftover;
    deletedTrip.tripDeleted = true;
    struct Case {
        std::string name;
        DeviceItem item;
        std::vector<DeviceItem> along;
        std::string message;
    };
    // Three statuses share the "not imported" text. For the track on the GPS, the route that goes
    // along is not mentioned, while a route part counts the others: two along gives "the other 2
    // parts". Every message ends with the sentence about the copy.
    const Case cases[] = {
        {"waiting", named("W", Status::waiting), {}, notImported},
        {"one skipped", named("S", Status::skipped), {}, notImported},
        {"basecamp", named("B", Status::basecamp), {}, notImported},
        {"leftover of a deleted trip",
         deletedTrip,
         {},
         "Its trip was already deleted on the GPS; this only removes the leftover file. " + copy},
        {"leftover",
         leftover,
         {},
         "Only this leftover file is removed. The route stays in Route Planner on the GPS; delete "
         "it there if you want it gone. " +
             copy},
        {"a track",
         named("T", Status::track, Kind::track),
         {},
         "The GPS does not use this track. " + copy},
        {"stops",
         named("P", Status::stops, Kind::stops),
         {},
         "These stops will not be added to the saved places on the GPS. " + copy},
        {"a track on the GPS",
         named("T", Status::onGPS, Kind::track),
         {named("R (2/2)")},
         "The track goes from the GPS with its file. " + copy},
        {"a part with two others along",
         named("R (1/3)"),
         {named("R (2/3)"), named("R (3/3)")},
         "The route goes from the GPS with its file. So do the other 2 parts. " + copy},
        {"a route alone", named("R"), {}, "The route goes from the GPS with its file. " + copy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(deleteMessage(c.item, c.along), c.message);
    }
    // One item is named in the title; several are only counted, as the later test shows. The
    // button follows the same rule and leaves out the number 1.
    EXPECT_EQ(deleteTitle({named("R (1/3)")}), "Delete R (1/3) from the GPS?");
    EXPECT_EQ(deleteButton(1), "Delete");
    EXPECT_EQ(deleteButton(3), "Delete 3");
}

TEST(DeleteConfirmationTexts, WhatGoesAlong) {
    struct Case {
        std::size_t routes, tracks, stops;
        std::optional<std::string> text;
    };
    // Stops are never mentioned: alone they give no text, and in the last row they add nothing to
    // it. One route is "its other part" and two are "the other 2 parts". The verb is "does" for a
    // single thing and "do" once there are more.
    const Case cases[] = {
        {0, 0, 0, std::nullopt},
        {0, 0, 2, std::nullopt},
        {1, 0, 0, "So does its other part."},
        {0, 1, 0, "So does the track sent with it."},
        {2, 1, 0, "So do the other 2 parts and the track sent with it."},
        {1, 3, 1, "So do its other part and the 3 tracks sent with them."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("none"));
        std::vector<DeviceItem> along;
        for (std::size_t i = 0; i < c.routes; ++i) along.push_back(named("r"));
        for (std::size_t i = 0; i < c.tracks; ++i)
            along.push_back(named("t", Status::onGPS, Kind::track));
        for (std::size_t i = 0; i < c.stops; ++i)
            along.push_back(named("s", Status::stops, Kind::stops));
        // Compares two optionals, so "no text" only matches nullopt and not an empty sentence.
        EXPECT_EQ(alongText(along), c.text);
    }
}

TEST(DeleteConfirmationTexts, SeveralItems) {
    std::vector<DeviceItem> eight;
    for (char c = 'A'; c <= 'H'; ++c)
        eight.push_back(named(std::string(1, c), Status::track, Kind::track));
    const std::string copy = "A copy of each is kept on this computer.";
    EXPECT_EQ(deleteTitle(eight), "Delete 8 items from the GPS?");
    // Six names are written out and the rest are counted: 8 - 6 = 2.
    EXPECT_EQ(deleteMessage(eight, {}), "A, B, C, D, E, F and 2 more.\n\n" + copy);
    eight.pop_back();
    EXPECT_EQ(deleteMessage(eight, {}), "A, B, C, D, E, F and 1 more.\n\n" + copy);
    // Exactly six items fit, so the "and more" ending disappears.
    eight.resize(6);
    EXPECT_EQ(deleteMessage(eight, {}), "A, B, C, D, E, F.\n\n" + copy);

    // Skipped routes are not among the ones "not imported yet".
    EXPECT_EQ(deleteMessage({named("W", Status::waiting), named("S", Status::skipped)}, {}),
              "W, S.\n\n1 of these is a route the GPS has not imported yet; it will not appear in "
              "Route Planner.\n\n" +
                  copy);
    // Shows the order of the paragraphs: names, routes not imported, leftovers, what goes along,
    // the copy. W and B make the count of 2, while L is already imported and brings in the
    // leftover paragraph. A skipped route counts here as neither, although alone it gets the "not
    // imported" text.
    EXPECT_EQ(deleteMessage({named("W", Status::waiting), named("B", Status::basecamp),
                             named("L", Status::imported)},
                            {named("x", Status::onGPS, Kind::track)}),
              "W, B, L.\n\n2 of these are routes the GPS has not imported yet; they will not "
              "appear in Route Planner.\n\nRoutes already imported stay in Route Planner on the "
              "GPS; only their leftover files go.\n\nSo does the track sent with it.\n\n" +
                  copy);
}

TEST(DeleteConfirmationTexts, GroupsAndMaps) {
    // A single member gets the short sentence in the singular.
    kit::HistoryGroup group{"g", "Dunes", {"a"}};
    EXPECT_EQ(groupTitle(group), "Delete the group Dunes?");
    EXPECT_EQ(groupTitle(std::nullopt), "");
    EXPECT_EQ(groupMessage(group), "Its track stays in the history.");
    // Only exactly one is singular, so an empty group gets the same long wording as several
    // tracks, with 0 in it.
    group.members = {};
    EXPECT_EQ(groupMessage(group),
              "Its 0 tracks stay in the history, in any other groups they are in, and under BY "
              "DATE.");
    group.members = {"a", "b", "c"};
    EXPECT_TRUE(groupMessage(group).starts_with("Its 3 tracks stay"));

    // The size is in bytes and shown with 1 GB as 1,000,000,000 bytes, giving 3.6 GB. Counting in
    // steps of 1024 would show about 3.4.
    const DeviceFile alps{1, "Alps.img", 3'600'000'000, 1, 0};
    EXPECT_EQ(mapTitle(alps), "Delete Alps.img from the GPS?");
    // Without a file the title still asks the question, only without a name.
    EXPECT_EQ(mapTitle(std::nullopt), "Delete this map from the GPS?");
    EXPECT_EQ(mapMessage(alps),
              "The map (3.6 GB) is copied to this computer first, which takes a few minutes. The "
              "GPS stops offering it in myMaps after its next restart.");
}

}  // namespace
}  // namespace pathwright::app::delete_confirmations
