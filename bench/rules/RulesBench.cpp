// Post-processing of one dictation as the pipeline runs it: word removals, word remappings, then
// Simplified-to-Traditional conversion. Reports microseconds per call.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/catalog/AIEnhancePrompts.h"
#include "core/rules/ChineseConverter.h"
#include "core/rules/ControlCharacters.h"
#include "core/rules/WordRemappingApplier.h"
#include "core/rules/WordRemovalApplier.h"

namespace {

using namespace dictova;

// Builds the dictation deterministically, so runs can be compared. Stepping by 7 through 32 words
// shares no factor with the table size, so 32 steps use each word once: indexes 0, 7, 14, 21, 28,
// then 35 % 32 = 3. 2000 words make 62 full rounds and 16 words more.
std::string transcript(int words) {
    static const char* const kWords[] = {
        "so",    "uh",      "I",       "think",  "we",       "should", "gonna",  "ship",
        "the",   "release", "um,",     "before", "friday.",  "The",    "API",    "kinda",
        "needs", "another", "review,", "hmm",    "and",      "er",     "tests.", "Let's",
        "wanna", "check",   "k8s",     "config", "tomorrow", "okay?",  "你好",   "简体"};
    std::string text;
    for (int i = 0; i < words; ++i) {
        if (i)
            text += ' ';
        text += kWords[(i * 7) % std::size(kWords)];
    }
    return text;
}

std::vector<WordRemoval> removals() {
    std::vector<WordRemoval> rules;
    for (const char* pattern :
         {"uh+",      "um+",      "er+",     "hm+",    "you know",  "like",     "basically",
          "actually", "sort of",  "kind of", "I mean", "well",      "right\\?", "okay so",
          "ah+",      "eh+",      "mm+",     "oh+",    "literally", "totally",  "seriously",
          "anyway",   "whatever", "you see", "ehm"}) {
        // The doubled backslash in "right\\?" reaches the rule as a single one, which makes the
        // question mark a literal character of the pattern.
        rules.push_back({Uuid::random(), true, pattern});
    }
    return rules;
}

std::vector<WordRemapping> remappings() {
    std::vector<WordRemapping> rules;
    // "\\n" and "\\t" are stored as a backslash and a letter, not as a newline or tab, so turning
    // them into the real character is left to the applier.
    const std::pair<const char*, const char*> pairs[] = {
        {"gonna", "going to"},    {"wanna", "want to"},
        {"kinda", "kind of"},     {"k8s", "Kubernetes"},
        {"API", "API"},           {"gotta", "got to"},
        {"dunno", "don't know"},  {"lemme", "let me"},
        {"gimme", "give me"},     {"ya", "you"},
        {"cuz", "because"},       {"tho", "though"},
        {"thru", "through"},      {"pls", "please"},
        {"thx", "thanks"},        {"btw", "by the way"},
        {"imo", "in my opinion"}, {"afaik", "as far as I know"},
        {"new line", "\\n"},      {"new paragraph", "\\n\\n"},
        {"tab key", "\\t"},       {"smiley", ":)"},
        {"c plus plus", "C++"},   {"dot com", ".com"},
        {"at sign", "@"},
    };
    for (const auto& [match, replacement] : pairs) {
        rules.push_back({Uuid::random(), true, match, replacement});
    }
    return rules;
}

void BM_PostProcessTranscript(benchmark::State& state) {
    const std::string text = transcript(2000);
    const auto removalRules = removals();
    const auto remappingRules = remappings();
    // Text and rules are built before this loop, so their cost is not timed. Each pass starts from
    // the unchanged text and does the same work.
    for (auto _ : state) {
        std::string result = WordRemovalApplier::apply(text, removalRules);
        // Removals have already run here, so the "kind of" that replaces "kinda" is not taken out
        // again by the "kind of" removal.
        result = WordRemappingApplier::apply(result, remappingRules);
        result = ChineseConverter::toTraditional(result);
        benchmark::DoNotOptimize(result);
    }
    state.counters["rules"] = static_cast<double>(removalRules.size() + remappingRules.size());
}
BENCHMARK(BM_PostProcessTranscript)->Unit(benchmark::kMicrosecond);

// The longest text a cloud vendor may hand on (256 KB, the bound of the vendor calls) through
// the same steps on the main thread, control characters first, without and with rules: what
// such an answer holds the interface up before it is typed.
void BM_PostProcessLongestVendorText(benchmark::State& state) {
    // The control characters sit at the end of the block that is doubled below, so they recur
    // throughout the long text. The final space keeps the last word of one copy apart from the
    // first word of the next.
    std::string text = transcript(2000) + "\x1b[0m\a ";
    while (text.size() < 256 * 1024) {
        text += text;
    }
    // Doubling overshoots the bound, so the text is cut to exactly 262144 bytes; the cut pays no
    // heed to word or character borders.
    text.resize(256 * 1024);
    const auto removalRules = state.range(0) ? removals() : std::vector<WordRemoval>{};
    const auto remappingRules = state.range(0) ? remappings() : std::vector<WordRemapping>{};
    for (auto _ : state) {
        // The local string does not hide the namespace of the same name, because a lookup before
        // :: considers only namespaces, types and templates.
        std::string result = text::withoutControlCharacters(text);
        result = WordRemovalApplier::apply(result, removalRules);
        result = WordRemappingApplier::apply(result, remappingRules);
        result = ChineseConverter::toTraditional(result);
        benchmark::DoNotOptimize(result);
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_PostProcessLongestVendorText)
    ->ArgName("rules")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

void BM_CloudSystemPrompt(benchmark::State& state) {
    for (auto _ : state) {
        auto prompt = AIEnhancePrompts::systemPrompt("ja", AppCategory::email, std::nullopt);
        benchmark::DoNotOptimize(prompt);
    }
}
BENCHMARK(BM_CloudSystemPrompt)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
