// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/topic_log.h"

namespace pathwright::kit {

// Remembers the last text of each topic and writes a changed one line by line, leaving out empty
// lines.
void TopicLog::logOnChange(const std::string& text, const std::string& topic, bool error) {
    const auto known = logged_.find(topic);
    if (known != logged_.end() && known->second == text) return;
    logged_[topic] = text;
    std::size_t start = 0;
    while (start <= text.size()) {
        // After the last newline find gives npos, cut here to the text's size, so start passes it
        // and the loop ends.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) {
            const std::string line = text.substr(start, end - start);
            error ? log_.error(line) : log_.note(line);
        }
        start = end + 1;
    }
}

}  // namespace pathwright::kit
