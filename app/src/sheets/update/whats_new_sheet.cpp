// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheets/update/whats_new_sheet.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "log/build_info.h"
#include "look/paper.h"
#include "look/theme.h"
#include "look/type.h"
#include "state/app_model.h"
#include "state/update/updates.h"

namespace pathwright::app {
namespace {

using look::Face;
using look::Theme;

// Builds the release notes sheet in code and keeps it in step with the update state. The
// constructor lays out the wordmark, subtitle, scrolling notes and close button, then showPage()
// fills in the page the model holds. Later updateChanged signals fill it again, but only for a
// page that differs from the one shown. The button and the closing keys both go through
// closePage(), which clears the page in the model before closed() is emitted.
constexpr int sheetWidth = 520;
constexpr int padding = 28;
constexpr int notesHeight = 380;

// The colour goes in through the palette's WindowText role, the one a QLabel draws plain text
// with, so no style sheet is needed. The parent owns the label.
QLabel* label(const QString& text, const QFont& font, QColor colour, QWidget* parent) {
    auto* made = new QLabel(text, parent);
    made->setFont(font);
    QPalette palette = made->palette();
    palette.setColor(QPalette::WindowText, colour);
    made->setPalette(palette);
    return made;
}

// The sheet's one action: white on signal, no frame.
class CloseButton final : public QAbstractButton {
  public:
    explicit CloseButton(QWidget* parent) : QAbstractButton(parent) {
        setText(QStringLiteral("CLOSE"));
        setFont(look::faceFont(Face::DinCondensed, 19, 1.4));
        setFixedSize(104, 40);
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::signal());
        painter.setPen(Qt::white);
        painter.setFont(font());
        // Moving only the top edge down by 4 lowers the centre by 2: in the 40 high button the
        // text centres on 22 instead of 20.
        painter.drawText(rect().adjusted(0, 4, 0, 0), Qt::AlignCenter, text());
    }
};

// The wordmark: the product's name with its middle letters in signal orange.
QLabel* wordmark(QWidget* parent) {
    auto* made = label({}, look::faceFont(Face::DinCondensed, 28, 1.2), Theme::ink(), parent);
    made->setTextFormat(Qt::RichText);
    // The colour's name() is of the form #rrggbb, which the rich text's style attribute takes as
    // it is.
    made->setText(
        QStringLiteral("Path<span style=\"color:%1\">w</span>right").arg(Theme::signal().name()));
    return made;
}

}  // namespace

WhatsNewSheet::WhatsNewSheet(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setFixedWidth(sheetWidth);
    // Without a focus policy that takes the keyboard, keyPressEvent() would not get the closing
    // keys.
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);

    auto* title = new QHBoxLayout;
    title->setSpacing(0);
    title->addWidget(wordmark(this), 0, Qt::AlignBottom);
    title->addStretch(1);
    title->addWidget(label(QStringLiteral("WHAT'S NEW"),
                           look::faceFont(Face::DinAlternate, 10, 2.4), Theme::inkSoft(), this),
                     0, Qt::AlignBottom);
    column->addLayout(title);
    column->addSpacing(10);
    column->addWidget(new look::Rule(false, Theme::withAlpha(Theme::ink(), 0.85f), 2, this));
    column->addSpacing(14);
    subtitle_ = label({}, look::faceFont(Face::Regular, 12.5), Theme::inkSoft(), this);
    subtitle_->setWordWrap(true);
    column->addWidget(subtitle_);

    area_ = new QScrollArea(this);
    area_->setFrameShape(QFrame::NoFrame);
    area_->setWidgetResizable(true);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the width left for the wrapped notes the same, whether or
    // not they need scrolling.
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area_->setMaximumHeight(notesHeight);
    // The paper shows through the notes.
    QPalette clear = area_->palette();
    // Window and Base are the roles a scroll area's background may be filled from, so both are
    // cleared; the viewport and the content widget also have their own filling turned off.
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    area_->setPalette(clear);
    area_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(area_);
    content->setAutoFillBackground(false);
    notes_ = new QVBoxLayout(content);
    notes_->setContentsMargins(0, 0, 6, 0);
    notes_->setSpacing(0);
    // The content's layout has to be in place before setWidget(), or widgets added to it would not
    // show. From here on the scroll area owns the content.
    area_->setWidget(content);
    column->addWidget(area_);

    column->addSpacing(18);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* closeButton = new CloseButton(this);
    connect(closeButton, &QAbstractButton::clicked, this, [this] { closePage(); });
    buttons->addWidget(closeButton);
    column->addLayout(buttons);

    showPage(model_.updates().state().whatsNew);
    connect(&model_, &AppModel::updateChanged, this, [this] {
        // Closing resets whatsNew, and the first test then leaves the old notes standing instead
        // of switching to the text for no page. The second test spares a rebuild, and with it the
        // reader's place, when some other part of the update state changed.
        if (model_.updates().state().whatsNew && model_.updates().state().whatsNew != shown_)
            showPage(model_.updates().state().whatsNew);
    });
}

// Takes an empty page too: the subtitle then gives just the running version and no notes are
// added. The copy kept in shown_ is what the updateChanged handler compares with.
void WhatsNewSheet::showPage(const std::optional<WhatsNew::Page>& page) {
    shown_ = page;
    const QString running = QString::fromStdString(kit::BuildInfo::version());
    // Both versions go into one arg() call, which fills %1 and %2 together, so a percent sign in
    // the first could not be taken for a place marker.
    subtitle_->setText(page && page->previous
                           ? QStringLiteral("Updated from %1 to %2. This is what changed.")
                                 .arg(QString::fromStdString(*page->previous), running)
                           : QStringLiteral("You have version %1.").arg(running));
    while (auto* item = notes_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* content = area_->widget();
    const QFont body = look::faceFont(Face::Regular, 12.5);
    if (page) {
        for (const auto& note : page->notes) {
            notes_->addSpacing(16);
            notes_->addWidget(label("VERSION " + QString::fromStdString(note.version),
                                    look::faceFont(Face::DinCondensed, 19, 1.4), Theme::ink(),
                                    content));
            notes_->addSpacing(2);
            notes_->addWidget(
                new look::Rule(false, Theme::withAlpha(Theme::ink(), 0.25f), 1, content));
            for (const auto& text : note.items) {
                notes_->addSpacing(7);
                auto* row = new QHBoxLayout;
                row->setSpacing(8);
                // Aligned to the top so that the dash stays beside the first line of a note that
                // wraps over several.
                row->addWidget(label(QStringLiteral("–"), body, Theme::signal(), content), 0,
                               Qt::AlignTop);
                auto* item = label(QString::fromStdString(text), body, Theme::ink(), content);
                item->setWordWrap(true);
                item->setTextInteractionFlags(Qt::TextSelectableByMouse);
                row->addWidget(item, 1);
                notes_->addLayout(row);
            }
        }
    }
    // Takes up spare height below the last note, so a short page stays at the top.
    notes_->addStretch(1);
    content->adjustSize();
    // The area asks for the height of its notes up to the limit: content 200 high gives a minimum
    // of 200, content 900 high gives 380 and scrolls.
    area_->setMinimumHeight(std::min(notesHeight, content->sizeHint().height()));
}

// The page is cleared before the signal, so whoever handles closed() finds no page left in the
// update state.
void WhatsNewSheet::closePage() {
    model_.updates().edit([](UpdateState& s) { s.whatsNew.reset(); });
    emit closed();
}

void WhatsNewSheet::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            closePage();
            // Accepting the key keeps it from going on to the parent widget, which could act on it
            // a second time.
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void WhatsNewSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    look::paintPaper(painter, rect());
}

}  // namespace pathwright::app
