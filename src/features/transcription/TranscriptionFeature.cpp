/*
 * Turns the dictation feature's actions into state changes and effects: a handler edits the state
 * at once and leaves slow work to an effect, whose results come back as further actions. A
 * dictation goes from StartRecording through StopRecording to a result action, perhaps an
 * enhancement, and then ends as a finished entry, a deleted recording or an abandoned one. The
 * state holds the facts of the current dictation, while those overtaken by a later start wait in
 * `earlierDictations` and are swapped in when an action of theirs arrives. The LiveDictation
 * handle made at the start is what ties later actions and effects to their dictation. An effect
 * and the step that cancels it must use the same cancel ID.
 */
#include "features/transcription/TranscriptionFeature.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <utility>

#include "arch/Dispatch.h"
#include "core/catalog/AIEnhancePrompts.h"
#include "core/catalog/AppCategory.h"
#include "core/catalog/CloudTranscriptionModelRegistry.h"
#include "core/hotkey/RecordingDecisionEngine.h"
#include "core/log/DictovaLog.h"
#include "core/records/Qwen3Model.h"
#include "core/rules/ChineseConverter.h"
#include "core/rules/ControlCharacters.h"
#include "core/rules/TextTrim.h"
#include "core/rules/WordRemappingApplier.h"
#include "core/rules/WordRemovalApplier.h"
#include "features/transcription/DictationText.h"
#include "features/transcription/TranscriptionEffects.h"

namespace dictova {
namespace {

using Feature = TranscriptionFeature;
using Action = Feature::Action;
using State = Feature::State;
using E = Effect<Action>;
using ID = Feature::CancelID;
using LiveEngine = Feature::LiveEngine;
using dictation::Clients;

// Label for a local model that is neither a Parakeet nor a Qwen3 one; the stop of a local
// streaming dictation appends " (Streaming)" to it.
constexpr std::string_view whisperLabel = "Whisper";
constexpr std::string_view systemRecognizerLabel = Transcript::systemRecognizerVendor;

const Logger& log() {
    return DictovaLog::transcription();
}

std::string lowercased(std::string text) {
    // std::tolower is undefined for negative values other than EOF, and a byte of UTF-8 text above
    // 127 can be negative as a plain char, so the lambda takes an unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Matches anywhere in the name and in any letter case, so "my-Parakeet-v1" counts as well as
// "parakeet".
bool isParakeetName(const std::string& model) {
    return lowercased(model).find("parakeet") != std::string::npos;
}

// Parakeet and "qwen3-" models are kept out even with streaming switched on: StartRecording then
// finds no live engine for them, and StopRecording transcribes the finished recording in one
// batch. Unlike the Parakeet test, the "qwen3-" prefix is case-sensitive.
bool localStreamingApplies(const DictovaSettings& settings) {
    return settings.transcriptionMode == "local" && settings.localStreamingEnabled &&
           !isParakeetName(settings.selectedModel) && !settings.selectedModel.starts_with("qwen3-");
}

// A vendor text the catalog does not know is returned as it stands, so the history entry still
// carries a name.
std::string cloudLabel(const std::string& vendorText) {
    if (const auto vendor = CloudTranscriptionVendors::fromRawValue(vendorText)) {
        return std::string(CloudTranscriptionVendors::displayName(*vendor));
    }
    return vendorText;
}

// The Parakeet test comes first and Whisper is the fallback, so a model name nobody recognises is
// labelled Whisper.
std::string localBatchLabel(const std::string& model) {
    if (isParakeetName(model)) {
        return "Parakeet";
    }
    if (qwen3ModelFromRawValue(model)) {
        return "Qwen3";
    }
    return std::string(whisperLabel);
}

std::string iso8601(Date date) {
    // floor rounds towards the past on both sides of 1970, where a bare cast would round towards
    // zero: -0.5 becomes -1 and prints as 1969-12-31T23:59:59Z instead of 1970-01-01T00:00:00Z.
    const auto seconds = static_cast<std::time_t>(std::floor(date.unix()));
    std::tm utc{};
    // gmtime_r fills the caller's own struct, whereas gmtime returns a shared buffer another
    // thread could overwrite. It yields UTC, which the literal Z in the format promises.
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// `format` must take exactly one double. snprintf cuts the result at 31 characters and the
// terminator, so a long number is shortened and does not run over the buffer.
std::string formatted(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Counts from the Date reference point, not from a steady clock's start, so a result may be
// compared only with another one made here. StopRecording converts both its times this way; what
// is finer than a MonotonicInstant tick is cut off.
MonotonicInstant instant(Date date) {
    return std::chrono::duration_cast<MonotonicInstant>(
        std::chrono::duration<double>(date.secondsSinceReferenceDate));
}

// Reads the settings at each call, so a change of the Chinese conversion setting during a
// dictation applies from the next text shown.
std::string convertIfNeeded(const State& state, const std::string& text) {
    if (DictationText::shouldConvertToTraditionalChinese(state.dictovaSettings.get())) {
        return ChineseConverter::toTraditional(text);
    }
    return text;
}

std::string trimmedBlanks(std::string_view text) {
    return std::string(text::trimBlanks(text));
}

// Resets what belongs to the dictation that ends. While a dictation records, the state holds
// its own, not that of an earlier one whose text or error arrives meanwhile.
void forgetDictation(State& state) {
    // Facts swapped in by `forDictation` bring their own isRecording, so an earlier dictation is
    // still cleared while the later one records. The guard matters for an action handled in place,
    // such as a live recogniser's error during the recording.
    if (state.isRecording) {
        return;
    }
    state.dictationMode.reset();
    state.liveEngine = LiveEngine::none;
    state.recordingURL.reset();
    state.live = {};
}

// What the dictation holds; a state that names none (made elsewhere) acts on whatever runs.
std::shared_ptr<dictation::LiveDictation> liveOf(const Feature::LiveHold& hold) {
    return hold.dictation ? hold.dictation : dictation::LiveDictation::unknown();
}
std::shared_ptr<dictation::LiveDictation> liveOf(const State& state) {
    return liveOf(state.live);
}

// Puts a dictation's own facts in the state's place, and the state's in theirs.
void exchangeFacts(State& state, Feature::DictationFacts& facts) {
    using std::swap;
    // The exchange is symmetric, so calling it twice restores both sides. A new per-dictation
    // field of State has to be swapped here too, or an earlier dictation's result would read and
    // overwrite the later one's value. The error, the last text and the finished IDs are not
    // swapped: they are shared by all dictations.
    swap(state.isRecording, facts.isRecording);
    swap(state.isTranscribing, facts.isTranscribing);
    swap(state.isPrewarming, facts.isPrewarming);
    swap(state.isEnhancing, facts.isEnhancing);
    swap(state.recordingStartTime, facts.recordingStartTime);
    swap(state.sourceAppBundleID, facts.sourceAppBundleID);
    swap(state.sourceAppName, facts.sourceAppName);
    swap(state.isStreaming, facts.isStreaming);
    swap(state.partialTranscriptText, facts.partialTranscriptText);
    swap(state.committedTextBuffer, facts.committedTextBuffer);
    swap(state.pendingStreamingAudioURL, facts.pendingStreamingAudioURL);
    swap(state.pendingStreamingLive, facts.pendingStreamingLive);
    swap(state.transcriptionMeta, facts.transcriptionMeta);
    swap(state.dictationMode, facts.dictationMode);
    swap(state.liveEngine, facts.liveEngine);
    swap(state.recordingURL, facts.recordingURL);
    swap(state.live, facts.live);
}

// Handles an action of the dictation `hold` names with `handle(earlier)`. A dictation that a
// later one started over has its own facts put in the state's place for the step, the later
// one's kept aside meanwhile, so that it ends with its own and leaves the later one's alone; it
// is forgotten once it has ended. A hold that names no dictation, or one this program did not
// see start, is about the dictation in the state. What an abandoned dictation still sends is
// dropped, and the recording it names deleted: nobody wants either any more.
template <class Handle>
E forDictation(State& state, const Feature::LiveHold& hold,
               const std::optional<std::filesystem::path>& recording, Handle handle) {
    // This test has to come before the lookup. Cancel empties the list, so a late result of an
    // abandoned dictation would not be found there and would be handled as if it belonged to the
    // dictation now in the state.
    if (hold.dictation && hold.dictation->isAbandoned()) {
        if (recording) {
            dictation::deleteRecording(*recording);
        }
        return E::none();
    }
    auto& list = state.earlierDictations;
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& facts) {
        // The null test keeps an unnamed hold from matching a listed dictation that has no handle
        // either.
        return hold.dictation && facts.live.dictation == hold.dictation;
    });
    if (found == list.end()) {
        return handle(false);
    }
    // An index is kept instead of the iterator, so the second exchange finds the entry even if the
    // list's storage moves while `handle` runs.
    const auto index = found - list.begin();
    exchangeFacts(state, list[index]);
    E effect = handle(true);
    // Must follow `handle` on this path, or the later dictation's facts would stay in the list and
    // the earlier one's in the state.
    exchangeFacts(state, list[index]);
    const auto& facts = list[index];
    // Ended means that no step is outstanding. With enhancement on, a transcription result clears
    // isTranscribing but sets isEnhancing, so the entry stays; EnhancementCompleted then clears
    // that flag and the entry goes.
    if (!facts.isTranscribing && !facts.isEnhancing && !facts.pendingStreamingAudioURL) {
        list.erase(list.begin() + index);
    }
    return effect;
}

// A dictation still being transcribed or enhanced when the next one starts (a tap-only start
// does not cancel it) goes on with its own facts, kept aside. A realtime one hears nothing more
// from its session, which the next start replaces: its event relay ends here, and one that waits
// for its text ends now with what it has (an upload of its recording when that is nothing); one
// whose recording is not handed over yet ends so when it is.
E setAsideDictationInFlight(State& state) {
    if (!state.isTranscribing && !state.isEnhancing) {
        return E::none();
    }
    // Swapping with freshly made facts moves the old dictation out and leaves default values in
    // the state, so nothing of it leaks into the one about to start.
    Feature::DictationFacts earlier;
    exchangeFacts(state, earlier);
    E effect = E::none();
    // StopRecording clears isStreaming but leaves liveEngine set, which is how a realtime
    // dictation that has already stopped is still recognised here.
    if (earlier.liveEngine == LiveEngine::cloudRealtime) {
        effect = E::cancel(ID::streaming);
        if (earlier.pendingStreamingAudioURL) {
            // Built before the pending fields are cleared, since it copies them. The action is
            // handled after the facts have joined the list, so `forDictation` finds them by the
            // hold and uses this dictation's committed text, not the new one's.
            const Feature::FinalizeStreaming finalize{*earlier.pendingStreamingAudioURL,
                                                      earlier.live};
            earlier.pendingStreamingAudioURL.reset();
            earlier.pendingStreamingLive = {};
            effect =
                E::merge(std::move(effect), E::cancel(ID::streamingFinalize), E::send(finalize));
        }
    }
    state.earlierDictations.push_back(std::move(earlier));
    return effect;
}

// Abandons the dictation together with what its live transcription had shown; answers the live
// engine that still runs, for the abandon effect to stop.
LiveEngine abandonLiveDictation(State& state) {
    // Read first, because the lines below clear isStreaming and `forgetDictation` resets
    // liveEngine. Callers must already have set isRecording to false: otherwise `forgetDictation`
    // returns early and the dictation's mode, recording and handle stay in the state.
    const LiveEngine running = state.isStreaming ? state.liveEngine : LiveEngine::none;
    state.isStreaming = false;
    state.partialTranscriptText.reset();
    state.committedTextBuffer.clear();
    state.pendingStreamingAudioURL.reset();
    state.pendingStreamingLive = {};
    state.transcriptionMeta.reset();
    forgetDictation(state);
    return running;
}

// Covers the effects of live transcription only. The transcription and enhancement IDs are left
// out, so Discard and a too short recording do not stop work that an earlier dictation still has
// under them.
E cancelLiveIdentifiers() {
    return E::merge(E::cancel(ID::streaming), E::cancel(ID::streamingBuffers),
                    E::cancel(ID::streamingFinalize), E::cancel(ID::localStreaming),
                    E::cancel(ID::localStreamingTail));
}

}  // namespace

bool TranscriptionFeature::StreamingEvent::operator==(const StreamingEvent& other) const {
    // Compared first so that the std::get below asks for the alternative the other event holds;
    // otherwise it would throw std::bad_variant_access.
    if (event.value.index() != other.event.value.index()) {
        return false;
    }
    return std::visit(
        [&]<class Case>(const Case& mine) {
            const Case& theirs = std::get<Case>(other.event.value);
            if constexpr (std::is_same_v<Case, RealtimeASREvent::SessionStarted>) {
                return mine.sessionId == theirs.sessionId;
            } else if constexpr (std::is_same_v<Case, RealtimeASREvent::Error>) {
                // Two errors are equal when kind and message agree; nothing else of them is
                // compared.
                return mine.error.kind() == theirs.error.kind() &&
                       mine.error.message() == theirs.error.message();
            } else if constexpr (std::is_same_v<Case, RealtimeASREvent::Disconnected>) {
                return true;
            } else {
                // Takes all remaining cases to have a `text`, so a new event case without one
                // fails to compile here until it gets a branch of its own.
                return mine.text == theirs.text;
            }
        },
        event.value);
}

std::ostream& operator<<(std::ostream& out, const TranscriptionFeature::State& state) {
    // The quotes keep an empty string, printed as '', apart from a missing one, printed as nil.
    auto text = [](const std::optional<std::string>& value) {
        return value ? "'" + *value + "'" : std::string("nil");
    };
    // A summary, not a full dump: the meta shows only whether it is set, the live engine appears
    // as its number and the earlier dictations as a count, so two different states can print
    // alike.
    out << "{recording " << state.isRecording << ", transcribing " << state.isTranscribing
        << ", prewarming " << state.isPrewarming << ", enhancing " << state.isEnhancing
        << ", streaming " << state.isStreaming << ", error " << text(state.error)
        << ", errorMessage " << text(state.errorMessage) << ", lastText "
        << text(state.lastTranscriptionText) << ", partial " << text(state.partialTranscriptText)
        << ", committed '" << state.committedTextBuffer << "', pendingURL "
        << (state.pendingStreamingAudioURL ? state.pendingStreamingAudioURL->string() : "nil")
        << ", app " << text(state.sourceAppBundleID) << "/" << text(state.sourceAppName)
        << ", meta " << (state.transcriptionMeta ? "set" : "nil") << ", mode "
        << text(state.dictationMode) << ", engine " << static_cast<int>(state.liveEngine)
        << ", recordingURL " << (state.recordingURL ? state.recordingURL->string() : "nil")
        << ", earlier " << state.earlierDictations.size() << "}";
    return out;
}

E TranscriptionFeature::reduce(State& state, const Action& action,
                               const Dependencies& dependencies) {
    return dispatch<TranscriptionFeature>(state, action, dependencies);
}

// MARK: start

E TranscriptionFeature::on(State& state, const Task&, const Dependencies& dependencies) {
    const Clients clients = Clients::from(dependencies);
    // The hot key monitor receives the Shared settings object itself, whereas the dictation
    // effects started later mostly get values copied from one reading of it.
    return E::merge(dictation::meteringEffect(clients).cancellable(ID::metering, true),
                    dictation::hotKeyMonitorEffect(clients, state.dictovaSettings),
                    dictation::warmUpEffect(clients));
}

E TranscriptionFeature::on(State& state, const AudioLevelUpdated& action, const Dependencies&) {
    state.meter = action.meter;
    return E::none();
}

E TranscriptionFeature::on(State& state, const HotKeyPressed&, const Dependencies&) {
    // Earlier dictations count too, because the state's own flags may be clear while one of them
    // is still being transcribed. Cancel is merged ahead of StartRecording: handled after it, it
    // would throw away the recording that this press starts.
    const bool processing =
        state.isTranscribing || state.isEnhancing || !state.earlierDictations.empty();
    return E::merge(processing ? E::send(Cancel{}) : E::none(), E::send(StartRecording{}));
}

E TranscriptionFeature::on(State& state, const HotKeyReleased&, const Dependencies&) {
    // A release can arrive with nothing recording, for instance when the press was refused because
    // no model was ready; there is then nothing to stop.
    return state.isRecording ? E::send(StopRecording{}) : E::none();
}

// Sent by StartRecording in place of a start; the dictation state stays as it was.
E TranscriptionFeature::on(State&, const ModelMissing&, const Dependencies&) {
    return E::none();
}

E TranscriptionFeature::on(State&, const CloudApiKeyMissing&, const Dependencies&) {
    return E::none();
}

E TranscriptionFeature::on(State& state, const StartRecording&, const Dependencies& dependencies) {
    const Clients clients = Clients::from(dependencies);
    // The two refusals come before any change to the state, so a refused start leaves a dictation
    // still in flight untouched and does not set isRecording.
    if (!state.modelBootstrapState.get().isModelReady) {
        return E::merge(E::send(ModelMissing{}), dictation::cancelSoundEffect(clients));
    }
    // One copy serves the whole step, so the engine choice and the effects built below agree on
    // their settings. `mode` refers into this copy and is valid only as long as it.
    const DictovaSettings settings = state.dictovaSettings.get();
    const std::string& mode = settings.transcriptionMode;
    if (mode == "cloud" && !state.isCloudApiKeySet.get()) {
        return E::merge(E::send(CloudApiKeyMissing{}), dictation::cancelSoundEffect(clients));
    }

    // Has to run before the first write below. It swaps out the whole set of facts, so a start
    // time or flag written earlier would leave with the old dictation.
    E aside = setAsideDictationInFlight(state);
    state.isRecording = true;
    const Date start = dependencies.now();
    state.recordingStartTime = start;
    if (const auto app = dependencies.get<FrontmostApplicationClient>().frontmostApplication()) {
        state.sourceAppBundleID = app->bundleIdentifier;
        state.sourceAppName = app->name;
    } else {
        // Another dictation's app would pick the wrong prompt category.
        state.sourceAppBundleID.reset();
        state.sourceAppName.reset();
    }
    // The output language is noted at the start, so a change of the setting during the dictation
    // does not alter what the history entry records.
    TranscriptionMeta meta;
    meta.pipelineStartTime = start;
    meta.language = settings.outputLanguage;
    state.transcriptionMeta = meta;

    // At most one live engine is chosen. With none, as for a cloud model that does not stream, the
    // audio is only recorded now and transcribed after the stop.
    LiveEngine engine = LiveEngine::none;
    if (mode == "system") {
        engine = LiveEngine::systemAnalyzer;
    } else if (localStreamingApplies(settings)) {
        engine = LiveEngine::localStreaming;
    } else if (mode == "cloud" &&
               CloudTranscriptionModelRegistry::isStreaming(settings.cloudTranscriptionModel)) {
        engine = LiveEngine::cloudRealtime;
    }
    const bool streaming = engine != LiveEngine::none;
    // StopRecording branches on isStreaming, so it is set only with a live engine. The buffer must
    // be empty: StreamingAudioReady takes any committed text as this dictation's and would
    // finalize at once with old words.
    if (streaming) {
        state.isStreaming = true;
        state.committedTextBuffer.clear();
        state.partialTranscriptText.reset();
    }
    // Kept for StopRecording, so that switching the mode in the settings while speaking does not
    // change how this recording is transcribed.
    state.dictationMode = mode;
    state.liveEngine = engine;
    // The recording's path is not known until the recorder stops, and an old one here would be
    // handed to a later cancel for deletion.
    state.recordingURL.reset();

    log().notice("Recording started at %s streaming=%{bool}d mode=%{public}s", iso8601(start),
                 streaming, mode);

    // The dictation's own hold on the recorder and its engine: the session reads the recorder
    // once this dictation's recording has started, and whatever an earlier dictation still
    // has to stop acts on its own hold, so nothing here waits for it.
    const auto live = dictation::LiveDictation::make();
    state.live = {live};
    E grab = E::merge(std::move(aside), dictation::escapeGrabEffect(clients, true));
    // Local streaming gets no startRecordingEffect; its own effect takes the sleep setting and the
    // handle instead. The other engines run beside the recorder effect built below.
    if (engine == LiveEngine::localStreaming) {
        return E::merge(std::move(grab), dictation::localStreamingEffect(
                                             clients, settings.preventSystemSleep,
                                             settings.outputLanguage, settings.selectedModel, live)
                                             .cancellable(ID::localStreaming, true));
    }
    E recorder = dictation::startRecordingEffect(clients, settings.preventSystemSleep, live);
    switch (engine) {
        case LiveEngine::systemAnalyzer: {
            // Live recognition falls back to en-US when no locale is set, whereas the batch path
            // in StopRecording answers a missing locale with `noLocaleEffect`.
            E session = dictation::systemStreamingEffect(
                clients, Locale(settings.systemTranscriptionLocale.value_or("en-US")), live);
            return E::merge(std::move(grab), std::move(recorder),
                            std::move(session).cancellable(ID::streaming, true));
        }
        case LiveEngine::cloudRealtime: {
            E session = dictation::cloudStreamingEffect(clients, settings.cloudTranscriptionVendor,
                                                        settings.cloudTranscriptionModel,
                                                        settings.outputLanguage, live);
            return E::merge(std::move(grab), std::move(recorder),
                            std::move(session).cancellable(ID::streaming, true));
        }
        // Local streaming has already returned above and is listed so that the switch names all
        // the engines; without an engine the recorder runs alone.
        case LiveEngine::localStreaming:
        case LiveEngine::none:
            break;
    }
    return E::merge(std::move(grab), std::move(recorder));
}

// MARK: cancel, discard, errors

E TranscriptionFeature::on(State& state, const Cancel&, const Dependencies& dependencies) {
    auto& earlier = state.earlierDictations;
    // With nothing in flight a cancel does nothing at all, not even play its sound.
    if (!state.isRecording && !state.isTranscribing && !state.isEnhancing && earlier.empty()) {
        return E::none();
    }
    // The facts are gathered before the resets below: isRecording and recordingURL are about to be
    // cleared, and the abandon effect needs both to choose between stopping the recorder and
    // deleting a file.
    dictation::AbandonFacts facts;
    facts.wasRecording = state.isRecording;
    facts.recordingURL = state.recordingURL;
    facts.playCancelSound = true;
    facts.live = liveOf(state);
    // A press while dictations are still transcribed throws their text away: the log says so,
    // or their words would vanish without a trace.
    const auto discarded =
        static_cast<long>(earlier.size()) + (state.isTranscribing || state.isEnhancing ? 1 : 0);
    // Two earlier dictations plus one being enhanced give 3. A cancel of a plain recording gives 0
    // and logs nothing, since no finished speech is lost.
    if (discarded > 0) {
        log().notice("Cancelled %ld dictation(s) still being transcribed; their text is discarded",
                     discarded);
    }
    for (const auto& ending : earlier) {
        if (ending.live.dictation) {
            facts.earlier.push_back(ending.live.dictation);
        }
        // Both fields can name the same file, because StreamingAudioReady sets the two together.
        // The path is then listed twice, which deletion allows for: a recording already gone is
        // fine.
        for (const auto& recording : {ending.recordingURL, ending.pendingStreamingAudioURL}) {
            if (recording) {
                facts.earlierRecordings.push_back(*recording);
            }
        }
    }
    earlier.clear();

    state.isTranscribing = false;
    state.isRecording = false;
    state.isPrewarming = false;
    state.isEnhancing = false;
    state.lastTranscriptionText.reset();
    // Comes after isRecording was cleared, as that helper requires, and completes `facts` before
    // they are copied into the abandon effect.
    facts.engine = abandonLiveDictation(state);

    const Clients clients = Clients::from(dependencies);
    // The clear-text timer goes too. Left over from a finished dictation, it would fire later and
    // wipe the partial text that the next one is showing.
    return E::merge(E::cancel(ID::transcription), E::cancel(ID::enhancement),
                    E::cancel(ID::clearText), cancelLiveIdentifiers(),
                    dictation::abandonEffect(clients, facts),
                    dictation::escapeGrabEffect(clients, false));
}

E TranscriptionFeature::on(State& state, const Discard&, const Dependencies& dependencies) {
    // Only a running recording can be discarded. Earlier dictations and their transcription or
    // enhancement go on, which is the difference from Cancel.
    if (!state.isRecording) {
        return E::none();
    }
    // The defaults fit here: wasRecording is true, so the recorder is stopped, and no cancel sound
    // is asked for.
    dictation::AbandonFacts facts;
    facts.live = liveOf(state);
    state.isRecording = false;
    state.isPrewarming = false;
    state.lastTranscriptionText.reset();
    facts.engine = abandonLiveDictation(state);

    const Clients clients = Clients::from(dependencies);
    return E::merge(cancelLiveIdentifiers(), dictation::abandonEffect(clients, facts),
                    dictation::escapeGrabEffect(clients, false));
}

E TranscriptionFeature::on(State& state, const TranscriptionError& action,
                           const Dependencies& dependencies) {
    return forDictation(state, action.live, action.audioURL, [&](bool earlier) {
        state.isTranscribing = false;
        state.isPrewarming = false;
        // The error is not among the swapped facts, so an earlier dictation's failure shows in the
        // state even while a later one records.
        state.error = action.error;
        if (action.audioURL) {
            dictation::deleteRecording(*action.audioURL);
        }
        // Together with the cleared isTranscribing this ends the dictation, and `forDictation`
        // then drops it from the list if it was an earlier one.
        forgetDictation(state);
        // Escape is the recording dictation's to cancel: an earlier dictation's failure, or a
        // live recogniser failing while the recording goes on, leaves its grab.
        return earlier || state.isRecording
                   ? E::none()
                   : dictation::escapeGrabEffect(Clients::from(dependencies), false);
    });
}

E TranscriptionFeature::on(State& state, const ShowError& action,
                           const Dependencies& dependencies) {
    state.errorMessage = action.message;
    // The message lasts three seconds unless something clears it sooner; ClearError removes only
    // the message and leaves `error` as it is.
    return dictation::delayedSendEffect(Clients::from(dependencies), std::chrono::seconds(3),
                                        ClearError{})
        .cancellable(ID::clearError, true);
}

E TranscriptionFeature::on(State& state, const ClearError&, const Dependencies&) {
    state.errorMessage.reset();
    return E::none();
}

E TranscriptionFeature::on(State& state, const ClearTranscriptionText&, const Dependencies&) {
    state.lastTranscriptionText.reset();
    state.partialTranscriptText.reset();
    return E::none();
}

// MARK: stop

E TranscriptionFeature::on(State& state, const StopRecording&, const Dependencies& dependencies) {
    // Cleared first because the short-recording path calls `abandonLiveDictation`, which keeps the
    // dictation's facts while isRecording is set.
    state.isRecording = false;
    const DictovaSettings settings = state.dictovaSettings.get();
    const Date now = dependencies.now();
    // Without a start time the log shows a duration of 0, and the context below goes to the
    // decision with no start time at all, not with a made-up one.
    const double duration =
        state.recordingStartTime ? now.secondsSince(*state.recordingStartTime) : 0;
    RecordingDecisionEngine::Context context;
    context.hotkey = settings.hotkey;
    context.minimumKeyTime = settings.minimumKeyTime;
    if (state.recordingStartTime) {
        context.recordingStartTime = instant(*state.recordingStartTime);
    }
    // Start and stop go through the same conversion, so their distance is the real one: a start at
    // 100.0 and a stop at 100.2 lie 0.2 seconds apart for the decision.
    context.currentTime = instant(now);
    const auto decision = RecordingDecisionEngine::decide(context);
    const std::string decisionName =
        decision == RecordingDecisionEngine::Decision::discardShortRecording
            ? "discardShortRecording"
            : "proceedToTranscription";
    log().notice(
        "Recording stopped duration=%ss start=%s stop=%s decision=%s minimumKeyTime=%s "
        "hotkeyHasKey=%{bool}d",
        formatted("%.3f", duration),
        state.recordingStartTime ? iso8601(*state.recordingStartTime) : std::string("nil"),
        iso8601(now), decisionName, formatted("%.2f", settings.minimumKeyTime),
        settings.hotkey.key.has_value());

    const Clients clients = Clients::from(dependencies);
    // Built once and moved into the one effect that is returned. Each path below includes it, so
    // the Escape grab taken at the start is given up however the recording ends; a new path has to
    // include it too.
    E dropEscape = dictation::escapeGrabEffect(clients, false);
    // Taken before anything is abandoned, because `forgetDictation` empties state.live and the
    // abandon effect would then get the unknown dictation instead of this one.
    const auto live = liveOf(state);

    // A recording judged too short is dropped before isTranscribing is set, so no transcription is
    // waited for. The cancel sound is left off, as on Discard.
    if (decision == RecordingDecisionEngine::Decision::discardShortRecording) {
        dictation::AbandonFacts facts;
        facts.live = live;
        facts.engine = abandonLiveDictation(state);
        log().notice("Discarding short recording per decision %s", decisionName);
        return E::merge(cancelLiveIdentifiers(), dictation::abandonEffect(clients, facts),
                        std::move(dropEscape));
    }

    // From here until a result or an error arrives, this flag marks the dictation as in flight: a
    // new start sets it aside, and a new press of the hot key cancels it.
    state.isTranscribing = true;
    state.error.reset();
    // The mode noted at the start wins over the setting. A recording begun in "cloud" is still
    // sent to the cloud if the user has since chosen "local"; the setting serves only when no mode
    // was noted.
    const std::string mode = state.dictationMode.value_or(settings.transcriptionMode);
    auto& meta = state.transcriptionMeta;

    // Reached when no live engine ran: nothing has been transcribed yet, so the processing time
    // starts at the stop.
    if (!state.isStreaming) {
        if (mode == "system") {
            if (!settings.systemTranscriptionLocale) {
                return E::merge(
                    std::move(dropEscape),
                    dictation::noLocaleEffect(clients, live).cancellable(ID::transcription));
            }
            if (meta) {
                meta->asrVendor = std::string(systemRecognizerLabel);
                meta->asrStartTime = now;
            }
            return E::merge(std::move(dropEscape),
                            dictation::systemBatchEffect(
                                clients, Locale(*settings.systemTranscriptionLocale), live)
                                .cancellable(ID::transcription));
        }
        // Catches "local" and any mode text that is neither "system" nor "cloud". It is the one
        // path that sets isPrewarming; the result or the error clears it.
        if (mode != "cloud") {
            state.isPrewarming = true;
            if (meta) {
                meta->asrVendor = localBatchLabel(settings.selectedModel);
                meta->asrModel = settings.selectedModel;
                meta->asrStartTime = now;
            }
            return E::merge(std::move(dropEscape),
                            dictation::localBatchEffect(clients, settings.outputLanguage,
                                                        settings.selectedModel, live)
                                .cancellable(ID::transcription));
        }
        if (meta) {
            meta->asrVendor = cloudLabel(settings.cloudTranscriptionVendor);
            meta->asrModel = settings.cloudTranscriptionModel;
            meta->asrStartTime = now;
        }
        return E::merge(std::move(dropEscape),
                        dictation::cloudBatchEffect(clients, settings.cloudTranscriptionVendor,
                                                    settings.cloudTranscriptionModel,
                                                    settings.outputLanguage, live)
                            .cancellable(ID::transcription));
    }

    // Cleared while liveEngine stays set. A cancel from now on reports no running engine, yet a
    // new start can still tell that this was a realtime dictation.
    state.isStreaming = false;
    switch (state.liveEngine) {
        case LiveEngine::localStreaming:
            // No asrStartTime is set, because LocalStreamingFinalized brings its own processing
            // time.
            if (meta) {
                meta->asrVendor = std::string(whisperLabel) + " (Streaming)";
                meta->asrModel = settings.selectedModel;
            }
            return E::merge(std::move(dropEscape), E::cancel(ID::localStreaming),
                            dictation::localStreamingStopEffect(clients, settings.outputLanguage,
                                                                settings.selectedModel,
                                                                settings.aiEnhanceEnabled, live)
                                .cancellable(ID::transcription));
        case LiveEngine::systemAnalyzer:
            // The live guess is taken off the screen while the stop effect fetches the final text.
            state.partialTranscriptText.reset();
            if (meta) {
                meta->asrVendor = std::string(systemRecognizerLabel);
                // This engine listened from the start of the recording, so its processing time is
                // counted from there and includes the speaking.
                meta->asrStartTime = state.recordingStartTime;
            }
            return E::merge(
                std::move(dropEscape), E::cancel(ID::streaming),
                dictation::systemStreamingStopEffect(clients, live).cancellable(ID::transcription));
        case LiveEngine::cloudRealtime:
        case LiveEngine::none:
            break;
    }
    // Waiting for text begins only when StreamingAudioReady arrives. A path left here would make
    // the next committed segment finalize the dictation with the wrong recording.
    state.pendingStreamingAudioURL.reset();
    if (meta) {
        meta->asrVendor = cloudLabel(settings.cloudTranscriptionVendor);
        meta->asrModel = settings.cloudTranscriptionModel;
        meta->asrStartTime = state.recordingStartTime;
    }
    // Unlike the two engines above, the streaming effect is not cancelled: it still has to deliver
    // the last committed segment, which StreamingAudioReady may wait for. FinalizeStreaming ends
    // it later.
    return E::merge(
        std::move(dropEscape),
        dictation::cloudStreamingStopEffect(clients, live).cancellable(ID::transcription));
}

// MARK: streaming

E TranscriptionFeature::on(State& state, const StreamingEvent& action, const Dependencies&) {
    return std::visit(
        [&]<class Case>(const Case& event) -> E {
            if constexpr (std::is_same_v<Case, RealtimeASREvent::SessionStarted>) {
                log().notice("Streaming session started: %{public}s", event.sessionId);
                return E::none();
            } else if constexpr (std::is_same_v<Case, RealtimeASREvent::PartialTranscript>) {
                // A partial is shown but not stored, so the next one replaces it. With "Hello "
                // committed, the partials "wor" and "world" show as "Hello wor" and then "Hello
                // world".
                state.partialTranscriptText =
                    convertIfNeeded(state, state.committedTextBuffer + event.text);
                return E::none();
            } else if constexpr (std::is_same_v<Case, RealtimeASREvent::CommittedTranscript>) {
                // Segments are joined as they come, with no space added. The buffer keeps the
                // recogniser's own characters and only the shown copy is converted; the final text
                // is converted in `handleTranscriptionResult`.
                state.committedTextBuffer += event.text;
                const std::string shown = convertIfNeeded(state, state.committedTextBuffer);
                state.partialTranscriptText = shown;
                log().notice("Streaming committed segment: %ld chars, total: %ld",
                             static_cast<long>(DictationText::characterCount(event.text)),
                             static_cast<long>(DictationText::characterCount(shown)));
                // A pending path means that the recording has stopped and only the text was
                // missing, so the first segment to arrive ends the wait.
                if (state.pendingStreamingAudioURL) {
                    // Path and hold are copied out before the state's are cleared, since the
                    // action needs both.
                    const auto url = *state.pendingStreamingAudioURL;
                    const auto live = std::exchange(state.pendingStreamingLive, {});
                    state.pendingStreamingAudioURL.reset();
                    // The grace timer has to be stopped. If it fired as well, its
                    // FinalizeStreaming would find the buffer already emptied and upload the
                    // recording for a second transcription.
                    return E::merge(E::cancel(ID::streamingFinalize),
                                    E::send(FinalizeStreaming{url, live}));
                }
                return E::none();
            } else if constexpr (std::is_same_v<Case, RealtimeASREvent::Error>) {
                // An error does not end the dictation, as the recording goes on. If nothing has
                // been committed by the time it is finalized, the recording is uploaded instead.
                log().error("Streaming error: %{public}s", event.error.errorDescription());
                return E::none();
            } else {
                log().notice("Streaming disconnected");
                return E::none();
            }
        },
        action.event.value);
}

E TranscriptionFeature::on(State& state, const StreamingAudioReady& action,
                           const Dependencies& dependencies) {
    return forDictation(state, action.live, action.audioURL, [&](bool earlier) {
        // From now on the path is known, so a cancel can pass it on for deletion.
        state.recordingURL = action.audioURL;
        const FinalizeStreaming finalize{action.audioURL, action.live};
        // A later dictation's start ended this one's session: nothing more will come to wait
        // for, and the grace timer running, if any, is the later one's.
        if (earlier) {
            return E::send(finalize);
        }
        // Text is already there, so the dictation finalizes without waiting for more.
        if (!state.committedTextBuffer.empty()) {
            return E::merge(E::cancel(ID::streamingFinalize), E::send(finalize));
        }
        // Nothing committed yet: either the next committed segment or the grace timer finalizes,
        // whichever comes first.
        state.pendingStreamingAudioURL = action.audioURL;
        state.pendingStreamingLive = action.live;
        return dictation::finalizeTimerEffect(Clients::from(dependencies), finalize)
            .cancellable(ID::streamingFinalize);
    });
}

E TranscriptionFeature::on(State& state, const FinalizeStreaming& action,
                           const Dependencies& dependencies) {
    return forDictation(state, action.live, action.audioURL, [&](bool earlier) {
        // Copied before the buffer is cleared, which must happen now so that the next dictation
        // does not start with these words.
        const std::string text = state.committedTextBuffer;
        state.committedTextBuffer.clear();
        state.partialTranscriptText.reset();
        // Nothing waits any more. Left set after a grace time that ran out, the next realtime
        // dictation's first committed segment would end that dictation while the user still
        // speaks.
        state.pendingStreamingAudioURL.reset();
        state.pendingStreamingLive = {};
        const Clients clients = Clients::from(dependencies);
        // The dictation's own session is closed; the session effect running now is a later
        // dictation's when one has started since, and stays.
        const auto live = liveOf(action.live);
        E endSession = earlier ? E::none() : E::cancel(ID::streaming);
        if (!text.empty()) {
            log().notice("Streaming finalized with %ld chars",
                         static_cast<long>(DictationText::characterCount(text)));
            // isTranscribing stays set until StreamingCompleted is handled. That keeps an earlier
            // dictation in the list in between, so the action finds its own start time, app and
            // meta again.
            return E::merge(std::move(endSession), dictation::disconnectEffect(clients, live),
                            E::send(StreamingCompleted{text, action.audioURL, action.live}));
        }
        // No text came, so the recording itself is transcribed. isTranscribing stays set here as
        // well, and the outcome arrives later as an action of the same dictation.
        const DictovaSettings settings = state.dictovaSettings.get();
        return E::merge(std::move(endSession), dictation::batchFallbackEffect(
                                                   clients, settings.cloudTranscriptionVendor,
                                                   settings.cloudTranscriptionModel,
                                                   settings.outputLanguage, action.audioURL, live)
                                                   .cancellable(ID::transcription));
    });
}

E TranscriptionFeature::on(State& state, const StreamingCompleted& action,
                           const Dependencies& dependencies) {
    return forDictation(state, action.live, action.audioURL, [&](bool) {
        return handleTranscriptionResult(state, action.text, action.audioURL, dependencies);
    });
}

E TranscriptionFeature::on(State& state, const SystemStreamingPartial& action,
                           const Dependencies&) {
    // Replaces the shown text whole and leaves committedTextBuffer alone; an empty text removes
    // the line, so no blank one is shown.
    if (action.text.empty()) {
        state.partialTranscriptText.reset();
    } else {
        state.partialTranscriptText = convertIfNeeded(state, action.text);
    }
    return E::none();
}

E TranscriptionFeature::on(State& state, const LocalStreamingEventReceived& action,
                           const Dependencies&) {
    const LocalStreamingEvent& event = action.event;
    switch (event.kind) {
        case LocalStreamingEvent::Kind::confirmedText:
            // Assigned, not appended as for the cloud events: the text of this event stands for
            // all that has been confirmed so far.
            state.committedTextBuffer = event.text;
            state.partialTranscriptText = convertIfNeeded(state, event.text);
            log().debug("[LocalStreaming] Confirmed: %ld chars",
                        static_cast<long>(DictationText::characterCount(event.text)));
            break;
        case LocalStreamingEvent::Kind::partialText:
            // A space joins the parts, so confirmed "Hello" and partial "world" show as "Hello
            // world"; with nothing confirmed it is left out, so the line does not begin with a
            // blank.
            state.partialTranscriptText =
                convertIfNeeded(state, state.committedTextBuffer.empty()
                                           ? event.text
                                           : state.committedTextBuffer + " " + event.text);
            break;
        case LocalStreamingEvent::Kind::currentDecodingText:
            // Text still being decoded is shown only while nothing better is, so it does not
            // replace confirmed or partial text.
            if (!state.partialTranscriptText || state.partialTranscriptText->empty()) {
                state.partialTranscriptText = convertIfNeeded(state, event.text);
            }
            break;
        case LocalStreamingEvent::Kind::error:
            log().error("[LocalStreaming] Error: %s", event.text);
            break;
    }
    return E::none();
}

E TranscriptionFeature::on(State& state, const LocalStreamingFinalized& action,
                           const Dependencies& dependencies) {
    return forDictation(state, action.live, action.audioURL, [&](bool) {
        // Set before the shared result handling, which computes a processing time only when there
        // is none yet.
        if (state.transcriptionMeta) {
            state.transcriptionMeta->asrProcessingTime = action.processingTime;
        }
        return handleTranscriptionResult(state, action.text, action.audioURL, dependencies);
    });
}

E TranscriptionFeature::on(State& state, const LocalStreamingTailCompleted& action,
                           const Dependencies& dependencies) {
    // A tail arrives apart from the main text and skips its handling, so the clean-up is repeated
    // here in the same order: control characters, removals, remappings, conversion. Trimming comes
    // last because a removal can leave blanks at the ends.
    const DictovaSettings settings = state.dictovaSettings.get();
    std::string text = text::withoutControlCharacters(action.text);
    if (settings.wordRemovalsEnabled) {
        text = WordRemovalApplier::apply(text, settings.wordRemovals);
    }
    text = WordRemappingApplier::apply(text, settings.wordRemappings);
    text = trimmedBlanks(convertIfNeeded(state, text));
    // The rules may leave nothing, and then neither the shown text nor the history is touched.
    if (text.empty()) {
        return E::none();
    }
    // The addition belongs to the dictation whose recording it came from.
    const bool ownsLastText = state.finishedAudioURL && *state.finishedAudioURL == action.audioURL;
    // Extended only if the last finished dictation is the one this audio belongs to. If another
    // has finished since, the text on display is that one's and stays as it is.
    if (state.lastTranscriptionText && ownsLastText) {
        *state.lastTranscriptionText += " " + text;
    }
    // Without ownership no ID is passed, as finishedTranscriptID then names another dictation's
    // entry.
    const std::optional<Uuid> id =
        ownsLastText ? state.finishedTranscriptID : std::optional<Uuid>();
    return dictation::tailDeltaEffect(Clients::from(dependencies), text, id,
                                      state.transcriptionHistory);
}

// MARK: results

E TranscriptionFeature::on(State& state, const TranscriptionResult& action,
                           const Dependencies& dependencies) {
    return forDictation(state, action.live, action.audioURL, [&](bool) {
        return handleTranscriptionResult(state, action.text, action.audioURL, dependencies);
    });
}

E TranscriptionFeature::handleTranscriptionResult(State& state, const std::string& received,
                                                  const std::filesystem::path& audioURL,
                                                  const Dependencies& dependencies) {
    // Every engine's and vendor's text arrives here before it is typed or stored.
    const std::string raw = text::withoutControlCharacters(received);
    // Cleared before any of the exits below, since `forDictation` drops an earlier dictation only
    // once its flags are down.
    state.isTranscribing = false;
    state.isPrewarming = false;
    const Date now = dependencies.now();
    auto& meta = state.transcriptionMeta;
    // A time brought by the engine is kept. For a recording from second 0 to 4 with the text at
    // second 5, a batch transcription counts from the stop and gives 1 second, while the system
    // and cloud live engines count from the start and give 5.
    if (meta && !meta->asrProcessingTime && meta->asrStartTime) {
        meta->asrProcessingTime = now.secondsSince(*meta->asrStartTime);
    }
    const Clients clients = Clients::from(dependencies);
    // Tested on the text as heard, before removals and remappings could change the words of the
    // command.
    if (DictationText::isForceQuitCommand(raw)) {
        log().fault("Force quit voice command recognized; terminating Dictova.");
        forgetDictation(state);
        return dictation::forceQuitEffect(clients, audioURL);
    }
    // Nothing will be typed or stored, so no history entry will refer to the file and it is
    // deleted.
    auto dropRecording = [&] {
        dictation::deleteRecording(audioURL);
        forgetDictation(state);
        return E::none();
    };
    if (raw.empty()) {
        return dropRecording();
    }
    const double duration =
        state.recordingStartTime ? now.secondsSince(*state.recordingStartTime) : 0;
    log().info("Raw transcription: '%s'", raw);

    const DictovaSettings settings = state.dictovaSettings.get();
    std::string text = raw;
    // With the scratchpad focused the text passes as heard: removals, remappings and the Chinese
    // conversion are all skipped.
    if (state.isRemappingScratchpadFocused.get()) {
        log().info("Scratchpad focused; skipping word modifications");
    } else {
        // The order matters: remappings see the text after the removals, and the conversion comes
        // last. A remapping therefore has to match unconverted text, and what it inserts is
        // converted too.
        if (settings.wordRemovalsEnabled) {
            const std::string removed = WordRemovalApplier::apply(text, settings.wordRemovals);
            if (removed != text) {
                // Counts the enabled rules, not the words that were removed.
                const auto enabled =
                    std::count_if(settings.wordRemovals.begin(), settings.wordRemovals.end(),
                                  [](const auto& rule) { return rule.isEnabled; });
                log().info("Applied %ld word removal(s)", static_cast<long>(enabled));
            }
            text = removed;
        }
        const std::string remapped = WordRemappingApplier::apply(text, settings.wordRemappings);
        if (remapped != text) {
            log().info("Applied %ld word remapping(s)",
                       static_cast<long>(settings.wordRemappings.size()));
        }
        text = remapped;
        if (DictationText::shouldConvertToTraditionalChinese(settings)) {
            const std::string converted = ChineseConverter::toTraditional(text);
            if (converted != text) {
                log().info("Applied S→T Chinese conversion");
            }
            text = converted;
        }
    }
    // Tested again because the rules can use up everything: if "um" was all that was said and a
    // removal rule matches it, there is nothing left to type.
    if (text.empty()) {
        return dropRecording();
    }

    // Empty both when enhancement is off and when the stored provider name is unknown; either way
    // the dictation finishes with the text as it is.
    const auto provider = settings.aiEnhanceEnabled
                              ? AIProviders::fromRawValue(settings.aiEnhanceProvider)
                              : std::nullopt;
    if (!provider) {
        if (meta) {
            meta->wasEnhanced = false;
        }
        return finishTranscription(state, text, duration, audioURL, dependencies);
    }

    // The app noted when the recording started decides the category, not the one in front now. The
    // view points into the state's own string and is used only during this call.
    const AppCategory category = AppCategories::fromBundleIdentifier(
        state.sourceAppBundleID ? std::optional<std::string_view>(*state.sourceAppBundleID)
                                : std::nullopt);
    const std::string categoryName(rawValue(category));
    std::optional<std::string> customPrompt;
    // A category without an entry leaves customPrompt empty, and find does not add one to the map
    // as operator[] would.
    if (auto it = settings.aiEnhanceCategoryPrompts.find(categoryName);
        it != settings.aiEnhanceCategoryPrompts.end()) {
        customPrompt = it->second;
    }
    std::string prompt;
    std::string vendor;
    std::string model;
    switch (*provider) {
        case AIProvider::local:
            prompt = AIEnhancePrompts::localModelSystemPrompt(settings.outputLanguage, category,
                                                              customPrompt);
            vendor = "Local";
            model = settings.aiEnhanceLocalModelId;
            break;
        case AIProvider::appleIntelligence:
            prompt = AIEnhancePrompts::compactSystemPrompt(settings.outputLanguage, category,
                                                           customPrompt);
            // No model is named for this provider, so the history entry gets an empty model name.
            vendor = "Apple Intelligence";
            break;
        default:
            prompt =
                AIEnhancePrompts::systemPrompt(settings.outputLanguage, category, customPrompt);
            vendor = std::string(AIProviders::displayName(*provider));
            model = settings.aiEnhanceModel;
            break;
    }
    DictovaLog::aiEnhance().debug("Resolved category: %{public}s from bundleID: %{private}s",
                                  categoryName, state.sourceAppBundleID.value_or("nil"));
    if (customPrompt) {
        DictovaLog::aiEnhance().debug("Using custom prompt for category: %{public}s", categoryName);
    }
    // The AI fields are filled on this path only. rawAsrText is the text after the word rules and
    // before the enhancement, so the two stages can be compared later.
    if (meta) {
        meta->rawAsrText = text;
        meta->aiVendor = vendor;
        meta->aiModel = model;
        meta->aiContext = categoryName;
        meta->aiPrompt = prompt;
        meta->aiStartTime = now;
    }
    // Takes over from isTranscribing, which was cleared above. Without it the dictation would look
    // finished, and an earlier one would be dropped from the list before its enhancement came
    // back.
    state.isEnhancing = true;
    // Shows the unenhanced text while the user waits.
    state.lastTranscriptionText = text;
    // A cancel during the enhancement needs the path to delete the recording.
    state.recordingURL = audioURL;

    E enhancement;
    // liveOf(state) gives the right handle for an earlier dictation as well, because its facts are
    // in the state during this step. The answer carries it back to `forDictation`.
    switch (*provider) {
        case AIProvider::appleIntelligence:
            enhancement = dictation::appleIntelligenceEnhanceEffect(clients, text, prompt, duration,
                                                                    audioURL, liveOf(state));
            break;
        case AIProvider::local:
            enhancement =
                dictation::localLLMEnhanceEffect(clients, settings.aiEnhanceLocalModelId, text,
                                                 duration, audioURL, prompt, liveOf(state));
            break;
        default:
            enhancement =
                dictation::cloudEnhanceEffect(clients, *provider, text, duration, audioURL,
                                              settings.aiEnhanceModel, prompt, liveOf(state));
            break;
    }
    return std::move(enhancement).cancellable(ID::enhancement);
}

E TranscriptionFeature::on(State& state, const EnhancementCompleted& action,
                           const Dependencies& dependencies) {
    return forDictation(state, action.live, action.audioURL, [&](bool) {
        return handleEnhancementCompleted(state, action, dependencies);
    });
}

E TranscriptionFeature::handleEnhancementCompleted(State& state, const EnhancementCompleted& action,
                                                   const Dependencies& dependencies) {
    state.isEnhancing = false;
    if (state.transcriptionMeta) {
        state.transcriptionMeta->wasEnhanced = true;
        // Measured from the moment the request was built; without a start time the field stays
        // empty.
        if (state.transcriptionMeta->aiStartTime) {
            state.transcriptionMeta->aiProcessingTime =
                dependencies.now().secondsSince(*state.transcriptionMeta->aiStartTime);
        }
    }
    // The model's answer is new text from outside, so it is stripped of control characters just as
    // the recogniser's was.
    const std::string enhanced = text::withoutControlCharacters(action.enhanced);
    // An empty answer falls back to the text that was sent, so the user's words are not lost.
    std::string text = enhanced.empty() ? action.raw : enhanced;
    // The text was converted before it was sent, but the model may answer in simplified
    // characters, so the conversion runs again on its answer.
    if (DictationText::shouldConvertToTraditionalChinese(state.dictovaSettings.get())) {
        const std::string converted = ChineseConverter::toTraditional(text);
        if (converted != text) {
            DictovaLog::aiEnhance().info("Re-applied S→T Chinese conversion after AI Enhance");
        }
        text = converted;
    }
    DictovaLog::aiEnhance().info("Enhancement done: %ld → %ld chars",
                                 static_cast<long>(DictationText::characterCount(action.raw)),
                                 static_cast<long>(DictationText::characterCount(text)));
    return finishTranscription(state, text, action.duration, action.audioURL, dependencies);
}

E TranscriptionFeature::on(State& state, const EnhancementFailed& action,
                           const Dependencies& dependencies) {
    return forDictation(state, action.live, action.audioURL, [&](bool) {
        // A failed enhancement still finishes the dictation. `raw` has been through the word rules
        // already and is used without further change.
        state.isEnhancing = false;
        if (state.transcriptionMeta) {
            state.transcriptionMeta->wasEnhanced = false;
        }
        DictovaLog::aiEnhance().info("Enhancement failed; using raw text (%ld chars)",
                                     static_cast<long>(DictationText::characterCount(action.raw)));
        return finishTranscription(state, action.raw, action.duration, action.audioURL,
                                   dependencies);
    });
}

E TranscriptionFeature::finishTranscription(State& state, const std::string& text, double duration,
                                            const std::filesystem::path& audioURL,
                                            const Dependencies& dependencies) {
    state.lastTranscriptionText = text;
    const Date now = dependencies.now();
    Transcript entry;
    entry.id = dependencies.uuid();
    entry.timestamp = now;
    entry.text = text;
    entry.audioPath = audioURL;
    entry.duration = duration;
    entry.sourceAppBundleID = state.sourceAppBundleID;
    entry.sourceAppName = state.sourceAppName;
    // Binds to the state's meta without copying it, so the fields have to be read before the reset
    // below.
    if (const auto& meta = state.transcriptionMeta) {
        entry.language = meta->language;
        entry.asrVendor = meta->asrVendor;
        entry.asrModel = meta->asrModel;
        entry.asrProcessingTime = meta->asrProcessingTime;
        entry.rawAsrText = meta->rawAsrText;
        entry.wasEnhanced = meta->wasEnhanced;
        entry.aiVendor = meta->aiVendor;
        entry.aiModel = meta->aiModel;
        entry.aiContext = meta->aiContext;
        entry.aiPrompt = meta->aiPrompt;
        entry.aiProcessingTime = meta->aiProcessingTime;
        if (meta->pipelineStartTime) {
            // Counted from the start of the recording, so it includes the speaking: 5 seconds of
            // speech whose text is ready 2 seconds later gives 7.
            entry.totalProcessingTime = now.secondsSince(*meta->pipelineStartTime);
        }
    }
    // While a recording runs, the meta in the state is that recording's and must survive for its
    // own entry.
    if (!state.isRecording) {
        state.transcriptionMeta.reset();
    }
    forgetDictation(state);
    // These two name the last finished dictation. LocalStreamingTailCompleted compares the path to
    // learn whether its addition belongs to this entry, so they must be set together.
    state.finishedTranscriptID = entry.id;
    state.finishedAudioURL = audioURL;

    // Longer texts stay on display longer: 1.5 seconds plus 0.03 for each character, so 50
    // characters stay for 3 seconds.
    const auto delay = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(
        1.5 + 0.03 * static_cast<double>(DictationText::characterCount(text))));
    const Clients clients = Clients::from(dependencies);
    // This step only builds the entry; the finish effect inserts it into the history and pastes
    // it, so it is given the shared history and not a copy. The timer has its own ID, so a cancel
    // can stop it separately.
    return E::merge(dictation::finishEffect(clients, entry, audioURL, state.dictovaSettings,
                                            state.transcriptionHistory, state.usageStats)
                        .cancellable(ID::transcription),
                    dictation::delayedSendEffect(clients, delay, ClearTranscriptionText{})
                        .cancellable(ID::clearText));
}

}  // namespace dictova
