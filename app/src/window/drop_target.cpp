// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/drop_target.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <exception>

#include "log/app_log.h"
#include "look/theme.h"
#include "look/type.h"
#include "maps/garmin_image_builder.h"
#include "state/app_model.h"
#include "state/history/history_keeper.h"
#include "state/planner/planner.h"
#include "state/send_list.h"
#include "window/content_view.h"

namespace pathwright::app {

namespace fs = std::filesystem;
using look::Face;
using look::Theme;

// Only decides and calls nothing, so the choice can be checked without an app state; hand carries
// the plan out. A field left unset means that its call is not made. The map test is passed in,
// which lets a caller decide without touching the disk.
DropPlan DropPlan::forTab(Tab tab, const std::vector<fs::path>& files,
                          const std::function<bool(const fs::path&)>& isMap) {
    DropPlan plan;
    switch (tab) {
        case Tab::history:
            plan.addToHistory = files;
            break;
        case Tab::plan: {
            std::vector<fs::path> maps, others;
            // Splits the files in one pass, keeping the dropped order in both lists. On PLAN,
            // a.gpx, b.img and c.gpx give b.img as the map to plan on and a.gpx and c.gpx to open.
            for (const auto& file : files) (isMap(file) ? maps : others).push_back(file);
            if (!maps.empty()) plan.addPlanMap = maps.front();
            // Stays unset when only maps were dropped, so that hand does not open an empty list.
            if (!others.empty()) plan.open = std::move(others);
            break;
        }
        case Tab::toSend:
        case Tab::onGPS:
            plan.open = files;
            break;
    }
    return plan;
}

// The extension is compared with its dot and in lower case, so "Alps.IMG" counts as a map. The
// folder test runs only when the extension does not match.
bool DropPlan::isMap(const fs::path& file) {
    std::string ext = file.extension().string();
    // The character is taken as unsigned because tolower is undefined for negative values, which a
    // plain char can hold for bytes outside ASCII.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".img" || kit::GarminImageBuilder::isMapFolder(file);
}

// The view is the parent and so deletes this object with itself. Qt sends drag events only to
// widgets that accept drops, and the filter then sees them before the view does.
DropTarget::DropTarget(ContentView& view, AppModel& model)
    : QObject(&view), view_(view), model_(model) {
    view.setAcceptDrops(true);
    view.installEventFilter(this);
}

// One local file is enough, so a drag that mixes files and web addresses is taken; localFiles
// sorts out the rest at the drop.
bool DropTarget::holdsFiles(const QMimeData& data) {
    if (!data.hasUrls()) return false;
    const auto urls = data.urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

std::vector<fs::path> DropTarget::localFiles(const QMimeData& data) {
    std::vector<fs::path> files;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) {
            files.emplace_back(url.toLocalFile().toStdString());
            continue;
        }
        // Only the kind of address goes into the log: the rest may hold a name and password.
        const QString scheme = url.scheme().isEmpty() ? QStringLiteral("no scheme") : url.scheme();
        kit::AppLog::error(
            "drop: a dropped item could not be read as a file: " + scheme.toStdString() +
            " address, not a file on this computer; left out");
    }
    return files;
}

// Reads the tab at the moment of the call, so a plan always fits the tab shown then.
void DropTarget::hand(AppModel& model, const std::vector<fs::path>& files) {
    const DropPlan plan = DropPlan::forTab(model.tab(), files, &DropPlan::isMap);
    if (plan.addToHistory) model.historyKeeper().addToHistory(*plan.addToHistory);
    if (plan.addPlanMap) model.planner().addPlanMap(*plan.addPlanMap);
    if (plan.open) model.sendList().open(*plan.open);
}

// True means the event is dealt with and stops here; false lets it go on to the view as usual.
bool DropTarget::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &view_) return false;
    switch (event->type()) {
        case QEvent::DragEnter: {
            auto* enter = static_cast<QDragEnterEvent*>(event);
            if (!enter->mimeData() || !holdsFiles(*enter->mimeData())) return false;
            // A widget that does not accept the enter event gets no moves and no drop for that
            // drag.
            enter->acceptProposedAction();
            view_.setDropTargeted(true);
            return true;
        }
        case QEvent::DragMove:
            // The highlight flag doubles as the memory that the enter event was taken, so moves of
            // a refused drag pass through.
            if (!view_.dropTargeted()) return false;
            static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
            return true;
        case QEvent::DragLeave:
            view_.setDropTargeted(false);
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // Cleared before the check, since a drop brings no leave event and the highlight would
            // otherwise stay on after a refused drop.
            view_.setDropTargeted(false);
            if (!drop->mimeData() || !holdsFiles(*drop->mimeData())) return false;
            drop->acceptProposedAction();
            // The paths are copied out now because the mime data belongs to the drag and may be
            // gone when the queued call runs.
            auto files = localFiles(*drop->mimeData());
            // The drag's source is answered at once; the files go in at the next turn, by the
            // tab shown then.
            QMetaObject::invokeMethod(
                &view_,
                [model = QPointer<AppModel>(&model_), files = std::move(files)] {
                    // The view is the call's context, so the call is dropped if the view dies
                    // first; the guarded pointer covers the model in the same way.
                    if (!model) return;
                    // Qt does not support exceptions thrown through its event loop, so a failure
                    // is logged here and goes no further.
                    try {
                        hand(*model, files);
                    } catch (const std::exception& e) {
                        kit::AppLog::error(std::string("drop: the dropped files were not taken: ") +
                                           e.what());
                    }
                },
                Qt::QueuedConnection);
            return true;
        }
        default:
            return false;
    }
}

DropHighlight::DropHighlight(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("dropHighlight"));
    // Keeps the overlay from taking mouse events meant for the widgets below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString DropHighlight::line(Tab tab) {
    return tab == Tab::history ? QStringLiteral("the tracks you recorded go into your history")
                               : QStringLiteral("each track becomes a route for the GPS");
}

void DropHighlight::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Theme::withAlpha(Theme::ink(), 0.55f));
    const QFont big = look::faceFont(Face::DinCondensed, 54, 3);
    const QFont small = look::faceFont(Face::Medium, 15);
    const QFontMetrics bigMetrics(big);
    const QFontMetrics smallMetrics(small);
    const int spacing = 6;
    const int total = bigMetrics.height() + spacing + smallMetrics.height();
    // Centres the two lines as one block: in a window 800 high, a block of 100 starts at 350.
    const int top = (height() - total) / 2;
    painter.setFont(big);
    painter.setPen(Theme::paper());
    painter.drawText(QRect(0, top, width(), bigMetrics.height()), Qt::AlignCenter,
                     QStringLiteral("DROP TO ADD"));
    painter.setFont(small);
    painter.setPen(Theme::withAlpha(Theme::paper(), 0.85f));
    painter.drawText(QRect(0, top + bigMetrics.height() + spacing, width(), smallMetrics.height()),
                     Qt::AlignCenter, line(model_.tab()));
    painter.setPen(QPen(Theme::signal(), 6));
    painter.setBrush(Qt::NoBrush);
    // A pen is drawn centred on its line, so a 6 wide frame needs an inset of 3 to lie wholly
    // inside the widget; without it the outer half would be cut off.
    painter.drawRect(QRectF(rect()).adjusted(3, 3, -3, -3));
}

}  // namespace pathwright::app
