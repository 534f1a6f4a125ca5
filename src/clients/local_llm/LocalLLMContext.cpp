/*
 * Turns a system prompt and a user text into a cleaned answer from a llama.cpp model, with the
 * engine calls queued to a single thread. Public methods hand a closure to that thread and block;
 * the methods ending in "Here" do the work on it and call the engine directly. A generation builds
 * the prompt, sets a token budget, stops early at a stop marker, and then turns the tokens into
 * valid UTF-8 text. Loading and generating translate engine errors into LocalLLMError, the type
 * the client's callers expect.
 */
#include "clients/local_llm/LocalLLMContext.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "clients/local_llm/LocalLLMClient.h"
#include "core/rules/LlmOutputCleanup.h"
#include "core/rules/TextTrim.h"
#include "engines/common/EngineError.h"

namespace dictova {
namespace {

// Tokens whose text is looked at for a stop marker while generating: enough for the longest
// marker even when every byte is a token of its own.
constexpr std::size_t kStopWindowTokens = 16;

LocalLLMError toLocalLLMError(const EngineError& error, const std::string& path = {}) {
    // There is no default label, so a compiler that checks enum switches can point out a newly
    // added kind. Kinds that break out of the switch become decodeFailed.
    switch (error.kind()) {
        case EngineError::Kind::modelNotFound:
        case EngineError::Kind::modelInvalid:
        case EngineError::Kind::modelLoadFailed:
            return LocalLLMError::modelLoadFailed(path);
        case EngineError::Kind::contextInitFailed:
        case EngineError::Kind::notLoaded:
            return LocalLLMError::contextInitFailed();
        case EngineError::Kind::templateFailed:
            return LocalLLMError::templateApplicationFailed();
        case EngineError::Kind::tokenizationFailed:
            return LocalLLMError::tokenizationFailed();
        case EngineError::Kind::emptyResponse:
            return LocalLLMError::emptyResponse();
        case EngineError::Kind::invalidInput:
        case EngineError::Kind::inferenceFailed:
        case EngineError::Kind::cancelled:
            break;
    }
    return LocalLLMError::decodeFailed();
}

// Continuation bytes have the bit pattern 10xxxxxx: 0xA9 & 0xC0 gives 0x80, while a lead byte such
// as 0xC3 gives 0xC0.
bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Bytes a character takes that starts with `lead`; 0 for a byte no character starts with.
int sequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only spell an ASCII character in two bytes;
    // 0xF5 and above would lie beyond U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const int length = sequenceLength(static_cast<unsigned char>(text[i]));
        // The zero check also keeps the loop moving, since `i` advances by `length`; the bounds
        // check keeps the reads below inside the text.
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size())
            return false;
        for (int k = 1; k < length; ++k) {
            if (!isContinuation(static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)])))
                return false;
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

// A budget can end a generation after the first bytes of a character; only that character
// goes, not the whole answer.
void dropIncompleteLastCharacter(std::string& bytes) {
    // Steps back over at most three continuation bytes to find the lead byte. For "a" followed by
    // E2 82, `start` stops at 2 and `lead` is 1; E2 calls for three bytes but two are there, so
    // "a" remains. A complete character is left alone.
    std::size_t start = bytes.size();
    while (start > 0 && bytes.size() - start < 3 &&
           isContinuation(static_cast<unsigned char>(bytes[start - 1])))
        --start;
    if (start == 0)
        return;
    const std::size_t lead = start - 1;
    const int length = sequenceLength(static_cast<unsigned char>(bytes[lead]));
    if (length > 1 && bytes.size() - lead < static_cast<std::size_t>(length))
        bytes.erase(lead);
}

}  // namespace

LocalLLMContext::LocalLLMContext() : LocalLLMContext(Options{}) {}

LocalLLMContext::LocalLLMContext(Options options)
    : options_(std::move(options)), thread_([this] { runQueue(); }) {}

LocalLLMContext::~LocalLLMContext() {
    // The model is freed on the context's thread, like the other engine calls, so this must happen
    // before the thread is told to end.
    onContextThread([this] { engine_.unload(); });
    {
        std::lock_guard lock(queueMutex_);
        // Set under the mutex, or the thread could miss the notification between testing its
        // condition and going to sleep.
        stopping_ = true;
    }
    queueChanged_.notify_one();
    thread_.join();
}

void LocalLLMContext::runQueue() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(queueMutex_);
            queueChanged_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // The wait ends with an empty queue only when stopping, so work queued earlier is
            // still finished first.
            if (queue_.empty())
                return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs with the mutex released, so callers can queue more. An exception from the work is
        // kept in the packaged_task and reaches the caller through its future.
        work();
    }
}

int LocalLLMContext::newTokenBudget(std::size_t userTextTokens) {
    // 100 tokens give 150, 10 give 15 and are raised to 32, 400 give 600 and are cut to 512.
    // Clamping before the cast keeps a huge count from overflowing the int.
    const double scaled = std::floor(1.5 * static_cast<double>(userTextTokens));
    return static_cast<int>(std::clamp(scaled, double(minNewTokens), double(maxTokensFallback)));
}

void LocalLLMContext::loadModel(const std::string& path) {
    onContextThread([&] {
        try {
            engine_.load(path, options_.load, options_.sampler);
        } catch (const EngineError& error) {
            throw toLocalLLMError(error, path);
        }
    });
}

void LocalLLMContext::unload() {
    onContextThread([this] { engine_.unload(); });
}

std::string LocalLLMContext::modelDescription() {
    return onContextThread([this] { return engine_.description(); });
}

std::vector<LlmToken> LocalLLMContext::tokenize(const std::string& text, bool addSpecial) {
    return onContextThread([&] { return engine_.tokenize(text, addSpecial); });
}

std::string LocalLLMContext::detokenize(const std::vector<LlmToken>& tokens) {
    return onContextThread([&] { return detokenizeHere(tokens); });
}

std::vector<LlmToken> LocalLLMContext::trimTrailingStopTokens(std::vector<LlmToken> tokens) {
    return onContextThread([&] { return trimTrailingStopTokensHere(std::move(tokens)); });
}

std::string LocalLLMContext::generate(const std::string& systemPrompt,
                                      const std::string& userText) {
    return onContextThread([&] {
        try {
            return generateHere(systemPrompt, userText);
        } catch (const EngineError& error) {
            throw toLocalLLMError(error);
        }
    });
}

std::string LocalLLMContext::detokenizeHere(const std::vector<LlmToken>& tokens) const {
    // The cut comes before the check: otherwise a single unfinished character at the end would
    // turn the whole answer into "".
    std::string bytes = engine_.detokenizeBytes(tokens);
    dropIncompleteLastCharacter(bytes);
    return isValidUtf8(bytes) ? bytes : std::string();
}

// The markers are ASCII, so they are looked for in the raw bytes: a window that starts or ends
// inside a character still shows a marker it holds.
std::vector<LlmToken> LocalLLMContext::trimTrailingStopTokensHere(
    std::vector<LlmToken> tokens) const {
    // Takes off one token at a time and decodes again, so whatever follows a marker goes too. Of a
    // marker spread over several tokens, only as many go as it takes to break it.
    while (!tokens.empty() && LlmOutputCleanup::containsStopMarker(engine_.detokenizeBytes(tokens)))
        tokens.pop_back();
    return tokens;
}

bool LocalLLMContext::windowHoldsStopMarker(const std::vector<LlmToken>& generated) const {
    // With 40 tokens the window covers the last 16, with 5 all of them, and with none it is empty.
    const std::size_t count = std::min(generated.size(), kStopWindowTokens);
    const std::span<const LlmToken> window(generated.data() + generated.size() - count, count);
    return LlmOutputCleanup::containsStopMarker(engine_.detokenizeBytes(window));
}

std::string LocalLLMContext::generateHere(const std::string& systemPrompt,
                                          const std::string& userText) {
    if (!engine_.isLoaded())
        throw LocalLLMError::contextInitFailed();

    std::string prompt;
    if (auto templated = engine_.applyChatTemplate({{"system", systemPrompt}, {"user", userText}}))
        prompt = std::move(*templated);
    else
        prompt = systemPrompt + "\n\nUser: " + userText + "\nAssistant:";

    const auto promptTokens = engine_.tokenize(prompt, true);
    if (promptTokens.empty())
        throw LocalLLMError::tokenizationFailed();

    // Counts the user text alone, without special tokens, because the correction should be about
    // as long as that text, however long the system prompt is. With a 4096-token context and a
    // budget of 512, a prompt of 3584 tokens still fits.
    const int budget = newTokenBudget(engine_.tokenize(userText, false).size());
    // The prompt and every answer token must fit the context; a longer transcript is refused
    // rather than answered with a cut-off correction.
    if (promptTokens.size() + static_cast<std::size_t>(budget) >
        static_cast<std::size_t>(engine_.contextTokens()))
        throw LocalLLMError::decodeFailed();

    LlmGenerateOptions generation;
    generation.maxNewTokens = budget;
    generation.shouldStop = [this](std::vector<LlmToken>& generated) {
        // Checking after every token of a long answer would cost more than the answer.
        const std::size_t count = generated.size();
        // Checks at 1 to 8 tokens, then at 12, 16, 20 and so on. A marker completed at token 13 is
        // noticed at 16, where the window still reaches back to the first token.
        if (count > 8 && count % 4 != 0)
            return false;
        if (!windowHoldsStopMarker(generated))
            return false;
        generated = trimTrailingStopTokensHere(std::move(generated));
        return true;
    };
    const auto generated = engine_.generate(promptTokens, generation);

    // A marker can still be present here: a budget of 33 ends one token after the check at 32, so
    // the text is cut once more.
    std::string text = LlmOutputCleanup::truncateAtStopMarker(
        LlmOutputCleanup::stripReasoning(detokenizeHere(generated)));
    text = std::string(text::trimWhitespaceAndNewlines(text));
    // Also reached when the tokens were not valid UTF-8, since detokenizeHere then returns "".
    if (text.empty())
        throw LocalLLMError::emptyResponse();
    return text;
}

}  // namespace dictova
