// The Home tab: a trial dictation without the hotkey ("Try Voice Input"), the newest changelog
// entry, and the usage statistics, settings and model readiness the home sections show. The
// root feature answers its three navigation actions by switching tabs.
//
// A trial records through the recorder and transcribes with the selected on-device model, then
// applies the word rules and the Chinese conversion a dictation applies. It inserts nothing,
// enhances nothing, and leaves the history and the statistics alone.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <tuple>
#include <utility>
#include <variant>

#include "arch/Dependencies.h"
#include "arch/Describe.h"
#include "arch/Effect.h"
#include "arch/Shared.h"
#include "core/audio/Meter.h"
#include "core/common/InterfaceText.h"
#include "core/common/OneShotLatch.h"
#include "core/records/DictovaSettings.h"
#include "core/records/ModelBootstrapState.h"
#include "core/records/UsageStats.h"
#include "engines/whisper/WhisperEngine.h"
#include "features/shared/BindingAction.h"
#include "features/shared/SharedKeys.h"

namespace dictova {

// The start of the trial in progress. Its stop waits for the recorder to have started, or a
// quick stop would run before the start and leave the microphone on with nothing to stop it.
// It is no part of what the state shows: any two compare equal.
class TrialStart {
  public:
    // A start not yet returned.
    static TrialStart begin();

    // The start has returned, whichever way.
    void finish() const;
    // True once the start has returned (at once for a trial not started by a store);
    // false after `limit` or when `stop` came first.
    bool waitFor(std::chrono::milliseconds limit, std::stop_token stop) const;

    bool operator==(const TrialStart&) const { return true; }

  private:
    std::shared_ptr<OneShotLatch> latch_;
};

struct HomeFeature {
    enum class CancelID { tryTranscription, metering, task };

    struct State {
        // The same values the rest of the program holds; this feature only reads them.
        Shared<UsageStats> usageStats = dictova::usageStats();
        Shared<DictovaSettings> dictovaSettings = dictova::dictovaSettings();
        Shared<ModelBootstrapState> modelBootstrapState = dictova::modelBootstrapState();
        bool isRecording = false;
        bool isTranscribing = false;
        std::optional<std::string> tryResult;
        std::optional<std::string> tryError;
        Meter meter;
        std::optional<std::string> latestChangelog;
        bool showingFullChangelog = false;
        TrialStart trialStart;

        bool operator==(const State&) const = default;

        // A state over other values than the program's own (screenshots, view tests); the
        // program's documents are not even located.
        static State over(Shared<UsageStats> usageStats, Shared<DictovaSettings> settings,
                          Shared<ModelBootstrapState> modelBootstrapState) {
            return State{.usageStats = std::move(usageStats),
                         .dictovaSettings = std::move(settings),
                         .modelBootstrapState = std::move(modelBootstrapState),
                         .isRecording = false,
                         .isTranscribing = false,
                         .tryResult = std::nullopt,
                         .tryError = std::nullopt,
                         .meter = Meter{},
                         .latestChangelog = std::nullopt,
                         .showingFullChangelog = false,
                         .trialStart = {}};
        }

        static constexpr auto fields() {
            return std::tuple{
                field("usageStats", &State::usageStats),
                field("dictovaSettings", &State::dictovaSettings),
                field("modelBootstrapState", &State::modelBootstrapState),
                field("isRecording", &State::isRecording),
                field("isTranscribing", &State::isTranscribing),
                field("tryResult", &State::tryResult, FieldPrivacy::privateValue),
                field("tryError", &State::tryError),
                field("meter", &State::meter),
                field("latestChangelog", &State::latestChangelog),
                field("showingFullChangelog", &State::showingFullChangelog),
            };
        }
    };

    using Binding = BindingAction<State>;

    struct TryTranscriptionResult {
        std::string text;
        bool operator==(const TryTranscriptionResult&) const = default;
        static constexpr auto fields() {
            return std::tuple{
                field("text", &TryTranscriptionResult::text, FieldPrivacy::privateValue)};
        }
    };
    struct TryTranscriptionFailed {
        std::string message;
        bool operator==(const TryTranscriptionFailed&) const = default;
        static constexpr auto fields() {
            return std::tuple{field("message", &TryTranscriptionFailed::message)};
        }
    };
    struct MeterUpdated {
        Meter meter;
        bool operator==(const MeterUpdated&) const = default;
        static constexpr auto fields() { return std::tuple{field("meter", &MeterUpdated::meter)}; }
    };
    struct ChangelogLoaded {
        std::optional<std::string> text;
        bool operator==(const ChangelogLoaded&) const = default;
        static constexpr auto fields() { return std::tuple{field("text", &ChangelogLoaded::text)}; }
    };
    struct Task {
        bool operator==(const Task&) const = default;
    };
    // The tab was left: what its task started ends with it.
    struct TaskCancelled {
        bool operator==(const TaskCancelled&) const = default;
    };
    struct TryStartRecording {
        bool operator==(const TryStartRecording&) const = default;
    };
    struct TryStopRecording {
        bool operator==(const TryStopRecording&) const = default;
    };
    struct TryClear {
        bool operator==(const TryClear&) const = default;
    };
    struct NavigateToSettings {
        bool operator==(const NavigateToSettings&) const = default;
    };
    struct NavigateToStyle {
        bool operator==(const NavigateToStyle&) const = default;
    };
    struct NavigateToModelDownload {
        bool operator==(const NavigateToModelDownload&) const = default;
    };

    using Action =
        std::variant<Binding, TryTranscriptionResult, TryTranscriptionFailed, MeterUpdated,
                     ChangelogLoaded, Task, TaskCancelled, TryStartRecording, TryStopRecording,
                     TryClear, NavigateToSettings, NavigateToStyle, NavigateToModelDownload>;

    // The message of a trial whose text came out empty.
    static constexpr std::string_view noSpeechMessage = interfaceText("No speech detected");
    // How long a stop waits for its trial's start to return before it stops the recorder anyway.
    static constexpr std::chrono::seconds trialStartLimit{5};

    static Effect<Action> reduce(State& state, const Action& action,
                                 const Dependencies& dependencies);

    // The newest version's entry of the bundled changelog; none when the resource is missing,
    // unreadable or holds no version.
    static std::optional<std::string> loadLatestChangelog();

    // How a trial asks the Whisper engine to decode: detection when no output language is set,
    // greedy at temperature 0 with the usual fallback, timestamps on, blanks not suppressed.
    static WhisperDecodingOptions tryDecodingOptions(const std::optional<std::string>& language);
};

}  // namespace dictova
