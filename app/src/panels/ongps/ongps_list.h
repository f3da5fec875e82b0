#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "panels/ongps/ongps_texts.h"

class QVBoxLayout;

namespace pathwright::look {
class QuietLine;
}

namespace pathwright::app {

class AppModel;
class PlannerRow;
class DeletedTripRow;
class TripLogRow;
class DeviceItemRow;
class MapRow;

/// The body of the ON THE GPS tab: why the unit cannot be listed, or what it holds, each kind
/// under its heading. Rows and headings are kept (rows by record id) and only those that came,
/// went or moved are put in or taken out, so a re-read of a big unit costs what changed, an open
/// rename field stays, and the row in view stays where it was.
class OnGpsList : public QWidget {
    Q_OBJECT
  public:
    explicit OnGpsList(AppModel& model, QWidget* parent = nullptr);
    ~OnGpsList() override;

    /// Builds what the state says now (the list also does, once per turn, after a change).
    void refresh();

    /// What is shown, in order, for tests and pictures.
    struct Shown {
        std::optional<std::string> quietLine;  ///< the line standing for the whole body
        std::optional<ongps::StripText> warning;
        std::vector<ongps::StripText> strips;
        std::vector<std::string> lines;  ///< the quiet lines under the headings
    };
    const Shown& shown() const { return shown_; }
    /// The headings and lines, in their order.
    const std::vector<QWidget*>& furniture() const { return furniture_; }
    /// The rows in their order.
    const std::vector<QWidget*>& rows() const { return rowOrder_; }
    PlannerRow* plannerRow(const std::string& id) const;
    DeletedTripRow* deletedTripRow(const std::string& base) const;
    TripLogRow* tripLogRow(const std::string& id) const;
    DeviceItemRow* itemRow(const std::string& id) const;
    MapRow* mapRow(const std::string& key) const;
    /// How many full builds, how many rows were made so far, and how many widgets were put into
    /// or taken out of the column.
    int builds() const { return builds_; }
    int rowsMade() const { return rowsMade_; }
    int placements() const { return placements_; }

    /// The fewest moves that turn `placed` into `wanted`: the indexes in `wanted` of the entries
    /// to put in (anew, or taken out first because they are out of order); the others keep
    /// their place. Entries are distinct.
    static std::vector<std::size_t> toPlace(const std::vector<const void*>& placed,
                                            const std::vector<const void*>& wanted);

  private:
    /// A heading or line, kept while what it says stays the same.
    struct Furniture {
        std::string said;
        QWidget* widget = nullptr;
    };

    void schedule();
    QWidget* furniture(const std::string& slot, const std::string& said,
                       const std::function<QWidget*()>& make);
    void addStrip(const std::string& slot, const ongps::StripText& text,
                  std::function<void()> action, std::vector<QWidget*>& wanted);
    void addLine(const std::string& slot, const std::string& text, std::vector<QWidget*>& wanted);
    void buildReady(std::vector<QWidget*>& wanted, std::vector<QWidget*>& gone);
    void arrange(const std::vector<QWidget*>& wanted);
    void noteAnchor();
    int anchorTarget() const;
    void applyAnchor();
    void holdAnchor();
    void releaseAnchor();
    void remeasure();
    bool eventFilter(QObject* watched, QEvent* event) override;

    AppModel& model_;
    QVBoxLayout* outer_;
    look::QuietLine* quiet_;
    /// What a ready unit holds; out of the list's column while it is not ready, so its rows
    /// wait for the next read without each being hidden and shown again.
    QWidget* body_;
    bool bodyListed_ = true;
    QVBoxLayout* column_;
    bool scheduled_ = false;
    Shown shown_;
    std::unordered_map<std::string, Furniture> slots_;
    std::vector<QWidget*> furniture_;
    std::vector<QWidget*> rowOrder_;
    /// What the column holds, in order.
    std::vector<QWidget*> placed_;
    std::unordered_map<std::string, PlannerRow*> planners_;
    std::unordered_map<std::string, DeletedTripRow*> deleted_;
    std::unordered_map<std::string, TripLogRow*> logs_;
    std::unordered_map<std::string, DeviceItemRow*> items_;
    std::unordered_map<std::string, MapRow*> maps_;
    bool wasReady_ = false;
    /// The row that stood at the pointer (or the top of the view) and how far below the view's
    /// top it stood, while the unit was last listed.
    QPointer<QWidget> anchor_;
    int anchorOffset_ = 0;
    /// The anchor whose moves the list watches while it holds the view on it.
    QPointer<QWidget> following_;
    QMetaObject::Connection restoring_, userScrolled_;
    int builds_ = 0;
    int rowsMade_ = 0;
    int placements_ = 0;
};

}  // namespace pathwright::app
