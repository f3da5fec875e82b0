// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/roadbook/roadbook_panel.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "log/build_info.h"
#include "look/controls.h"
#include "look/keyed_rows.h"
#include "look/link_pointer.h"
#include "look/motion.h"
#include "look/paper.h"
#include "look/theme.h"
#include "look/type.h"
#include "panels/roadbook/connection_graphic.h"
#include "panels/roadbook/connection_line.h"
#include "panels/roadbook/file_mode_help.h"
#include "panels/roadbook/tab_strip.h"
#include "panels/roadbook/text_line.h"
#include "panels/roadbook/update_strip.h"
#include "panels/shared/view_slots.h"
#include "platform/desktop.h"
#include "state/app_model.h"
#include "state/planner/planner.h"
#include "state/update/updates.h"

namespace pathwright::app::roadbook {
namespace {

using look::Face;
using look::Theme;

// The wordmark and "FOR GARMIN GPS" on one baseline.
class TitleRow : public QWidget {
  public:
    // The texts are painted and not held in labels, so the accessible name is what a screen reader
    // has to go by. The height is the 36 left free above the text plus the large font's height,
    // rounded up so that descenders are not cut; paintEvent uses the same 36 for its baseline.
    explicit TitleRow(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("titleRow"));
        setFixedHeight(36 + static_cast<int>(std::ceil(QFontMetricsF(bigFont()).height())));
        setAccessibleName(QStringLiteral("Pathwright for Garmin GPS"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QFont big = bigFont();
        const QFont small = look::faceFont(Face::DinCondensed, 17, 1.2);
        const QFontMetricsF bigMetrics(big);
        // Every run is drawn from this one baseline, so fonts of different sizes stand on the same
        // line.
        const double baseline = 36 + bigMetrics.ascent();
        const Wordmark mark = wordmark();
        double x = 0;
        // Draws one run at x and moves x on by the run's width, so the calls below must come in
        // reading order. An empty text, such as the suffix of a host without a dot, draws nothing
        // and moves nothing.
        auto run = [&](const QString& text, const QFont& font, QColor colour) {
            painter.setFont(font);
            painter.setPen(colour);
            painter.drawText(QPointF(x, baseline), text);
            x += QFontMetricsF(font).horizontalAdvance(text);
        };
        run(mark.first, big, Theme::ink());
        run(mark.middle, big, Theme::signal());
        run(mark.last, big, Theme::ink());
        run(mark.domainSuffix, small, Theme::withAlpha(Theme::ink(), 0.62f));
        const QFont label = look::faceFont(Face::DinAlternate, 10, 2.4);
        const QString forGarmin = QStringLiteral("FOR GARMIN GPS");
        painter.setFont(label);
        painter.setPen(Theme::inkSoft());
        // Set from the right edge: the start is the row's width less the text's own width.
        painter.drawText(
            QPointF(width() - QFontMetricsF(label).horizontalAdvance(forGarmin), baseline),
            forGarmin);
    }

  private:
    static QFont bigFont() { return look::faceFont(Face::DinCondensed, 31, 1.2); }
};

// Makes the row at the foot of the panel: the site's host as a link, then the version. Every part
// is a child of the returned line, which belongs to the given parent.
QWidget* versionLine(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("versionLine"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const QString domain = siteDomain();
    auto* link = new StripButton(domain, 9.5, Theme::inkSoft(), Qt::transparent, 0, 14, line);
    link->setFont(look::faceFont(Face::DinAlternate, 9.5, 1.6));
    link->setObjectName(QStringLiteral("siteLink"));
    // siteDomain() gives capitals for the label, so the tooltip turns them back to small letters.
    link->setToolTip(QStringLiteral("Open ") + domain.toLower() +
                     QStringLiteral(" in your browser"));
    look::linkPointer(link);
    QObject::connect(link, &QAbstractButton::clicked, line, [] {
        // Opens the full website address from the build info; the label shows just its host.
        Desktop::current().openUrl(QUrl(QString::fromStdString(kit::BuildInfo::website())));
    });
    row->addWidget(link);
    auto* version = new TextLine(look::faceFont(Face::DinAlternate, 9.5, 1.2), Theme::inkFaint(),
                                 line, Qt::ElideNone);
    version->setObjectName(QStringLiteral("version"));
    version->setText(QStringLiteral("VERSION ") +
                     QString::fromStdString(kit::BuildInfo::version()));
    row->addWidget(version);
    row->addStretch(1);
    return line;
}

// The footer's shaded ground and its top rule.
class Footer : public QWidget {
  public:
    explicit Footer(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("footer")); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The card's lower corners are round; the footer stays inside them.
        QPainterPath inside;
        // The shape starts 10 above the widget (twice the corner of 5), which puts its round upper
        // corners out of sight. What remains inside the widget has a straight top edge and round
        // lower corners.
        inside.addRoundedRect(QRectF(rect()).adjusted(0, -2 * RoadbookPanel::corner, 0, 0),
                              RoadbookPanel::corner, RoadbookPanel::corner);
        painter.setClipPath(inside);
        painter.fillRect(rect(), Theme::withAlpha(Theme::paperShade(), 0.75f));
        look::Rule::paint(painter, QRectF(0, 0, width(), 2), false,
                          Theme::withAlpha(Theme::ink(), 0.85f), 2);
    }
};

// Picks the factory for the list area. An edit in progress wins over the tab, so the change sheet
// shows whichever tab is chosen. The result refers into the ViewSlots table and is not a copy.
// History leaves the switch and is answered by the last return, so that every path returns a slot.
const ViewSlots::Factory& bodySlot(Tab tab, bool changing) {
    const ViewSlots& views = ViewSlots::table();
    if (changing) return views.changeSheet;
    switch (tab) {
        case Tab::toSend:
            return views.toSendBody;
        case Tab::plan:
            return views.planBody;
        case Tab::onGPS:
            return views.onGPSBody;
        case Tab::history:
            break;
    }
    return views.historyBody;
}

// The footer's counterpart of bodySlot(), with the same precedence. The two must agree on what
// changing means, or the footer would hold controls for a different list than the one above it.
const ViewSlots::Factory& controlsSlot(Tab tab, bool changing) {
    const ViewSlots& views = ViewSlots::table();
    if (changing) return views.changeControls;
    switch (tab) {
        case Tab::toSend:
            return views.sendControls;
        case Tab::plan:
            return views.planControls;
        case Tab::onGPS:
            return views.deleteControls;
        case Tab::history:
            break;
    }
    return views.historyControls;
}

using look::retire;

}  // namespace

// The open trip is tested as well as the flag, so a planEnlarged left on with no trip open does
// not hide the header and the tabs.
bool RoadbookPanel::enlarged(const AppModel& model) {
    return model.tab() == Tab::plan && model.planner().state().planEnlarged &&
           model.planner().openTrip() != nullptr;
}

// Builds the fixed frame from top to bottom: header, rule, tabs, scrolling body, footer. The
// update strip and the file-mode help come and go between these parts and find their place from
// the neighbours' layout index. After that the model's signals drive three separate refreshes, so
// a change of connection does not rebuild the list. The members are initialised in the order the
// class declares them, which matters because graphic_ and line_ need header_, and footerLayout_
// needs footer_.
RoadbookPanel::RoadbookPanel(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      layout_(new QVBoxLayout(this)),
      header_(new QWidget(this)),
      graphic_(new ConnectionGraphic(header_)),
      line_(new ConnectionLine(model, header_)),
      headerRule_(new look::Rule(false, Theme::withAlpha(Theme::ink(), 0.85f), 2, this)),
      tabs_(new TabStrip(model, this)),
      scroll_(new QScrollArea(this)),
      footer_(new Footer(this)),
      footerLayout_(new QVBoxLayout(footer_)) {
    setObjectName(QStringLiteral("roadbookPanel"));
    // The corners outside the rounded card are left unpainted, so Qt must not take the widget for
    // opaque; what lies behind has to be drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    header_->setObjectName(QStringLiteral("header"));
    auto* headerColumn = new QVBoxLayout(header_);
    headerColumn->setContentsMargins(16, 0, 16, 12);
    headerColumn->setSpacing(0);
    headerColumn->addWidget(new TitleRow(header_));
    headerColumn->addSpacing(2);
    graphic_->setFixedHeight(104);
    headerColumn->addWidget(graphic_);
    headerColumn->addWidget(line_);
    layout_->addWidget(header_);
    layout_->addWidget(headerRule_);
    layout_->addWidget(tabs_);

    scroll_->setObjectName(QStringLiteral("body"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One scrolling column per tab, with a bar to show where it is and to drag.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The held widget follows the viewport's width, which lets its texts wrap to the panel.
    // Without this it would keep its own size.
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setAutoFillBackground(false);
    // The stretch gives the body all spare height, which holds the footer at the bottom of the
    // card.
    layout_->addWidget(scroll_, 1);

    footerLayout_->setContentsMargins(16, 12, 16, 16);
    footerLayout_->setSpacing(10);
    footerLayout_->addWidget(versionLine(footer_));
    layout_->addWidget(footer_);

    connect(&model_, &AppModel::connectionChanged, this, &RoadbookPanel::refreshHeader);
    connect(&model_, &AppModel::workingChanged, this, &RoadbookPanel::refreshHeader);
    connect(&model_, &AppModel::unitChanged, this, &RoadbookPanel::refreshHeader);
    // These three can each change which list belongs here. refreshContent() compares before it
    // builds, so signals that change nothing of that kind are cheap.
    for (auto signal : {&AppModel::tabChanged, &AppModel::planChanged, &AppModel::editingChanged})
        connect(&model_, signal, this, &RoadbookPanel::refreshContent);
    connect(&model_, &AppModel::updateChanged, this, &RoadbookPanel::refreshUpdate);
    // The signals report later changes, so the first state has to be fetched by hand. The panel is
    // not visible yet, so an update strip made here stands at full height without sliding.
    refreshHeader();
    refreshUpdate();
    refreshContent();
}

// Brings the picture up to date, then makes the file-mode help follow the Unidentified state:
// built on entering it, updated while it lasts, removed on leaving it. fileMode_ is non-null
// exactly while the help is wanted.
void RoadbookPanel::refreshHeader() {
    const Connection& connection = model_.connection();
    graphic_->setState(plugged(connection), mood(connection, model_.working()), model_.isWatch());
    const auto* unidentified = connection.as<Connection::Unidentified>();
    if (unidentified && !fileMode_) {
        fileMode_ = new FileModeHelp(unidentified->productID, this);
        // Inserting at the body's index puts the help directly above the list, below the tabs.
        layout_->insertWidget(layout_->indexOf(scroll_), fileMode_);
    } else if (unidentified) {
        fileMode_->setProductID(unidentified->productID);
    } else if (fileMode_) {
        retire(fileMode_);
        // Cleared so that the next unidentified unit gets a new help instead of using the retired
        // one.
        fileMode_ = nullptr;
    }
}

// Acts when the offer and the strip disagree; if both are there or both are absent, nothing
// happens and a running slide is left alone.
void RoadbookPanel::refreshUpdate() {
    const bool offered = model_.updates().state().newerRelease.has_value();
    if (offered && !update_) {
        update_ = new UpdateStrip(model_, this);
        // The index after the rule places the strip between the header's rule and the tabs,
        // wherever other widgets have been inserted.
        layout_->insertWidget(layout_->indexOf(headerRule_) + 1, update_);
        unfold(update_, true);
    } else if (!offered && update_) {
        unfold(update_, false);
        // The pointer is dropped at once, though the strip may still be sliding out. From here
        // unfold() sees to its removal, and a new offer in the meantime builds a fresh strip.
        update_ = nullptr;
    }
}

// Animates the strip's maximum height, which the layout obeys, so the widgets below move along
// with it. For a strip whose size hint is 40 the limit runs from 0 to 40 on the way in, and from
// its present height to 0 on the way out.
void RoadbookPanel::unfold(QWidget* strip, bool in) {
    const int duration = look::Motion::duration(300);
    // With no motion wanted, or nobody to see it, the end state is reached directly: a strip
    // coming in already has its natural height, and one going out is retired now.
    if (duration == 0 || !isVisible()) {
        if (!in) retire(strip);
        return;
    }
    // The strip slides down from under the rule and back up into it.
    auto* motion = new QVariantAnimation(strip);
    // The strip is the animation's parent and the context of both connections, so if it is
    // destroyed in mid-slide no callback runs on a dead widget.
    motion->setEasingCurve(QEasingCurve::OutCubic);
    motion->setDuration(duration);
    const int full = strip->sizeHint().height();
    motion->setStartValue(in ? 0 : strip->height());
    motion->setEndValue(in ? full : 0);
    connect(motion, &QVariantAnimation::valueChanged, strip,
            [strip](const QVariant& value) { strip->setMaximumHeight(value.toInt()); });
    // On the way in the limit is lifted again, otherwise the strip could never grow past the
    // height measured at the start. On the way out it is retired only now, once it has closed.
    connect(motion, &QVariantAnimation::finished, strip, [strip, in] {
        if (in)
            strip->setMaximumHeight(QWIDGETSIZE_MAX);
        else
            retire(strip);
    });
    // Set before the start, so that an incoming strip is not laid out at full height for a moment
    // first.
    strip->setMaximumHeight(in ? 0 : strip->height());
    motion->start(QAbstractAnimation::DeleteWhenStopped);
}

// Shows or hides the parts above the list, then rebuilds body and controls if the tab or the
// changing state differs from what is on show. Otherwise the widgets stay, and with them the
// scroll position and whatever state they hold.
void RoadbookPanel::refreshContent() {
    const bool wide = enlarged(model_);
    look::setShown(header_, !wide);
    look::setShown(headerRule_, !wide);
    look::setShown(tabs_, !wide);
    // Stands before the early return because the strip is drawn dimmed during a change and needs
    // repainting even when the list stays.
    tabs_->update();
    const bool changing = window_reads::changing(model_);
    // made is needed because the record's defaults, the TO SEND tab with nothing changing, are
    // also a real state; without it the first call could return with no body built.
    if (shown_.made && shown_.tab == model_.tab() && shown_.changing == changing) return;
    shown_ = {model_.tab(), changing, true};

    // takeWidget() hands the old holder back to the panel. Left in place, it would be destroyed on
    // the spot by setWidget() below. The old body is a child of the holder and goes with it.
    if (QWidget* old = scroll_->takeWidget()) retire(old);
    // Made without a parent; setWidget() makes it a child of the scroll area's viewport.
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("bodyHolder"));
    holder->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The scroll area measures what it is given at its own size; before the panel is shown
    // that size is a placeholder, so the first body goes in after the holder and is measured
    // once, at the panel's width.
    const bool beforeShown = !isVisible();
    if (beforeShown) scroll_->setWidget(holder);
    body_ = ViewSlots::make(bodySlot(model_.tab(), changing), model_, holder, "tabBody");
    // A body that scrolls itself (it asks to grow) fills the panel's height; any other keeps
    // its own height and the paper shows below it.
    const bool fills = body_ && (body_->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag);
    // An empty slot gives no body. Then fills is false as well, and the holder contains just the
    // stretch.
    if (body_) column->addWidget(body_, fills ? 1 : 0);
    if (!fills) column->addStretch(1);
    if (!beforeShown) scroll_->setWidget(holder);
    // The scroll area fills what it holds with the desktop's colour; the paper shows instead.
    holder->setAutoFillBackground(false);

    retire(controls_);
    controls_ =
        ViewSlots::make(controlsSlot(model_.tab(), changing), model_, footer_, "tabControls");
    // Index 0 places the controls above the version line, which stays last. Without controls the
    // footer is the version line alone.
    if (controls_) footerLayout_->insertWidget(0, controls_);
}

void RoadbookPanel::resizeEvent(QResizeEvent* event) {
    // The first frame's paper is drawn on the pool while the rest of the window is painted.
    if (!painted_) look::paintPaperAhead(QSizeF(size()), devicePixelRatioF());
    QWidget::resizeEvent(event);
}

void RoadbookPanel::paintEvent(QPaintEvent*) {
    // From now on resizeEvent() no longer has the paper drawn ahead.
    painted_ = true;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), corner, corner);
    // The paper is painted over the full rectangle, and the clip gives it the card's round
    // corners. The clip is lifted before the outline so that it does not cut into the stroke's
    // smoothed edge.
    painter.setClipPath(card);
    look::paintPaper(painter, QRectF(rect()));
    painter.setClipping(false);
    QPainterPath outline;
    // A pen of width 1 is centred on its path, so the inset of 0.5 makes the stroke fill the
    // outermost pixel row exactly. The radius shrinks by the same 0.5, from 5 to 4.5, to keep the
    // arcs concentric with the card's.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), corner - 0.5,
                           corner - 0.5);
    painter.strokePath(outline, QPen(Theme::withAlpha(Theme::ink(), 0.45f), 1));
}

}  // namespace pathwright::app::roadbook
