/*
 * Checks how the newest version section is cut out of a Markdown changelog. The parser gets the
 * whole text and returns the section with its heading, or nothing when no heading carries a
 * version. Small examples cover the rules for headings and blanks, and a long generated text
 * checks that the cut ends at the next version.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/catalog/ChangelogParser.h"

namespace dictova {
namespace {

TEST(ChangelogParser, LatestEntryExamples) {
    struct Case {
        const char* name;
        std::string markdown;
        std::optional<std::string> expected;
    };
    // A heading counts when "##", at least one blank and three numbers joined by dots follow each
    // other, so "v1.4.0", "[1.4.0]" and "1.4" do not. Deeper headings stay inside the section.
    // Blank characters at the end are dropped, carriage returns included, while those inside the
    // section are kept.
    const Case cases[] = {
        {"newest section with subsection, no trailing blank lines",
         "# Changelog\n\nIntro text.\n\n## 1.4.0 - 2025-06-01\n\n### Fixed\n- One\n- Two\n\n\n"
         "## 1.3.2\n- Older\n",
         "## 1.4.0 - 2025-06-01\n\n### Fixed\n- One\n- Two"},
        {"unreleased section skipped; later non-version heading ends the section",
         "## Unreleased\n- Soon\n## 2.0.0\n- New\n## Notes\n- Misc\n", "## 2.0.0\n- New"},
        {"headings that are no versions",
         "## v1.4.0\n- a\n## [1.4.0]\n- b\n## 1.4\n- c\n##1.4.0\n- d\n", std::nullopt},
        {"no space after ## is an ordinary line inside a section", "## 1.0.0\n##1.4.0\n- d",
         "## 1.0.0\n##1.4.0\n- d"},
        {"blanks before the number are trimmed", "##  \t1.4.0\n- a", "##  \t1.4.0\n- a"},
        {"version digits may run on", "## 10.20.30-beta.1\nx", "## 10.20.30-beta.1\nx"},
        {"last section runs to the end", "## 1.0.0\n- a\n\n#### deep\n- b",
         "## 1.0.0\n- a\n\n#### deep\n- b"},
        {"carriage returns stay in their lines", "## 1.2.3\r\n- a\r\n## 1.2.2\r\n",
         "## 1.2.3\r\n- a"},
        {"empty text", "", std::nullopt},
        {"only blanks after the heading keep the heading", "## 1.0.0   \n \n", "## 1.0.0"},
        {"not Markdown at all", std::string("\x01\xff\xfe ## 1.0.0\n```\n[[[", 19), std::nullopt},
        {"emoji and combining marks", "## 1.0.0 🎉\n- café\u0301\n", "## 1.0.0 🎉\n- café\u0301"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChangelogParser::latestEntry(c.markdown), c.expected);
    }
}

TEST(ChangelogParser, LargeChangelogTakesOnlyTheNewestSection) {
    std::string markdown = "# Changelog\n";
    // Counts down because a changelog lists its newest version first, so 1.500.0 stands at the
    // top.
    for (int version = 500; version > 0; --version) {
        markdown += "## 1." + std::to_string(version) + ".0\n";
        for (int line = 0; line < 20; ++line)
            markdown += "- change " + std::to_string(line) + "\n";
    }
    const auto entry = ChangelogParser::latestEntry(markdown);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->starts_with("## 1.500.0\n- change 0\n"));
    // The last of the 20 lines is number 19, and its newline is trimmed.
    EXPECT_TRUE(entry->ends_with("- change 19"));
}

}  // namespace
}  // namespace dictova
