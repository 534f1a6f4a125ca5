#include "app/AppDependencies.h"

#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "app/LiveClients.h"
#include "app/live/ai_enhance/AIEnhanceClientLive.h"
#include "app/live/cloud_transcription/CloudTranscriptionClientLive.h"
#include "app/live/frontmost_application/FrontmostApplicationClientLive.h"
#include "app/live/keychain/KeychainClientLive.h"
#include "app/live/recording/RecordingClientLive.h"
#include "app/live/sleep_management/SleepManagementClientLive.h"
#include "app/live/sound_effects/SoundEffectsClientLive.h"
#include "clients/apple_intelligence/AppleIntelligenceClientLive.h"
#include "clients/application_terminator/ApplicationTerminatorClient.h"
#include "clients/local_llm/LocalLLMClientLive.h"
#include "clients/pasteboard/PasteboardClientLive.h"
#include "clients/transcript_persistence/TranscriptPersistenceClientLive.h"
#include "features/shared/SharedKeys.h"
#include "features/transcription/FeatureClients.h"
#include "platform/x11/X11PasteboardBackend.h"

namespace dictova {

namespace {

// The dictation feature may still reach a client through a record of its own with the same
// operations; `adapt` fills that record from the real one. Once both are one type, the real
// value is all there is to register.
template <class FeatureRecord, class Real, class Adapt>
void registerForDictation(Dependencies& dependencies, const Real& real, Adapt adapt) {
    if constexpr (!std::is_same_v<FeatureRecord, Real>) {
        FeatureRecord record;
        adapt(record, real);
        dependencies.set(std::move(record));
    }
}

}  // namespace

struct AppDependencies::Owned {
    std::unique_ptr<RecordingClientLive> recorder;
    std::unique_ptr<SoundEffectsClientLive> sounds;
    std::shared_ptr<PasteboardClientLive> pasteboard;
    TranscriptPersistenceClientLive persistence;
};

AppDependencies::AppDependencies(Options options)
    : owned_(std::make_unique<Owned>()), dependencies_(Dependencies::live()) {
    Dependencies& d = dependencies_;
    const Shared<DictovaSettings> settings = dictovaSettings();
    const auto readSettings = [settings] { return settings.get(); };

    d.set(options.appEvents);
    ApplicationTerminatorClient terminator;
    terminator.terminate = options.terminate;
    d.set(terminator);

    d.set(liveKeyEventMonitorClient(options.mainThread));
    permissions_ = PermissionClientLive::create(livePermissionProbes(), options.showPermissionHelp);
    d.set(PermissionClientLive::client(permissions_));

    RecordingClientLive::Options recorder;
    recorder.settings = readSettings;
    owned_->recorder = std::make_unique<RecordingClientLive>(std::move(recorder));
    d.set(owned_->recorder->client());

    SoundEffectsClientLive::Options sounds;
    sounds.settings = readSettings;
    owned_->sounds = std::make_unique<SoundEffectsClientLive>(std::move(sounds));
    d.set(owned_->sounds->client());

    owned_->pasteboard = PasteboardClientLive::create(makeDesktopPasteboardBackend(), settings);
    const PasteboardClient pasteboard = PasteboardClientLive::client(owned_->pasteboard);
    d.set(pasteboard);
    registerForDictation<dictation::PasteboardClient>(
        d, pasteboard, [](auto& record, const auto& real) {
            record.paste = [real](std::string text) { real.paste(std::move(text)); };
        });

    d.set(SleepManagementClientLive::client());
    d.set(owned_->persistence.client());
    d.set(frontmostApplicationClientLive());
    d.set(KeychainClientLive::client());
    d.set(liveSystemTranscriptionClient());

    const TranscriptionClient transcription = liveTranscriptionClient();
    d.set(transcription);
    registerForDictation<dictation::TranscriptionClient>(
        d, transcription, [](auto& record, const auto& real) {
            record.transcribe = [real](const std::filesystem::path& file, const std::string& model,
                                       const WhisperDecodingOptions& decoding,
                                       std::stop_token stop) {
                return real.transcribe(file, model, decoding, ProgressCallback{}, stop);
            };
        });

    const AIEnhanceClient enhance = AIEnhanceClientLive::liveValue();
    d.set(enhance);
    registerForDictation<dictation::AIEnhanceClient>(
        d, enhance, [](auto& record, const auto& real) {
            record.enhance =
                [real](const std::string& text, AIProvider provider, const std::string& apiKey,
                       const std::optional<std::string>& model, const std::string& prompt) {
                    return real.enhance(text, provider, apiKey, model, prompt, std::stop_token{});
                };
        });

    const CloudTranscriptionClient cloud = CloudTranscriptionClientLive::liveValue();
    d.set(cloud);
    registerForDictation<dictation::CloudTranscriptionClient>(
        d, cloud, [](auto& record, const auto& real) {
            record.transcribe = [real](const std::filesystem::path& audio,
                                       CloudTranscriptionVendor vendor, const std::string& apiKey,
                                       const std::string& model,
                                       const std::optional<std::string>& language) {
                return real.transcribe(audio, vendor, apiKey, model, language, std::stop_token{});
            };
        });

    const LocalLLMClient localLLM = LocalLLMClientLive::liveValue();
    d.set(localLLM);
    registerForDictation<dictation::LocalLLMClient>(
        d, localLLM, [](auto& record, const auto& real) {
            record.loadModel = real.loadModel.function();
            record.enhance = real.enhance.function();
            record.unloadModel = real.unloadModel.function();
            record.isModelLoaded = real.isModelLoaded.function();
            record.loadedModelPath = real.loadedModelPath.function();
        });

    const AppleIntelligenceClient appleIntelligence = AppleIntelligenceClientLive::liveValue();
    d.set(appleIntelligence);
    registerForDictation<dictation::AppleIntelligenceClient>(
        d, appleIntelligence,
        [](auto& record, const auto& real) { record.enhance = real.enhance.function(); });
}

AppDependencies::~AppDependencies() = default;

}  // namespace dictova
