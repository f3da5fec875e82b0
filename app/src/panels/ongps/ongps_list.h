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
/// under its heading. Rows are kept by record id, so a re-read updates them in place and the
/// panel keeps its scroll position; headings and lines are made anew, they are few.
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
    /// How many full builds and how many rows were made so far.
    int builds() const { return builds_; }
    int rowsMade() const { return rowsMade_; }

  private:
    void schedule();
    void clearLayout();
    void place(QWidget* widget);
    void addStrip(const ongps::StripText& text, std::function<void()> action = {});
    void addLine(const std::string& text);
    void buildReady();
    void keepScroll();

    AppModel& model_;
    QVBoxLayout* column_;
    bool scheduled_ = false;
    Shown shown_;
    /// Headings and lines of the last build, replaced on every build.
    std::vector<QWidget*> furniture_;
    std::vector<QWidget*> rowOrder_;
    std::unordered_map<std::string, PlannerRow*> planners_;
    std::unordered_map<std::string, DeletedTripRow*> deleted_;
    std::unordered_map<std::string, TripLogRow*> logs_;
    std::unordered_map<std::string, DeviceItemRow*> items_;
    std::unordered_map<std::string, MapRow*> maps_;
    bool wasReady_ = false;
    int scrolled_ = 0;
    QMetaObject::Connection restoring_, userScrolled_;
    int builds_ = 0;
    int rowsMade_ = 0;
};

}  // namespace pathwright::app
