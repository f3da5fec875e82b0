// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/request.h"

namespace pathwright::bridge::call {

namespace model = core::model;

std::function<void(double)> Request::progress() const {
    // An empty std::function throws when called, so whoever takes this result must test it first.
    if (!progress_) return {};
    // Captures a copy of the Progress, not this Request, so the function may outlive the request;
    // the caller's context must still be alive.
    return [progress = progress_](double fraction) { progress(fraction); };
}

const Json& Request::at(std::string_view key) const {
    // Returned by reference, so the null has to outlive the call; one static value serves each
    // miss.
    static const Json null;
    // Must come before get_ref, which throws when the value is not an object.
    if (!arguments_.is_object()) return null;
    const auto& members = arguments_.get_ref<const Json::object_t&>();
    const auto found = members.find(key);
    return found == members.end() ? null : found->second;
}

Read<std::string> Request::text(std::string_view key) const {
    // A missing key reaches the reader as null, so the reader decides whether absence is a
    // failure; keyed only puts the key before its reason.
    return keyed(key, model::readText(at(key)));
}

Read<std::optional<std::string>> Request::optionalText(std::string_view key) const {
    return keyed(key, model::readOptionalText(at(key)));
}

Read<double> Request::number(std::string_view key) const {
    return keyed(key, model::readNumber(at(key)));
}

Read<std::int64_t> Request::wholeNumber(std::string_view key) const {
    return keyed(key, model::readWholeNumber(at(key)));
}

Read<std::uint64_t> Request::count(std::string_view key) const {
    return keyed(key, model::readCount(at(key)));
}

Read<std::uint8_t> Request::smallCount(std::string_view key) const {
    return keyed(key, model::readSmallCount(at(key)));
}

Read<bool> Request::flag(std::string_view key) const {
    return keyed(key, model::readFlag(at(key)));
}

Read<std::vector<std::string>> Request::texts(std::string_view key) const {
    return keyed(key, model::readTexts(at(key)));
}

Read<std::vector<Pair>> Request::line(std::string_view key) const {
    return keyed(key, model::readLine(at(key)));
}

}  // namespace pathwright::bridge::call
