/*
 * Runs the local language model behind the LocalLLMClient record and frees it once it has gone
 * unused. Model calls are passed to `context_`, which queues them on its own thread, while this
 * object keeps the loaded flag and path under `lock_`. That lock is not held across a model call,
 * so asking for the state does not wait for a generation. Loading, enhancing and unloading first
 * cancel the pending idle timer, and a finished enhancement starts a new one. The record's
 * closures share ownership of the object; the timer thread only watches it weakly.
 */
#include "clients/local_llm/LocalLLMClientLive.h"

#include <thread>

#include "core/log/DictovaLog.h"
#include "core/log/ElapsedText.h"
#include "core/records/UsageStats.h"
#include "core/rules/LlmOutputCleanup.h"
#include "core/rules/TextTrim.h"

namespace dictova {
namespace {

long characters(std::string_view text) {
    return static_cast<long>(UsageStats::characterCount(text));
}

// For example "<input> hello </input>" becomes " hello " and then "hello". After an erase the
// search resumes at the cut, because the following text has moved up to it.
std::string withoutInputMarkers(std::string text) {
    for (const std::string_view marker : {"<input>", "</input>"}) {
        for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at))
            text.erase(at, marker.size());
    }
    return std::string(text::trimWhitespaceAndNewlines(text));
}

}  // namespace

std::shared_ptr<LocalLLMClientLive> LocalLLMClientLive::make() {
    return make(Options{});
}

std::shared_ptr<LocalLLMClientLive> LocalLLMClientLive::make(Options options) {
    if (!options.clock)
        options.clock = std::make_shared<ContinuousClock>();
    // The constructor is private, so make_shared cannot reach it; weak_from_this and
    // shared_from_this need the object to be owned by a shared_ptr.
    return std::shared_ptr<LocalLLMClientLive>(new LocalLLMClientLive(std::move(options)));
}

LocalLLMClientLive::LocalLLMClientLive(Options options)
    : options_(std::move(options)), context_(options_.context) {}

LocalLLMClientLive::~LocalLLMClientLive() {
    std::lock_guard lock(lock_);
    // The timer thread is detached and may still be asleep. It has its own references to the clock
    // and the stop state, so it can outlast this object.
    cancelIdleTimerLocked();
}

void LocalLLMClientLive::cancelIdleTimerLocked() {
    if (idleTimer_)
        idleTimer_->request_stop();
    idleTimer_.reset();
}

void LocalLLMClientLive::scheduleIdleUnloadLocked() {
    cancelIdleTimerLocked();
    std::stop_source timer;
    // Copies of a stop_source share one state, so a request made through `idleTimer_` shows in the
    // copy the thread holds.
    idleTimer_ = timer;
    // The timer holds the client weakly: a client that goes away takes its model along.
    std::thread([client = weak_from_this(), clock = options_.clock, timeout = options_.idleTimeout,
                 timer] {
        clock->sleep(timeout, timer.get_token());
        if (timer.stop_requested())
            return;
        DictovaLog::aiEnhance().info("Idle timeout reached — unloading local LLM");
        if (auto self = client.lock())
            self->idleTimeoutReached(timer);
    }).detach();
}

void LocalLLMClientLive::idleTimeoutReached(const std::stop_source& timer) {
    {
        std::lock_guard lock(lock_);
        // A load, enhancement or unload since the wake replaced or cancelled this timer.
        if (timer.stop_requested())
            return;
    }
    // Called with `lock_` released, because unloadModel takes it again and std::mutex is not
    // recursive.
    unloadModel();
}

void LocalLLMClientLive::loadModel(const std::string& path) {
    {
        std::lock_guard lock(lock_);
        cancelIdleTimerLocked();
    }
    const auto start = std::chrono::steady_clock::now();
    DictovaLog::aiEnhance().info("Loading local LLM model: %{private}s", path);
    try {
        // Runs without `lock_`: during a long load isModelLoaded and loadedModelPath still answer,
        // with the state from before it.
        context_.loadModel(path);
    } catch (...) {
        // The context let go of the previous model before it tried this one: saying it is still
        // loaded would make every later dictation fail instead of loading again.
        std::lock_guard lock(lock_);
        isLoaded_ = false;
        loadedPath_.reset();
        throw;
    }
    {
        std::lock_guard lock(lock_);
        isLoaded_ = true;
        loadedPath_ = path;
    }
    const std::string description = context_.modelDescription();
    DictovaLog::aiEnhance().info("Local LLM loaded in %ss — %s", secondsSinceText(start),
                                 description);
}

std::string LocalLLMClientLive::enhance(const std::string& text, const std::string& systemPrompt) {
    {
        std::lock_guard lock(lock_);
        cancelIdleTimerLocked();
    }
    const auto start = std::chrono::steady_clock::now();
    DictovaLog::aiEnhance().info("Starting local enhancement, input=%ld chars", characters(text));
    const std::string answer = context_.generate(systemPrompt, text);
    const std::string elapsed = secondsSinceText(start);
    const std::string description = context_.modelDescription();
    DictovaLog::aiEnhance().info("Local LLM [%s] raw output: %ld chars in %ss", description,
                                 characters(answer), elapsed);

    // The model was given `text` as it came; the cleanup gets the version without markers to fall
    // back on.
    const std::string rawText = withoutInputMarkers(text);
    const std::string result = LlmOutputCleanup::sanitizeOutput(answer, rawText);
    if (result != answer) {
        DictovaLog::aiEnhance().error(
            "Post-processing corrected output: %ld → %ld chars (fell back to raw: %{bool}d)",
            characters(answer), characters(result), result == rawText);
    }
    DictovaLog::aiEnhance().info("Local enhancement completed: %ld chars", characters(result));
    {
        // The idle period starts once the answer is ready, so the time spent generating does not
        // shorten it.
        std::lock_guard lock(lock_);
        scheduleIdleUnloadLocked();
    }
    return result;
}

void LocalLLMClientLive::unloadModel() {
    {
        std::lock_guard lock(lock_);
        cancelIdleTimerLocked();
    }
    DictovaLog::aiEnhance().info("Unloading local LLM model");
    // Waits its turn behind a running generation. The state is cleared afterwards, so
    // isModelLoaded stays true until the context has let go of the model.
    context_.unload();
    std::lock_guard lock(lock_);
    isLoaded_ = false;
    loadedPath_.reset();
}

bool LocalLLMClientLive::isModelLoaded() const {
    std::lock_guard lock(lock_);
    return isLoaded_;
}

std::optional<std::string> LocalLLMClientLive::loadedModelPath() const {
    std::lock_guard lock(lock_);
    return loadedPath_;
}

std::optional<std::string> LocalLLMClientLive::modelDescription() {
    // Goes through the context's queue and can therefore wait for a generation, unlike the two
    // queries above.
    std::string description = context_.modelDescription();
    if (description.empty())
        return std::nullopt;
    return description;
}

LocalLLMClient LocalLLMClientLive::client() {
    // Each closure holds a share of the object, so it lives as long as any copy of the record;
    // liveValue relies on this, as it keeps no pointer itself.
    auto self = shared_from_this();
    LocalLLMClient client;
    client.loadModel = [self](const std::string& path) { self->loadModel(path); };
    client.enhance = [self](const std::string& text, const std::string& systemPrompt) {
        return self->enhance(text, systemPrompt);
    };
    client.unloadModel = [self] { self->unloadModel(); };
    client.isModelLoaded = [self] { return self->isModelLoaded(); };
    client.loadedModelPath = [self] { return self->loadedModelPath(); };
    client.modelDescription = [self] { return self->modelDescription(); };
    return client;
}

LocalLLMClient LocalLLMClientLive::liveValue() {
    return make()->client();
}

}  // namespace dictova
