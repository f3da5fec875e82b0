// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/log_window.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#include "log/app_log.h"
#include "log/build_info.h"
#include "log/diagnostics.h"
#include "log/last_gps.h"
#include "log/log_mail.h"
#include "log/log_text_view.h"
#include "look/controls.h"
#include "look/light_palette.h"
#include "look/link_pointer.h"
#include "look/paper.h"
#include "look/theme.h"
#include "look/type.h"
#include "platform/desktop.h"

namespace pathwright::app {
namespace {

using look::Face;
using look::faceFont;
using look::Theme;

// Builds the log window and keeps it up to date: facts about the app, the computer and the last
// GPS, buttons to email, copy or show the log, and the log itself. The first show starts a chain
// of cycles; each compares the log's size with what was taken, passes new lines from the follower
// to the text view and schedules the next. Copying and emailing record their outcome in copied_
// and mailNote_, and refresh() carries that state into the widgets. Delays go through later_, so
// the caller who builds the window decides how time passes.
constexpr double logTitleTracking = 1.4;
constexpr int logButtonHeight = 40;

QColor copiedGreen() { return QColor::fromRgbF(0.24f, 0.52f, 0.27f); }

// A flat filled button with a condensed capital caption, set 4 pixels low as the face needs.
class FilledButton : public QAbstractButton {
  public:
    // `padding` is the space on each side of the caption, and has no effect once fixWidth has set
    // a width.
    FilledButton(const QString& caption, QColor fill, QColor ink, int padding, QWidget* parent)
        : QAbstractButton(parent), fill_(fill), ink_(ink), padding_(padding) {
        setText(caption);
        setFont(faceFont(Face::DinCondensed, 19, logTitleTracking));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFocusPolicy(Qt::NoFocus);
    }
    void setFill(QColor fill) {
        fill_ = fill;
        update();
    }
    QSize sizeHint() const override {
        // A fixed width wins over the caption, so the buttons beside it stay put when the caption
        // changes from COPY to COPIED.
        if (fixedWidth_ > 0) return {fixedWidth_, logButtonHeight};
        // A caption 50.3 pixels wide with a padding of 22 gives 51 + 44 = 95.
        const double text = QFontMetricsF(font()).horizontalAdvance(this->text());
        return {static_cast<int>(std::ceil(text)) + 2 * padding_, logButtonHeight};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Only stores the number and tells no layout about it, so call it before the button is added
    // to one.
    void fixWidth(int width) { fixedWidth_ = width; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Everything is painted here without the style, so the button looks the same when hovered
        // or pressed.
        painter.fillRect(rect(), fill_);
        painter.setPen(ink_);
        painter.setFont(font());
        // Only the top edge moves down by 4, so the centre of the 40 pixel button moves by half of
        // that, from 20 to 22.
        painter.drawText(rect().adjusted(0, 4, 0, 0), Qt::AlignCenter, text());
    }

  private:
    QColor fill_;
    QColor ink_;
    int padding_;
    int fixedWidth_ = 0;
};

// The product name as three runs of condensed type: ink, signal, ink.
class Wordmark : public QWidget {
  public:
    explicit Wordmark(QWidget* parent) : QWidget(parent) {
        setFont(faceFont(Face::DinCondensed, 28, 1.2));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        double width = 0;
        for (const auto& run : runs()) width += metrics.horizontalAdvance(run);
        // The widths are summed as fractions and rounded up once, and the 2 extra pixels leave
        // room at the right edge.
        return {static_cast<int>(std::ceil(width)) + 2,
                static_cast<int>(std::ceil(metrics.height()))};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        const QFontMetricsF metrics(font());
        double x = 0;
        // One colour for each run, in the same order as runs(). A fourth run would need a fourth
        // colour, or the loop would read past the array.
        const QColor colours[] = {Theme::ink(), Theme::signal(), Theme::ink()};
        int i = 0;
        for (const auto& run : runs()) {
            painter.setPen(colours[i++]);
            // The point given is on the baseline, so the ascent puts the top of the type at the
            // top of the widget.
            painter.drawText(QPointF(x, metrics.ascent()), run);
            x += metrics.horizontalAdvance(run);
        }
    }

  private:
    static QStringList runs() {
        return {QStringLiteral("Path"), QStringLiteral("w"), QStringLiteral("right")};
    }
};

// One row of facts: a tracked label in a fixed column, the value beside it, a hairline below.
class LedgerRow : public QWidget {
  public:
    LedgerRow(const QString& label, bool accent, QWidget* parent) : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 7, 0, 8);
        layout->setSpacing(12);
        auto* name = new QLabel(label, this);
        name->setFont(faceFont(Face::DinAlternate, 10.5, 1.6));
        name->setFixedWidth(84);
        name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QPalette soft = name->palette();
        soft.setColor(QPalette::WindowText, Theme::inkSoft());
        name->setPalette(soft);
        value = new QLabel(this);
        value->setFont(faceFont(accent ? Face::DemiBold : Face::Regular, 12.5));
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Two lines at most; a longer value is cut after the second.
        value->setMaximumHeight(2 * QFontMetrics(value->font()).lineSpacing());
        QPalette ink = value->palette();
        ink.setColor(QPalette::WindowText, Theme::ink());
        value->setPalette(ink);
        layout->addWidget(name, 0, Qt::AlignTop);
        layout->addWidget(value, 1, Qt::AlignTop);
    }
    // Owned by the row through Qt's parents; the window keeps this pointer to change the text
    // later.
    QLabel* value = nullptr;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The line lies on the lowest pixel row, inside the layout's bottom margin of 8, so the
        // labels do not cover it.
        look::Rule::paint(painter, QRectF(0, height() - 1, width(), 1), false, Theme::rule());
    }
};

// The label belongs to `parent`. It may start with an empty text, as the mail sentence and the
// note do until refresh() fills them.
QLabel* sentence(const QString& text, Face face, double pixels, QColor colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(faceFont(face, pixels));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

}  // namespace

// Qt drops the shot when `context` is destroyed first. The window's jobs capture `this` and rely
// on that, so another Later has to keep the same promise.
Later timerLater() {
    return [](std::chrono::milliseconds delay, QObject* context, std::function<void()> job) {
        QTimer::singleShot(delay, context, std::move(job));
    };
}

// Lays the page out from top to bottom. The widgets belong to their Qt parents, and the members
// are plain pointers into that tree.
LogWindow::LogWindow(Later later, QWidget* parent) : QWidget(parent), later_(std::move(later)) {
    setWindowTitle(QStringLiteral("Pathwright Log"));
    setObjectName(QStringLiteral("log"));
    look::useLightPalette(this);
    resize(900, 700);
    // The additions are the column's margins, 26 + 26 across and 24 + 22 down, so the content
    // keeps at least 640 by 480.
    setMinimumSize(640 + 52, 480 + 46);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* paper = new look::PaperBackground(this);
    outer->addWidget(paper);
    auto* column = new QVBoxLayout(paper);
    column->setContentsMargins(26, 24, 26, 22);
    column->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new Wordmark(paper), 0, Qt::AlignBottom);
    titleRow->addStretch(1);
    auto* logWord = new QLabel(QStringLiteral("LOG"), paper);
    logWord->setFont(faceFont(Face::DinAlternate, 10, 2.4));
    QPalette soft = logWord->palette();
    soft.setColor(QPalette::WindowText, Theme::inkSoft());
    logWord->setPalette(soft);
    titleRow->addWidget(logWord, 0, Qt::AlignBottom);
    column->addLayout(titleRow);
    column->addSpacing(10);
    column->addWidget(new look::Rule(false, Theme::withAlpha(Theme::ink(), 0.85f), 2, paper));

    auto* app = new LedgerRow(QStringLiteral("APP"), false, paper);
    auto* computer = new LedgerRow(QStringLiteral("THIS COMPUTER"), false, paper);
    auto* gps = new LedgerRow(QStringLiteral("LAST GPS"), true, paper);
    appValue_ = app->value;
    computerValue_ = computer->value;
    gpsValue_ = gps->value;
    column->addWidget(app);
    column->addWidget(computer);
    column->addWidget(gps);

    column->addSpacing(14);
    mailTo_ = sentence(QString(), Face::Regular, 12.5, Theme::inkSoft(), paper);
    mailTo_->setObjectName(QStringLiteral("mailTo"));
    column->addWidget(mailTo_);
    column->addSpacing(14);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* emailButton =
        new FilledButton(QStringLiteral("EMAIL"), Theme::signal(), Qt::white, 22, paper);
    emailButton->setObjectName(QStringLiteral("email"));
    emailButton_ = emailButton;
    look::linkPointer(emailButton);
    auto* copyButton =
        new FilledButton(QStringLiteral("COPY"), Theme::ink(), Theme::paper(), 0, paper);
    // Set by hand because the padding is 0 and the caption changes.
    copyButton->fixWidth(118);
    copyButton->setObjectName(QStringLiteral("copy"));
    copyButton->setToolTip(QStringLiteral("Copies the details above and the whole log"));
    // refresh() casts this pointer back to FilledButton, so it must point to one.
    copyButton_ = copyButton;
    auto* showButton = new look::PlainLabelButton(QStringLiteral("SHOW IN FILE MANAGER"), paper);
    showButton->setObjectName(QStringLiteral("show"));
    buttons->addWidget(emailButton);
    buttons->addWidget(copyButton);
    buttons->addSpacing(6);
    buttons->addWidget(showButton);
    buttons->addStretch(1);
    column->addLayout(buttons);

    column->addSpacing(8);
    note_ = sentence(QString(), Face::Medium, 11.5, Theme::ink(), paper);
    note_->setObjectName(QStringLiteral("mailNote"));
    note_->hide();
    column->addWidget(note_);
    column->addSpacing(14);

    text_ = new LogTextView(paper);
    // The only stretch in the column, so the log takes all the height the rest leaves.
    column->addWidget(text_, 1);

    // The system and the machine do not change while the program runs; reading them costs more
    // than a whole cycle of the poll.
    computerValue_->setText(QString::fromStdString(kit::Diagnostics::systemText() + " \u00b7 " +
                                                   kit::Diagnostics::machineText()));
    connect(emailButton, &QAbstractButton::clicked, this, [this] { email(); });
    connect(copyButton, &QAbstractButton::clicked, this, [this] { copy(); });
    connect(showButton, &QAbstractButton::clicked, this, [this] { showFile(); });
    // Comes last because it writes to the labels, the buttons and the note made above.
    refresh();
}

void LogWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window can be shown many times, and each cycle schedules the next even while it is hidden.
    // A second start would run two chains side by side.
    if (polling_) return;
    polling_ = true;
    // The first cycle runs as soon as the window is up, so the log is there when it opens.
    later_(std::chrono::milliseconds(0), this, [this] { cycle(); });
}

void LogWindow::cycle() {
    // The size says whether anything changed without reading; the follower then reads only the
    // lines added, so a cycle costs the same on a megabyte of log as on an empty one.
    if (static_cast<long long>(kit::AppLog::size()) != loadedSize_) {
        // Nothing comes back when, for instance, only part of a line was added.
        if (auto update = follower_.read()) showLog(*update);
        // The follower's count is kept, not the log's size. With 1030 bytes in the log and whole
        // lines up to 1000, this holds 1000, so the sizes still differ and the next cycle looks
        // again for the end of that line.
        loadedSize_ = follower_.taken();
        refresh();
    }
    // Scheduled after the work is done, so the pause is counted from the end of a cycle and a slow
    // read does not pile cycles up.
    later_(pollInterval, this, [this] { cycle(); });
}

void LogWindow::showLog(const LogFollower::Update& update) {
    // While logShown_ is false the view holds at most the sentence about an empty log. Lines added
    // then are the whole log, and must replace that sentence and not follow it.
    if (!update.whole && logShown_) {
        text_->appendLogText(update.text);
        return;
    }
    logShown_ = !update.text.empty();
    text_->setLogText(logShown_ ? update.text : std::string("The log is empty so far."));
}

// Can be called at any time after construction, and as often as needed: it sets each text from the
// present state. The mail address and the last GPS are asked for anew on each call, so a change to
// them shows at the next one.
void LogWindow::refresh() {
    appValue_->setText(QString::fromStdString(kit::Diagnostics::versionText() + " \u00b7 built " +
                                              kit::Diagnostics::builtText() + " \u00b7 " +
                                              std::string(licence)));
    // Where the mail goes is said before it is sent; the address is a setting.
    const QString address = QString::fromStdString(kit::LogMail::supportAddress());
    mailTo_->setText(
        QStringLiteral("Something not working? Click Email: the mail it opens, to %1, holds this "
                       "log, which says what the app and the GPS did. Add a line about what went "
                       "wrong and send it.")
            .arg(address));
    emailButton_->setToolTip(
        QStringLiteral("Opens an email to %1 with the log in it, and copies the whole log too")
            .arg(address));
    auto gps = kit::LastGPS::load();
    // Without a stored GPS the row still says so, and is not left blank.
    gpsValue_->setText(gps ? QString::fromStdString(gps->text()) : QStringLiteral("none seen yet"));

    // Valid because the constructor puts a FilledButton in copyButton_, whose declared type has no
    // setFill.
    auto* copyButton = static_cast<FilledButton*>(copyButton_);
    copyButton->setText(copied_ ? QStringLiteral("COPIED \u2713") : QStringLiteral("COPY"));
    copyButton->setFill(copied_ ? copiedGreen() : Theme::ink());

    // The note takes up room only once an email was tried. It then stays through later refreshes,
    // until the next email replaces its text.
    note_->setVisible(mailNote_.has_value());
    if (mailNote_) note_->setText(*mailNote_);
}

// Takes the log from AppLog and not from the text view, which can be one poll behind and leaves
// out an unfinished line.
QString LogWindow::copyText() const {
    return QString::fromStdString(kit::Diagnostics::header() + "\n\n" + kit::AppLog::contents());
}

void LogWindow::copy() {
    Desktop::current().setClipboardText(copyText());
    // Set before the refresh() below, which reads it for the caption and the fill.
    copied_ = true;
    // Every COPY ends its own "COPIED": two clicks a second apart end at the first's 1.8 s.
    later_(copiedFor, this, [this] {
        copied_ = false;
        refresh();
    });
    refresh();
}

void LogWindow::showFile() {
    // Flushed before the file manager is asked, so that the file found there is up to date.
    kit::AppLog::flush();
    Desktop::current().showFiles({QString::fromStdString(kit::AppLog::file().string())});
}

// The clipboard is filled before anything is opened, so the whole log is there whether or not a
// mail app answers, and both notes can say so.
void LogWindow::email() {
    Desktop& desktop = Desktop::current();
    desktop.setClipboardText(copyText());
    const std::string address = kit::LogMail::supportAddress();
    // The link is made under a limit on its length, so the clipboard is what the notes name as
    // holding the whole log.
    const std::string link = kit::LogMail::url(
        address, kit::LogMail::subject(kit::BuildInfo::version()), kit::LogMail::intro(),
        kit::Diagnostics::header(), kit::AppLog::contents(), kit::LogMail::linkLimit);
    // Noted after the clipboard text and the link were made, so neither contains this line. It
    // records the link's length and not its text.
    kit::AppLog::note("opening an email with the log (" + std::to_string(link.size()) +
                      " characters of link)");
    const QString to = QString::fromStdString(address);
    // fromEncoded takes the link as already percent-encoded. A true result does not prove that a
    // message window appeared, hence the "should" in the note.
    if (desktop.openUrl(QUrl::fromEncoded(QByteArray::fromStdString(link)))) {
        mailNote_ = QStringLiteral(
                        "Your mail app should open with the log in a new message to %1. "
                        "The whole log is on your clipboard as well.")
                        .arg(to);
    } else {
        kit::AppLog::error(
            "no mail app opened the email with the log; the log is on the clipboard");
        mailNote_ = QStringLiteral(
                        "No mail app opened. The whole log is on your clipboard: paste "
                        "it into an email to %1.")
                        .arg(to);
    }
    // Brings the new note onto the page at once, without waiting for the next cycle.
    refresh();
}

}  // namespace pathwright::app
