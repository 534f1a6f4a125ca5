// Markdown to Qt rich text: the GitHub extensions, the adjustments for Qt, and raw HTML and
// script links kept out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/OffscreenApplication.h"
#include "ui/common/Markdown.h"

namespace dictova {
namespace {

// Feeds Markdown strings through Markdown::toHtml and looks for substrings that must or must not
// appear in the HTML, then puts a short document into a MarkdownView and checks its source, rich
// text and font size. The conversion test works on plain strings, driven by a table with one named
// row per feature. The widget test needs an application object before it builds the view.
TEST(MarkdownHtml, RendersTheChangelogSubsetForQt) {
    struct Row {
        const char* name;
        const char* markdown;
        std::vector<std::string> contains;
        std::vector<std::string> absent;
    };
    const std::vector<Row> rows = {
        {"headings, lists and emphasis",
         "## 1.2.0\n### Added\n- **Home** tab\n- `code`\n",
         {"<h2>1.2.0</h2>", "<h3>Added</h3>", "<li><strong>Home</strong> tab</li>",
          "<code>code</code>"},
         {}},
        {"strikethrough", "~~gone~~", {"<del>gone</del>"}, {}},
        {"tables get visible borders",
         "| a | b |\n|---|---|\n| 1 | 2 |\n",
         {"<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">", "<td>1</td>"},
         {"<table>"}},
        {"task boxes become ballot characters",
         "- [x] done\n- [ ] open\n",
         {"\u2611 done", "\u2610 open"},
         {"<input"}},
        {"autolinks",
         "see https://example.org now",
         {"<a href=\"https://example.org\">https://example.org</a>"},
         {}},
        {"raw HTML is not passed through",
         "<script>alert(1)</script>\n\nok <b>bold</b>",
         {"ok"},
         {"<script>", "<b>bold</b>"}},
        {"script links are dropped", "[click](javascript:alert(1))", {"click"}, {"javascript:"}},
        {"empty document", "", {}, {"<p>"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string html = Markdown::toHtml(row.markdown);
        for (const auto& part : row.contains) {
            EXPECT_NE(html.find(part), std::string::npos) << part << "\nin\n" << html;
        }
        // Some absences complete a match above: the table row wants the opening tag with its
        // attributes and no bare "<table>", so a table left without a border fails even if another
        // has one.
        for (const auto& part : row.absent) {
            EXPECT_EQ(html.find(part), std::string::npos) << part << "\nin\n" << html;
        }
    }
}

TEST(MarkdownView, KeepsItsSourceAndScalesFromTheBaseSize) {
    testing::offscreenApplication();
    MarkdownView view;
    view.setMarkdown("## 1.0.0\n- first");
    EXPECT_EQ(view.markdown(), "## 1.0.0\n- first");
    EXPECT_TRUE(view.text().contains("<h2>1.0.0</h2>"));
    // The base size must land in the widget's own font as points. It is read through pointSizeF
    // because point sizes may be fractional.
    view.setBaseFontSize(13);
    EXPECT_DOUBLE_EQ(view.font().pointSizeF(), 13);
    EXPECT_TRUE(view.openExternalLinks());
}

}  // namespace
}  // namespace dictova
