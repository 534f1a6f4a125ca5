/*
 * Builds the effects that carry a dictation through: they start the recorder and a live engine,
 * stop both, turn the recording into text, enhance it, and store and paste the result. Code in a
 * builder's body runs when the effect is built, while the lambda given to E::run does the work
 * later and reports by sending actions. The effects of one dictation meet in a shared
 * LiveDictation, which says whose recorder and session a stop may touch. A stop road first stops
 * the recorder, then obtains the text and sends one result that names the recording, or deletes
 * that file if the effect was cancelled. Two registries outlive single effects: one orders the
 * Escape grabs, the other makes a tail addition wait until its main text is in.
 */
#include "features/transcription/TranscriptionEffects.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "clients/keychain/StoredApiKey.h"
#include "core/catalog/CloudTranscriptionModelRegistry.h"
#include "core/catalog/LocalLLMModelInfo.h"
#include "core/common/ErrorCause.h"
#include "core/hotkey/HotKeyProcessor.h"
#include "core/hotkey/KeyEventBackend.h"
#include "core/hotkey/LoneModifierMask.h"
#include "core/log/DictovaLog.h"
#include "features/transcription/DictationText.h"
#include "features/transcription/WaitingRecordings.h"

namespace dictova::dictation {
namespace {

using namespace std::chrono_literals;
using E = Effect<Action>;
using Feature = TranscriptionFeature;

const Logger& log() {
    return DictovaLog::transcription();
}
const Logger& aiLog() {
    return DictovaLog::aiEnhance();
}

std::string formatSeconds(double seconds) {
    char text[32];
    // snprintf cuts at the buffer's size, so an odd value cannot overrun it; 1.234 becomes "1.23".
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

// A signed long to suit the %ld of the log lines, which give the length of a dictation instead of
// its words.
long count(std::string_view text) {
    return static_cast<long>(DictationText::characterCount(text));
}

// Sends the effect's one result; when the dictation was cancelled meanwhile, the recording
// it holds is deleted instead, since nothing else will.
void deliver(const Send<Action>& send, const std::stop_token& stop, Action action,
             const std::filesystem::path& recording) {
    // Until it is sent, the action is the sole carrier of the recording's path to the state, so
    // dropping it without deleting the file would leave the audio behind. An empty path deletes
    // nothing.
    if (stop.stop_requested()) {
        deleteRecording(recording);
        return;
    }
    send(std::move(action));
}

// Stops the recorder while it serves `live` (sleep allowed again, with the stop sound when
// asked) and answers the recording; an empty path when the recorder serves another dictation.
std::filesystem::path stopOwnRecorder(const Clients& clients, LiveDictation& live, bool stopSound) {
    return live.stopRecorder([&] {
        // This body runs only while the recorder serves `live`. A late stop of an abandoned
        // dictation therefore neither lets the machine sleep nor plays a sound during the next
        // recording.
        clients.sleepManagement.allowSleep();
        if (stopSound) {
            clients.soundEffect.play(SoundEffect::stopRecording);
        }
        return clients.recording.stopRecording();
    });
}

// The common opening of the stop roads, once the dictation's own recorder start is made: sleep
// allowed again, the stop sound, the recorder stopped, while the recorder serves this
// dictation (else an empty path).
std::filesystem::path stopOpening(const Clients& clients, LiveDictation& live,
                                  std::stop_token stop) {
    // The answer is not needed: when the wait is cut short or the recorder was not started,
    // stopOwnRecorder() still has to run, since it also closes the dictation to a start that comes
    // later.
    live.waitForRecorder(std::move(stop));
    return stopOwnRecorder(clients, live, true);
}

// Starts the recorder for `live` unless it was abandoned first; answers whether it did.
bool startRecorder(const Clients& clients, LiveDictation& live, bool preventSleep) {
    return live.startRecorder(
        [&] {
            // Sleep is held off before the recorder starts, so there is no moment of recording in
            // which the machine may doze off.
            if (preventSleep) {
                clients.sleepManagement.preventSleep(std::string(Feature::sleepReason));
            }
            clients.recording.startRecording();
        },
        [&] { deleteRecording(clients.recording.stopRecording()); });
}

// The system recogniser session a stop or cancel of `live` ends: the one it started (none when
// its start made none), which `held` answers; for a dictation this program did not see start,
// whichever runs.
template <class Held>
std::optional<SystemASRStreamingSession> systemTarget(const Clients& clients,
                                                      const LiveDictation& live, Held held) {
    // `held` decides whether to wait: the stop effect passes systemSession(), which waits for the
    // start effect, and the cancel road passes adoptedSystemSession(), which does not.
    if (live.isKnown()) {
        return held();
    }
    // A session made of the client's own calls, so the caller can finish or cancel it like an
    // adopted one.
    SystemASRStreamingSession current;
    current.feed = clients.systemTranscription.feedBuffer;
    current.finish = clients.systemTranscription.stopStreaming;
    current.cancel = clients.systemTranscription.cancelStreaming;
    return current;
}

// The realtime session a commit or disconnect of `live` acts on: the one it started, which
// `held` answers, and none when its start made none; null (the client's current one) for a
// dictation this program did not see start.
template <class Held>
std::optional<std::shared_ptr<RealtimeASREventStream>> realtimeTarget(const LiveDictation& live,
                                                                      Held held) {
    // Callers must test the optional, not the pointer inside it. An unknown dictation gives an
    // optional holding null, and the client is called with that null; a known one without a
    // session gives an empty optional, and no call is made.
    if (!live.isKnown()) {
        return std::shared_ptr<RealtimeASREventStream>();
    }
    if (auto session = held()) {
        return session;
    }
    return std::nullopt;
}

void disconnectRealtime(const Clients& clients, const LiveDictation& live) {
    // Asks for the adopted session without waiting, so a start that is still connecting does not
    // hold this up; such a start disconnects its own session if the dictation was abandoned.
    if (const auto session = realtimeTarget(live, [&] { return live.adoptedRealtimeSession(); })) {
        clients.streamingTranscription.disconnect(*session);
    }
}

// Escape grabs follow the reducer's decisions: a grab decided earlier that runs late is dropped,
// so an abandoned dictation's release of Escape never undoes the grab of the one after it.
struct EscapeGrabs {
    std::mutex mutex;
    // The number of the latest decision, drawn while an effect is being built. `applied` is the
    // number of the latest one carried out; both are guarded by the mutex.
    std::uint64_t decided = 0;
    std::uint64_t applied = 0;
};

EscapeGrabs& escapeGrabs() {
    static EscapeGrabs* grabs = new EscapeGrabs();  // NOLINT: as above
    return *grabs;
}

std::string describeError(const std::exception& error) {
    return error.what();
}

// Answers true to swallow the event.
bool handleHotKeyInputEvent(const std::shared_ptr<HotKeyProcessor>& processorBox,
                            const InputEvent& event, const Shared<DictovaSettings>& settingsValue,
                            const KeyEventMonitorClient& monitor, const Send<Action>& send) {
    HotKeyProcessor& processor = *processorBox;
    // While isSettingHotKey() is true, events pass through and the processor sees none of them, so
    // the keys being chosen do not start or cancel a dictation.
    if (isSettingHotKey().get()) {
        return false;
    }
    // Read afresh for each event, so a changed hotkey, double-tap choice or minimum time applies
    // from the next event on, without installing the monitor again.
    const DictovaSettings settings = settingsValue.get();
    processor.hotkey = settings.hotkey;
    processor.useDoubleTapOnly = settings.useDoubleTapOnly;
    processor.minimumKeyTime = settings.minimumKeyTime;

    if (const KeyEvent* key = event.keyEvent()) {
        // A bare Escape with the processor idle still sends Cancel, because a dictation may be
        // going on that the processor does not track. The event is not swallowed, so the
        // application in front receives it too.
        if (key->key == Key::escape && key->modifiers.isEmpty() &&
            processor.state() == HotKeyProcessor::State::idle()) {
            send(Feature::Cancel{});
            return false;
        }
        // Copied before process() runs, because that call moves the state on and
        // maskTapAfterStep() needs the state from before the step along with its output.
        const HotKeyProcessor::State before = processor.state();
        const auto output = processor.process(*key);
        if (auto mask = maskTapAfterStep(processorBox, before, *key, output)) {
            monitor.maskLoneModifier(std::move(*mask));
        }
        if (!output) {
            // The step asked for nothing, yet the hotkey's own chord is still swallowed, so that
            // repeats of a held key do not type into the application in front. A hotkey made of
            // modifiers alone has no key and passes through here.
            return key->key.has_value() && processor.hotkey.key.has_value() &&
                   *key->key == *processor.hotkey.key &&
                   key->modifiers == processor.hotkey.modifiers;
        }
        switch (*output) {
            case HotKeyProcessor::Output::startRecording: {
                // A start that ends in the double-tap lock records hands-free and sends
                // StartRecording; another start is a press that a release will end, and sends
                // HotKeyPressed.
                if (processor.state() == HotKeyProcessor::State::doubleTapLock()) {
                    send(Feature::StartRecording{});
                } else {
                    send(Feature::HotKeyPressed{});
                }
                // A press of modifiers alone is let through, as other shortcuts need it, unless
                // the hotkey works by double tap only; a press with a key is swallowed.
                return settingsValue.get().useDoubleTapOnly || key->key.has_value();
            }
            case HotKeyProcessor::Output::stopRecording:
                send(Feature::HotKeyReleased{});
                return false;
            case HotKeyProcessor::Output::cancel:
                send(Feature::Cancel{});
                // The key that cancels is swallowed, while the one that discards passes: a discard
                // can come from an ordinary shortcut the user is typing, which must still work.
                return true;
            case HotKeyProcessor::Output::discard:
                send(Feature::Discard{});
                return false;
        }
        return false;
    }
    // A click can end a recording but not start one here, and it always reaches the application it
    // was meant for.
    if (const auto output = processor.processMouseClick()) {
        if (*output == HotKeyProcessor::Output::discard) {
            send(Feature::Discard{});
        } else if (*output == HotKeyProcessor::Output::cancel) {
            send(Feature::Cancel{});
        }
    }
    return false;
}

void declareHotkeyGrab(const KeyEventMonitorClient& monitor, const HotKey& hotkey) {
    std::vector<ChordGrab> chords;
    if (auto grab = chordGrabFor(hotkey)) {
        chords.push_back(*grab);
    }
    // Sent even when chordGrabFor() finds no chord: after a change to a hotkey without one, the
    // empty list takes the place of the grab declared for the former hotkey.
    monitor.setSwallowableChords(std::string(Feature::hotkeyGrabOwner), std::move(chords));
}

// Stops the dictation's recorder, first, so the microphone is off at once, and deletes the
// recording; then ends the live engine the dictation started, without waiting for a start of it
// still under way (that start ends its own session when it comes). Local streaming reads the
// recorder's buffers until they end, which the recorder's stop brings.
void stopRecorderAndEngine(const Clients& clients, LiveDictation& live, LiveEngine engine) {
    deleteRecording(stopOwnRecorder(clients, live, false));
    switch (engine) {
        case LiveEngine::localStreaming:
            // Runs only while the local run is this dictation's, so a run claimed by a later one
            // goes on. The result is dropped, as a cancelled dictation wants no text.
            live.endLocalRun([&] {
                clients.transcription.stopStreamingTranscription(
                    decodingOptions(std::nullopt, true));
            });
            break;
        case LiveEngine::systemAnalyzer: {
            // Cancelled, not stopped: nobody wants what the session still holds.
            const auto session =
                systemTarget(clients, live, [&] { return live.adoptedSystemSession(); });
            try {
                // Empty when the start effect has not handed its session over. That effect then
                // finds the dictation abandoned when it tries to, and cancels the session itself.
                if (session) {
                    session->cancel();
                }
            } catch (const std::exception&) {
                // The recorder is stopped all the same.
            }
            break;
        }
        case LiveEngine::cloudRealtime:
            disconnectRealtime(clients, live);
            break;
        case LiveEngine::none:
            break;
    }
}

std::optional<std::string> apiKey(const Clients& clients, const std::string& account) {
    return storedApiKey(clients.keychain, account);
}

// The vendor named in the settings and its stored key, for a batch upload; a vendor this build
// does not know reads to the user like a missing key, since the key is what they can mend.
struct CloudUpload {
    CloudTranscriptionVendor vendor;
    std::string key;
};

// Meant to be called inside the transcription passed to transcribeAndDeliver(), so that both
// throws reach the user as an ordinary transcription failure and the recording's path is delivered
// with it.
CloudUpload cloudUpload(const Clients& clients, const std::string& vendorText) {
    const auto vendor = CloudTranscriptionVendors::fromRawValue(vendorText);
    if (!vendor) {
        throw CloudTranscriptionError::noApiKey();
    }
    auto key = apiKey(clients, CloudTranscriptionVendors::keychainAccount(*vendor));
    if (!key) {
        throw CloudTranscriptionError::noApiKey();
    }
    return {*vendor, std::move(*key)};
}

// Runs one transcription of the finished recording and sends its text, or its failure in the
// words the user reads; `failureFormat` says in the log which road failed.
template <class Transcribe>
void transcribeAndDeliver(const Send<Action>& send, const std::stop_token& stop,
                          const std::filesystem::path& url,
                          const std::shared_ptr<LiveDictation>& live,
                          std::string_view failureFormat, Transcribe transcribe) {
    try {
        // Key lookups and uploads inside `transcribe` are covered by this try as well. Both
        // outcomes go through deliver(), so the recording is either handed on with the result or
        // deleted.
        auto text = transcribe();
        deliver(send, stop, Feature::TranscriptionResult{std::move(text), url, {live}}, url);
    } catch (const std::exception& error) {
        log().error(failureFormat, describeError(error));
        deliver(send, stop, Feature::TranscriptionError{describeError(error), url, {live}}, url);
        // A keyring that cannot be asked is not a missing key: the user is told which it is.
        if (const auto* keyring = dynamic_cast<const KeychainError*>(&error);
            keyring && !stop.stop_requested()) {
            // Sent in addition to the TranscriptionError above, and only by an effect still
            // wanted.
            send(Feature::ShowError{std::string(keyring->summary())});
        }
    }
}

// The first ".gguf" file of a model folder, in name order.
std::optional<std::filesystem::path> firstGguf(const std::filesystem::path& folder) {
    std::error_code error;
    std::vector<std::filesystem::path> files;
    // The error-code forms are used so that a missing or unreadable folder ends the loop instead
    // of throwing; the caller takes that like a folder without a model.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() == ".gguf") {
            files.push_back(it->path());
        }
    }
    // An error part way through also answers none, even if files were found before it: the list
    // may be incomplete, and the choice would then depend on where reading broke off.
    if (error || files.empty()) {
        return std::nullopt;
    }
    // A directory is listed in no fixed order, so the smallest path is taken to get the same file
    // each time: "a.gguf" before "b.gguf".
    return *std::min_element(files.begin(), files.end());
}

struct FinishRegistry {
    std::mutex mutex;
    std::condition_variable_any changed;
    // How many finish effects are under way for each transcript id. An id without an entry has
    // none, which is the very condition waitForFinish() waits for.
    std::map<std::string, int> running;
};

FinishRegistry& finishRegistry() {
    static FinishRegistry* registry = new FinishRegistry();  // NOLINT: lives to process exit
    return *registry;
}

// Hands the recorder's buffers to `consume` on a thread of its own, from the moment the
// recording has started until the buffers end, `consume` answers false, or the forwarder is
// stopped: by the effect's cancellation, or when it goes out of scope. `consume` gets each
// buffer with its number, counted from 1; `onEnd` hears how many buffers were handed over.
class BufferForwarder {
  public:
    BufferForwarder(const Clients& clients, std::shared_ptr<LiveDictation> live,
                    std::stop_token effectStop, std::string startLine,
                    std::function<bool(AudioBuffer&, long)> consume,
                    std::function<void(long)> onEnd)
        : thread_([clients, live, startLine = std::move(startLine), consume = std::move(consume),
                   onEnd = std::move(onEnd)](std::stop_token token) {
              log().info("%{public}s", startLine);
              // The forwarder may be built before the recorder has started, and observing starts
              // after that. A dictation whose recorder was not started, or a stop during the wait,
              // ends the thread without calling `onEnd`.
              if (!live->waitForRecorder(token)) {
                  return;
              }
              auto buffers = clients.recording.observeAudioBuffers();
              long handed = 0;
              while (auto buffer = buffers->next(token)) {
                  // The first buffer is number 1 while `handed` is still 0. A refused buffer is
                  // not counted, and a refusal skips `onEnd`, which is for a stream that ran out.
                  if (!consume(*buffer, handed + 1)) {
                      return;
                  }
                  ++handed;
              }
              onEnd(handed);
          }),
          forward_(std::move(effectStop),
                   std::function<void()>([this] { thread_.request_stop(); })) {}

  private:
    // The order of these two members matters. The callback may fire while it is being constructed,
    // if the effect is already cancelled, so the thread it stops must exist by then. On
    // destruction the callback goes first, and then the jthread requests a stop and joins, so
    // `consume` does not run after the forwarder is gone.
    std::jthread thread_;
    std::stop_callback<std::function<void()>> forward_;
};

}  // namespace

void deleteRecording(const std::filesystem::path& recording) {
    // A file already gone, or the empty path of a stop that recorded nothing, is no failure here.
    std::error_code ignored;
    std::filesystem::remove(recording, ignored);
}

Clients Clients::from(const Dependencies& dependencies) {
    // Filled by position: the order of these calls must follow the order of the fields in Clients.
    return Clients{
        dependencies.get<TranscriptionClient>(),
        dependencies.get<RecordingClient>(),
        dependencies.get<PasteboardClient>(),
        dependencies.get<KeyEventMonitorClient>(),
        dependencies.get<SoundEffectsClient>(),
        dependencies.get<SleepManagementClient>(),
        dependencies.get<TranscriptPersistenceClient>(),
        dependencies.get<AIEnhanceClient>(),
        dependencies.get<LocalLLMClient>(),
        dependencies.get<AppleIntelligenceClient>(),
        dependencies.get<KeychainClient>(),
        dependencies.get<CloudTranscriptionClient>(),
        dependencies.get<StreamingTranscriptionClient>(),
        dependencies.get<SystemTranscriptionClient>(),
        dependencies.get<ApplicationTerminatorClient>(),
        dependencies.clock(),
    };
}

WhisperDecodingOptions decodingOptions(const std::optional<std::string>& outputLanguage,
                                       bool streaming) {
    WhisperDecodingOptions options;
    options.language = outputLanguage;
    options.task = WhisperDecodingOptions::Task::transcribe;
    // Whisper decodes at temperature 0 first. When a result misses the entropy or log-probability
    // limit below, it tries again at 0.2, 0.4 and so on, and bestOf counts the candidates sampled
    // in those warmer passes.
    options.temperature = 0.0f;
    options.temperatureIncrement = 0.2f;
    options.bestOf = 5;
    options.entropyThreshold = 2.4f;
    options.logProbThreshold = -1.0f;
    options.noSpeechThreshold = 0.6f;
    options.suppressBlank = false;
    // The local streaming engine turns timestamps on for its own passes: it settles text by
    // segment times.
    options.timestamps = !streaming;
    return options;
}

void finishStarted(const Uuid& id) {
    auto& registry = finishRegistry();
    std::lock_guard lock(registry.mutex);
    // Called while the finish effect is being built, before it runs, so a tail effect that happens
    // to run first still finds the id and waits.
    ++registry.running[id.string()];
}

void finishEnded(const Uuid& id) {
    auto& registry = finishRegistry();
    {
        std::lock_guard lock(registry.mutex);
        auto it = registry.running.find(id.string());
        // The entry goes when its count reaches zero, as waiters test for its presence and not its
        // value. An id that is not registered is ignored.
        if (it != registry.running.end() && --it->second <= 0) {
            registry.running.erase(it);
        }
    }
    // Waiters on different ids share one condition variable, so all are woken and each tests its
    // own id.
    registry.changed.notify_all();
}

bool waitForFinish(const Uuid& id, std::stop_token stop) {
    auto& registry = finishRegistry();
    std::unique_lock lock(registry.mutex);
    // True when no finish is under way for the id, which includes an id that was never registered;
    // false when the stop came while one still was.
    return registry.changed.wait(lock, stop,
                                 [&] { return !registry.running.contains(id.string()); });
}

E hotKeyMonitorEffect(const Clients& clients, Shared<DictovaSettings> settings) {
    return E::run([clients, settings](Send<Action> send, std::stop_token stop) {
        auto clock = clients.clock;
        // The option hotkey and the 0.2 are just starting values: handleHotKeyInputEvent() writes
        // the current settings over them before the processor sees its first event.
        auto processor = std::make_shared<HotKeyProcessor>(
            [clock] { return clock->now(); }, HotKey{std::nullopt, Modifiers{Modifier::option}},
            false, 0.2);
        const KeyEventMonitorClient& monitor = clients.keyEventMonitor;
        // Shared with the subscription below, which compares each change of the settings with the
        // hotkey last declared and declares the grab again only when the hotkey itself differs.
        auto declared = std::make_shared<HotKey>(settings.get().hotkey);
        declareHotkeyGrab(monitor, *declared);
        // Settings changes arrive on the main thread, where the grab is refreshed.
        SharedSubscription refresh =
            settings.subscribe([monitor, declared](const DictovaSettings& current) {
                if (current.hotkey != *declared) {
                    *declared = current.hotkey;
                    declareHotkeyGrab(monitor, current.hotkey);
                }
            });
        const KeyEventMonitorToken token =
            monitor.handleInputEvent([processor, settings, monitor, send](const InputEvent& event) {
                return handleHotKeyInputEvent(processor, event, settings, monitor, send);
            });
        {
            // The callback removes the handler the moment the effect is cancelled. The loop does
            // no work of its own: it keeps the effect alive, and with it the settings
            // subscription, and the length of the sleep matters little because a stop cuts it
            // short.
            std::stop_callback removeOnCancel(stop, [token] { token.cancelHandler(); });
            while (!stop.stop_requested()) {
                clock->sleep(60s, stop);
            }
        }
        // The loop ends by a stop request, so the callback above has already made this call;
        // cancelHandler() must bear being called twice.
        token.cancelHandler();
        // Given back after the handler is gone, since nothing would act on a chord that is
        // swallowed from then on.
        monitor.setSwallowableChords(std::string(Feature::hotkeyGrabOwner), {});
    });
}

E meteringEffect(const Clients& clients) {
    return E::run([clients](Send<Action> send, std::stop_token stop) {
        auto levels = clients.recording.observeAudioLevel();
        // Runs until the recorder's level stream ends or the effect is cancelled; each level
        // becomes one action.
        while (auto meter = levels->next(stop)) {
            send(Feature::AudioLevelUpdated{*meter});
        }
    });
}

E warmUpEffect(const Clients& clients) {
    return E::run([clients](Send<Action>, std::stop_token) { clients.recording.warmUpRecorder(); });
}

E cancelSoundEffect(const Clients& clients) {
    return E::run([clients](Send<Action>, std::stop_token) {
        clients.soundEffect.play(SoundEffect::cancel);
    });
}

E escapeGrabEffect(const Clients& clients, bool take) {
    std::uint64_t decision = 0;
    {
        EscapeGrabs& grabs = escapeGrabs();
        std::lock_guard lock(grabs.mutex);
        // Drawn while the effect is built, so the numbers follow the order of the decisions even
        // if the effects later run in another order.
        decision = ++grabs.decided;
    }
    return E::run([clients, take, decision](Send<Action>, std::stop_token) {
        EscapeGrabs& grabs = escapeGrabs();
        // Held across the call to the monitor as well: if it were released before, an older
        // decision could pass the test and still reach the monitor after a newer one.
        std::lock_guard lock(grabs.mutex);
        // Say a release is decision 3 and the next dictation's grab is 4. If 4 runs first,
        // `applied` is 4, and the late 3 is dropped, so Escape stays grabbed.
        if (decision < grabs.applied) {
            return;
        }
        grabs.applied = decision;
        std::vector<ChordGrab> chords;
        if (take) {
            chords.push_back(escapeGrab);
        }
        // With `take` false the list is empty, which releases Escape.
        clients.keyEventMonitor.setSwallowableChords(std::string(Feature::escapeGrabOwner),
                                                     std::move(chords));
    });
}

E startRecordingEffect(const Clients& clients, bool preventSleep,
                       std::shared_ptr<LiveDictation> live) {
    return E::run([clients, preventSleep, live](Send<Action>, std::stop_token) {
        // Played before the recorder starts, and also when startRecorder() then refuses because
        // the dictation was abandoned in the meantime.
        clients.soundEffect.play(SoundEffect::startRecording);
        startRecorder(clients, *live, preventSleep);
    });
}

E systemStreamingEffect(const Clients& clients, Locale locale,
                        std::shared_ptr<LiveDictation> live) {
    return E::run([clients, locale, live](Send<Action> send, std::stop_token stop) {
        // Covers each way out, throws included. Without it a stop effect waiting in
        // systemSession() for a session that will not come would hang until it was cancelled.
        struct SettleAtEnd {
            LiveDictation& live;
            ~SettleAtEnd() { live.sessionSettled(); }
        } settleAtEnd{*live};
        SystemASRStreamingSession session;
        try {
            // Cancelled, the start is not made (or its session ends unused): it never replaces
            // the session of a later dictation, and nothing later waits for it.
            session = clients.systemTranscription.startStreaming(locale, stop);
        } catch (const std::exception& error) {
            if (stop.stop_requested()) {
                return;
            }
            // Nothing will read the recording: the recorder stops here.
            if (live->waitForRecorder(stop)) {
                deleteRecording(stopOwnRecorder(clients, *live, false));
            }
            log().error("System streaming failed: %{public}s", describeError(error));
            send(Feature::TranscriptionError{describeError(error), std::nullopt, {live}});
            return;
        }
        // Refused when the dictation was abandoned while the session was being made. No one else
        // knows this session, so it is ended here.
        if (!live->adopt(session)) {
            session.cancel();
            return;
        }
        // Built after the adoption, so no audio reaches a session that was refused. It lives to
        // the end of this scope, where its destructor stops and joins the thread.
        BufferForwarder consumer(
            clients, live, stop, "[SystemASR] Buffer consumer started",
            [session](AudioBuffer& buffer, long) {
                try {
                    session.feed(std::move(buffer));
                } catch (const std::exception&) {
                    // A session that no longer takes audio ends the feeding but not the effect:
                    // partial results already on their way are still read below.
                    return false;
                }
                return true;
            },
            [](long fed) {
                log().info("[SystemASR] Buffer consumer ended after %ld buffers", fed);
            });
        if (session.partialResults) {
            while (auto text = session.partialResults->next(stop)) {
                send(Feature::SystemStreamingPartial{*text});
            }
        }
    });
}

E localStreamingEffect(const Clients& clients, bool preventSleep,
                       std::optional<std::string> outputLanguage, std::string selectedModel,
                       std::shared_ptr<LiveDictation> live) {
    return E::run([clients, preventSleep, outputLanguage, selectedModel, live](
                      Send<Action> send, std::stop_token stop) {
        clients.soundEffect.play(SoundEffect::startRecording);
        // The order counts: the recorder is started first, and the run is claimed before the slow
        // model start, so that a stop arriving while the model loads already finds the run to be
        // this dictation's.
        if (!startRecorder(clients, *live, preventSleep) || !live->claimLocalRun()) {
            return;
        }
        auto buffers = clients.recording.observeAudioBuffers();
        // The recorder may not report its format yet; 48000 and 1 stand in for it then.
        const AudioFormat format =
            clients.recording.currentInputFormat().value_or(AudioFormat{48000, 1});
        std::shared_ptr<LocalStreamingEventStream> events;
        try {
            // The model may still be loading: a cancel drops this start's result and leaves
            // nothing waiting for it.
            events = clients.transcription.startStreamingTranscription(
                selectedModel, decodingOptions(outputLanguage, true), buffers, format, stop);
        } catch (const std::exception& error) {
            if (!stop.stop_requested()) {
                // Only logged, since the recording goes on regardless: without live text the stop
                // effect transcribes the whole file.
                log().error("[LocalStreaming] Failed to start: %s", describeError(error));
            }
            return;
        }
        // Reading ends with the stream or with a cancel, and the run is not stopped here: that is
        // left to the stop effect or to the abandon road.
        while (auto event = events->next(stop)) {
            send(Feature::LocalStreamingEventReceived{*event});
        }
    });
}

E cloudStreamingEffect(const Clients& clients, std::string vendorText, std::string model,
                       std::optional<std::string> outputLanguage,
                       std::shared_ptr<LiveDictation> live) {
    return E::run([clients, vendorText, model, outputLanguage, live](Send<Action> send,
                                                                     std::stop_token stop) {
        // The early returns below hand over no session, and this tells a waiting stop effect so;
        // it then has nothing to commit and goes on at once.
        struct SettleAtEnd {
            LiveDictation& live;
            ~SettleAtEnd() { live.sessionSettled(); }
        } settleAtEnd{*live};
        const auto vendor = CloudTranscriptionVendors::fromRawValue(vendorText);
        if (!vendor) {
            return;
        }
        std::optional<std::string> key;
        try {
            key = apiKey(clients, CloudTranscriptionVendors::keychainAccount(*vendor));
        } catch (const KeychainError& error) {
            log().error("No API key for streaming vendor %{public}s: %{public}s", vendorText,
                        describeError(error));
            if (!stop.stop_requested()) {
                // Only a keyring that fails is shown to the user now. A missing key is just
                // logged, and the recording goes on without a session.
                send(Feature::ShowError{std::string(error.summary())});
            }
            return;
        }
        if (!key) {
            log().error("No API key for streaming vendor %{public}s", vendorText);
            return;
        }
        std::shared_ptr<RealtimeASREventStream> events;
        try {
            // A cancel ends the connect at once, however long the service takes to answer.
            events = clients.streamingTranscription.startSession(*vendor, *key, model,
                                                                 outputLanguage, stop);
        } catch (const std::exception& error) {
            if (!stop.stop_requested()) {
                log().error("Streaming session failed: %{public}s", describeError(error));
            }
            return;
        }
        // An abandon during the connect has found no session to disconnect, so the one that
        // arrived too late is closed here.
        if (!live->adopt(events)) {
            clients.streamingTranscription.disconnect(events);
            return;
        }
        BufferForwarder forwarder(
            clients, live, stop,
            "[Streaming] Buffer consumer task started, awaiting first buffer...",
            [clients, events](AudioBuffer& buffer, long counter) {
                // Keeps the log short: buffers 1, 2 and 3 are noted, then 50, 100, 150 and so on.
                if (counter <= 3 || counter % 50 == 0) {
                    log().debug("[Streaming] Consumer received buffer #%ld: frames=%u", counter,
                                static_cast<unsigned>(buffer.frameCount()));
                }
                clients.streamingTranscription.sendAudioBuffer(buffer, events);
                // This consumer refuses nothing, so the forwarder runs until the buffers end or it
                // is stopped.
                return true;
            },
            [](long counter) {
                log().info("[Streaming] Buffer consumer loop ended after %ld buffers", counter);
            });
        while (auto event = events->next(stop)) {
            send(Feature::StreamingEvent{*event});
        }
    });
}

E abandonEffect(const Clients& clients, AbandonFacts facts) {
    // Decided here, on the reducer's thread, before any later dictation's effects exist: what
    // this dictation has not started yet it never starts.
    facts.live->abandon();
    // Dictations that came before and are still being worked on are abandoned with this one, and
    // their recordings are deleted below.
    for (const auto& earlier : facts.earlier) {
        earlier->abandon();
    }
    return E::run([clients, facts](Send<Action>, std::stop_token) {
        // While recording there is no finished file yet: stopping the recorder yields it, and
        // stopRecorderAndEngine() deletes it. Afterwards the path is known and the file is just
        // deleted.
        if (facts.wasRecording) {
            stopRecorderAndEngine(clients, *facts.live, facts.engine);
        } else if (facts.recordingURL) {
            deleteRecording(*facts.recordingURL);
        }
        for (const auto& recording : facts.earlierRecordings) {
            deleteRecording(recording);
        }
        // Last, so that the microphone is off before the sound plays.
        if (facts.playCancelSound) {
            clients.soundEffect.play(SoundEffect::cancel);
        }
    });
}

E systemBatchEffect(const Clients& clients, Locale locale, std::shared_ptr<LiveDictation> live) {
    return E::run([clients, locale, live](Send<Action> send, std::stop_token stop) {
        // Empty when the recorder no longer serves this dictation; the path is then passed on as
        // it is.
        const auto url = stopOpening(clients, *live, stop);
        transcribeAndDeliver(send, stop, url, live, "System ASR batch failed: %{public}s", [&] {
            auto text = clients.systemTranscription.transcribeFile(url, locale);
            log().info("System ASR batch completed: %ld chars", count(text));
            return text;
        });
    });
}

E noLocaleEffect(const Clients& clients, std::shared_ptr<LiveDictation> live) {
    return E::run([clients, live](Send<Action> send, std::stop_token stop) {
        live->waitForRecorder(stop);
        // Stopped without the stop sound, since the dictation ends in an error. The recording goes
        // along with that error, so the state that receives it also receives the file.
        const auto url = stopOwnRecorder(clients, *live, false);
        deliver(send, stop,
                Feature::TranscriptionError{
                    SystemASRError(SystemASRError::Code::noLocaleSelected).what(), url, {live}},
                url);
    });
}

E localBatchEffect(const Clients& clients, std::optional<std::string> outputLanguage,
                   std::string selectedModel, std::shared_ptr<LiveDictation> live) {
    return E::run(
        [clients, outputLanguage, selectedModel, live](Send<Action> send, std::stop_token stop) {
            const auto url = stopOpening(clients, *live, stop);
            transcribeAndDeliver(send, stop, url, live, "Transcription failed: %s", [&] {
                // The batch options keep timestamps on, unlike those of the streaming roads.
                auto text = clients.transcription.transcribe(
                    url, selectedModel, decodingOptions(outputLanguage, false), {}, stop);
                // Logs the file's name and the text's length, not its words.
                log().info("Transcribed audio from %s to text length %ld", url.filename().string(),
                           count(text));
                return text;
            });
        });
}

E cloudBatchEffect(const Clients& clients, std::string vendorText, std::string model,
                   std::optional<std::string> outputLanguage, std::shared_ptr<LiveDictation> live) {
    return E::run([clients, vendorText, model, outputLanguage, live](Send<Action> send,
                                                                     std::stop_token stop) {
        const auto url = stopOpening(clients, *live, stop);
        transcribeAndDeliver(send, stop, url, live, "Cloud transcription failed: %s", [&] {
            // Looked up after the recorder has stopped, so a missing key cannot keep the
            // microphone open; the throw becomes this dictation's transcription error.
            const auto upload = cloudUpload(clients, vendorText);
            auto text = clients.cloudTranscription.transcribe(url, upload.vendor, upload.key, model,
                                                              outputLanguage, stop);
            log().info("Cloud transcribed (%s) to text length %ld", vendorText, count(text));
            return text;
        });
    });
}

E localStreamingStopEffect(const Clients& clients, std::optional<std::string> outputLanguage,
                           std::string selectedModel, bool aiEnhanceEnabled,
                           std::shared_ptr<LiveDictation> live) {
    return E::run([clients, outputLanguage, selectedModel, aiEnhanceEnabled, live](
                      Send<Action> send, std::stop_token stop) {
        const WhisperDecodingOptions options = decodingOptions(outputLanguage, true);
        const auto url = stopOpening(clients, *live, stop);
        const auto clock = clients.clock;
        // Taken after the recorder has stopped, so the reported duration covers the finalising and
        // not the wait for the recorder.
        const auto finalizeStart = clock->now();
        auto seconds = [&] {
            return std::chrono::duration<double>(clock->now() - finalizeStart).count();
        };
        // A run whose start was cancelled by this stop (the model was still loading) was never
        // made: the recording is then transcribed whole below.
        LocalStreamingStopResult result;
        // Skipped when another dictation holds the local run. `result` then stays empty, and the
        // code below goes down to the batch fallback.
        live->endLocalRun(
            [&] { result = clients.transcription.stopStreamingTranscription(options); });
        double duration = seconds();
        const std::string instant = result.instantText.value_or("");
        if (!instant.empty()) {
            // Enhancement rewrites the text as a whole, so the tail has to be in before the text
            // is sent. mergeTail() gives back the instant text unchanged if the tail pass found
            // nothing.
            if (aiEnhanceEnabled && result.tailContext) {
                const auto tail = clients.transcription.transcribeTailAudio(*result.tailContext);
                const std::string merged =
                    DictationText::mergeTail(instant, result.tailContext->unconfirmedText, tail);
                if (tail && !tail->empty()) {
                    log().info(
                        "[LocalStreaming] AI path: merged tail, final=%ld chars (instant=%ld, "
                        "tail=%ld)",
                        count(merged), count(instant), count(*tail));
                }
                // The time is measured again here, because the tail pass has run since `duration`
                // was taken.
                deliver(send, stop,
                        Feature::LocalStreamingFinalized{merged, url, seconds(), {live}}, url);
                return;
            }
            log().info("[LocalStreaming] Instant text: %ld chars, finalize took %ss",
                       count(instant), formatSeconds(duration));
            // Without enhancement the live text goes out at once, so the user does not wait for
            // the tail pass; what that pass adds follows as a separate action.
            deliver(send, stop, Feature::LocalStreamingFinalized{instant, url, duration, {live}},
                    url);
            if (result.tailContext && !stop.stop_requested()) {
                const auto tail = clients.transcription.transcribeTailAudio(*result.tailContext);
                // Answers only what goes beyond the unconfirmed words, which the text sent above
                // already contains. With "in the" unconfirmed and the tail "in the park", the
                // addition is "park".
                if (const auto delta =
                        DictationText::tailDelta(tail, result.tailContext->unconfirmedText)) {
                    log().info("[LocalStreaming] Tail delta: +%ld chars", count(*delta));
                    // Asked again because the tail pass takes time and is not given the stop
                    // token, so a cancel may have come while it ran.
                    if (!stop.stop_requested()) {
                        send(Feature::LocalStreamingTailCompleted{*delta, url});
                    }
                }
            }
            return;
        }
        // A short dictation may end before the live engine has settled any text; the tail pass
        // over its audio is then tried before the costlier pass over the whole file.
        if (result.tailContext) {
            const auto tail = clients.transcription.transcribeTailAudio(*result.tailContext);
            if (tail && !tail->empty()) {
                duration = seconds();
                log().info("[LocalStreaming] No instant text, tail recovered: %ld chars",
                           count(*tail));
                deliver(send, stop, Feature::LocalStreamingFinalized{*tail, url, duration, {live}},
                        url);
                return;
            }
        }
        log().info("[LocalStreaming] No streaming text, falling back to batch");
        transcribeAndDeliver(
            send, stop, url, live, "[LocalStreaming] Batch fallback failed: %s", [&] {
                // Uses the streaming options made at the top, so timestamps stay off in this pass.
                return clients.transcription.transcribe(url, selectedModel, options, {}, stop);
            });
    });
}

E systemStreamingStopEffect(const Clients& clients, std::shared_ptr<LiveDictation> live) {
    return E::run([clients, live](Send<Action> send, std::stop_token stop) {
        const auto url = stopOpening(clients, *live, stop);
        transcribeAndDeliver(send, stop, url, live, "System ASR stop failed: %{public}s", [&] {
            // Waits until this dictation's start effect has handed its session over or ended
            // without one, which SettleAtEnd in that effect makes sure of.
            const auto session =
                systemTarget(clients, *live, [&] { return live->systemSession(stop); });
            std::string text;
            // With no session the text stays empty and is delivered as a result, not as an error.
            if (session) {
                // Cancelled meanwhile (a press while it recognises): the recognition ends
                // at once, and its text goes nowhere.
                std::stop_callback cancel(stop, [&session] { session->cancel(); });
                // Blocks until the recogniser has worked through its audio. The callback above is
                // destroyed after this line, and its destructor waits for a cancel still running
                // on another thread, so `session` outlives its use there.
                text = session->finish();
            }
            log().info("System ASR streaming completed: %ld chars", count(text));
            return text;
        });
    });
}

E cloudStreamingStopEffect(const Clients& clients, std::shared_ptr<LiveDictation> live) {
    return E::run([clients, live](Send<Action> send, std::stop_token stop) {
        const auto url = stopOpening(clients, *live, stop);
        // The session may still be connecting: its own start is waited for, nobody else's.
        if (const auto session =
                realtimeTarget(*live, [&] { return live->realtimeSession(stop); })) {
            // Called after the recorder has stopped, so no new audio is recorded behind the
            // commit.
            clients.streamingTranscription.commit(*session);
        }
        // Sent whether or not there was a session to commit: it hands over the recording, which a
        // batch upload can still use if no streamed text comes.
        deliver(send, stop, Feature::StreamingAudioReady{url, {live}}, url);
    });
}

E batchFallbackEffect(const Clients& clients, std::string vendorText, std::string model,
                      std::optional<std::string> outputLanguage, std::filesystem::path url,
                      std::shared_ptr<LiveDictation> live) {
    return E::run([clients, vendorText, model, outputLanguage, url, live](Send<Action> send,
                                                                          std::stop_token stop) {
        // The live session is given up before the upload, as the text now comes from the file. The
        // recorder was stopped earlier, which is why `url` is handed in and not fetched here.
        disconnectRealtime(clients, *live);
        log().info("No streaming text received, falling back to batch upload");
        transcribeAndDeliver(send, stop, url, live, "Batch fallback failed: %s", [&] {
            const auto upload = cloudUpload(clients, vendorText);
            auto text = clients.cloudTranscription.transcribe(
                url, upload.vendor, upload.key,
                CloudTranscriptionModelRegistry::batchModelId(model), outputLanguage, stop);
            // The model in the settings is a streaming one on this road, so batchModelId()
            // supplies the one for uploads; cloudBatchEffect() passes its model as it is.
            log().info("Batch fallback transcribed to %ld chars", count(text));
            return text;
        });
    });
}

E finalizeTimerEffect(const Clients& clients, Feature::FinalizeStreaming finalize) {
    // Gives the streamed text 5 seconds to arrive before `finalize` is sent; cancelling this
    // effect within that time keeps it from being sent.
    return delayedSendEffect(clients, 5s, std::move(finalize));
}

E disconnectEffect(const Clients& clients, std::shared_ptr<LiveDictation> live) {
    return E::run(
        [clients, live](Send<Action>, std::stop_token) { disconnectRealtime(clients, *live); });
}

E delayedSendEffect(const Clients& clients, Clock::Duration delay, Action action) {
    return E::run([clock = clients.clock, delay, action](Send<Action> send, std::stop_token stop) {
        // The stop is tested again after the sleep, for a cancel that lands just as the time runs
        // out.
        if (clock->sleep(delay, stop) && !stop.stop_requested()) {
            send(action);
        }
    });
}

E forceQuitEffect(const Clients& clients, std::filesystem::path url) {
    return E::run([clients, url](Send<Action>, std::stop_token) {
        // Before terminate(), since nothing after that call can be relied on to run, and the file
        // holds no more than the spoken command.
        deleteRecording(url);
        clients.applicationTerminator.terminate();
    });
}

E localLLMEnhanceEffect(const Clients& clients, std::string modelId, std::string text,
                        double duration, std::filesystem::path url, std::string systemPrompt,
                        std::shared_ptr<LiveDictation> live) {
    return E::run([clients, modelId, text, duration, url, systemPrompt, live](Send<Action> send,
                                                                              std::stop_token) {
        if (modelId.empty()) {
            aiLog().error("No local model selected; falling back to raw text");
            // Each failure here hands on the raw text with its duration, file and dictation, so
            // that a missing model costs the user the enhancement and not the words.
            send(Feature::EnhancementFailed{text, duration, url, {live}});
            return;
        }
        const auto file = firstGguf(LocalLLMModelInfo::modelsDirectory() / modelId);
        if (!file) {
            aiLog().error("No GGUF file found for model %s; falling back to raw text", modelId);
            send(Feature::EnhancementFailed{text, duration, url, {live}});
            return;
        }
        try {
            const std::string path = file->string();
            // Loading is slow, so a model already in place is reused. One loaded from another path
            // is unloaded first, which keeps two models from being in memory together.
            const bool loaded = clients.localLLM.isModelLoaded();
            if (!loaded) {
                clients.localLLM.loadModel(path);
            } else if (clients.localLLM.loadedModelPath() != path) {
                aiLog().info("Model changed — unloading previous model before loading %s", modelId);
                clients.localLLM.unloadModel();
                clients.localLLM.loadModel(path);
            }
            // The tags set the dictated words apart from the instructions in the system prompt:
            // "call Ann" goes in as "<input>call Ann</input>".
            auto enhanced = clients.localLLM.enhance("<input>" + text + "</input>", systemPrompt);
            send(Feature::EnhancementCompleted{std::move(enhanced), text, duration, url, {live}});
        } catch (const std::exception& error) {
            aiLog().error("Local LLM Enhance failed: %s", describeError(error));
            send(Feature::EnhancementFailed{text, duration, url, {live}});
        }
    });
}

E appleIntelligenceEnhanceEffect(const Clients& clients, std::string text, std::string systemPrompt,
                                 double duration, std::filesystem::path url,
                                 std::shared_ptr<LiveDictation> live) {
    return E::run([clients, text, systemPrompt, duration, url, live](Send<Action> send,
                                                                     std::stop_token) {
        try {
            auto enhanced = clients.appleIntelligence.enhance(text, systemPrompt);
            // The raw text travels beside the enhanced one, so the receiver has both.
            send(Feature::EnhancementCompleted{std::move(enhanced), text, duration, url, {live}});
        } catch (const std::exception& error) {
            aiLog().error("Apple Intelligence Enhance failed: %s", describeError(error));
            send(Feature::EnhancementFailed{text, duration, url, {live}});
        }
    });
}

E cloudEnhanceEffect(const Clients& clients, AIProvider provider, std::string text, double duration,
                     std::filesystem::path url, std::string model, std::string systemPrompt,
                     std::shared_ptr<LiveDictation> live) {
    return E::run([clients, provider, text, duration, url, model, systemPrompt, live](
                      Send<Action> send, std::stop_token stop) {
        const auto account = AIProviders::keychainAccount(provider);
        // A provider without a keychain account ends up like one without a stored key: the raw
        // text goes on.
        const auto key = account ? apiKey(clients, *account) : std::nullopt;
        if (!key) {
            aiLog().error("No API key for %s; falling back to raw text",
                          std::string(rawValue(provider)));
            send(Feature::EnhancementFailed{text, duration, url, {live}});
            return;
        }
        try {
            auto enhanced =
                clients.aiEnhance.enhance(text, provider, *key, model, systemPrompt, stop);
            send(Feature::EnhancementCompleted{std::move(enhanced), text, duration, url, {live}});
        } catch (const std::exception& error) {
            aiLog().error("AI Enhance failed: %s", describeError(error));
            send(Feature::EnhancementFailed{text, duration, url, {live}});
        }
    });
}

E finishEffect(const Clients& clients, Transcript entry, std::filesystem::path url,
               Shared<DictovaSettings> settings, Shared<TranscriptionHistory> history,
               Shared<UsageStats> stats) {
    // Registered while the effect is built, not when it runs, so that a tailDeltaEffect() for the
    // same entry waits even if it gets to run first.
    finishStarted(entry.id);
    return E::run([clients, entry, url, settings, history, stats](Send<Action> send,
                                                                  std::stop_token) {
        // Ended once the text is in and pasted, or when the effect leaves early by a throw.
        struct EndOnce {
            const Uuid& id;
            bool ended = false;
            void end() {
                // exchange() answers the old value, so the first call ends the registration, and
                // the destructor's later call does nothing. A second finishEnded() could release a
                // count that belongs to another effect with the same id.
                if (!std::exchange(ended, true)) {
                    finishEnded(id);
                }
            }
            ~EndOnce() { end(); }
        } finish{entry.id};
        const DictovaSettings current = settings.get();
        bool keepFailed = false;
        bool kept = false;
        if (current.saveTranscriptionHistory) {
            // A copy that stays equal to `entry` if save() throws, since the assignment is then
            // not made; the handler only has to add the path.
            Transcript saved = entry;
            try {
                saved = clients.transcriptPersistence.save(entry, url);
                recordingKeepFailing().store(false);
                kept = true;
            } catch (const std::exception& error) {
                // The recording stays where it is and the entry names it there: neither the
                // words nor the audio are lost because Recordings cannot take the file.
                log().error("Could not keep the recording in Recordings: %{public}s",
                            errorCause(error));
                saved.audioPath = url;
                // exchange() answers whether an earlier save had already failed. The first failure
                // shows the message, later ones stay quiet, and a save that works clears the flag
                // above, so the next failure is shown again.
                keepFailed = !recordingKeepFailing().exchange(true);
            }
            history.withLock([&](TranscriptionHistory& value) {
                value.addNewest(saved);
                const auto limit = settings.get().maxHistoryEntries;
                // No limit, or one below 1, keeps every entry.
                if (!limit || *limit < 1) {
                    return;
                }
                // New entries go in at the front, so the back holds the oldest: with a limit of 2
                // and three entries, one is dropped.
                while (static_cast<std::int64_t>(value.history.size()) > *limit) {
                    Transcript dropped = std::move(value.history.back());
                    value.history.pop_back();
                    // The audio is deleted on a thread of its own, so slow file work holds up
                    // neither the history's lock nor the paste. Client and entry are captured by
                    // value, because the thread may outlive this effect.
                    std::thread([persistence = clients.transcriptPersistence, dropped] {
                        try {
                            persistence.deleteAudio(dropped);
                        } catch (const std::exception&) {
                            // The entry is gone from the history all the same.
                        }
                    }).detach();
                }
            });
        } else {
            // With the history off nothing will refer to the recording, and the text is already in
            // `entry`.
            deleteRecording(url);
        }
        // Counted whether or not the history is kept.
        stats.withLock([&](UsageStats& value) {
            value.addDictation(UsageStats::characterCount(entry.text), entry.duration, Date::now());
        });
        // Pasted after the entry is in the history, so that a tail effect released by finish.end()
        // finds both the entry and the text it adds to.
        clients.pasteboard.paste(entry.text);
        clients.soundEffect.play(SoundEffect::pasteTranscript);
        // The message waits until the text is pasted, so that it does not get in the way of the
        // paste.
        if (keepFailed) {
            send(Feature::ShowError{std::string(Feature::recordingSaveFailedMessage)});
        }
        // A tail addition for this entry goes in now; it does not wait for the moves below.
        finish.end();
        if (kept) {
            // Recordings takes files again: those that waited for it go in too, after the text
            // is in, so that the paste never waits for them.
            keepWaitingRecordings(clients.transcriptPersistence, history);
        }
    });
}

E tailDeltaEffect(const Clients& clients, std::string addition, std::optional<Uuid> transcriptID,
                  Shared<TranscriptionHistory> history) {
    return E::run([clients, addition, transcriptID, history](Send<Action>, std::stop_token stop) {
        // Without an id there is no entry to wait for or to update, and the addition is just
        // pasted.
        if (transcriptID) {
            // The main text of this dictation goes in first, and its entry is then there.
            if (!waitForFinish(*transcriptID, stop)) {
                // Cancelled while waiting: the addition goes neither into the history nor into the
                // document.
                return;
            }
            history.withLock([&](TranscriptionHistory& value) {
                // The entry may be missing, with the history switched off or the entry already
                // dropped by the limit; the loop then changes nothing, and the paste below still
                // happens.
                for (auto& entry : value.history) {
                    if (entry.id == *transcriptID) {
                        // tailDelta() answers trimmed text, so the space is added here, just as it
                        // is for the paste below, and the history reads the same as the inserted
                        // text.
                        entry.text += " " + addition;
                        log().notice("[LocalStreaming] History entry updated with tail delta");
                        break;
                    }
                }
            });
        }
        clients.pasteboard.paste(" " + addition);
        log().info("[LocalStreaming] Tail delta pasted: +%ld chars", count(addition));
    });
}

}  // namespace dictova::dictation
