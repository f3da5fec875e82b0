// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/xml_safe.h"

#include <gtest/gtest.h>

namespace pathwright::core::text {
namespace {

TEST(XmlSafe, DropsOnlyWhatXmlForbids) {
    struct Case {
        std::string in, out;
    };
    // The control-character input is built with an explicit length of 10 because its NUL would end
    // a plain literal early, and the literal breaks before "c" so that \x1F does not take it as
    // another hex digit. U+FFFE and U+FFFF go, while their neighbours U+FFFD and U+FFFC stay, as
    // does a sequence cut short.
    const std::vector<Case> cases = {
        {"plain & <text>", "plain & <text>"},
        {std::string("a\0b\x01\x08\x0B\x0C\x0E\x1F"
                     "c",
                     10),
         "abc"},
        {"tab\tline\nreturn\r", "tab\tline\nreturn\r"},
        {"x\xEF\xBF\xBEy\xEF\xBF\xBFz", "xyz"},
        {"keeps \xEF\xBF\xBD and \xEF\xBF\xBC and \xC3\xA9",
         "keeps \xEF\xBF\xBD and \xEF\xBF\xBC and \xC3\xA9"},
        {"cut \xEF\xBF", "cut \xEF\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(xmlSafe(c.in), c.out);
    }
}

}  // namespace
}  // namespace pathwright::core::text
