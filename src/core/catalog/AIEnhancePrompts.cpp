/*
 * Builds the system prompts for three kinds of language model from text files embedded in the
 * program. The first call to any public function loads and parses all of the texts into one
 * PromptTexts, which later calls share read-only. Each prompt function then picks a base text, a
 * category text and a language line, and hands them to compose, which joins them in that order.
 * The cloud and local prompts use the long category texts, the compact one the single-line forms.
 */
#include "core/catalog/AIEnhancePrompts.h"

#include <map>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/json/Json.h"
#include "core/rules/TextTrim.h"

namespace dictova::embedded {
// Declared here and defined elsewhere in the build. An empty optional means there is no file of
// that name, which file() turns into an exception.
std::optional<std::string_view> promptFile(std::string_view fileName);
}

namespace dictova::AIEnhancePrompts {

namespace {

// Language texts with two fallbacks: `automatic` when no language is chosen, `otherLanguage` when
// the code is not in `byCode`.
struct LanguageTable {
    std::string automatic;
    std::string otherLanguage;
    std::map<std::string, std::string, std::less<>> byCode;
};

struct PromptTexts {
    std::string cloudBase;
    std::string compactBase;
    std::string localBase;
    std::map<AppCategory, std::string> formats;
    std::map<AppCategory, std::string> contextLines;
    // The shared sentence is added to `otherLanguage` and the per-code texts only; `automatic` is
    // kept as read.
    LanguageTable outputLanguage;  // texts already end with the shared sentence
    LanguageTable shortLanguage;
};

// The texts are part of the build; a missing one is a packaging fault, not a user error.
std::string file(std::string_view name) {
    auto bytes = embedded::promptFile(name);
    if (!bytes)
        throw std::logic_error("prompt text missing from the build: " + std::string(name));
    return std::string(*bytes);
}

// Reads one language block of instructions.json. The two blocks differ in the key holding a row's
// text ("sentence" or "line"), hence `textKey`; `path` only serves to say in an error where the
// fault lies.
LanguageTable readLanguageTable(const json::Json& value, const std::string& path,
                                std::string_view textKey, const std::string& suffix) {
    json::ObjectReader reader(value, path);
    LanguageTable table;
    table.automatic = reader.required<std::string>("automatic");
    table.otherLanguage = reader.required<std::string>("otherLanguage") + suffix;
    const json::Json* languages = reader.find("languages");
    // Checked by hand because find gives a pointer that may be null, and the loop below relies on
    // having an array.
    if (languages == nullptr || !languages->is_array()) {
        throw json::JsonError(reader.pathOf("languages") + ": expected an array");
    }
    for (size_t i = 0; i < languages->size(); ++i) {
        json::ObjectReader row((*languages)[i], json::joinPath(reader.pathOf("languages"), i));
        const auto text = row.required<std::string>(textKey) + suffix;
        // One row can serve several codes, which then share the same text. emplace keeps the first
        // entry, so a code repeated in a later row does not replace the earlier text.
        for (const auto& code : row.required<std::vector<std::string>>("codes")) {
            table.byCode.emplace(code, text);
        }
    }
    return table;
}

const PromptTexts& texts() {
    // A function-local static is initialised once even when threads race for it. If loading
    // throws, it stays uninitialised and the next call tries again, so a missing text makes every
    // prompt request fail, not just the one that needs it.
    static const PromptTexts loaded = [] {
        PromptTexts t;
        t.cloudBase = file("cloud-base.txt");
        t.compactBase = file("compact-base.txt");
        t.localBase = file("local-base.txt");
        const json::Json instructions = json::parse(file("instructions.json"));
        json::ObjectReader reader(instructions, "instructions");
        const json::Json* contextLines = reader.find("categoryContextLine");
        // Only configurable categories get texts. `unknown` has no entry in either map, which is
        // why the category lookups can return none. A new configurable category needs both a
        // "format-<raw>.txt" file and a context line under its raw value.
        for (AppCategory category : AppCategories::configurableCases()) {
            const std::string raw(rawValue(category));
            t.formats.emplace(category, file("format-" + raw + ".txt"));
            // A missing block is replaced by an empty JSON value so that no null pointer is
            // dereferenced; the same is done for the language blocks below.
            t.contextLines.emplace(category,
                                   json::ObjectReader(contextLines ? *contextLines : json::Json(),
                                                      reader.pathOf("categoryContextLine"))
                                       .required<std::string>(raw));
        }
        const json::Json* output = reader.find("outputLanguageInstruction");
        const json::Json* shortLine = reader.find("shortLanguageInstruction");
        // Read before the table, since readLanguageTable appends it to the texts while building
        // them.
        const auto shared = json::ObjectReader(output ? *output : json::Json(),
                                               reader.pathOf("outputLanguageInstruction"))
                                .required<std::string>("sharedSentence");
        t.outputLanguage =
            readLanguageTable(output ? *output : json::Json(),
                              reader.pathOf("outputLanguageInstruction"), "sentence", shared);
        t.shortLanguage = readLanguageTable(shortLine ? *shortLine : json::Json(),
                                            reader.pathOf("shortLanguageInstruction"), "line", "");
        return t;
    }();
    return loaded;
}

// Codes are compared whole and with case, so a regional or differently cased code that the table
// does not list gets `otherLanguage`. The returned reference points into the table and lives as
// long as it does.
const std::string& lookUp(const LanguageTable& table, const std::optional<std::string>& language) {
    if (!language || *language == "auto")
        return table.automatic;
    if (auto found = table.byCode.find(*language); found != table.byCode.end()) {
        return found->second;
    }
    return table.otherLanguage;
}

// The base text, then the user's custom prompt or else the category's text, then the language
// line. A custom prompt replaces only the category's part, never the base or the language line.
std::string compose(const std::string& base, std::string_view separator,
                    const std::optional<std::string>& customPrompt,
                    const std::optional<std::string>& categoryText,
                    const std::string& languageLine) {
    std::string prompt = base;
    // Trimming serves only this test. The custom prompt is appended below as the user wrote it,
    // outer blanks included.
    const bool customPresent =
        customPrompt && !text::trimWhitespaceAndNewlines(*customPrompt).empty();
    if (customPresent) {
        prompt.append(separator).append(*customPrompt);
    } else if (categoryText) {
        prompt.append(separator).append(*categoryText);
    }
    // The language line comes last after a single newline, whatever the separator. With base B,
    // separator "\n\n", category text F and line L the result is "B\n\nF\nL"; with neither custom
    // nor category text it is "B\nL".
    prompt.append("\n").append(languageLine);
    return prompt;
}

}  // namespace

std::optional<std::string> categoryFormatInstructions(AppCategory category) {
    const auto& formats = texts().formats;
    if (auto found = formats.find(category); found != formats.end())
        return found->second;
    return std::nullopt;
}

std::optional<std::string> categoryContextLine(AppCategory category) {
    const auto& lines = texts().contextLines;
    if (auto found = lines.find(category); found != lines.end())
        return found->second;
    return std::nullopt;
}

std::string outputLanguageInstruction(const std::optional<std::string>& outputLanguage) {
    return lookUp(texts().outputLanguage, outputLanguage);
}

std::string shortLanguageInstruction(const std::optional<std::string>& outputLanguage) {
    return lookUp(texts().shortLanguage, outputLanguage);
}

// The language instruction is written here as a list item, "- IMPORTANT: ...", and is the long
// form; the other two prompts use the short line without a prefix.
std::string systemPrompt(const std::optional<std::string>& outputLanguage, AppCategory category,
                         const std::optional<std::string>& customPrompt) {
    return compose(texts().cloudBase, "\n\n", customPrompt, categoryFormatInstructions(category),
                   "- IMPORTANT: " + outputLanguageInstruction(outputLanguage));
}

// A single newline separates the parts here, which keeps this prompt tighter than the other two.
std::string compactSystemPrompt(const std::optional<std::string>& outputLanguage,
                                AppCategory category,
                                const std::optional<std::string>& customPrompt) {
    return compose(texts().compactBase, "\n", customPrompt, categoryContextLine(category),
                   shortLanguageInstruction(outputLanguage));
}

// Mixes the two styles: the long category text as for the cloud, but the short language line as in
// the compact prompt.
std::string localModelSystemPrompt(const std::optional<std::string>& outputLanguage,
                                   AppCategory category,
                                   const std::optional<std::string>& customPrompt) {
    return compose(texts().localBase, "\n\n", customPrompt, categoryFormatInstructions(category),
                   shortLanguageInstruction(outputLanguage));
}

}  // namespace dictova::AIEnhancePrompts
