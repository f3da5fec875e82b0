// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "../../look/look_application.h"
#include "../../state/app_harness.h"
#include "look/motion.h"
#include "look/theme.h"
#include "panels/roadbook/connection_graphic.h"
#include "panels/roadbook/connection_line.h"
#include "panels/roadbook/list_strips.h"
#include "panels/roadbook/roadbook_panel.h"
#include "panels/roadbook/tab_strip.h"
#include "panels/roadbook/update_strip.h"
#include "slot_guard.h"
#include "state/graph/graph.h"
#include "state/planner/planner.h"
#include "state/update/update_steps.h"
#include "state/update/updates.h"
#include "testkit/settle.h"

namespace pathwright::app {
namespace {

using look::Theme;
using roadbook::Mood;

// Checks the picture of the plug and cable and the roadbook widgets around it. The picture tests
// compare geometry and dot positions with worked numbers, then drive a ConnectionGraphic by a
// clock that reads a local variable, so time passes just when the test moves it. The panel tests
// edit the AppModel and look at which child widgets are there and not hidden, with named labels
// from SlotGuard in place of the real bodies and footers. The motion switch, the Qt message
// handler, the slot table and the update steps are shared by the whole process, so each test that
// changes one puts it back. Pixel colours are compared with a tolerance for each channel.
bool pictureNear(QColor a, QColor b, int tolerance = 8) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(ConnectionPicture, ThePlugHangsFreeAtZeroAndLiesInThePortAtOne) {
    const QSizeF size(372, 104);
    // 0.48 * 104 = 49.92. That puts the GPS port at (255, 56.92) and the watch port at (275,
    // 57.92).
    const double m = 0.48 * 104;
    for (bool watch : {false, true}) {
        SCOPED_TRACE(watch ? "watch" : "gps");
        const auto in = roadbook::cableGeometry(size, 1, watch);
        const QPointF port = watch ? QPointF(372 - 91 - 7 + 1, m + 8) : QPointF(372 - 117, m + 7);
        EXPECT_NEAR(in.port.x(), port.x(), 1e-9);
        EXPECT_NEAR(in.port.y(), port.y(), 1e-9);
        // Level, tip on the port: the plug's body ends 13 before it.
        EXPECT_DOUBLE_EQ(in.angle, 0);
        EXPECT_NEAR(in.p3.x(), port.x() - 13, 1e-9);
        EXPECT_NEAR(in.p3.y(), port.y(), 1e-9);

        const auto out = roadbook::cableGeometry(size, 0, watch);
        // Unplugged, the tip hangs 36 left of the port and 15 below it, tilted by half a radian.
        // The 13 of the plug's body are measured back along that tilt, so for the GPS p3 lies at x
        // = 255 - 36 - 11.41 = 207.59 and y = 56.92 + 15 - 6.23 = 65.69.
        EXPECT_DOUBLE_EQ(out.angle, 0.5);
        EXPECT_NEAR(out.p3.x(), port.x() - 36 - 13 * std::cos(0.5), 1e-9);
        EXPECT_NEAR(out.p3.y(), port.y() + 15 - 13 * std::sin(0.5), 1e-9);
        // This end is the same for both devices, at (97, 76.92). It does not follow the port.
        EXPECT_EQ(out.p0, QPointF(97, m + 27));
        EXPECT_EQ(out.c2, QPointF(out.p3.x() - 46, out.p3.y() + 2));
    }
    const auto cable = roadbook::cableGeometry(size, 1, false);
    // The weights 1/8, 3/8, 3/8 and 1/8 are those of a cubic Bézier curve at its halfway point.
    const QPointF mid = 0.125 * cable.p0 + 0.375 * cable.c1 + 0.375 * cable.c2 + 0.125 * cable.p3;
    EXPECT_NEAR(cable.at(0.5).x(), mid.x(), 1e-9);
    EXPECT_NEAR(cable.at(0.5).y(), mid.y(), 1e-9);
    EXPECT_EQ(cable.at(0), cable.p0);
    // The marks stop at 0.98, just short of fully in, so they are gone before the plug comes to
    // rest.
    EXPECT_TRUE(roadbook::drawsPortMarks(0.97));
    EXPECT_FALSE(roadbook::drawsPortMarks(0.98));
}

TEST(ConnectionPicture, DotsRunOneWhileLiveFourWhileBusyNoneOtherwise) {
    const auto cable = roadbook::cableGeometry({372, 104}, 1, false);
    EXPECT_EQ(roadbook::dotCentres(cable, Mood::live, 0).size(), 1u);
    // A live dot makes 0.42 runs a second. After 1 / 0.42 seconds it has done exactly one and is
    // back at the cable's start, which shows that the position wraps.
    EXPECT_EQ(roadbook::dotCentres(cable, Mood::live, 1 / 0.42)[0], cable.at(0));
    const auto busy = roadbook::dotCentres(cable, Mood::busy, 0.1);
    ASSERT_EQ(busy.size(), 4u);
    // Busy dots make 1.3 runs a second, so 0.1 seconds gives 0.13. The first dot has gone that far
    // from the start, and the second runs the other way and is at 0.87.
    EXPECT_EQ(busy[0], cable.at(std::fmod(0.13, 1.0)));
    EXPECT_EQ(busy[1], cable.at(1 - 0.13));
    for (Mood still : {Mood::off, Mood::locked, Mood::trouble})
        EXPECT_TRUE(roadbook::dotCentres(cable, still, 5).empty());
}

TEST(ConnectionPicture, TheSpringOvershootsAndSettles) {
    EXPECT_EQ(roadbook::springProgress(0), 0);
    double most = 0;
    // Samples the curve finely enough to catch its peak, which must pass the end visibly, by over
    // 2 percent, but by less than 20.
    for (double t = 0; t < 1.5; t += 0.01) most = std::max(most, roadbook::springProgress(t));
    EXPECT_GT(most, 1.02);
    EXPECT_LT(most, 1.2);
    // At the settling time the spring is within 0.002 of its end, so stopping it there makes no
    // jump that could be seen.
    EXPECT_NEAR(roadbook::springProgress(roadbook::springSettles), 1, 0.002);
}

TEST(ConnectionPicture, BadgesTakeTheirColoursAndOnlyLiveOrBusyTick) {
    look::test::needApplication();
    const bool motion = look::Motion::enabled();
    // With motion off the plug jumps straight to its place. A moving plug would keep the picture
    // ticking in each mood and hide what the mood itself asks for.
    look::Motion::setEnabled(false);
    double now = 100;
    // The clock reads the variable by reference, so the test and the picture share one time.
    roadbook::ConnectionGraphic picture(nullptr, [&] { return now; });
    picture.resize(372, 104);
    // A hidden picture does not tick, as the end of this test checks, so it has to be shown first.
    picture.show();
    const QSizeF size(372, 104);
    struct Case {
        Mood mood;
        bool ticks;
        // Empty where the case has no badge colour to look for. Those moods are checked for
        // ticking alone.
        std::optional<QColor> badge;
    };
    const Case cases[] = {{Mood::off, false, {}},
                          {Mood::locked, false, Theme::amber()},
                          {Mood::trouble, false, Theme::signal()},
                          {Mood::live, true, {}},
                          {Mood::busy, true, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mood));
        picture.setState(1, c.mood, false);
        EXPECT_EQ(picture.ticking(), c.ticks);
        if (!c.badge) continue;
        QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels. White is also far from both badge colours, so a
        // badge that was not drawn fails the comparison.
        image.fill(Qt::white);
        QPainter painter(&image);
        picture.draw(painter, size, now);
        painter.end();
        // Inside the badge's ring, clear of the symbol in its middle.
        const QPointF centre = roadbook::cableGeometry(size, 1, false).at(0.5);
        const QColor seen = image.pixelColor((centre + QPointF(-9, 0)).toPoint());
        EXPECT_TRUE(pictureNear(seen, *c.badge)) << seen.name().toStdString();
    }
    // Live would tick if the picture were on screen, so this shows that being hidden wins over the
    // mood.
    picture.hide();
    picture.setState(1, Mood::live, false);
    EXPECT_FALSE(picture.ticking());
    look::Motion::setEnabled(motion);
}

TEST(ConnectionPicture, ThePlugSwingsOnItsSpringWhenMotionIsOn) {
    look::test::needApplication();
    const bool motion = look::Motion::enabled();
    look::Motion::setEnabled(true);
    double now = 10;
    roadbook::ConnectionGraphic picture(nullptr, [&] { return now; });
    picture.resize(372, 104);
    picture.show();
    // The off mood needs no frames of its own, so the ticking seen below can come from the swing
    // alone.
    picture.setState(1, Mood::off, false);
    EXPECT_DOUBLE_EQ(picture.shownPlug(), 0);
    // Off is still, but the plug moving keeps the frames coming until it settles.
    EXPECT_TRUE(picture.ticking());
    now += 0.3;
    // The swing goes from 0 to 1, so the plug's position is the spring's progress itself, with no
    // scaling.
    EXPECT_NEAR(picture.shownPlug(), roadbook::springProgress(0.3), 1e-12);
    now += 5;
    // Past the settling time the plug is at its target, with nothing left of the spring's small
    // remainder.
    EXPECT_DOUBLE_EQ(picture.shownPlug(), 1);
    look::Motion::setEnabled(motion);
}

// Qt takes the message handler as a plain function pointer, so the lambda given to it cannot
// capture. The list has to live in static storage for the handler to reach it.
std::vector<std::string>& qtWarnings() {
    static std::vector<std::string> seen;
    return seen;
}

// Every frame of a swing in and out, the spring's overshoot both ways: nothing for Qt to warn of
// (an opacity past 1 or below 0 warns on every frame drawn).
TEST(ConnectionPicture, TheSwingingPlugDrawsEveryFrameWithoutAWarning) {
    look::test::needApplication();
    const bool motion = look::Motion::enabled();
    look::Motion::setEnabled(true);
    // The list outlives a test, so a repeated run would otherwise start with the warnings of the
    // run before.
    qtWarnings().clear();
    const QtMessageHandler before =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            qtWarnings().push_back(text.toStdString());
        });
    double now = 10;
    roadbook::ConnectionGraphic picture(nullptr, [&] { return now; });
    const QSizeF size(372, 104);
    picture.resize(size.toSize());
    picture.show();
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    for (bool watch : {false, true}) {
        for (double plugged : {1.0, 0.0}) {
            SCOPED_TRACE(plugged);
            // Starts at the opposite end and lets five seconds pass, so that the next setState()
            // sets off a full swing. For plugged = 1 the plug first rests at 0.
            picture.setState(1 - plugged, Mood::off, watch);
            now += 5;
            picture.setState(plugged, Mood::live, watch);
            // Both start outside the range the plug can reach, so the first frame replaces them.
            double least = 2, most = -1;
            for (double t = 0; t <= roadbook::springSettles; t += 0.01) {
                now += 0.01;
                least = std::min(least, picture.shownPlug());
                most = std::max(most, picture.shownPlug());
                // Made anew in each round, because its destructor ends the painting and a second
                // painter cannot start on an image that still has one.
                QPainter painter(&image);
                picture.draw(painter, size, now);
            }
            // The frames reached past the ends, where the fault was.
            EXPECT_TRUE(plugged == 1 ? most > 1 : least < 0) << least << " " << most;
        }
    }
    // Put back before the check below, so that a failing check cannot leave the collecting handler
    // installed.
    qInstallMessageHandler(before);
    look::Motion::setEnabled(motion);
    // The text after << is evaluated just when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(qtWarnings().empty()) << qtWarnings().front();
}

class PanelTest : public ::testing::Test {
  protected:
    PanelTest() {
        look::test::needApplication();
        // The guard member has copied the table by now, since members are built before this body
        // runs. Filling the slots any earlier would make the guard save the stubs.
        auto& views = ViewSlots::table();
        // Each stub widget carries its slot's name as its object name, which is how a test tells
        // which factory the panel called.
        views.toSendBody = test::SlotGuard::named("toSendBody");
        views.onGPSBody = test::SlotGuard::named("onGPSBody");
        views.planBody = test::SlotGuard::named("planBody");
        views.historyBody = test::SlotGuard::named("historyBody");
        views.sendControls = test::SlotGuard::named("sendControls");
        views.deleteControls = test::SlotGuard::named("deleteControls");
        views.planControls = test::SlotGuard::named("planControls");
        views.historyControls = test::SlotGuard::named("historyControls");
        views.changeSheet = test::SlotGuard::named("changeSheet");
        views.changeControls = test::SlotGuard::named("changeControls");
    }
    test::SlotGuard guard;
    // Comes after the guard so that it is destroyed first, while the stubs are still in the table.
    test::AppHarness world;
};

TEST_F(PanelTest, HeaderBodyAndFooterFollowTheTabTheChangeAndTheEnlargedPlan) {
    struct Case {
        Tab tab;
        bool changing;
        bool enlarged;
        bool tripOpen;
        const char* body;
        const char* controls;
        bool header;
    };
    const Case cases[] = {
        {Tab::toSend, false, false, false, "toSendBody", "sendControls", true},
        {Tab::onGPS, false, false, false, "onGPSBody", "deleteControls", true},
        {Tab::plan, false, false, true, "planBody", "planControls", true},
        {Tab::history, false, false, false, "historyBody", "historyControls", true},
        {Tab::history, true, false, false, "changeSheet", "changeControls", true},
        {Tab::toSend, true, false, false, "changeSheet", "changeControls", true},
        {Tab::plan, false, true, true, "planBody", "planControls", false},
        // Enlarged needs an open trip.
        {Tab::plan, false, true, false, "planBody", "planControls", true},
        {Tab::onGPS, false, true, true, "onGPSBody", "deleteControls", true},
    };
    AppModel& model = world.model(false);
    // The same panel goes through all the cases, so it has to swap its body and footer as the
    // model changes.
    roadbook::RoadbookPanel panel(model);
    panel.resize(404, 700);
    kit::Trip trip;
    trip.id = Uuid::random();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.body) + (c.enlarged ? " enlarged" : "") +
                     (c.tripOpen ? " trip" : ""));
        // Each round sets the trip, the enlarged flag, the change and the tab afresh, so nothing
        // is carried over from the case before. The open trip is named by its ID, so the trip
        // itself must be in the list as well.
        model.planner().edit([&](PlanState& s) {
            s.trips = {trip};
            s.openTripID = c.tripOpen ? std::optional<Uuid>(trip.id) : std::nullopt;
        });
        model.planner().setPlanEnlarged(c.enlarged);
        model.graph().edit([&](EditingState& s) {
            // An open change replaces the body and the footer under whichever tab is chosen. The
            // history and to-send cases both end up with the change sheet.
            s.trackChange = c.changing ? std::optional<std::string>("trim") : std::nullopt;
        });
        model.setTab(c.tab);
        ASSERT_NE(panel.body(), nullptr);
        EXPECT_EQ(panel.body()->objectName(), c.body);
        ASSERT_NE(panel.controls(), nullptr);
        EXPECT_EQ(panel.controls()->objectName(), c.controls);
        // The header and the tabs make way just when the plan tab, an open trip and the enlarged
        // flag come together. If one of the three is missing they stay, as the last two cases
        // show.
        EXPECT_EQ(!panel.header()->isHidden(), c.header);
        EXPECT_EQ(!panel.tabStrip()->isHidden(), c.header);
        // The version line stays whatever the footer holds.
        EXPECT_FALSE(panel.findChild<QWidget*>("versionLine")->isHidden());
    }
}

TEST_F(PanelTest, FileModeHelpShowsExactlyWhileUnidentified) {
    AppModel& model = world.model(false);
    roadbook::RoadbookPanel panel(model);
    auto help = [&] {
        // Looks through all the children of this name, since one that was replaced may still be
        // there but hidden. The panel is not shown, so isVisible() would be false for all of them
        // and isHidden() is asked.
        for (auto* w : panel.findChildren<QWidget*>("fileModeHelp"))
            if (!w->isHidden()) return true;
        return false;
    };
    EXPECT_FALSE(help());
    model.setConnection(Connection::Unidentified{});
    EXPECT_TRUE(help());
    // A product number arriving while the unit is still unidentified must not take the help away.
    model.setConnection(Connection::Unidentified{0x4F43});
    EXPECT_TRUE(help());
    model.setConnection(Connection::Unplugged{});
    EXPECT_FALSE(help());
}

TEST_F(PanelTest, TabsSwitchOnClickButNotWhileAChangeIsOpen) {
    AppModel& model = world.model(false);
    roadbook::TabStrip tabs(model);
    // The tabs need a width before tabRect() can give places to click.
    tabs.resize(404, 38);
    auto click = [&](Tab tab) {
        // The release alone is enough to switch the tab, so no press is sent. The held buttons are
        // given as none, because the left one has just come up.
        QMouseEvent release(QEvent::MouseButtonRelease, tabs.tabRect(tab).center(),
                            tabs.mapToGlobal(tabs.tabRect(tab).center()), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&tabs, &release);
    };
    click(Tab::history);
    EXPECT_EQ(model.tab(), Tab::history);
    // Editing a point counts as an open change too, so the click on the other tab leaves the
    // history tab in place.
    model.graph().edit([](EditingState& s) { s.pointEditing = "edit"; });
    click(Tab::onGPS);
    EXPECT_EQ(model.tab(), Tab::history);
}

TEST_F(PanelTest, UpdateStripOffersDownloadOrUpdateAndWaitsWhileOneRuns) {
    AppModel& model = world.model(false);
    roadbook::RoadbookPanel panel(model);
    EXPECT_EQ(panel.findChild<roadbook::UpdateStrip*>(), nullptr);
    // This release has a version but no address, so the strip can offer no more than the browser.
    model.updates().edit([](UpdateState& s) { s.newerRelease = Release{"2.0", {}, {}}; });
    auto* strip = panel.findChild<roadbook::UpdateStrip*>();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->installTitle(), "DOWNLOAD");
    EXPECT_EQ(strip->installHelp(), "Open the download in your browser");

    // A copy that can replace itself, and a release with an address: an update in place.
    UpdateSteps steps = UpdateSteps::system();
    // No reason means this copy can be replaced. The other steps stay as the system has them.
    steps.cannotReplaceReason = [] { return std::optional<std::string>(); };
    UpdateSteps::use(&steps);
    // The steps are a local variable that the process now points to. This object is declared after
    // them, so it is destroyed first and takes the pointer back while they still exist, even when
    // an ASSERT leaves the test early.
    struct Back {
        ~Back() { UpdateSteps::use(nullptr); }
    } back;
    model.updates().edit([](UpdateState& s) {
        s.newerRelease->url = "https://updates.invalid/pathwright-2.0.zip";
        // The progress text becomes the button's caption and disables it, while the later button
        // stays usable.
        s.updating = "DOWNLOADING\u2026";
    });
    // The strip found before these edits is asked again, so it has to follow the model in place
    // and not be built anew.
    EXPECT_EQ(strip->installButton()->text(), "DOWNLOADING\u2026");
    EXPECT_FALSE(strip->installButton()->isEnabled());
    EXPECT_TRUE(strip->laterButton()->isEnabled());
    model.updates().edit([](UpdateState& s) { s.updating.reset(); });
    EXPECT_EQ(strip->installButton()->text(), "UPDATE");
    EXPECT_EQ(strip->installHelp(),
              "Download version 2.0, put it in place of this one and open it");

    int later = 0;
    int install = 0;
    ViewSlots::table().calls.postponeUpdate = [&](AppModel& m) {
        ++later;
        // Clearing the release is what takes the strip away, so the stub does it as well as
        // counting.
        m.updates().edit([](UpdateState& s) { s.newerRelease.reset(); });
    };
    // This one changes nothing in the model, so the strip is still there for the later button to
    // be clicked.
    ViewSlots::table().calls.installUpdate = [&](AppModel&) { ++install; };
    strip->installButton()->click();
    EXPECT_EQ(install, 1);
    strip->laterButton()->click();
    EXPECT_EQ(later, 1);
    // A widget given to deleteLater() goes when its DeferredDelete event is handled, and no event
    // loop runs here. Without this line findChild() could still find the old strip.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(panel.findChild<roadbook::UpdateStrip*>(), nullptr);
}

TEST_F(PanelTest, TheLineAndTheInvitationRunTheirActions) {
    AppModel& model = world.model(false);
    // Counts by name, so the one comparison at the end shows that both actions ran once and not
    // more.
    std::map<std::string, int> calls;
    auto& joined = ViewSlots::table().calls;
    joined.openLog = [&] { ++calls["openLog"]; };
    joined.chooseFiles = [&](AppModel&) { ++calls["chooseFiles"]; };
    roadbook::ConnectionLine line(model);
    model.setConnection(Connection::Failed{"no answer"});
    auto* sendLog = line.findChild<QAbstractButton*>("sendLog");
    ASSERT_NE(sendLog, nullptr);
    EXPECT_EQ(sendLog->toolTip(), "Shows what went wrong, ready to email to support");
    sendLog->click();
    // TRY AGAIN reads again: the line shows it at once, and its old buttons go.
    line.findChild<QAbstractButton*>("tryAgain")->click();
    EXPECT_EQ(line.title(), "READING THE GPS\u2026");
    EXPECT_TRUE(line.trailingNames().isEmpty());

    roadbook::DropInvitation invitation(model);
    invitation.findChild<QAbstractButton*>("chooseFile")->click();
    EXPECT_EQ(calls, (std::map<std::string, int>{{"openLog", 1}, {"chooseFiles", 1}}));
}

TEST(ListStrips, AWarningGrowsWithItsTextAndASubStripKeepsOneLine) {
    look::test::needApplication();
    // 47 characters eight times over, 376 in all, which is far more than one line holds at this
    // width.
    const QString longText = QString("The route has more points than the unit takes. ").repeated(8);
    roadbook::WarningStrip shortWarning("TOO MANY POINTS", "Cut it.");
    roadbook::WarningStrip longWarning("TOO MANY POINTS", longText);
    const int width = 404;
    // The extra 40 pixels rule out a difference that comes from rounding or from a single added
    // line of small text.
    EXPECT_GT(longWarning.heightForWidth(width), shortWarning.heightForWidth(width) + 40);
    roadbook::SubStrip strip("ROUTES", longText);
    roadbook::SubStrip withAction("ROUTES", "3", roadbook::SubStrip::Action{"TICK ALL", [] {}});
    // However long the note, the strip stays one line high.
    strip.resize(width, 200);
    EXPECT_EQ(strip.height(), 24);
    EXPECT_EQ(strip.findChildren<QAbstractButton*>().size(), 0);
    // The button is there just when an action is passed in.
    EXPECT_EQ(withAction.findChildren<QAbstractButton*>().size(), 1);
}

}  // namespace
}  // namespace pathwright::app
