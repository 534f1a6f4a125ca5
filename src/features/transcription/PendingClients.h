// Records of clients whose own modules are still being written, with the operations this
// feature calls. Each matches the signature its module will have; FeatureClients.h names the
// one the feature uses, so switching to the real record is a one-line change there.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "arch/AsyncStream.h"
#include "arch/DependencyKeys.h"
#include "arch/Operation.h"
#include "core/audio/AudioBuffer.h"
#include "core/catalog/AIProvider.h"
#include "core/catalog/CloudTranscriptionVendor.h"
#include "engines/whisper/WhisperEngine.h"

namespace dictova::pending {

// What local streaming reports while the user speaks.
struct LocalStreamingEvent {
    struct ConfirmedText {
        std::string text;
        bool operator==(const ConfirmedText&) const = default;
    };
    struct PartialText {
        std::string text;
        bool operator==(const PartialText&) const = default;
    };
    struct CurrentDecodingText {
        std::string text;
        bool operator==(const CurrentDecodingText&) const = default;
    };
    struct Error {
        std::string description;
        bool operator==(const Error&) const = default;
    };
    std::variant<ConfirmedText, PartialText, CurrentDecodingText, Error> value;
    // Equal only when both hold the same alternative with the same text: ConfirmedText "a" differs
    // from PartialText "a".
    bool operator==(const LocalStreamingEvent&) const = default;
};

// The audio after the last confirmed segment, for a final pass over it.
struct TailContext {
    std::vector<float> samples;
    // The ending of the live text that the tail pass hears again; mergeTail() and tailDelta()
    // match against it to find what to replace or skip.
    std::string unconfirmedText;
    WhisperDecodingOptions options;
    float preRollSeconds = 0;
};

struct LocalStreamingStopResult {
    // The stop effect treats missing and empty alike: it then tries the tail, and after that the
    // whole recording.
    std::optional<std::string> instantText;
    // Without it there is no tail pass, and the instant text, when there is some, is final.
    std::optional<TailContext> tailContext;
};

using LocalStreamingEventStream = AsyncStream<LocalStreamingEvent>;

struct TranscriptionClient {
    static constexpr std::string_view key = DependencyKeys::transcription;

    // Transcribes a whole file: the local batch stop uses it, and the streaming stop falls back on
    // it when neither live nor tail text came.
    Operation<std::string(const std::filesystem::path& audioFile, const std::string& modelName,
                          const WhisperDecodingOptions& options, std::stop_token stop)>
        transcribe{"TranscriptionClient.transcribe"};
    // Takes the recorder's buffers and answers the events to read. The effect claims the local run
    // before calling it, so that a stop or cancel can tell whose run this is.
    Operation<std::shared_ptr<LocalStreamingEventStream>(
        const std::string& modelName, const WhisperDecodingOptions& options,
        std::shared_ptr<AsyncStream<AudioBuffer>> buffers, const AudioFormat& format)>
        startStreamingTranscription{"TranscriptionClient.startStreamingTranscription"};
    // Called through endLocalRun(), so that a late stop of one dictation does not end the run of
    // the next.
    Operation<LocalStreamingStopResult(const WhisperDecodingOptions& options)>
        stopStreamingTranscription{"TranscriptionClient.stopStreamingTranscription"};
    // Callers test for both a missing and an empty answer.
    Operation<std::optional<std::string>(const TailContext& context)> transcribeTailAudio{
        "TranscriptionClient.transcribeTailAudio"};

    static TranscriptionClient testValue() { return {}; }
};

struct PasteboardClient {
    static constexpr std::string_view key = DependencyKeys::pasteboard;
    // The caller supplies the spacing: a tail addition comes with a leading space.
    Operation<void(std::string)> paste{"PasteboardClient.paste"};
    static PasteboardClient testValue() { return {}; }
};

// The enhancement effect keeps one model at a time by its order of calls: ask isModelLoaded,
// compare loadedModelPath, unload a different model, then load and enhance. A throw from one of
// these makes it fall back to the raw text.
struct LocalLLMClient {
    static constexpr std::string_view key = DependencyKeys::localLLM;
    Operation<void(const std::string& path)> loadModel{"LocalLLMClient.loadModel"};
    Operation<std::string(const std::string& text, const std::string& systemPrompt)> enhance{
        "LocalLLMClient.enhance"};
    Operation<void()> unloadModel{"LocalLLMClient.unloadModel"};
    Operation<bool()> isModelLoaded{"LocalLLMClient.isModelLoaded", false};
    Operation<std::optional<std::string>()> loadedModelPath{"LocalLLMClient.loadedModelPath"};
    static LocalLLMClient testValue() { return {}; }
};

struct AIEnhanceClient {
    static constexpr std::string_view key = DependencyKeys::aiEnhance;
    // Needs a key found beforehand; without one the effect does not call this and passes the raw
    // text on.
    Operation<std::string(const std::string& text, AIProvider provider, const std::string& apiKey,
                          const std::optional<std::string>& model, const std::string& systemPrompt)>
        enhance{"AIEnhanceClient.enhance"};
    static AIEnhanceClient testValue() { return {}; }
};

struct AppleIntelligenceClient {
    static constexpr std::string_view key = DependencyKeys::appleIntelligence;
    Operation<std::string(const std::string& text, const std::string& systemPrompt)> enhance{
        "AppleIntelligenceClient.enhance"};
    static AppleIntelligenceClient testValue() { return {}; }
};

// The cloud batch upload's failure when no key can be used.
class CloudTranscriptionError : public std::runtime_error {
  public:
    enum class Kind { noApiKey };
    // The message becomes the description in a TranscriptionError. An unknown vendor name raises
    // it as well as a missing key.
    static CloudTranscriptionError noApiKey() {
        return CloudTranscriptionError("No API key configured for cloud transcription.");
    }

  private:
    using std::runtime_error::runtime_error;
};

struct CloudTranscriptionClient {
    static constexpr std::string_view key = DependencyKeys::cloudTranscription;
    // Vendor and key come from cloudUpload(), which throws before this call when either is
    // lacking.
    Operation<std::string(const std::filesystem::path& audio, CloudTranscriptionVendor vendor,
                          const std::string& apiKey, const std::string& model,
                          const std::optional<std::string>& language)>
        transcribe{"CloudTranscriptionClient.transcribe"};
    static CloudTranscriptionClient testValue() { return {}; }
};

}  // namespace dictova::pending
