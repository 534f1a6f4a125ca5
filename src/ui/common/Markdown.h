// Markdown documents (the changelog, its newest entry) shown as Qt rich text. The text is
// parsed with cmark-gfm and its GitHub extensions (tables, strikethrough, autolinks, task
// lists) and rendered to the HTML subset Qt's text documents understand. Raw HTML inside the
// Markdown is not passed through.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QLabel>

namespace dictova {

namespace Markdown {

// The HTML body of `markdown`, adjusted for Qt's rich text: tables get visible cell borders
// and task-list boxes become ballot characters (Qt draws no form controls).
std::string toHtml(std::string_view markdown);

}  // namespace Markdown

// A Markdown document as a label that wraps to its width and grows to its content, so it sits
// in a card or a scrolling column without a scroll bar of its own. Text can be selected and
// links open in the desktop's browser.
class MarkdownView : public QLabel {
  public:
    explicit MarkdownView(QWidget* parent = nullptr);

    void setMarkdown(std::string_view markdown);
    const std::string& markdown() const { return markdown_; }

    // The size of plain text in points; headings scale from it. None keeps the application
    // font's size (the default theme).
    void setBaseFontSize(std::optional<double> points);

  private:
    void refresh();

    std::string markdown_;
    std::optional<double> baseFontSize_;
};

}  // namespace dictova
