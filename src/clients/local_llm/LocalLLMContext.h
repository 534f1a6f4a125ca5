#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "engines/llm/LlmEngine.h"

namespace dictova {

// Owns the llama.cpp model of the local language-model client and makes every call on it from
// one thread of its own, one call at a time: a generation runs to its end before a load or an
// unload can start. Callers block until their call is done. Errors are LocalLLMError.
class LocalLLMContext {
  public:
    struct Options {
        // 4096 tokens of context, prompts fed 512 tokens at a time.
        LlmLoadOptions load;
        // Penalties over the last 64 tokens (1.1), min-p 0.05, temperature 0.1, a new random
        // seed at every load.
        LlmSamplerOptions sampler;
    };

    static constexpr int maxTokensFallback = 512;  // upper bound of new tokens
    static constexpr int minNewTokens = 32;

    LocalLLMContext();
    explicit LocalLLMContext(Options options);
    ~LocalLLMContext();
    LocalLLMContext(const LocalLLMContext&) = delete;
    LocalLLMContext& operator=(const LocalLLMContext&) = delete;

    // Replaces any loaded model; on failure nothing is loaded.
    void loadModel(const std::string& path);
    void unload();
    // The model's answer to `userText` under `systemPrompt`, cut at stop markers, without
    // reasoning blocks, trimmed; throws emptyResponse when nothing is left.
    std::string generate(const std::string& systemPrompt, const std::string& userText);

    // Marker text in `text` stays ordinary text.
    std::vector<LlmToken> tokenize(const std::string& text, bool addSpecial);
    // The tokens' text; an incomplete character at the end is left out, and anything else that
    // is not UTF-8 gives "".
    std::string detokenize(const std::vector<LlmToken>& tokens);
    // Drops tokens from the end while the text still holds a stop marker.
    std::vector<LlmToken> trimTrailingStopTokens(std::vector<LlmToken> tokens);

    std::string modelDescription();  // "" when nothing is loaded

    // New tokens allowed for a user text of `userTextTokens` tokens: one and a half times as
    // many, within 32 and 512, so a correction takes time in proportion to the text.
    static int newTokenBudget(std::size_t userTextTokens);

  private:
    // Runs `work` on the context's thread and returns its result (or throws its exception).
    template <class F>
    std::invoke_result_t<F&> onContextThread(F work) {
        using R = std::invoke_result_t<F&>;
        if (std::this_thread::get_id() == thread_.get_id())
            return work();
        std::packaged_task<R()> task(std::move(work));
        auto result = task.get_future();
        {
            std::lock_guard lock(queueMutex_);
            queue_.emplace_back([&task] { task(); });
        }
        queueChanged_.notify_one();
        return result.get();
    }
    void runQueue();

    // Called on the context thread only.
    std::string generateHere(const std::string& systemPrompt, const std::string& userText);
    std::string detokenizeHere(const std::vector<LlmToken>& tokens) const;
    std::vector<LlmToken> trimTrailingStopTokensHere(std::vector<LlmToken> tokens) const;
    bool windowHoldsStopMarker(const std::vector<LlmToken>& generated) const;

    Options options_;
    LlmEngine engine_;
    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once everything above exists
};

}  // namespace dictova
