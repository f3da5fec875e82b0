// SPDX-License-Identifier: GPL-3.0-or-later
#include "places/place_index.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/utf8.h"
#include "draw/poi.h"
#include "places/fold.h"
#include "text/unicode.h"

namespace pathwright::roads {
namespace {

// Keeps the named points of the tiles read so far and turns a query into ranked results without
// near duplicates. Pending tiles are handed out one by one, their places are stored with a folded
// name, and towns are also filed in a grid of cells. A search folds the query the same way, tests
// it against every entry, sorts the matches and then uses the grid to name a town near each result
// whose category is not 0. The grid refers to entries by position, which holds because entries_ is
// only appended to.
constexpr double earthDiameterKm = 12742.0;
constexpr double townReachKm = 50.0;
constexpr double townCellDegrees = 0.5;

// Keys in the total order of doubles: every NaN after every number.
bool keyBefore(double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

bool isWordCharacter(char32_t c) {
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
    const int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// 0 when the folded name starts with q, 1 when one of its words does, 2 when it holds q.
std::optional<int> rankOf(std::string_view folded, std::string_view q) {
    if (folded.substr(0, q.size()) == q) return 0;
    size_t at = 0;
    size_t wordStart = std::string_view::npos;
    for (;;) {
        const size_t here = at;
        // The decoder moves `at` past the character, so `here` keeps where it began. The end of
        // the text counts as a non-word character, which lets the last word be tested before the
        // loop ends.
        const bool word = at < folded.size() && isWordCharacter(base::utf8::next(folded, at));
        if (word) {
            if (wordStart == std::string_view::npos) wordStart = here;
            continue;
        }
        if (wordStart != std::string_view::npos) {
            const std::string_view piece = folded.substr(wordStart, here - wordStart);
            // Pieces are single words, so "saint" gives "mont saint michel" rank 1, while "saint
            // mi" is longer than each of its words and gets rank 2 from the find below.
            if (piece.size() >= q.size() && piece.substr(0, q.size()) == q) return 1;
            wordStart = std::string_view::npos;
        }
        if (here >= folded.size()) break;
    }
    if (folded.find(q) != std::string_view::npos) return 2;
    return std::nullopt;
}

int32_t townCell(double degrees) {
    // Floor, not truncation: -0.2 degrees falls in cell -1, where truncation would put it in cell
    // 0 together with 0.2.
    return static_cast<int32_t>(std::floor(degrees / townCellDegrees));
}

// Longitude cells wrap at the antimeridian.
int32_t wrappedLonCell(int32_t cell) {
    const int32_t round = static_cast<int32_t>(360.0 / townCellDegrees);
    const int32_t west = townCell(-180.0);
    // The second addition of round lifts a negative remainder. With 720 cells from -360 on, cell
    // 360 becomes -360 and cell -361 becomes 359.
    return west + ((cell - west) % round + round) % round;
}

int64_t cellKey(int32_t lat, int32_t lon) {
    // The longitude goes through uint32_t so that a negative cell fills only the low half and
    // leaves the latitude bits alone.
    return static_cast<int64_t>(lat) << 32 ^ static_cast<uint32_t>(lon);
}

}  // namespace

double searchKm(double lat1, double lon1, double lat2, double lon2) {
    const double toRadians = M_PI / 180.0;
    const double dLat = (lat2 - lat1) * toRadians;
    const double dLon = (lon2 - lon1) * toRadians;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1 * toRadians) * std::cos(lat2 * toRadians) * std::sin(dLon / 2) *
                         std::sin(dLon / 2);
    // Rounding can push the root just above 1, where asin would give NaN, hence the cap.
    return earthDiameterKm * std::asin(std::min(1.0, std::sqrt(a)));
}

PlaceIndex::PlaceIndex(std::vector<size_t> tiles) : pending_(std::move(tiles)) {
    total_ = pending_.size();
}

std::optional<size_t> PlaceIndex::nextTile(const std::optional<LatLon>& near,
                                           const std::function<double(size_t)>& keyOf) {
    if (pending_.empty()) return std::nullopt;
    size_t chosen = 0;
    if (near && pending_.size() > 1) {
        double best = keyOf(pending_[0]);
        for (size_t i = 1; i < pending_.size(); ++i) {
            const double key = keyOf(pending_[i]);
            if (keyBefore(key, best)) {
                best = key;
                chosen = i;
            }
        }
    }
    const size_t tile = pending_[chosen];
    // Erasing in place keeps the remaining tiles in their order, on which the choice without a
    // position and on equal keys depends.
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(chosen));
    return tile;
}

void PlaceIndex::add(const std::vector<IndexedPlace>& places) {
    for (const IndexedPlace& place : places) {
        Entry entry{place, fold(place.name), townCell(place.lat),
                    wrappedLonCell(townCell(place.lon))};
        // The size before the push below is the position this entry is about to get, so the two
        // pushes must stay in this order.
        if (isTownKind(place.kind))
            towns_[cellKey(entry.cellLat, entry.cellLon)].push_back(entries_.size());
        entries_.push_back(std::move(entry));
    }
}

std::optional<std::string> PlaceIndex::nearestTown(const Place& place) const {
    // Cells far enough to hold any town within reach: one cell of latitude each way, and in
    // longitude what the reach spans at the cell's poleward edge.
    const double reachRadians = townReachKm / earthDiameterKm;  // half the angle, as in haversine
    const double polewardDegrees = std::abs(place.lat) + townCellDegrees;
    const double widest = std::cos(std::min(90.0, polewardDegrees) * M_PI / 180.0);
    // A spread of 1 or more means the reach can span every longitude, as near a pole; 2.0 stands
    // for that and keeps lonCells at the whole world.
    const double spread = widest > 0 ? std::sin(reachRadians) / widest : 2.0;
    const int32_t latCell = townCell(place.lat);
    const int32_t lonCell = townCell(place.lon);
    const int32_t wholeWorld = static_cast<int32_t>(360.0 / townCellDegrees) + 1;
    int32_t lonCells = wholeWorld;
    if (spread < 1.0) {
        const double lonDegrees = 2 * std::asin(spread) * 180.0 / M_PI;
        // At latitude 60 the edge is 60.5, the spread about 0.008 and lonDegrees about 0.91, which
        // gives 2 cells each way.
        lonCells = std::min(wholeWorld, static_cast<int32_t>(lonDegrees / townCellDegrees) + 1);
    }
    std::optional<size_t> best;
    double bestKm = 0;
    auto consider = [&](size_t index) {
        const Entry& town = entries_[index];
        // Compared by name, so a place is not described as near a town called the same as itself.
        if (town.place.name == place.name) return;
        const double km = searchKm(place.lat, place.lon, town.place.lat, town.place.lon);
        if (km > townReachKm) return;
        // The lower index wins a tie, so the result does not depend on the order in which the hash
        // map yields its cells.
        if (!best || km < bestKm || (km == bestKm && index < *best)) {
            best = index;
            bestKm = km;
        }
    };
    // Below this bound at most 719 of the 720 longitude cells are visited, so wrapping never
    // reaches one twice; from it on, going through all towns is simpler.
    if (lonCells >= wholeWorld / 2) {
        for (const auto& [key, list] : towns_)
            for (size_t index : list) consider(index);
    } else {
        for (int32_t dLat = -1; dLat <= 1; ++dLat)
            for (int32_t dLon = -lonCells; dLon <= lonCells; ++dLon) {
                const auto found =
                    towns_.find(cellKey(latCell + dLat, wrappedLonCell(lonCell + dLon)));
                if (found == towns_.end()) continue;
                for (size_t index : found->second) consider(index);
            }
    }
    if (!best) return std::nullopt;
    return entries_[*best].place.name;
}

SearchAnswer PlaceIndex::search(std::string_view query, const std::optional<LatLon>& near,
                                size_t limit) const {
    SearchAnswer answer;
    answer.tilesRead = read();
    answer.tilesTotal = total_;
    const std::string q = fold(core::text::trimWhiteSpace(query));
    // A query of punctuation alone also folds to nothing; the answer then still carries the tile
    // counts.
    if (q.empty() || limit == 0) return answer;

    struct Match {
        int rank;
        double km;
        size_t index;
    };
    std::vector<Match> matches;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const auto rank = rankOf(entries_[i].folded, q);
        if (!rank) continue;
        const IndexedPlace& p = entries_[i].place;
        // Without a position every distance is 0, so equal ranks are ordered by name.
        matches.push_back({*rank, near ? searchKm(near->lat, near->lon, p.lat, p.lon) : 0.0, i});
    }
    std::stable_sort(matches.begin(), matches.end(), [&](const Match& a, const Match& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.km != b.km) return keyBefore(a.km, b.km);
        return entries_[a.index].place.name < entries_[b.index].place.name;
    });

    for (const Match& match : matches) {
        // Checked against the places kept, so dropped duplicates do not use up the limit.
        if (answer.places.size() >= limit) break;
        const IndexedPlace& p = entries_[match.index].place;
        const uint8_t category = poi::category(p.kind);
        bool duplicate = false;
        for (const Place& taken : answer.places) {
            if (taken.name != p.name) continue;
            if (category != 0 && taken.kind != p.kind) continue;
            // Two matches of one name 0.6 km apart merge when both have category 0, but both stay
            // when either has another category. The earlier one in sorted order is kept.
            const double threshold = category == 0 && taken.category == 0 ? 1.0 : 0.1;
            if (searchKm(taken.lat, taken.lon, p.lat, p.lon) < threshold) {
                duplicate = true;
                break;
            }
        }
        if (duplicate) continue;
        Place place;
        if (near) place.km = match.km;
        place.name = p.name;
        place.lat = p.lat;
        place.lon = p.lon;
        place.kind = p.kind;
        place.category = category;
        answer.places.push_back(std::move(place));
    }
    for (Place& place : answer.places)
        if (place.category != 0) place.nearTown = nearestTown(place);
    return answer;
}

}  // namespace pathwright::roads
