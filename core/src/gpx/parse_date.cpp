// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdint>

#include "gpx/civil.h"
#include "gpx/gpx_read.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace pathwright::core::gpx_read {
namespace {

// Turns a date and time such as 2024-05-01T10:20:30.5+02:00 into an instant in UTC, here
// 08:20:30.5. parseDate moves one cursor from left to right over the text. A read that matches
// steps past what it took, and one that fails leaves the position alone, so other forms can be
// tried at the same place. A missing separator or a field out of range ends the parse with
// nullopt. The offset is subtracted last, from the seconds counted for the local time.
class Cursor {
  public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    bool isDigitAt(std::size_t offset) const {
        return pos_ + offset < text_.size() && text_[pos_ + offset] >= '0' &&
               text_[pos_ + offset] <= '9';
    }

    bool take(char c) {
        // peek gives '\0' both for the end and for a NUL in the text, so the end is asked for as
        // well; otherwise take('\0') would step past the text.
        if (peek() != c || atEnd()) return false;
        ++pos_;
        return true;
    }

    bool takeWord(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    /// As many digits as are there, 1 to `most` of them.
    std::optional<std::int64_t> digits(std::size_t most) {
        std::int64_t value = 0;
        std::size_t count = 0;
        while (count < most && isDigitAt(0)) {
            value = value * 10 + (text_[pos_] - '0');
            ++pos_;
            ++count;
        }
        if (count == 0) return std::nullopt;
        return value;
    }

    /// Exactly two digits.
    std::optional<std::int64_t> twoDigits() {
        if (!isDigitAt(0) || !isDigitAt(1)) return std::nullopt;
        const std::int64_t value = (text_[pos_] - '0') * 10 + (text_[pos_ + 1] - '0');
        pos_ += 2;
        return value;
    }

    void skipWhiteSpace() {
        while (!atEnd()) {
            std::size_t after = pos_;
            if (!text::isWhiteSpace(text::utf8::next(text_, after))) break;
            pos_ = after;
        }
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The instants our model represents: years -32767 to 32767.
bool representable(std::int64_t seconds) {
    return seconds >= model::epoch_seconds::earliest && seconds <= model::epoch_seconds::latest;
}

}  // namespace

std::optional<model::Instant> parseDate(std::string_view text) {
    Cursor c(text);
    c.skipWhiteSpace();
    // Nine digits at most keep the value far from overflow; a tenth is left standing and fails the
    // '-' after it. The year's own limit is checked further down.
    const auto year = c.digits(9);
    if (!year || !c.take('-')) return std::nullopt;
    const auto month = c.digits(2);
    if (!month || !c.take('-')) return std::nullopt;
    const auto day = c.digits(2);
    if (!day || !c.take('T')) return std::nullopt;
    const auto hour = c.digits(2);
    if (!hour || !c.take(':')) return std::nullopt;
    const auto minute = c.digits(2);
    if (!minute || !c.take(':')) return std::nullopt;
    const auto second = c.digits(2);
    if (!second) return std::nullopt;
    if (*hour > 23 || *minute > 59 || *second > 59 || *month < 1 || *month > 12 || *day < 1)
        return std::nullopt;

    std::int64_t milliseconds = 0;
    if (c.take('.')) {
        if (!c.isDigitAt(0)) return std::nullopt;
        std::int64_t scale = 100;
        while (c.isDigitAt(0)) {
            const char digit = c.peek();
            // Digits past the third are read but add nothing, as scale is 0 by then: ".1239" gives
            // 100 + 20 + 3 = 123, cut and not rounded.
            if (scale > 0) milliseconds += (digit - '0') * scale;
            scale /= 10;
            c.take(digit);
        }
    }
    while (c.take(' ')) {
    }

    std::int64_t offset = 0;
    if (c.take('Z') || c.takeWord("UTC") || c.takeWord("GMT")) {
        offset = 0;
    } else if (c.peek() == '+' || c.peek() == '-') {
        const bool negative = c.peek() == '-';
        c.take(c.peek());
        const auto hours = c.twoDigits();
        if (!hours) return std::nullopt;
        std::int64_t minutes = 0;
        if (c.take(':')) {
            const auto m = c.twoDigits();
            if (!m) return std::nullopt;
            minutes = *m;
        } else if (c.isDigitAt(0) && c.isDigitAt(1)) {
            minutes = *c.twoDigits();
        }
        // "+05:30" gives 5 * 3600 + 30 * 60 = 19800, as does "+0530"; "+05" leaves the minutes 0.
        offset = (*hours * 3600 + minutes * 60) * (negative ? -1 : 1);
    } else if (c.atEnd()) {
        // Some programs leave the zone out; GPX times are UTC, so read them as such rather than
        // dropping every time of the track.
        offset = 0;
    } else {
        return std::nullopt;
    }

    if (*year > 32767) return std::nullopt;
    // Counted from the first of the month, so a day past its end runs on into the next: 2023-02-30
    // becomes 2 March.
    const std::int64_t days =
        gpx_civil::daysFromCivil(*year, static_cast<unsigned>(*month), 1) + (*day - 1);
    const std::int64_t local = days * 86400 + *hour * 3600 + *minute * 60 + *second;
    // The offset can carry a time over either limit, so both the local and the shifted seconds
    // must be in range.
    if (!representable(local) || !representable(local - offset)) return std::nullopt;
    return model::Instant{local - offset, static_cast<std::uint32_t>(milliseconds * 1'000'000)};
}

}  // namespace pathwright::core::gpx_read
