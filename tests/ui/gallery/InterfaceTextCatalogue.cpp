/*
 * Collects interface texts from two sides, the running widgets and the C++ sources, in forms that
 * can be compared as UTF-8 strings. On the running side, each page is shown while a recorder sits
 * among Qt's translators, so the lookups made in building and painting it are filed under the
 * place set just before. On the source side, a small lexer turns each file into tokens, and the
 * two scans pick string literals from them, either those handed to a lookup or all of them.
 * Placeholders are reduced to a sorted list, so a text and its translation can be compared
 * whatever their word order.
 */
#include "ui/gallery/InterfaceTextCatalogue.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "arch/MainExecutor.h"
#include "core/files/Resources.h"

namespace dictova::gallery {

QString KeyRecorder::translate(const char* context, const char* sourceText, const char*,
                               int) const {
    // Only the program's own texts: Qt asks for its dialogs' texts under other contexts.
    if (context != nullptr && sourceText != nullptr && *sourceText != '\0' &&
        std::string_view(context) == "Dictova") {
        // The set keeps a key asked for repeatedly on one page as one place, while a key shared by
        // two pages gets both.
        keys_[sourceText].insert(place_);
    }
    // A null string tells Qt that this translator has no answer, so it goes on to the next one and
    // finally to the source text.
    return {};
}

bool showsProgramTexts(const Page& page) {
    return !page.name.starts_with("ViewKit_");
}

void recordEveryPage(KeyRecorder& recorder) {
    QCoreApplication::installTranslator(&recorder);
    for (const Page& page : pages()) {
        if (!showsProgramTexts(page)) {
            continue;
        }
        // Set before the page is built, since lookups made during construction would otherwise be
        // filed under the previous page.
        recorder.setPlace(page.name);
        // Declared before the shown page, so it is destroyed after it: the page's widgets go while
        // this executor is still in place.
        ScopedMainExecutor main(galleryMain());
        const ShownPage shown = showPage(page);
        if (shown.subject != nullptr) {
            // Painting asks for the texts a widget draws itself.
            shown.subject->grab();
        }
        // Runs while the page still exists and its name is still the place, so texts asked for by
        // this work are filed correctly.
        galleryMain()->runPending();
    }
    QCoreApplication::removeTranslator(&recorder);
}

// Texts come in visiting order, the window's own first, and duplicates stay. The window is read
// even when hidden itself.
std::vector<QString> shownTexts(const QWidget& window) {
    std::vector<QString> texts;
    auto add = [&texts](const QString& text) {
        if (!text.isEmpty()) {
            texts.push_back(text);
        }
    };
    auto visit = [&](const QWidget& widget) {
        if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
            add(label->text());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
            add(button->text());
        } else if (const auto* group = qobject_cast<const QGroupBox*>(&widget)) {
            add(group->title());
        } else if (const auto* line = qobject_cast<const QLineEdit*>(&widget)) {
            // The typed content is data, so just the hint of an empty field is read.
            add(line->placeholderText());
        } else if (const auto* list = qobject_cast<const QListWidget*>(&widget)) {
            for (int row = 0; row < list->count(); ++row) {
                add(list->item(row)->text());
            }
        } else if (const auto* box = qobject_cast<const QComboBox*>(&widget)) {
            for (int row = 0; row < box->count(); ++row) {
                add(box->itemText(row));
            }
        }
        // The items of a menu are its actions, so this is what reads menus. Separators without
        // text are dropped by add.
        for (const QAction* action : widget.actions()) {
            add(action->text());
        }
        add(widget.toolTip());
        add(widget.windowTitle());
    };
    visit(window);
    // The search goes through all levels of descendants. isVisibleTo asks whether a child would
    // show if the window did, so this also works for a window that is not on screen.
    for (const QWidget* child : window.findChildren<QWidget*>()) {
        // Widgets on their way out (replaced, waiting for deletion) show nothing.
        if (child->isVisibleTo(&window)) {
            visit(*child);
        }
    }
    return texts;
}

namespace {

// The tokens of C++ source that matter here: identifiers, string literals (adjacent ones
// joined), and single punctuation characters.
struct Token {
    enum class Kind { identifier, literal, punctuation };
    Kind kind;
    std::string text;
};

// Appends one code point as UTF-8, in one to four bytes. For example, 0x2318 falls in the
// three-byte range and gives E2 8C 98.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Reads the source once from front to back; a second call of tokens() would find nothing left. It
// keeps a view, so the source text must outlive it, while the tokens own their text.
class Lexer {
  public:
    explicit Lexer(std::string_view source) : s_(source) {}

    std::vector<Token> tokens() {
        std::vector<Token> out;
        // The comma runs the skipping before the end is tested, so a file that ends in blanks or a
        // comment is not read past its end.
        while (skipSpaceAndComments(), at_ < s_.size()) {
            // Tried before identifiers, or the u8 of u8"a" would become one. When no literal
            // starts here, at_ has not moved and the branches below see the same character.
            if (auto literal = stringLiteral()) {
                // "a" "b" is one literal to the compiler.
                if (!out.empty() && out.back().kind == Token::Kind::literal && joinable_) {
                    out.back().text += *literal;
                } else {
                    out.push_back({Token::Kind::literal, std::move(*literal)});
                }
                joinable_ = true;
                continue;
            }
            // Numbers and character literals leave no token, so the last token alone cannot tell
            // whether two literals are adjacent. Blanks and comments do not come here, so literals
            // split over several lines still join.
            joinable_ = false;
            const char c = s_[at_];
            if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                const std::size_t start = at_;
                while (at_ < s_.size() &&
                       (std::isalnum(static_cast<unsigned char>(s_[at_])) || s_[at_] == '_')) {
                    ++at_;
                }
                out.push_back(
                    {Token::Kind::identifier, std::string(s_.substr(start, at_ - start))});
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                // A number, with its digit separators (1'000).
                while (at_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[at_])) ||
                                           s_[at_] == '\'' || s_[at_] == '.')) {
                    // Taking the quote of 1'000 here keeps it from being read as the start of a
                    // character literal, which would swallow code up to the next quote.
                    ++at_;
                }
            } else if (c == '\'') {
                skipCharacterLiteral();
            } else {
                out.push_back({Token::Kind::punctuation, std::string(1, c)});
                ++at_;
            }
        }
        return out;
    }

  private:
    void skipSpaceAndComments() {
        while (at_ < s_.size()) {
            if (std::isspace(static_cast<unsigned char>(s_[at_]))) {
                ++at_;
            } else if (s_.substr(at_, 2) == "//" || s_[at_] == '#') {
                // Preprocessor lines hold no interface text (include paths are literals too).
                while (at_ < s_.size() && s_[at_] != '\n') {
                    // A backslash takes the next character with it, so the newline of a continued
                    // line does not end the skip and a macro of several lines is passed whole.
                    at_ += (s_[at_] == '\\' && at_ + 1 < s_.size()) ? 2 : 1;
                }
            } else if (s_.substr(at_, 2) == "/*") {
                const auto end = s_.find("*/", at_ + 2);
                at_ = end == std::string_view::npos ? s_.size() : end + 2;
            } else {
                return;
            }
        }
    }

    // Passes the literal without a token, so the quote in '"' opens no string. An escape counts as
    // two characters, which keeps '\'' from ending early.
    void skipCharacterLiteral() {
        ++at_;
        while (at_ < s_.size() && s_[at_] != '\'') {
            at_ += s_[at_] == '\\' ? 2 : 1;
        }
        ++at_;
    }

    // A string literal starting here, with its prefix (u8, u, U, L) and raw form; none when
    // none starts here.
    std::optional<std::string> stringLiteral() {
        std::size_t p = at_;
        // A prefix counts when a quote or R" follows directly, so a variable named u or L stays an
        // identifier.
        for (std::string_view prefix : {"u8", "u", "U", "L"}) {
            if (s_.substr(p, prefix.size()) == prefix &&
                (s_.substr(p + prefix.size(), 1) == "\"" ||
                 s_.substr(p + prefix.size(), 2) == "R\"")) {
                p += prefix.size();
                break;
            }
        }
        if (s_.substr(p, 2) == "R\"") {
            const std::size_t open = s_.find('(', p + 2);
            if (open == std::string_view::npos) {
                return std::nullopt;
            }
            // In R"x(a)x" the delimiter is x, the closing mark is )x" and the text is a, taken
            // without reading escapes. An unclosed literal runs to the end of the source.
            const std::string closing = ")" + std::string(s_.substr(p + 2, open - p - 2)) + "\"";
            const std::size_t end = s_.find(closing, open + 1);
            const std::size_t stop = end == std::string_view::npos ? s_.size() : end;
            std::string text(s_.substr(open + 1, stop - open - 1));
            at_ = std::min(s_.size(), stop + closing.size());
            return text;
        }
        if (s_.substr(p, 1) != "\"") {
            return std::nullopt;
        }
        std::string text;
        ++p;
        while (p < s_.size() && s_[p] != '"') {
            if (s_[p] != '\\' || p + 1 >= s_.size()) {
                text += s_[p++];
                continue;
            }
            const char e = s_[p + 1];
            p += 2;
            switch (e) {
                case 'n':
                    text += '\n';
                    break;
                case 't':
                    text += '\t';
                    break;
                case 'u':
                case 'U': {
                    const std::size_t digits = e == 'u' ? 4 : 8;
                    // The escape becomes the same bytes as the character written out, so both
                    // spellings give one key.
                    appendUtf8(text, static_cast<std::uint32_t>(std::stoul(
                                         std::string(s_.substr(p, digits)), nullptr, 16)));
                    p += digits;
                    break;
                }
                case 'x': {
                    std::size_t end = p;
                    while (end < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[end]))) {
                        ++end;
                    }
                    text += static_cast<char>(
                        std::stoul(std::string(s_.substr(p, end - p)), nullptr, 16));
                    p = end;
                    break;
                }
                default:
                    text += e;  // \" \\ \' \?
            }
        }
        at_ = p + 1;
        return text;
    }

    std::string_view s_;
    std::size_t at_ = 0;
    // True while the last thing read, blanks and comments aside, was a string literal.
    bool joinable_ = false;
};

template <class Visit>
void forEachSource(const std::filesystem::path& sources, Visit visit) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sources)) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        // The path starts at the parent of the scanned folder, as in "src/ui/home/…", with forward
        // slashes on every platform. The tests map files to screens by such prefixes.
        visit(std::filesystem::relative(entry.path(), sources.parent_path()).generic_string(),
              Lexer(text).tokens());
    }
}

}  // namespace

std::map<std::string, std::set<std::string>> scanLookedUpLiterals(
    const std::filesystem::path& sources) {
    static const std::set<std::string> lookups{"localized", "desktopText", "formattedText",
                                               "interfaceText"};
    std::map<std::string, std::set<std::string>> keys;
    forEachSource(sources, [&](const std::string& file, const std::vector<Token>& tokens) {
        // Matches three tokens in a row: name, parenthesis, literal. localized("Home") is found,
        // localized(hint) is not. Adding 2 to i, rather than subtracting from the size, keeps
        // lists shorter than three from underflowing.
        for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
            if (tokens[i].kind == Token::Kind::identifier && lookups.contains(tokens[i].text) &&
                tokens[i + 1].text == "(" && tokens[i + 2].kind == Token::Kind::literal &&
                !tokens[i + 2].text.empty()) {
                keys[tokens[i + 2].text].insert(file);
            }
        }
    });
    return keys;
}

std::set<std::string> catalogueTexts() {
    std::set<std::string> texts;
    for (const char* catalogue : {"models", "llm-models"}) {
        const auto path = Resources::pathForResource(catalogue, "json");
        if (!path) {
            continue;
        }
        std::ifstream in(*path, std::ios::binary);
        for (const auto& entry : nlohmann::json::parse(in)) {
            // The presence test must come first, since reading a missing key of a const JSON
            // object is undefined.
            if (entry.contains("subtitle") && entry["subtitle"].is_string()) {
                texts.insert(entry["subtitle"].get<std::string>());
            }
        }
    }
    return texts;
}

// Unlike the lookup scan, this also finds keys that reach a lookup through a variable or a table.
std::set<std::string> scanAllLiterals(const std::filesystem::path& sources) {
    std::set<std::string> literals;
    forEachSource(sources, [&](const std::string&, const std::vector<Token>& tokens) {
        for (const Token& token : tokens) {
            if (token.kind == Token::Kind::literal) {
                literals.insert(token.text);
            }
        }
    });
    return literals;
}

std::vector<std::string> placeholders(const std::string& text) {
    // Longest forms first; a numbered printf place counts as its plain form, since a table
    // may number the places to reorder them.
    static const std::regex place(
        R"(%%|%(?:[0-9]+\$)?(?:lld|ld|d|s|@)|%[0-9]{1,2}|\{[A-Za-z_]+\})");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), place);
         it != std::sregex_iterator(); ++it) {
        std::string match = it->str();
        // "%%" has to be matched and then dropped: in "%%d" it uses up both signs, so no "%d" is
        // found there.
        if (match == "%%") {
            continue;
        }
        if (const auto dollar = match.find('$'); dollar != std::string::npos) {
            // "%2$lld" becomes "%lld". Qt's places keep their numbers, so "%1" and "%2" stay
            // different.
            match = "%" + match.substr(dollar + 1);
        }
        found.push_back(std::move(match));
    }
    // Sorting removes the order but keeps repeats, so a translation that drops one of two "%lld"
    // still differs.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace dictova::gallery
