// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/any_number.h"

#include <cmath>
#include <limits>

namespace pathwright::core::model::any_number {

// Numbers of either kind, integer or floating, are taken as double; text must match exactly, so
// "NaN" or "+inf" fails with that text quoted in the message.
Read<double> deserialize(const Json& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
        if (text == "inf") return std::numeric_limits<double>::infinity();
        if (text == "-inf") return -std::numeric_limits<double>::infinity();
        return Failure{"not a number: " + text};
    }
    return Failure{"data did not match any variant of untagged enum Either"};
}

Json serialize(double value) {
    // JSON has no literal for these values, so they leave as the strings that deserialize reads
    // back.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return value;
}

}  // namespace pathwright::core::model::any_number
