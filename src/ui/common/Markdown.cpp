#include "ui/common/Markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <array>
#include <memory>
#include <mutex>

#include <QFont>

namespace dictova {

namespace Markdown {

namespace {

struct ParserDeleter {
    void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

std::string toHtml(std::string_view markdown) {
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });

    // CMARK_OPT_DEFAULT leaves raw HTML out (it becomes a comment) and drops unsafe link
    // schemes such as javascript:.
    const int options = CMARK_OPT_DEFAULT;
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(options));
    constexpr std::array extensions{"table", "strikethrough", "autolink", "tasklist"};
    for (const char* name : extensions) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
            cmark_parser_attach_syntax_extension(parser.get(), extension);
        }
    }
    cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
    std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));
    if (!document) {
        return {};
    }
    char* rendered = cmark_render_html(document.get(), options,
                                       cmark_parser_get_syntax_extensions(parser.get()));
    std::string html = rendered ? rendered : "";
    cmark_get_default_mem_allocator()->free(rendered);

    // Qt's rich text draws no table borders unless asked and no form controls at all.
    replaceAll(html, "<table>", "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">");
    replaceAll(html, "<input type=\"checkbox\" checked=\"\" disabled=\"\" />", "\u2611");
    replaceAll(html, "<input type=\"checkbox\" disabled=\"\" />", "\u2610");
    return html;
}

}  // namespace Markdown

MarkdownView::MarkdownView(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    setOpenExternalLinks(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void MarkdownView::setMarkdown(std::string_view markdown) {
    markdown_ = std::string(markdown);
    refresh();
}

void MarkdownView::setBaseFontSize(std::optional<double> points) {
    baseFontSize_ = points;
    QFont base = QFont();
    if (points && *points > 0) {
        base.setPointSizeF(*points);
    }
    setFont(base);
    refresh();
}

void MarkdownView::refresh() {
    // Paragraph and list spacing a little tighter than Qt's defaults, closer to a rendered
    // changelog on the web; headings keep Qt's sizes relative to the base font.
    static const std::string style =
        "<style>p, ul, ol { margin-top: 4px; margin-bottom: 4px; }"
        " h1, h2, h3, h4 { margin-top: 8px; margin-bottom: 4px; }"
        " code { font-family: monospace; }</style>";
    setText(QString::fromStdString(style + Markdown::toHtml(markdown_)));
}

}  // namespace dictova
