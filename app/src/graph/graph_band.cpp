// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph/graph_band.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

#include "graph/graph_chart.h"
#include "graph/graph_head.h"
#include "graph/graph_key.h"
#include "log/app_log.h"
#include "look/controls.h"
#include "look/keyed_rows.h"
#include "look/paper.h"
#include "look/theme.h"
#include "look/type.h"
#include "state/app_model.h"
#include "state/graph/graph.h"
#include "state/graph/graph_bands.h"

namespace pathwright::app {

namespace {

using look::Face;
using look::Theme;

// Lays out the graph band and decides what it shows: the chart with its key, or a message in their
// place. Signals from the model and from GraphBands only post a call of GraphBand::follow, which
// reads the state and one core band and hands that band to the head, the chart and the key; a
// resize calls it directly. GraphMessage swaps its button when the offered action changes, and a
// click goes back to the model, whose next signal brings the band round again.
QLabel* plainLabel(const QFont& font, QColor colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

// The column holds the title at index 0, the text at 1 and a stretch last; setMessage relies on
// that order when it inserts the button.
GraphMessage::GraphMessage(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      title_(plainLabel(look::faceFont(Face::DinCondensed, 21, 0.8), Theme::ink(), this)),
      text_(plainLabel(look::faceFont(Face::Regular, 11.5), Theme::inkSoft(), this)) {
    setObjectName(QStringLiteral("graphMessage"));
    title_->setObjectName(QStringLiteral("graphMessageTitle"));
    text_->setObjectName(QStringLiteral("graphMessageText"));
    text_->setWordWrap(true);
    text_->setMaximumWidth(520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(6);
    column->addWidget(title_, 0, Qt::AlignLeft);
    // No alignment: a wrapping label only gets the height of its lines at the width it is given.
    column->addWidget(text_);
    column->addStretch(1);
}

// The texts are set on each call, but the button is left alone while the action stays the same, so
// a refresh does not replace it under the pointer.
void GraphMessage::setMessage(const QString& title, const QString& text,
                              const std::optional<QString>& action) {
    title_->setText(title);
    text_->setText(text);
    text_->setVisible(!text.isEmpty());
    // The second test compares whether a button exists with whether one is wanted, so a missing or
    // leftover button is put right even when the stored action matches.
    if (action == action_ && (button_ != nullptr) == action.has_value()) return;
    action_ = action;
    if (button_) {
        // Later: the message changes on a click of this very button.
        look::retire(button_);
        button_ = nullptr;
    }
    if (!action) return;
    auto* button = new look::InkButton(*action, this);
    button->setObjectName(QStringLiteral("graphMessageAction"));
    // The caption decides what the click does: SHOW SPEED turns the speed graph on, and any other
    // caption switches back to height. Rewording that caption in the core without this line would
    // reverse the button.
    const bool speed = *action == QStringLiteral("SHOW SPEED");
    connect(button, &QAbstractButton::clicked, this,
            [this, speed] { model_.graph().setGraphSpeed(speed); });
    // The cast holds because the constructor gave this widget a QVBoxLayout. Index 2 puts the
    // button after title and text and before the stretch.
    auto* column = static_cast<QVBoxLayout*>(layout());
    // 6 points below the text, on top of the column's own spacing there is none to add.
    column->insertWidget(2, button, 0, Qt::AlignLeft);
    button_ = button;
}

QString GraphMessage::title() const { return title_->text(); }

// Null while the message offers no action.
QWidget* GraphMessage::action() const { return button_; }

// Members are built in the order the class declares them, so chartRow_ must stay declared before
// the chart, the rule and the key that take it as parent.
GraphBand::GraphBand(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      head_(new GraphHead(model, this)),
      message_(new GraphMessage(model, this)),
      chartRow_(new QWidget(this)),
      chart_(new GraphChart(model, chartRow_)),
      keyRule_(new look::Rule(true, Theme::rule(), 1, chartRow_)),
      key_(new GraphKey(model, chartRow_)) {
    setObjectName(QStringLiteral("graphBand"));
    setFixedHeight(bandHeight);
    // Qt no longer clears the background before painting, so paintEvent has to cover the whole
    // rectangle or old pixels stay.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* row = new QHBoxLayout(chartRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(chart_, 1);
    row->addWidget(keyRule_);
    row->addWidget(key_);
    auto* column = new QVBoxLayout(this);
    // The ink line along the top.
    column->setContentsMargins(1, 2, 0, 0);
    column->setSpacing(0);
    column->addWidget(head_);
    column->addWidget(new look::Rule(false, Theme::rule(), 1, this));
    // Message and chart row both take the spare height; follow shows one of them at a time, so the
    // visible one fills the band.
    column->addWidget(message_, 1);
    column->addWidget(chartRow_, 1);
    // Once per turn of the event loop: a refresh returns at once, and the core's band for the
    // new tracks is worked out after it (off the main thread), a pointer's move among them
    // costs nothing here.
    const auto post = [this] {
        // Ten signals in one turn post a single call: the first sets the flag and the other nine
        // return here.
        if (followPosted_) return;
        followPosted_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before follow runs, so a change signalled while it works posts another
                // call instead of being lost.
                followPosted_ = false;
                follow();
            },
            Qt::QueuedConnection);
    };
    connect(&model_, &AppModel::editingChanged, this, post);
    connect(&GraphBands::of(model_), &GraphBands::arrived, this, post);
    // Directly, so the band has its content before the first signal.
    follow();
}

// Exceptions end here in the log, because Qt does not support letting them pass through its event
// handling.
void GraphBand::follow() {
    try {
        const auto& editing = model_.graph().state();
        GraphBands& bands = GraphBands::of(model_);
        if (!bands.ready() && !editing.graphTracks.empty()) {
            // The core's band for new tracks is worked out off the main thread; what is shown
            // stays until it comes.
            bands.prepare();
            return;
        }
        const kit::TrackGraph::Band& band = model_.graph().graphBand();
        // A band 639 wide is compact, one 640 wide is not.
        const bool compact = width() < compactBelow;
        head_->setBand(band, compact);
        // Only while there is nothing to show yet: when more tracks load beside those already
        // there, the chart stays.
        const bool reading = editing.graphLoading && editing.graphTracks.empty();
        // In the inner else band.empty is sure to hold a value, since reading is false there; that
        // is why it is read without a further test.
        if (reading || band.empty) {
            if (reading)
                message_->setMessage(QStringLiteral("READING THE TRACKS…"), {}, std::nullopt);
            else
                message_->setMessage(
                    QString::fromStdString(band.empty->title),
                    QString::fromStdString(band.empty->text),
                    band.empty->action
                        ? std::optional<QString>(QString::fromStdString(*band.empty->action))
                        : std::nullopt);
            chartRow_->hide();
            message_->show();
            return;
        }
        message_->hide();
        chart_->setBand(band);
        key_->setBand(band);
        // A compact band gives the key's room to the chart. The rule goes with the key, or it
        // would stand alone at the edge.
        const bool keyShown = !band.key.empty() && !compact;
        keyRule_->setVisible(keyShown);
        key_->setVisible(keyShown);
        chartRow_->show();
    } catch (const std::exception& e) {
        kit::AppLog::error(std::string("graph: the band could not be laid out: ") + e.what());
    }
}

void GraphBand::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    look::paintPaper(painter, rect());
    // These two lines lie in the margins the constructor leaves, 2 at the top and 1 at the left;
    // children paint over their parent and would hide them otherwise.
    painter.fillRect(QRectF(0, 0, width(), 1.5), Theme::ink());
    painter.fillRect(QRectF(0, 0, 1, height()), Theme::withAlpha(Theme::ink(), 0.45f));
}

// The width decides between compact and wide, so the band is laid out again at once.
void GraphBand::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    follow();
}

}  // namespace pathwright::app
