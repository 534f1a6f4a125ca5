/*
 * Converts Markdown to HTML and shows it in a label under a style block whose heading sizes are
 * computed from the label's font. toHtml parses and renders with cmark-gfm, then patches the
 * finished HTML by plain text replacement. The view keeps the Markdown source, because the sizes
 * are written into the text as fixed points: a new document or a new base size therefore both end
 * in refresh(), which renders everything again.
 */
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

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// matched again. `from` must not be empty: an empty string is found at every position and the loop
// would not end.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

std::string toHtml(std::string_view markdown) {
    static std::once_flag registered;
    // The lookup by name below finds only registered extensions, and the registry is shared by the
    // whole process, so this runs once, before the first lookup.
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });

    // CMARK_OPT_DEFAULT leaves raw HTML out (it becomes a comment) and drops unsafe link
    // schemes such as javascript:.
    const int options = CMARK_OPT_DEFAULT;
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(options));
    constexpr std::array extensions{"table", "strikethrough", "autolink", "tasklist"};
    for (const char* name : extensions) {
        // A name the library does not know is skipped, and its syntax is then parsed as ordinary
        // Markdown.
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
            cmark_parser_attach_syntax_extension(parser.get(), extension);
        }
    }
    cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
    std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));
    if (!document) {
        return {};
    }
    // The extension list still belongs to the parser, so the parser has to live until rendering is
    // done. The returned buffer is the caller's and goes back to the allocator it came from, after
    // its copy into `html`.
    char* rendered = cmark_render_html(document.get(), options,
                                       cmark_parser_get_syntax_extensions(parser.get()));
    std::string html = rendered ? rendered : "";
    cmark_get_default_mem_allocator()->free(rendered);

    // Qt's rich text draws no table borders unless asked and no form controls at all.
    replaceAll(html, "<table>", "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">");
    // These match the renderer's output character for character, including attribute order and the
    // space before the slash. The two patterns do not overlap, so their order is free.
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

// Starts from the application's font each time, so an earlier size does not linger; none, zero and
// negative sizes leave that font as it is. The font is set before refresh(), which reads its base
// size from it.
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
    // Headings a step above the base size rather than Qt's much larger defaults, and
    // paragraph and list spacing a little tighter, closer to a rendered changelog on the web.
    const double base = font().pointSizeF() > 0 ? font().pointSizeF() : 10.0;
    // A font sized in pixels reports a point size of -1, hence the fallback to 10. With a base of
    // 10, h1 becomes "16.0pt" and h2 "13.5pt"; QString::number writes a decimal point in every
    // locale, as CSS needs.
    const auto size = [base](double factor) {
        return QString::number(base * factor, 'f', 1).toStdString() + "pt";
    };
    const std::string style =
        "<style>p, ul, ol { margin-top: 4px; margin-bottom: 4px; }"
        " h1 { font-size: " +
        size(1.6) +
        "; margin-top: 10px; margin-bottom: 4px; }"
        " h2 { font-size: " +
        size(1.35) +
        "; margin-top: 8px; margin-bottom: 4px; }"
        " h3 { font-size: " +
        size(1.15) +
        "; margin-top: 8px; margin-bottom: 2px; }"
        " h4, h5, h6 { font-size: " +
        size(1.0) +
        "; margin-top: 6px; margin-bottom: 2px; }"
        " code { font-family: monospace; }</style>";
    setText(QString::fromStdString(style + Markdown::toHtml(markdown_)));
}

}  // namespace dictova
