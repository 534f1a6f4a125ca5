// The effects of the dictation feature: each is built by the reducer from copies of the
// clients and of the settings it needs, and talks back only through actions.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "arch/Dependencies.h"
#include "arch/Effect.h"
#include "features/transcription/LiveDictation.h"
#include "features/transcription/TranscriptionFeature.h"

namespace dictova::dictation {

using Action = TranscriptionFeature::Action;
using LiveEngine = TranscriptionFeature::LiveEngine;

// Every client of the feature, copied from the container when an effect is built.
struct Clients {
    TranscriptionClient transcription;
    RecordingClient recording;
    PasteboardClient pasteboard;
    KeyEventMonitorClient keyEventMonitor;
    SoundEffectsClient soundEffect;
    SleepManagementClient sleepManagement;
    TranscriptPersistenceClient transcriptPersistence;
    AIEnhanceClient aiEnhance;
    LocalLLMClient localLLM;
    AppleIntelligenceClient appleIntelligence;
    KeychainClient keychain;
    CloudTranscriptionClient cloudTranscription;
    StreamingTranscriptionClient streamingTranscription;
    SystemTranscriptionClient systemTranscription;
    ApplicationTerminatorClient applicationTerminator;
    std::shared_ptr<Clock> clock;

    static Clients from(const Dependencies& dependencies);
};

// Deletes a recording nothing will use any more; one that is already gone is fine.
void deleteRecording(const std::filesystem::path& recording);

WhisperDecodingOptions decodingOptions(const std::optional<std::string>& outputLanguage,
                                       bool streaming);

Effect<Action> hotKeyMonitorEffect(const Clients& clients, Shared<DictovaSettings> settings);
Effect<Action> meteringEffect(const Clients& clients);
Effect<Action> warmUpEffect(const Clients& clients);
Effect<Action> cancelSoundEffect(const Clients& clients);
Effect<Action> escapeGrabEffect(const Clients& clients, bool take);

// The start and stop effects of a dictation act on what `live` holds: its recording and the
// session of its live engine. The live sessions read the recorder's buffers once `live`'s
// recorder has started.
Effect<Action> startRecordingEffect(const Clients& clients, bool preventSleep,
                                    std::shared_ptr<LiveDictation> live);
Effect<Action> systemStreamingEffect(const Clients& clients, Locale locale,
                                     std::shared_ptr<LiveDictation> live);
Effect<Action> localStreamingEffect(const Clients& clients, bool preventSleep,
                                    std::optional<std::string> outputLanguage,
                                    std::string selectedModel, std::shared_ptr<LiveDictation> live);
Effect<Action> cloudStreamingEffect(const Clients& clients, std::string vendor, std::string model,
                                    std::optional<std::string> outputLanguage,
                                    std::shared_ptr<LiveDictation> live);

// Ends a dictation without transcribing it; built on the reducer's thread, it abandons `live`
// at once. `wasRecording` says whether the recorder still runs for it: only then is sleep
// allowed again and the recorder stopped, and its live engine ended; otherwise the
// dictation's own recording, when known, is deleted. The earlier dictations a cancel ends with
// it are abandoned too and their recordings deleted, those that are known by now (the others
// are deleted by their own cancelled effects).
struct AbandonFacts {
    bool wasRecording = true;
    LiveEngine engine = LiveEngine::none;
    std::optional<std::filesystem::path> recordingURL;
    bool playCancelSound = false;
    std::shared_ptr<LiveDictation> live = LiveDictation::unknown();
    std::vector<std::shared_ptr<LiveDictation>> earlier;
    std::vector<std::filesystem::path> earlierRecordings;
};
Effect<Action> abandonEffect(const Clients& clients, AbandonFacts facts);

Effect<Action> systemBatchEffect(const Clients& clients, Locale locale,
                                 std::shared_ptr<LiveDictation> live);
Effect<Action> noLocaleEffect(const Clients& clients, std::shared_ptr<LiveDictation> live);
Effect<Action> localBatchEffect(const Clients& clients, std::optional<std::string> outputLanguage,
                                std::string selectedModel, std::shared_ptr<LiveDictation> live);
Effect<Action> cloudBatchEffect(const Clients& clients, std::string vendor, std::string model,
                                std::optional<std::string> outputLanguage,
                                std::shared_ptr<LiveDictation> live);
Effect<Action> localStreamingStopEffect(const Clients& clients,
                                        std::optional<std::string> outputLanguage,
                                        std::string selectedModel, bool aiEnhanceEnabled,
                                        std::shared_ptr<LiveDictation> live);
Effect<Action> systemStreamingStopEffect(const Clients& clients,
                                         std::shared_ptr<LiveDictation> live);
Effect<Action> cloudStreamingStopEffect(const Clients& clients,
                                        std::shared_ptr<LiveDictation> live);
Effect<Action> batchFallbackEffect(const Clients& clients, std::string vendor, std::string model,
                                   std::optional<std::string> outputLanguage,
                                   std::filesystem::path audioURL,
                                   std::shared_ptr<LiveDictation> live);
Effect<Action> finalizeTimerEffect(const Clients& clients,
                                   TranscriptionFeature::FinalizeStreaming finalize);
Effect<Action> disconnectEffect(const Clients& clients, std::shared_ptr<LiveDictation> live);

Effect<Action> forceQuitEffect(const Clients& clients, std::filesystem::path audioURL);
// The enhancement effects answer for the dictation `live` names.
Effect<Action> localLLMEnhanceEffect(const Clients& clients, std::string modelId, std::string text,
                                     double duration, std::filesystem::path audioURL,
                                     std::string systemPrompt, std::shared_ptr<LiveDictation> live);
Effect<Action> appleIntelligenceEnhanceEffect(const Clients& clients, std::string text,
                                              std::string systemPrompt, double duration,
                                              std::filesystem::path audioURL,
                                              std::shared_ptr<LiveDictation> live);
Effect<Action> cloudEnhanceEffect(const Clients& clients, AIProvider provider, std::string text,
                                  double duration, std::filesystem::path audioURL,
                                  std::string model, std::string systemPrompt,
                                  std::shared_ptr<LiveDictation> live);

Effect<Action> finishEffect(const Clients& clients, Transcript entry,
                            std::filesystem::path audioURL, Shared<DictovaSettings> settings,
                            Shared<TranscriptionHistory> history, Shared<UsageStats> stats);
Effect<Action> tailDeltaEffect(const Clients& clients, std::string addition,
                               std::optional<Uuid> transcriptID,
                               Shared<TranscriptionHistory> history);
Effect<Action> delayedSendEffect(const Clients& clients, Clock::Duration delay, Action action);

// The history entry a finish effect is still inserting and pasting; a tail addition for that
// entry waits until its main text is in.
void finishStarted(const Uuid& id);
void finishEnded(const Uuid& id);
bool waitForFinish(const Uuid& id, std::stop_token stop);

}  // namespace dictova::dictation
