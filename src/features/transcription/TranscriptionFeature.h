// The dictation: from the hotkey press to the inserted text. The state is what the overlay
// draws; the actions are how the hotkey monitor, the recorder, the engines and the timers
// talk to it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "arch/Dependencies.h"
#include "arch/Effect.h"
#include "arch/Shared.h"
#include "core/audio/Meter.h"
#include "core/common/InterfaceText.h"
#include "core/records/DictovaSettings.h"
#include "core/records/ModelBootstrapState.h"
#include "core/records/RealtimeASREvent.h"
#include "core/records/TranscriptionHistory.h"
#include "core/records/UsageStats.h"
#include "core/values/Date.h"
#include "core/values/Uuid.h"
#include "features/shared/SharedKeys.h"
#include "features/transcription/FeatureClients.h"

namespace dictova {

// Timing and vendors of one dictation, copied into its history entry.
struct TranscriptionMeta {
    std::optional<Date> pipelineStartTime;
    std::optional<Date> asrStartTime;
    std::optional<std::string> asrVendor;
    std::optional<std::string> asrModel;
    std::optional<std::string> language;
    std::optional<std::string> rawAsrText;
    std::optional<double> asrProcessingTime;
    std::optional<bool> wasEnhanced;
    std::optional<std::string> aiVendor;
    std::optional<std::string> aiModel;
    std::optional<std::string> aiContext;
    std::optional<std::string> aiPrompt;
    std::optional<Date> aiStartTime;
    std::optional<double> aiProcessingTime;

    bool operator==(const TranscriptionMeta&) const = default;
};

namespace dictation {
class LiveDictation;
}

struct TranscriptionFeature {
    // What the dictation in progress holds of the recorder and of its live engine: what its
    // stop, cancel or discard ends, and nothing else. It names who holds them, not what the
    // state says, so any two compare equal.
    struct LiveHold {
        std::shared_ptr<dictation::LiveDictation> dictation;
        bool operator==(const LiveHold&) const { return true; }
    };

    // The live engine a dictation started. It is kept with the dictation so that stopping,
    // cancelling and discarding end that engine whatever the settings say by then.
    enum class LiveEngine { none, localStreaming, systemAnalyzer, cloudRealtime };

    // What one dictation knows of itself from its start to its end: the state holds these
    // fields for the dictation in progress, under the same names. A dictation still ending when
    // a later one starts (a tap-only start does not cancel it) keeps its own here, so that its
    // text, history entry and figures are made from them and its end leaves the later one's
    // state, flags, hold and Escape grab alone.
    struct DictationFacts {
        bool isRecording = false;
        bool isTranscribing = false;
        bool isPrewarming = false;
        bool isEnhancing = false;
        std::optional<Date> recordingStartTime;
        std::optional<std::string> sourceAppBundleID;
        std::optional<std::string> sourceAppName;
        bool isStreaming = false;
        std::optional<std::string> partialTranscriptText;
        std::string committedTextBuffer;
        std::optional<std::filesystem::path> pendingStreamingAudioURL;
        LiveHold pendingStreamingLive;
        std::optional<TranscriptionMeta> transcriptionMeta;
        std::optional<std::string> dictationMode;
        LiveEngine liveEngine = LiveEngine::none;
        std::optional<std::filesystem::path> recordingURL;
        LiveHold live;

        bool operator==(const DictationFacts&) const = default;
    };

    struct State {
        bool isRecording = false;
        bool isTranscribing = false;
        bool isPrewarming = false;
        bool isEnhancing = false;
        std::optional<std::string> error;
        std::optional<Date> recordingStartTime;
        Meter meter;
        std::optional<std::string> lastTranscriptionText;
        std::optional<std::string> sourceAppBundleID;
        std::optional<std::string> sourceAppName;
        bool isStreaming = false;
        std::optional<std::string> partialTranscriptText;
        std::string committedTextBuffer;
        std::optional<std::filesystem::path> pendingStreamingAudioURL;
        LiveHold pendingStreamingLive;
        std::optional<std::string> errorMessage;
        std::optional<TranscriptionMeta> transcriptionMeta;

        // The dictation in progress: the mode and live engine taken at its start, and its
        // recording once the recorder has handed it over (a cancel deletes that file). While
        // one records, these are its own: an earlier dictation still ending leaves them.
        std::optional<std::string> dictationMode;
        LiveEngine liveEngine = LiveEngine::none;
        std::optional<std::filesystem::path> recordingURL;
        LiveHold live;
        // The history entry of the last finished dictation and its recording, so that the
        // words a tail pass adds reach that entry and no other.
        std::optional<Uuid> finishedTranscriptID;
        std::optional<std::filesystem::path> finishedAudioURL;
        // Dictations still being transcribed or enhanced that a later one started over, oldest
        // first, each with its own facts until it ends.
        std::vector<DictationFacts> earlierDictations;

        Shared<DictovaSettings> dictovaSettings = dictova::dictovaSettings();
        Shared<bool> isCloudApiKeySet = dictova::isCloudApiKeySet();
        Shared<bool> isRemappingScratchpadFocused = dictova::isRemappingScratchpadFocused();
        Shared<ModelBootstrapState> modelBootstrapState = dictova::modelBootstrapState();
        Shared<TranscriptionHistory> transcriptionHistory = dictova::transcriptionHistory();
        Shared<UsageStats> usageStats = dictova::usageStats();

        bool operator==(const State&) const = default;
    };

    // Actions with a payload.
    struct AudioLevelUpdated {
        Meter meter;
        bool operator==(const AudioLevelUpdated&) const = default;
    };
    // The results of a dictation name it (`live`): a later dictation may be under way by then.
    struct TranscriptionResult {
        std::string text;
        std::filesystem::path audioURL;
        LiveHold live = {};
        bool operator==(const TranscriptionResult&) const = default;
    };
    // The error travels as the description users read.
    struct TranscriptionError {
        std::string error;
        std::optional<std::filesystem::path> audioURL;
        LiveHold live = {};
        bool operator==(const TranscriptionError&) const = default;
    };
    struct EnhancementCompleted {
        std::string enhanced;
        std::string raw;
        double duration = 0;
        std::filesystem::path audioURL;
        LiveHold live = {};
        bool operator==(const EnhancementCompleted&) const = default;
    };
    struct EnhancementFailed {
        std::string raw;
        double duration = 0;
        std::filesystem::path audioURL;
        LiveHold live = {};
        bool operator==(const EnhancementFailed&) const = default;
    };
    struct StreamingEvent {
        RealtimeASREvent event;
        bool operator==(const StreamingEvent& other) const;
    };
    struct StreamingCompleted {
        std::string text;
        std::filesystem::path audioURL;
        LiveHold live = {};
        bool operator==(const StreamingCompleted&) const = default;
    };
    // A realtime dictation's recording and its holdings, which its finalisation ends: a later
    // dictation may be recording by then.
    struct FinalizeStreaming {
        std::filesystem::path audioURL;
        LiveHold live = {};
        bool operator==(const FinalizeStreaming&) const = default;
    };
    struct StreamingAudioReady {
        std::filesystem::path audioURL;
        LiveHold live = {};
        bool operator==(const StreamingAudioReady&) const = default;
    };
    struct SystemStreamingPartial {
        std::string text;
        bool operator==(const SystemStreamingPartial&) const = default;
    };
    struct LocalStreamingEventReceived {
        LocalStreamingEvent event;
        bool operator==(const LocalStreamingEventReceived&) const = default;
    };
    struct LocalStreamingFinalized {
        std::string text;
        std::filesystem::path audioURL;
        double processingTime = 0;
        LiveHold live = {};
        bool operator==(const LocalStreamingFinalized&) const = default;
    };
    struct LocalStreamingTailCompleted {
        std::string text;
        std::filesystem::path audioURL;
        bool operator==(const LocalStreamingTailCompleted&) const = default;
    };
    struct ShowError {
        std::string message;
        bool operator==(const ShowError&) const = default;
    };
    // Actions without a payload.
    struct Task {
        bool operator==(const Task&) const = default;
    };
    struct HotKeyPressed {
        bool operator==(const HotKeyPressed&) const = default;
    };
    struct HotKeyReleased {
        bool operator==(const HotKeyReleased&) const = default;
    };
    struct StartRecording {
        bool operator==(const StartRecording&) const = default;
    };
    struct StopRecording {
        bool operator==(const StopRecording&) const = default;
    };
    struct Cancel {
        bool operator==(const Cancel&) const = default;
    };
    struct Discard {
        bool operator==(const Discard&) const = default;
    };
    struct ClearTranscriptionText {
        bool operator==(const ClearTranscriptionText&) const = default;
    };
    struct ModelMissing {
        bool operator==(const ModelMissing&) const = default;
    };
    struct CloudApiKeyMissing {
        bool operator==(const CloudApiKeyMissing&) const = default;
    };
    struct ClearError {
        bool operator==(const ClearError&) const = default;
    };

    using Action =
        std::variant<AudioLevelUpdated, TranscriptionResult, TranscriptionError,
                     EnhancementCompleted, EnhancementFailed, StreamingEvent, StreamingCompleted,
                     FinalizeStreaming, StreamingAudioReady, SystemStreamingPartial,
                     LocalStreamingEventReceived, LocalStreamingFinalized,
                     LocalStreamingTailCompleted, ShowError, Task, HotKeyPressed, HotKeyReleased,
                     StartRecording, StopRecording, Cancel, Discard, ClearTranscriptionText,
                     ModelMissing, CloudApiKeyMissing, ClearError>;

    enum class CancelID {
        metering,
        transcription,
        enhancement,
        clearText,
        clearError,
        streaming,
        streamingBuffers,
        streamingFinalize,
        localStreaming,
        localStreamingTail,
    };

    // Owners under which the dictation declares the chords its key handler may swallow.
    static constexpr std::string_view hotkeyGrabOwner = "dictationHotkey";
    static constexpr std::string_view escapeGrabOwner = "dictationEscape";
    // Shown on the overlay when the history could not be written, when a dictation's recording
    // could not be kept in Recordings (its entry is saved and names it where it waits), or both.
    static constexpr std::string_view historySaveFailedMessage =
        interfaceText("Could not save to history");
    static constexpr std::string_view recordingSaveFailedMessage =
        interfaceText("Could not save the recording");
    static constexpr std::string_view historyAndRecordingSaveFailedMessage =
        interfaceText("Could not save the history or the recording");

    // The reason given to the display-sleep inhibitor while recording.
    static constexpr std::string_view sleepReason = "Dictova Voice Recording";

    static Effect<Action> reduce(State& state, const Action& action,
                                 const Dependencies& dependencies);

    static Effect<Action> on(State&, const AudioLevelUpdated&, const Dependencies&);
    static Effect<Action> on(State&, const TranscriptionResult&, const Dependencies&);
    static Effect<Action> on(State&, const TranscriptionError&, const Dependencies&);
    static Effect<Action> on(State&, const EnhancementCompleted&, const Dependencies&);
    static Effect<Action> on(State&, const EnhancementFailed&, const Dependencies&);
    static Effect<Action> on(State&, const StreamingEvent&, const Dependencies&);
    static Effect<Action> on(State&, const StreamingCompleted&, const Dependencies&);
    static Effect<Action> on(State&, const FinalizeStreaming&, const Dependencies&);
    static Effect<Action> on(State&, const StreamingAudioReady&, const Dependencies&);
    static Effect<Action> on(State&, const SystemStreamingPartial&, const Dependencies&);
    static Effect<Action> on(State&, const LocalStreamingEventReceived&, const Dependencies&);
    static Effect<Action> on(State&, const LocalStreamingFinalized&, const Dependencies&);
    static Effect<Action> on(State&, const LocalStreamingTailCompleted&, const Dependencies&);
    static Effect<Action> on(State&, const ShowError&, const Dependencies&);
    static Effect<Action> on(State&, const Task&, const Dependencies&);
    static Effect<Action> on(State&, const HotKeyPressed&, const Dependencies&);
    static Effect<Action> on(State&, const HotKeyReleased&, const Dependencies&);
    static Effect<Action> on(State&, const StartRecording&, const Dependencies&);
    static Effect<Action> on(State&, const StopRecording&, const Dependencies&);
    static Effect<Action> on(State&, const Cancel&, const Dependencies&);
    static Effect<Action> on(State&, const Discard&, const Dependencies&);
    static Effect<Action> on(State&, const ClearTranscriptionText&, const Dependencies&);
    static Effect<Action> on(State&, const ModelMissing&, const Dependencies&);
    static Effect<Action> on(State&, const CloudApiKeyMissing&, const Dependencies&);
    static Effect<Action> on(State&, const ClearError&, const Dependencies&);

  private:
    static Effect<Action> handleTranscriptionResult(State& state, const std::string& text,
                                                    const std::filesystem::path& audioURL,
                                                    const Dependencies& dependencies);
    static Effect<Action> handleEnhancementCompleted(State& state,
                                                     const EnhancementCompleted& action,
                                                     const Dependencies& dependencies);
    static Effect<Action> finishTranscription(State& state, const std::string& text,
                                              double duration,
                                              const std::filesystem::path& audioURL,
                                              const Dependencies& dependencies);
};

std::ostream& operator<<(std::ostream& out, const TranscriptionFeature::State& state);

}  // namespace dictova
