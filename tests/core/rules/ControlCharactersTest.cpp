#include "core/rules/ControlCharacters.h"

#include <gtest/gtest.h>

#include <string>

namespace dictova::text {
namespace {

TEST(ControlCharactersTest, OnlyTabAndNewlineSurviveAmongTheControls) {
    const std::pair<std::string, std::string> rows[] = {
        {"plain words, 漢字 and ü", "plain words, 漢字 and ü"},
        {"line one\nline two\tend", "line one\nline two\tend"},
        // A terminal would run these: colour, window title, bell, a C1 "CSI".
        {"Hi\x1b[31mred\x1b]0;title\x07!", "Hi[31mred]0;title!"},
        {"carriage\r\nreturn", "carriage\nreturn"},
        {std::string("nul\0byte", 8), "nulbyte"},
        {"del\x7f and c1 \xc2\x80\xc2\x9b\xc2\x9f end", "del and c1  end"},
        // Just past the C1 block is text again: NBSP (U+00A0), and Ā.
        {"\xc2\xa0\xc4\x80", "\xc2\xa0\xc4\x80"},
        // Broken UTF-8 becomes U+FFFD, also where a dropped control character would otherwise
        // bring a stray lead byte and a stray continuation byte together as a C1 "CSI".
        {"bad \xff\xc2 bytes", "bad \xef\xbf\xbd\xef\xbf\xbd bytes"},
        {"\xc2\x1b\x9b", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"\x1b\x1b\x1b", ""},
        {"", ""},
    };
    for (const auto& [input, expected] : rows) {
        EXPECT_EQ(withoutControlCharacters(input), expected) << input;
    }
}

}  // namespace
}  // namespace dictova::text
