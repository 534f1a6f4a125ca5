/*
 * Runs the voice trial of the Home tab and loads the newest changelog entry. Starting a trial
 * launches the recorder and the level meter as parallel effects. Stopping it ends the meter, waits
 * for the recorder's start to be over, then stops the recorder, transcribes the file, applies the
 * user's word rules and sends a result or a failure back to the reducer. The two effects meet in
 * the latch inside state.trialStart, so a start has to come before its stop. The navigation
 * actions change nothing here.
 */
#include "features/home/HomeFeature.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "arch/IdleWait.h"
#include "arch/Overloaded.h"
#include "clients/recording/RecordingClient.h"
#include "clients/sound_effects/SoundEffectsClient.h"
#include "clients/transcription/TranscriptionClient.h"
#include "core/catalog/ChangelogParser.h"
#include "core/files/Resources.h"
#include "core/log/DictovaLog.h"
#include "core/rules/ChineseConverter.h"
#include "core/rules/WordRemappingApplier.h"
#include "core/rules/WordRemovalApplier.h"
#include "features/transcription/DictationText.h"

namespace dictova {

namespace {

using Feature = HomeFeature;
using State = Feature::State;
using Action = Feature::Action;
using FX = Effect<Action>;

const Logger& log() {
    return DictovaLog::home();
}

// Returns a long to match the %ld in the log format.
long characters(std::string_view text) {
    return static_cast<long>(DictationText::characterCount(text));
}

// The error code overload keeps a failed removal from throwing, so a file that is already gone or
// locked does not turn a finished trial into a failed one.
void deleteRecording(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

// What a trial takes from the settings when it stops; later changes do not reach it.
struct TrialSettings {
    std::optional<std::string> outputLanguage;
    std::string selectedModel;
    bool wordRemovalsEnabled = false;
    std::vector<WordRemoval> wordRemovals;
    std::vector<WordRemapping> wordRemappings;
    bool convertToTraditional = false;
};

TrialSettings trialSettings(const DictovaSettings& settings) {
    // A trial always runs on the device, so it converts as a local dictation would, whatever
    // mode the dictation is set to.
    DictovaSettings local = settings;
    // The change is made to a copy that is read just for the conversion choice; the other values
    // below come from the settings as given.
    local.transcriptionMode = "local";
    return {settings.outputLanguage,      settings.selectedModel,
            settings.wordRemovalsEnabled, settings.wordRemovals,
            settings.wordRemappings,      DictationText::shouldConvertToTraditionalChinese(local)};
}

// The order matters: remappings see the text after the removals, and the conversion comes last so
// that it also covers words a remapping put in. Remappings have no switch here and run each time.
// The result can be empty, which the caller reports as no speech.
std::string postProcessed(std::string text, const TrialSettings& settings) {
    if (settings.wordRemovalsEnabled) {
        text = WordRemovalApplier::apply(text, settings.wordRemovals);
    }
    text = WordRemappingApplier::apply(text, settings.wordRemappings);
    if (settings.convertToTraditional) {
        text = ChineseConverter::toTraditional(text);
    }
    return text;
}

FX taskEffect() {
    return FX::run([](Send<Action> send, std::stop_token stop) {
        auto entry = Feature::loadLatestChangelog();
        // Reading the changelog is not interrupted by a cancel, so the result is dropped here if
        // one came meanwhile.
        if (!stop.stop_requested()) {
            send(Feature::ChangelogLoaded{std::move(entry)});
        }
    });
}

FX tryStartRecordingEffect(const SoundEffectsClient& sounds, const RecordingClient& recording,
                           TrialStart started) {
    return FX::run([sounds, recording, started](Send<Action>, std::stop_token) {
        // Opens the latch when the effect ends, also when one of the calls below throws. Otherwise
        // the stop effect would wait out its full time limit for a start that is already over.
        struct FinishAtEnd {
            const TrialStart& started;
            ~FinishAtEnd() { started.finish(); }
        } finishAtEnd{started};
        sounds.play(SoundEffect::startRecording);
        recording.startRecording();
    });
}

FX meteringEffect(const RecordingClient& recording) {
    return FX::run([recording](Send<Action> send, std::stop_token stop) {
               auto levels = recording.observeAudioLevel();
               // The loop ends when the stream yields no further level. The check inside drops a
               // level that arrives together with a cancel, so the meter does not move after the
               // recording has stopped.
               while (auto meter = levels->next(stop)) {
                   if (stop.stop_requested()) {
                       return;
                   }
                   send(Feature::MeterUpdated{*meter});
               }
           })
        .cancellable(Feature::CancelID::metering, true);
}

FX tryStopRecordingEffect(const SoundEffectsClient& sounds, const RecordingClient& recording,
                          const TranscriptionClient& transcription, TrialSettings settings,
                          TrialStart started) {
    return FX::run([sounds, recording, transcription, settings = std::move(settings), started](
                       Send<Action> send, std::stop_token stop) {
               // A recorder that has not started yet would start after this stop and stay on.
               if (!started.waitFor(Feature::trialStartLimit, stop)) {
                   if (stop.stop_requested()) {
                       return;
                   }
                   log().error("Try Voice Input: the recorder did not start in time");
               }
               sounds.play(SoundEffect::stopRecording);
               const std::filesystem::path file = recording.stopRecording();
               const auto options = Feature::tryDecodingOptions(settings.outputLanguage);
               std::string text;
               try {
                   text = transcription.transcribe(
                       file, settings.selectedModel, options, [](const Progress&) {}, stop);
               } catch (const std::exception& error) {
                   // From stopRecording on, this effect has to delete the file, so the failure
                   // path does it before anything else. The message is sent unless the trial was
                   // cancelled, since a cancelled transcription may also end up here.
                   deleteRecording(file);
                   if (!stop.stop_requested()) {
                       send(Feature::TryTranscriptionFailed{error.what()});
                   }
                   return;
               }
               text = postProcessed(std::move(text), settings);
               // Comes before the check for a cancel, so a cancelled trial leaves no recording
               // behind.
               deleteRecording(file);
               if (stop.stop_requested()) {
                   return;
               }
               // Tested after the word rules, so a text they have emptied also counts as no speech
               // instead of showing a blank result.
               if (text.empty()) {
                   send(Feature::TryTranscriptionFailed{std::string(Feature::noSpeechMessage)});
               } else {
                   send(Feature::TryTranscriptionResult{std::move(text)});
               }
           })
        .cancellable(Feature::CancelID::tryTranscription);
}

}  // namespace

// Each trial gets a latch of its own. Reusing one would let the stop of a second trial pass at
// once, because the first trial had already opened it.
TrialStart TrialStart::begin() {
    TrialStart start;
    start.latch_ = std::make_shared<OneShotLatch>();
    return start;
}

// Copies of a TrialStart share the latch, so a call on the effect's copy releases a wait on
// another copy. One made without begin() has no latch, and the call does nothing.
void TrialStart::finish() const {
    if (latch_) {
        latch_->open();
    }
}

bool TrialStart::waitFor(std::chrono::milliseconds limit, std::stop_token stop) const {
    // Without a latch no start is pending, so there is nothing to wait for.
    if (!latch_) {
        return true;
    }
    // Only the start, another effect, ends this wait.
    IdleWait idle;
    return latch_->waitFor(limit, stop);
}

std::optional<std::string> HomeFeature::loadLatestChangelog() {
    const auto text = Resources::readResource("changelog", "md");
    // A missing resource gives an empty value, which still travels in ChangelogLoaded and clears
    // the entry in the state.
    if (!text) {
        return std::nullopt;
    }
    return ChangelogParser::latestEntry(*text);
}

WhisperDecodingOptions HomeFeature::tryDecodingOptions(const std::optional<std::string>& language) {
    WhisperDecodingOptions options;
    options.task = WhisperDecodingOptions::Task::transcribe;
    options.language = language;
    options.strategy = WhisperDecodingOptions::Strategy::greedy;
    options.temperature = 0.0f;
    // In Whisper decoding this is the step for retries: a passage that fails the entropy or log
    // probability threshold is decoded again at a higher temperature, so 0.0 is followed by 0.2
    // and then 0.4. bestOf matters for those retries, as it counts the candidates sampled above
    // zero.
    options.temperatureIncrement = 0.2f;
    options.bestOf = 5;
    options.timestamps = true;
    options.suppressBlank = false;
    options.entropyThreshold = 2.4f;
    options.logProbThreshold = -1.0f;
    options.noSpeechThreshold = 0.6f;
    return options;
}

Effect<Action> HomeFeature::reduce(State& state, const Action& action,
                                   const Dependencies& dependencies) {
    return std::visit(
        Overloaded{
            [&](const Binding& binding) {
                binding.apply(state);
                return FX::none();
            },
            [&](const TryTranscriptionResult& result) {
                state.isTranscribing = false;
                state.tryResult = result.text;
                // The log gets the length of the text, not what was said.
                log().notice("Try Voice Input: transcription complete (%ld chars)",
                             characters(result.text));
                return FX::none();
            },
            [&](const TryTranscriptionFailed& failed) {
                state.isTranscribing = false;
                state.tryError = failed.message;
                log().error("Try Voice Input failed: %s", failed.message);
                return FX::none();
            },
            [&](const MeterUpdated& updated) {
                state.meter = updated.meter;
                return FX::none();
            },
            [&](const ChangelogLoaded& loaded) {
                state.latestChangelog = loaded.text;
                return FX::none();
            },
            [&](const Task&) { return taskEffect().cancellable(CancelID::task, true); },
            [&](const TaskCancelled&) { return FX::cancel(CancelID::task); },
            [&](const TryStartRecording&) {
                // Without a model the trial does not begin: no field changes, and the action sent
                // instead is left to the parent feature to answer.
                if (!state.modelBootstrapState.get().isModelReady) {
                    return FX::send(NavigateToModelDownload{});
                }
                state.isRecording = true;
                state.tryResult.reset();
                state.tryError.reset();
                log().notice("Try Voice Input: recording started");
                // Has to be set before the effects are built, because the start effect captures a
                // copy and the later stop takes its own from the state; both must share this
                // latch.
                state.trialStart = TrialStart::begin();
                const auto recording = dependencies.get<RecordingClient>();
                return FX::merge(tryStartRecordingEffect(dependencies.get<SoundEffectsClient>(),
                                                         recording, state.trialStart),
                                 meteringEffect(recording));
            },
            [&](const TryStopRecording&) {
                // Ignores a stop without a running trial. A second stop in a row ends here too,
                // since the first one cleared isRecording, so one recording is not transcribed
                // twice.
                if (!state.isRecording) {
                    return FX::none();
                }
                state.isRecording = false;
                state.isTranscribing = true;
                TrialSettings settings = trialSettings(state.dictovaSettings.get());
                log().notice("Try Voice Input: recording stopped, starting transcription");
                // The meter's stream is cancelled right away, without waiting for the
                // transcription that runs beside it.
                return FX::merge(FX::cancel(CancelID::metering),
                                 tryStopRecordingEffect(dependencies.get<SoundEffectsClient>(),
                                                        dependencies.get<RecordingClient>(),
                                                        dependencies.get<TranscriptionClient>(),
                                                        std::move(settings), state.trialStart));
            },
            [&](const TryClear&) {
                // Clears what is shown and nothing else; a trial that is still recording or
                // transcribing goes on and can fill these fields again.
                state.tryResult.reset();
                state.tryError.reset();
                return FX::none();
            },
            [&](const NavigateToSettings&) { return FX::none(); },
            [&](const NavigateToStyle&) { return FX::none(); },
            [&](const NavigateToModelDownload&) { return FX::none(); },
        },
        action);
}

}  // namespace dictova
