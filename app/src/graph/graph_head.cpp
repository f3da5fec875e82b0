// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph/graph_head.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "look/controls.h"
#include "look/keyed_rows.h"
#include "look/theme.h"
#include "look/type.h"
#include "state/app_model.h"
#include "state/graph/graph.h"

namespace pathwright::app {

namespace {

using look::Face;
using look::Theme;

// Builds the row above the chart: title, height and speed switch, figures, note and HIDE, in one
// line when wide and in up to two when compact. GraphHead::setBand compares the band with the last
// one and has build replace all the parts only when something differs. The small widgets measure
// and paint their own text, so layouts can rely on their size hints. The switch is the exception
// to rebuilding: it follows the model's signal and is merely repainted.
constexpr int headSide = 14;
constexpr int wideHeight = 38;
constexpr int switchHeight = 20;
constexpr int switchPadding = 8;

// Rounded up, so 38.2 becomes 39 and the last letter is not cut. Measuring and drawing both go
// through here, which keeps their places equal.
int advance(const QFont& font, const QString& text) {
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

/// One half of the switch: a plain button, the whole area clickable.
class GraphSwitchHalf : public QAbstractButton {
  public:
    GraphSwitchHalf(const QString& title, QWidget* parent) : QAbstractButton(parent) {
        setText(title);
        setFont(look::faceFont(Face::DinAlternate, 9.5, 1.3));
        setCheckable(false);
        // A click does not take the keyboard focus from the widget that has it.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }
    // Set by GraphSwitch::follow, not by the click: the click asks the model, and its answer
    // colours the half.
    bool on = false;
    QSize sizeHint() const override {
        return {switchPadding + advance(font(), text()) + switchPadding, switchHeight};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (on) painter.fillRect(rect(), Theme::ink());
        painter.setPen(on ? Theme::paper() : Theme::ink());
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

/// Label, value and unit side by side on one baseline, 5 points apart.
class FigureView : public QWidget {
  public:
    FigureView(const kit::TrackGraph::Figure& figure, QWidget* parent)
        : QWidget(parent),
          label_(QString::fromStdString(figure.label)),
          value_(QString::fromStdString(figure.value)),
          unit_(QString::fromStdString(figure.unit)) {
        setObjectName(QStringLiteral("graphFigure"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // A label of 30, a value of 40 and a unit of 12 make 30 + 5 + 40 + 5 + 12 = 92; without a unit
    // its gap goes too. Keep this in step with the steps draw takes in paintEvent.
    QSize sizeHint() const override {
        const QFontMetricsF big(valueFont());
        int width = advance(smallFont(), label_) + 5 + advance(valueFont(), value_);
        if (!unit_.isEmpty()) width += 5 + advance(smallFont(), unit_);
        return {width, int(std::ceil(big.height()))};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Centres the value's font in the height and gives the small texts the same baseline: at
        // height 24, ascent 18 and descent 5 it is (24 + 18 - 5) / 2 = 18.5.
        const double baseline = (height() + QFontMetricsF(valueFont()).ascent() -
                                 QFontMetricsF(valueFont()).descent()) /
                                2;
        double x = 0;
        const auto draw = [&](const QFont& font, QColor colour, const QString& text) {
            painter.setFont(font);
            painter.setPen(colour);
            painter.drawText(QPointF(x, baseline), text);
            // Each piece moves x on for the next, so the order of the draw calls is the order on
            // screen.
            x += advance(font, text) + 5;
        };
        draw(smallFont(), Theme::inkSoft(), label_);
        draw(valueFont(), Theme::ink(), value_);
        if (!unit_.isEmpty()) draw(smallFont(), Theme::inkSoft(), unit_);
    }

  private:
    // Made at the first use and kept, since each measuring and each paint asks for it.
    static const QFont& smallFont() {
        static const QFont font = look::faceFont(Face::DinAlternate, 9, 1.2);
        return font;
    }
    static const QFont& valueFont() {
        static const QFont font = look::faceFont(Face::DinCondensed, 19);
        return font;
    }
    QString label_, value_, unit_;
};

}  // namespace

GraphText::GraphText(const QString& text, const QFont& font, QColor colour, int widest,
                     QWidget* parent)
    : QWidget(parent), text_(text), colour_(colour), widest_(widest) {
    setFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The font was set on the widget, so measuring here and painting below use the same one. A widest
// of 0 means no limit.
QSize GraphText::sizeHint() const {
    int width = advance(font(), text_);
    if (widest_ > 0) width = std::min(width, widest_);
    return {width, int(std::ceil(QFontMetricsF(font()).height()))};
}

// Shortened to the width the widget really has; a text within its limit gets its full width and
// shows no ellipsis.
void GraphText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(colour_);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font()).elidedText(text_, Qt::ElideRight, width()));
}

// The halves are placed by hand, without a layout, once: their captions and fonts do not change
// afterwards. The click handlers hold the model by reference, so it must outlive the switch.
GraphSwitch::GraphSwitch(AppModel& model, QWidget* parent)
    : QWidget(parent),
      height_(new GraphSwitchHalf(QStringLiteral("HEIGHT"), this)),
      speed_(new GraphSwitchHalf(QStringLiteral("SPEED"), this)) {
    setObjectName(QStringLiteral("graphSwitch"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    height_->setObjectName(QStringLiteral("graphHeight"));
    speed_->setObjectName(QStringLiteral("graphSpeed"));
    follow(model.graph().state().graphSpeed);
    connect(height_, &QAbstractButton::clicked, this,
            [&model] { model.graph().setGraphSpeed(false); });
    connect(speed_, &QAbstractButton::clicked, this,
            [&model] { model.graph().setGraphSpeed(true); });
    // Frame 1.5, the hairline between the halves 1.
    const QSize h = height_->sizeHint();
    const QSize s = speed_->sizeHint();
    height_->setGeometry(2, 2, h.width(), switchHeight);
    // With halves 60 and 52 wide the first covers columns 2 to 61, the hairline has 62 and the
    // second starts at 63. sizeHint adds up the same pieces: 2 + 60 + 1 + 52 + 2 = 117.
    speed_->setGeometry(2 + h.width() + 1, 2, s.width(), switchHeight);
}

// Exactly one half is on. The casts hold because the constructor made both as GraphSwitchHalf.
void GraphSwitch::follow(bool speed) {
    static_cast<GraphSwitchHalf*>(height_)->on = !speed;
    static_cast<GraphSwitchHalf*>(speed_)->on = speed;
    update();
    height_->update();
    speed_->update();
}

QSize GraphSwitch::sizeHint() const {
    return {2 + height_->sizeHint().width() + 1 + speed_->sizeHint().width() + 2, switchHeight + 4};
}

void GraphSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(Theme::ink(), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    // QRect::right() is the last column inside, 61 in that example, so 1.5 more is the middle of
    // column 62 and the line stays sharp.
    const double x = height_->geometry().right() + 1.5;
    painter.setPen(QPen(Theme::ink(), 1));
    painter.drawLine(QPointF(x, 2), QPointF(x, height() - 2));
}

GraphHead::GraphHead(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("graphHead"));
    // The switch turns at the signal itself, while GraphBand hands on the band in a later turn of
    // the event loop. There may be no switch, as a band with a note has none.
    connect(&model_, &AppModel::editingChanged, this, [this] {
        if (switch_) switch_->follow(model_.graph().state().graphSpeed);
    });
}

void GraphHead::setBand(const kit::TrackGraph::Band& band, bool compact) {
    // built_ makes the first call build even when the band equals the empty one the head starts
    // with.
    if (built_ && band == band_ && compact == compact_) return;
    band_ = band;
    compact_ = compact;
    build();
}

// Records the widget for the next build to retire, and returns it with its own type so that calls
// can be nested in addWidget. A part made without it would stay on screen after a rebuild.
template <class W>
W* GraphHead::part(W* widget) {
    parts_.emplace_back(widget);
    return widget;
}

void GraphHead::build() {
    built_ = true;
    // Later, not now: the head is built anew from a click on one of its own buttons.
    for (const auto& old : parts_) look::retire(old);
    parts_.clear();
    // A widget takes one layout, so the old one has to go before a new one is set. This deletes
    // nested layouts but not the widgets, and does nothing on the first build.
    delete layout();

    const QString titleText = QString::fromStdString(band_.title);
    // A title of up to 21 characters is shown whole; from 22 on it may take 240 points, or 150
    // when compact, and is cut with an ellipsis.
    const int widest = titleText.size() < 22 ? 0 : (compact_ ? 150 : 240);
    auto* title = part(new GraphText(titleText, look::faceFont(Face::DinCondensed, 19, 0.8),
                                     Theme::ink(), widest, this));
    title->setObjectName(QStringLiteral("graphTitle"));
    auto* hide = part(new look::PlainLabelButton(QStringLiteral("HIDE"), this));
    hide->setObjectName(QStringLiteral("graphHide"));
    connect(hide, &QAbstractButton::clicked, this, [this] { model_.graph().toggleGraph(); });
    GraphSwitch* speedSwitch = band_.note ? nullptr : part(new GraphSwitch(model_, this));
    // Also set when null, so the signal handler does not go on to a switch that was just retired.
    switch_ = speedSwitch;

    if (!compact_) {
        setFixedHeight(wideHeight);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(headSide, 0, headSide, 0);
        row->setSpacing(14);
        row->addWidget(title, 0, Qt::AlignVCenter);
        if (speedSwitch) row->addWidget(speedSwitch, 0, Qt::AlignVCenter);
        for (const auto& figure : band_.figures)
            row->addWidget(part(new FigureView(figure, this)), 0, Qt::AlignVCenter);
        // The stretch takes the free width and pushes the note and HIDE to the right end.
        row->addStretch(1);
        if (band_.note) {
            auto* note = part(new GraphText(QString::fromStdString(*band_.note),
                                            look::faceFont(Face::DinAlternate, 9, 1.2),
                                            Theme::amber(), 0, this));
            note->setObjectName(QStringLiteral("graphNote"));
            row->addWidget(note, 0, Qt::AlignVCenter);
        }
        row->addWidget(hide, 0, Qt::AlignVCenter);
        return;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(headSide, 6, headSide, 6);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(title, 0, Qt::AlignVCenter);
    if (speedSwitch) top->addWidget(speedSwitch, 0, Qt::AlignVCenter);
    top->addStretch(1);
    top->addWidget(hide, 0, Qt::AlignVCenter);
    column->addLayout(top);
    // The sum of what the column lays out, its margins of 6 and the tallest part of the top row:
    // with a title of 23, HIDE 20 and the switch 24 it is 6 + 24 + 6 = 36. Change the margins or
    // the spacing above and this has to change too.
    int height = 6 +
                 std::max({title->sizeHint().height(), hide->sizeHint().height(),
                           speedSwitch ? speedSwitch->sizeHint().height() : 0}) +
                 6;
    if (!band_.figures.empty()) {
        auto* figures = new QHBoxLayout;
        figures->setSpacing(14);
        int tallest = 0;
        // At most the first two figures fit the narrow head, so their order in the band decides
        // which are seen.
        for (std::size_t i = 0; i < band_.figures.size() && i < 2; ++i) {
            auto* figure = part(new FigureView(band_.figures[i], this));
            tallest = std::max(tallest, figure->sizeHint().height());
            figures->addWidget(figure);
        }
        figures->addStretch(1);
        column->addLayout(figures);
        // The 4 is the column's spacing between its rows: figures 23 high bring the 36 to 63.
        // Without figures there is no second row and no gap.
        height += 4 + tallest;
    }
    setFixedHeight(height);
}

}  // namespace pathwright::app
