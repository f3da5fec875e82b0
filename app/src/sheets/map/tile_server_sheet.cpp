// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheets/map/tile_server_sheet.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSpinBox>
#include <QVBoxLayout>

#include "look/theme.h"
#include "map/web/tile_network.h"
#include "map/web/tile_templates.h"
#include "sheets/plan/plan_sheet.h"
#include "sheets/plan/sheet_controls.h"
#include "support/settings.h"

namespace pathwright::map::web {

// Fills the fields from the stored settings and connects the buttons. Nothing typed here is stored
// before save(), so CANCEL needs no undoing. The settings and the network are held by reference
// and must outlive the sheet.
TileServerSheet::TileServerSheet(kit::Settings& settings, TileNetwork& network, QWidget* parent)
    : QWidget(parent), settings_(settings), network_(network) {
    setObjectName(QStringLiteral("tileServerSheet"));
    const TileServers now = TileServers::read(settings_);
    auto* frame = new app::PlanSheet(tr("TILE SERVER"), 520, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    QVBoxLayout* rows = frame->content();
    // Adds a heading and a field to the rows and returns the field. It captures locals by
    // reference, which holds because it is only called inside this constructor.
    auto field = [&](const QString& label, const QString& prompt, const QString& value,
                     const char* name) {
        rows->addWidget(new app::SheetLabel(label, frame));
        auto* f = new app::SheetField(prompt, frame);
        f->setObjectName(QLatin1String(name));
        f->setText(value);
        rows->addWidget(f);
        return f;
    };
    map_ =
        field(tr("MAP TILES"), QStringLiteral("https://…/{z}/{x}/{y}.png"), now.map, "mapServer");
    satellite_ = field(tr("SATELLITE TILES"), QStringLiteral("https://…/{z}/{x}/{y}.jpg"),
                       now.satellite, "satelliteServer");
    labels_ =
        field(tr("LABELS OVER SATELLITE (OPTIONAL)"),
              QStringLiteral("https://…/{z}/{x}/{y}{r}.png"), now.satelliteLabels, "labelServer");
    attribution_ =
        field(tr("CREDIT LINE"), tr("as the tile server asks"), now.attribution, "attribution");
    rows->addWidget(new app::SheetLabel(tr("CACHE ON DISK, MB"), frame));
    megabytes_ = new QSpinBox(frame);
    megabytes_->setObjectName(QStringLiteral("cacheMegabytes"));
    // The range comes before the value: a spin box clamps what it is given to its current range,
    // which starts as 0 to 99, so a stored 500 would become 99.
    megabytes_->setRange(TileServers::minCacheMegabytes, TileServers::maxCacheMegabytes);
    megabytes_->setValue(now.cacheMegabytes);
    rows->addWidget(megabytes_);
    problem_ = new QLabel(frame);
    problem_->setObjectName(QStringLiteral("tileServerProblem"));
    problem_->setWordWrap(true);
    // The reason is shown letter for letter, with no markup read out of it.
    problem_->setTextFormat(Qt::PlainText);
    problem_->setStyleSheet(QStringLiteral("color: %1;").arg(look::Theme::signal().name()));
    problem_->hide();
    rows->addWidget(problem_);
    auto* buttons = new QHBoxLayout;
    // As every sheet's buttons: apart, so CANCEL and SAVE read as two.
    buttons->setContentsMargins(0, 16, 0, 0);
    buttons->setSpacing(10);
    auto* empty = new app::SheetBigButton(tr("EMPTY THE CACHE"), false, frame);
    empty->setObjectName(QStringLiteral("emptyCache"));
    auto* cancel = new app::SheetBigButton(tr("CANCEL"), false, frame);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* save = new app::SheetBigButton(tr("SAVE"), true, frame);
    save->setObjectName(QStringLiteral("save"));
    buttons->addWidget(empty);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    rows->addLayout(buttons);
    // Acts at once and apart from SAVE; CANCEL does not bring the tiles back.
    connect(empty, &QPushButton::clicked, this, &TileServerSheet::emptyCache);
    connect(cancel, &QPushButton::clicked, this, &TileServerSheet::cancelled);
    connect(save, &QPushButton::clicked, this, [this] {
        // The signal goes out only when save() accepted the fields. The this-> is needed, as the
        // plain name means the button declared above.
        if (this->save()) emit saved();
    });
}

QString TileServerSheet::problem() const { return problem_->text(); }

// Checks the templates first and returns false at the first refusal, before anything is stored or
// the network is touched. After that it writes the settings, sets the cache size and drops old
// tiles if a server changed.
bool TileServerSheet::save() {
    struct Entry {
        QString what;
        QString text;
    };
    const Entry entries[] = {{tr("The map tiles: "), map_->text()},
                             {tr("The satellite tiles: "), satellite_->text()},
                             {tr("The labels: "), labels_->text()}};
    for (const Entry& entry : entries) {
        // An empty template is allowed for all three and is stored as empty; only a filled one is
        // checked.
        if (entry.text.trimmed().isEmpty()) continue;
        if (const auto why = TileTemplate(entry.text).problem()) {
            problem_->setText(entry.what + *why);
            problem_->show();
            return false;
        }
    }
    problem_->clear();
    problem_->hide();
    // Read afresh, so that whatever this sheet has no field for keeps its stored value when the
    // whole is written back.
    TileServers next = TileServers::read(settings_);
    // Kept to tell whether a server changed: new templates clear the cache, while a new credit
    // line or cache size alone leaves the tiles.
    const TileServers before = next;
    next.map = map_->text().trimmed();
    next.satellite = satellite_->text().trimmed();
    next.satelliteLabels = labels_->text().trimmed();
    next.attribution = attribution_->text().trimmed();
    next.cacheMegabytes = megabytes_->value();
    if (!next.write(settings_)) {
        problem_->setText(
            tr("The settings could not be written; the servers apply until you quit."));
        problem_->show();
    }
    network_.setCacheBytes(next.cacheBytes());
    // Another server's tiles would only crowd the cache.
    if (next.map != before.map || next.satellite != before.satellite ||
        next.satelliteLabels != before.satelliteLabels)
        network_.clearCache();
    return true;
}

void TileServerSheet::emptyCache() { network_.clearCache(); }

// Returns while the dialog is still open; the outcome arrives through the callback. Settings and
// network must therefore live as long as the dialog, not just for this call.
void TileServerSheet::ask(kit::Settings& settings, TileNetwork& network, QWidget* over,
                          std::function<void()> saved) {
    // Window modality blocks the parent's window, so the top-level window is taken and not the
    // widget itself. With no widget given the dialog stands alone.
    auto* dialog = new QDialog(over ? over->window() : nullptr);
    dialog->setObjectName(QStringLiteral("tileServerDialog"));
    dialog->setWindowModality(Qt::WindowModal);
    // Nobody keeps the pointer: closing deletes the dialog, and with it the sheet and the stored
    // callback.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* sheet = new TileServerSheet(settings, network, dialog);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sheet);
    connect(sheet, &TileServerSheet::cancelled, dialog, &QDialog::reject);
    connect(sheet, &TileServerSheet::saved, dialog, [dialog, saved = std::move(saved)] {
        // The callback may be empty, and calling an empty std::function throws. It runs before the
        // dialog is accepted, and not at all after a cancel.
        if (saved) saved();
        dialog->accept();
    });
    // open() does not block, unlike exec(), so no nested event loop runs here.
    dialog->open();
}

}  // namespace pathwright::map::web
