// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/messages.h"

#include "fit/decode.h"

namespace pathwright::core::fit {

namespace {

// Turns each record that decode() hands over into a Message at the end of the caller's vector,
// held by reference, so the vector must outlive the list.
class MessageList final : public RecordVisitor {
  public:
    explicit MessageList(std::vector<Message>& out) : out_(out) {}
    void data(const DataRecord& record) override { out_.push_back(message(record)); }

  private:
    std::vector<Message>& out_;
};

}  // namespace

// The pointer leads into `fields` and stops being valid when that vector reallocates or the
// message goes away.
const Value* Message::field(std::uint8_t number) const {
    for (const Field& f : fields) {
        if (f.number == number) return &f.value;
    }
    return nullptr;
}

std::optional<std::int64_t> wholeNumber(const Message& message, std::uint8_t number) {
    const Value* v = message.field(number);
    return v ? wholeNumber(*v) : std::nullopt;
}

const Message* firstMessage(const std::vector<Message>& messages, std::uint16_t global) {
    for (const Message& m : messages) {
        if (m.global == global) return &m;
    }
    return nullptr;
}

Result<std::vector<Message>> messages(std::span<const std::uint8_t> bytes) {
    std::vector<Message> out;
    MessageList list(out);
    auto decoded = decode(bytes, list);
    // Messages gathered before the failure are dropped with `out`; the caller gets the error
    // alone.
    if (!decoded) return decoded.error();
    return out;
}

}  // namespace pathwright::core::fit
