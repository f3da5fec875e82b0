// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace pathwright::look {

/// Takes a widget off the screen now and deletes it once the event loop is back: a row may
/// leave its list while its own click is still running.
inline void retire(QWidget* widget) {
    if (!widget) return;
    widget->hide();
    widget->deleteLater();
}

/// A list's rows kept by the id of what each shows from one build of the list to the next, so a
/// row keeps what it holds (hover, focus, an open field, a running fade) while its record stays.
/// A build takes the row of each id it shows, then keepTaken() ends it.
template <class Key, class Row>
class KeyedRows {
  public:
    struct Taken {
        Row* row;
        /// Made in this build.
        bool made;
    };

    /// The id's row: the one already taken in this build (an id twice: one row stands for it),
    /// else the one kept from the last build, else make()'s. A make() that gives null takes
    /// nothing.
    template <class Make>
    Taken take(const Key& id, const Make& make) {
        if (const auto found = taken_.find(id); found != taken_.end())
            return {found->second, false};
        Taken taken{nullptr, false};
        if (auto kept = kept_.extract(id)) {
            taken.row = kept.mapped();
            taken_.insert(std::move(kept));
        } else {
            taken.row = make();
            if (!taken.row) return taken;
            taken.made = true;
            taken_.emplace(id, taken.row);
        }
        order_.push_back(taken.row);
        return taken;
    }

    /// Before a build, gives up each kept row that letGo(id, row) takes (it says true): the
    /// caller has it now, to retire or to show another id (a list that has rows only for what is
    /// in view keeps those that scroll out as spares).
    template <class LetGo>
    void release(const LetGo& letGo) {
        std::erase_if(kept_, [&](const auto& kept) {
            if (!letGo(kept.first, kept.second)) return false;
            std::erase(rows_, kept.second);
            return true;
        });
    }

    /// The id's row taken in this build or kept from the last; null for none.
    Row* find(const Key& id) const {
        if (const auto found = taken_.find(id); found != taken_.end()) return found->second;
        const auto kept = kept_.find(id);
        return kept == kept_.end() ? nullptr : kept->second;
    }

    /// Ends the build: the rows it did not take retire, those it took are kept for the next.
    void keepTaken() {
        for (const auto& [id, row] : kept_) retire(row);
        kept_ = std::exchange(taken_, {});
        rows_ = std::exchange(order_, {});
    }

    /// Ends the build as keepTaken() does, but a row it did not take stays, after those it took,
    /// while stay(id, row) says so: one out of view with an open field, say.
    template <class Stay>
    void keepTaken(const Stay& stay) {
        for (auto kept = kept_.begin(); kept != kept_.end();) {
            const auto next = std::next(kept);
            if (stay(kept->first, kept->second)) {
                order_.push_back(kept->second);
                taken_.insert(kept_.extract(kept));
            }
            kept = next;
        }
        keepTaken();
    }

    /// The rows of the last build, in the order it took them.
    const std::vector<Row*>& rows() const { return rows_; }

  private:
    std::map<Key, Row*> kept_;
    std::map<Key, Row*> taken_;
    std::vector<Row*> order_;
    std::vector<Row*> rows_;
};

/// One build from a whole list of records: each record's row by its `id`, made by make(id) when
/// new (`made` hears the new row with its position), then shown by show(row, record, position).
template <class Key, class Row, class Records, class Make, class Show, class Made>
const std::vector<Row*>& keyed(KeyedRows<Key, Row>& rows, const Records& records, const Make& make,
                               const Show& show, const Made& made) {
    int position = 0;
    for (const auto& record : records) {
        const auto taken = rows.take(record.id, [&] { return make(record.id); });
        if (taken.made) made(taken.row, position);
        show(taken.row, record, position);
        ++position;
    }
    rows.keepTaken();
    return rows.rows();
}

}  // namespace pathwright::look
