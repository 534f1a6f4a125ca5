// A dictation feature under test: a private home for its documents, every client replaced
// by a fake that notes its calls in order, a fixed clock and date.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arch/IdleWait.h"
#include "core/log/LogCapture.h"
#include "features/transcription/TranscriptionFeature.h"
#include "support/CallLog.h"
#include "support/Expectations.h"
#include "support/FeatureFixture.h"
#include "support/Gate.h"
#include "support/TestHome.h"

namespace dictova::testing {

using Feature = TranscriptionFeature;
using State = Feature::State;
using Action = Feature::Action;

// The calls the fakes received, and the ones without the key grabs, which run beside the other
// effects.
class DictationCalls : public CallLog {
  public:
    // The prefix matches the entries setSwallowableChords adds in install, such as
    // "grab.owner(escape)". No other fake writes an entry starting that way, so the remaining
    // calls keep their relative order.
    std::vector<std::string> withoutGrabs() const {
        std::vector<std::string> kept;
        for (const auto& call : all()) {
            if (!call.starts_with("grab")) {
                kept.push_back(call);
            }
        }
        return kept;
    }
};

inline std::string soundName(SoundEffect effect) {
    switch (effect) {
        case SoundEffect::pasteTranscript:
            return "pasteTranscript";
        case SoundEffect::startRecording:
            return "startRecording";
        case SoundEffect::stopRecording:
            return "stopRecording";
        case SoundEffect::cancel:
            return "cancel";
    }
    // Reached only when the value matches none of the cases, so that every path returns a string.
    return "?";
}

// Tells escape apart from other keys and drops modifiers: escape followed by a letter chord gives
// "escape,key". An empty list gives empty text, so giving up the grabs is logged with nothing
// between the parentheses.
inline std::string grabList(const std::vector<ChordGrab>& chords) {
    std::string text;
    for (const auto& chord : chords) {
        text +=
            (text.empty() ? "" : ",") + std::string(chord.key == Key::escape ? "escape" : "key");
    }
    return text;
}

// Tests steer the fakes through the data members at the bottom and check what happened through
// calls, systemEnds and the store. The helpers returning a State give a starting point, and those
// returning a function describe an expected change, ready to be passed to the store.
class DictationTest : public FeatureFixture<Feature> {
  protected:
    DictationTest() { recordingFile = home.root() / "recording.wav"; }

    // A dictation recording with the system recogniser streaming beside it, in a settings of
    // system mode and `locale`.
    State systemStreamingRecording(const std::string& locale) {
        // Mode and locale go into the settings, while the returned State just marks a recording as
        // under way. No fake session is started, so systemSessionsStarted stays as it was.
        setSettings([&](DictovaSettings& s) {
            s.transcriptionMode = "system";
            s.systemTranscriptionLocale = locale;
        });
        State recording;
        recording.isRecording = true;
        recording.isStreaming = true;
        recording.liveEngine = Feature::LiveEngine::systemAnalyzer;
        return recording;
    }

    // Each recording the fake recorder finishes is a real file, so deletions can be seen.
    std::filesystem::path finishRecording() {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is handed out. Every recording reuses the same path and overwrites what was
        // there.
        std::ofstream(recordingFile) << "RIFF";
        return recordingFile;
    }

    // The fakes capture this and read the members when they are called, not when they are
    // installed. A test can therefore change a text, key or error after the store exists and the
    // next call sees it. It also means the fakes must not be called once the fixture is gone.
    void install(Dependencies& d) override {
        d.set(DateGenerator{[this] { return now; }});
        // Identifiers come out in a known order, which lets finishedWith name the expected one
        // through uuidNumber.
        d.set(UuidGenerator::incrementing());

        RecordingClient recording;
        recording.startRecording = [this] { calls.add("recording.start"); };
        recording.stopRecording = [this] {
            calls.add("recording.stop");
            return finishRecording();
        };
        recording.observeAudioBuffers = [this] {
            calls.add("recording.buffers");
            return buffers;
        };
        recording.currentInputFormat = [] { return std::optional<AudioFormat>(); };
        recording.warmUpRecorder = [this] { calls.add("recording.warmUp"); };
        recording.observeAudioLevel = [this] { return levels; };
        d.set(recording);

        SoundEffectsClient sound;
        sound.play = [this](SoundEffect effect) { calls.add("sound." + soundName(effect)); };
        d.set(sound);

        SleepManagementClient sleep;
        sleep.preventSleep = [this](const std::string& reason) {
            calls.add("sleep.prevent(" + reason + ")");
        };
        sleep.allowSleep = [this] { calls.add("sleep.allow"); };
        d.set(sleep);

        KeyEventMonitorClient monitor;
        monitor.setSwallowableChords = [this](const std::string& owner,
                                              std::vector<ChordGrab> chords) {
            calls.add("grab." + owner + "(" + grabList(chords) + ")");
        };
        monitor.handleInputEvent = [this](InputEventHandler handler) {
            calls.add("monitor.register");
            // Registering, removing and delivering may happen on different threads, so every
            // access to inputHandler takes this mutex.
            std::lock_guard lock(handlerMutex);
            inputHandler = std::move(handler);
            // Running the token's action empties the handler again. After that hasHandler is false
            // and deliver records a test failure.
            return KeyEventMonitorToken{[this] {
                calls.add("monitor.remove");
                std::lock_guard lock(handlerMutex);
                inputHandler = nullptr;
            }};
        };
        monitor.maskLoneModifier = [this](MaskTapRequest request) {
            maskRequests.push_back(std::move(request));
        };
        d.set(monitor);

        KeychainClient keychain;
        keychain.get = [this](const std::string& account) -> std::optional<std::string> {
            calls.add("keychain.get(" + account + ")");
            // The lookup is noted before it fails, so an attempt on an unreachable keyring still
            // appears in calls. An account without a key is a different case and returns nullopt
            // instead of throwing.
            if (keyringUnreachable) {
                throw KeychainError(true, "Timeout was reached");
            }
            if (auto it = keys.find(account); it != keys.end()) {
                return it->second;
            }
            return std::nullopt;
        };
        d.set(keychain);

        FrontmostApplicationClient frontmost;
        frontmost.frontmostApplication = [this] { return frontApp; };
        d.set(frontmost);

        TranscriptionClient transcription;
        transcription.transcribe = [this](const std::filesystem::path&, const std::string& model,
                                          const WhisperDecodingOptions& options,
                                          const ProgressCallback&, std::stop_token) -> std::string {
            // A missing language is noted as auto, so model "m" without one gives
            // "transcription.transcribe(m,auto)". The entry is added before any error is thrown,
            // so failed attempts are visible too.
            calls.add("transcription.transcribe(" + model + "," +
                      options.language.value_or("auto") + ")");
            if (transcribeError) {
                throw std::runtime_error(*transcribeError);
            }
            return batchText;
        };
        transcription.startStreamingTranscription =
            [this](const std::string& model, const WhisperDecodingOptions&,
                   std::shared_ptr<AsyncStream<AudioBuffer>>, const AudioFormat& format,
                   std::stop_token) {
                // The sample rate is cut to a whole number, so 16000.0 is noted as 16000 and not
                // with the six decimals std::to_string gives a double.
                calls.add("transcription.startStreaming(" + model + "," +
                          std::to_string(static_cast<int>(format.sampleRate)) + ")");
                if (modelLoadGate) {
                    // The exchange clears the member before waiting, so one start is held and
                    // later ones pass. The temporary pointer keeps the gate alive during the wait.
                    // A test needs its own pointer to open the gate, because the member is already
                    // null by then.
                    std::exchange(modelLoadGate, nullptr)->wait();
                }
                return localEvents;
            };
        transcription.stopStreamingTranscription = [this](const WhisperDecodingOptions&) {
            calls.add("transcription.stopStreaming");
            return stopResult;
        };
        transcription.transcribeTailAudio = [this](const TailContext&) {
            calls.add("transcription.tail");
            return tailText;
        };
        d.set(transcription);

        // Starts from the client's test value, and the assignments below replace the members a
        // dictation is expected to use.
        SystemTranscriptionClient system = SystemTranscriptionClient::testValue();
        system.startStreaming = [this](const Locale& locale, std::stop_token) {
            calls.add("system.startStreaming(" + locale.identifier + ")");
            if (systemStartGate) {
                // Taken out of the member before the wait, as with modelLoadGate, so a second
                // start can overtake the one being held.
                std::exchange(systemStartGate, nullptr)->wait();
            }
            // Numbers are given after the gate, in the order starts get through it. If the first
            // start is held and a second passes, the second becomes session 1 and the held one
            // session 2.
            SystemASRStreamingSession session{systemPartials, AudioFormat{}};
            // Each session ends through its own handle; the ends are noted with its number.
            const int number = ++systemSessionsStarted;
            // The number is fixed when the session is made, but the counter is read at each feed.
            // Once session 2 has started, a buffer fed to session 1 compares 1 with 2 and is noted
            // as going to the other session.
            session.feed = [this, number](AudioBuffer) {
                calls.add(number == systemSessionsStarted ? "system.feed"
                                                          : "system.feed(other session)");
            };
            // The end is noted with its number before finishSystemSession can wait or throw, so a
            // test can see which session is finishing while the gate still holds it.
            session.finish = [this, number] {
                systemEnds.add("finish " + std::to_string(number));
                return finishSystemSession();
            };
            session.cancel = [this, number] {
                systemEnds.add("cancel " + std::to_string(number));
                calls.add("system.cancelStreaming");
            };
            return session;
        };
        // The client's own feed, cancel and stop add the same entries to calls as the session's
        // handles do. They leave systemEnds alone, so an entry there proves that a session's own
        // handle was used.
        system.feedBuffer = [this](AudioBuffer) { calls.add("system.feed"); };
        system.cancelStreaming = [this] { calls.add("system.cancelStreaming"); };
        system.stopStreaming = [this] { return finishSystemSession(); };
        system.transcribeFile = [this](const std::filesystem::path&, const Locale& locale) {
            calls.add("system.transcribeFile(" + locale.identifier + ")");
            return systemText;
        };
        d.set(system);

        StreamingTranscriptionClient streaming;
        streaming.startSession = [this](CloudTranscriptionVendor vendor, const std::string& key,
                                        const std::string& model, const std::optional<std::string>&,
                                        std::stop_token stop) {
            calls.add("streaming.start(" + std::string(rawValue(vendor)) + "," + key + "," + model +
                      ")");
            if (connectNeverAnswers) {
                // Only a cancel ends the wait, as for a service that never answers.
                waitUntilCancelled(stop);
                // Noted once the wait has returned, so this entry shows that the cancel really
                // reached the start. The start then ends by throwing, as a failed connection, and
                // hands out no stream.
                calls.add("streaming.connectCancelled");
                throw RealtimeASRError::connectionFailed(std::runtime_error("Cancelled"));
            }
            return realtimeEvents;
        };
        streaming.sendAudioBuffer = [this](const AudioBuffer&,
                                           const std::shared_ptr<RealtimeASREventStream>& to) {
            // Sessions are told apart by pointer. After a test puts a new stream in
            // realtimeEvents, audio sent to the earlier one is noted as going to the other
            // session.
            calls.add(to == realtimeEvents ? "streaming.send" : "streaming.send(other session)");
        };
        streaming.commit = [this](const std::shared_ptr<RealtimeASREventStream>&) {
            calls.add("streaming.commit");
        };
        // The current session, or whichever runs (null), or one an earlier dictation made.
        streaming.disconnect = [this](const std::shared_ptr<RealtimeASREventStream>& session) {
            calls.add(!session || session == realtimeEvents ? "streaming.disconnect"
                                                            : "streaming.disconnect(other session)");
        };
        d.set(streaming);

        CloudTranscriptionClient cloud;
        cloud.transcribe = [this](const std::filesystem::path&, CloudTranscriptionVendor vendor,
                                  const std::string& key, const std::string& model,
                                  const std::optional<std::string>&, std::stop_token) {
            calls.add("cloud.transcribe(" + std::string(rawValue(vendor)) + "," + key + "," +
                      model + ")");
            return batchText;
        };
        d.set(cloud);

        PasteboardClient pasteboard;
        pasteboard.paste = [this](std::string text) { calls.add("paste(" + text + ")"); };
        d.set(pasteboard);

        TranscriptPersistenceClient persistence;
        persistence.save = [this](const Transcript& entry, const std::filesystem::path& audio) {
            calls.add("persistence.save");
            // Fails before the rename, so the recording is still at its original path and a test
            // can check what becomes of it.
            if (saveError) {
                throw std::runtime_error(*saveError);
            }
            Transcript saved = entry;
            // The file moves within the home, from recording.wav to saved-recording.wav, so after
            // a save the original path is gone.
            saved.audioPath = home.root() / ("saved-" + audio.filename().string());
            // The error code overload keeps rename from throwing when there is no file to move.
            // The entry is returned with its new path either way.
            std::error_code ignored;
            std::filesystem::rename(audio, saved.audioPath, ignored);
            return saved;
        };
        persistence.deleteAudio = [this](const Transcript& entry) {
            // Notes the request by the entry's text and leaves the file where it is, so tests
            // should check the call and not the disk.
            calls.add("persistence.deleteAudio(" + entry.text + ")");
        };
        d.set(persistence);

        AIEnhanceClient ai;
        ai.enhance = [this](const std::string& text, AIProvider provider, const std::string& key,
                            const std::optional<std::string>& model, const std::string&,
                            std::stop_token) {
            // An absent model leaves its place empty, giving two commas in a row between key and
            // text.
            calls.add("ai.enhance(" + std::string(rawValue(provider)) + "," + key + "," +
                      model.value_or("") + "," + text + ")");
            return enhancedText;
        };
        d.set(ai);

        AppleIntelligenceClient apple;
        apple.enhance = [this](const std::string& text, const std::string&) {
            calls.add("apple.enhance(" + text + ")");
            return enhancedText;
        };
        d.set(apple);

        LocalLLMClient llm;
        // Both queries answer from loadedModel, which loadModel sets and unloadModel clears, so
        // the fake behaves consistently across a load, a use and an unload. A test can also set
        // the member to begin with a model in memory.
        llm.isModelLoaded = [this] { return loadedModel.has_value(); };
        llm.loadedModelPath = [this] { return loadedModel; };
        llm.loadModel = [this](const std::string& path) {
            // Notes the file name without its folder, so expectations don't depend on where the
            // model is stored. The full path is still kept in loadedModel.
            calls.add("llm.load(" + std::filesystem::path(path).filename().string() + ")");
            loadedModel = path;
        };
        llm.unloadModel = [this] {
            calls.add("llm.unload");
            loadedModel.reset();
        };
        llm.enhance = [this](const std::string& text, const std::string&) {
            calls.add("llm.enhance(" + text + ")");
            return enhancedText;
        };
        d.set(llm);

        ApplicationTerminatorClient terminator;
        terminator.terminate = [this] { calls.add("app.terminate"); };
        d.set(terminator);
    }

    // A system session ends with its text, or with the error the test asked for.
    std::string finishSystemSession() {
        // Added before the gate, so a test can wait for this entry and know that the stop has been
        // asked for while the result is still held back.
        calls.add("system.stopStreaming");
        if (systemFinishGate) {
            // Unlike the start gates this one stays in the member, so later finishes meet it as
            // well. The error flag and the text are read after the wait and can still be changed
            // while it holds.
            systemFinishGate->wait();
        }
        if (systemStopError) {
            throw SystemASRError(SystemASRError::Code::noActiveSession);
        }
        return systemText;
    }

    // The n-th identifier the incrementing generator hands out, from 0.
    static Uuid uuidNumber(int n) {
        char text[40];
        // The number is written in hexadecimal, so 10 ends in 00a and not 010. The 36 characters
        // and the terminator fit in the 40 bytes.
        std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012x", n);
        return *Uuid::parse(text);
    }

    // A dictation whose recording has stopped and is being transcribed.
    State transcribingState() {
        State s;
        s.isTranscribing = true;
        // Three seconds before the fixed clock, so a duration measured from the start to now comes
        // out as 3.
        s.recordingStartTime = now.adding(-3);
        s.dictationMode = "local";
        return s;
    }

    // What an accepted start does to a fresh state.
    std::function<void(State&)> started(Feature::LiveEngine engine, const std::string& mode,
                                        std::optional<std::string> language = std::nullopt) {
        // The arguments are copied because the function runs after this call has returned. The
        // clock and the front application are read through this when it runs, so a test that
        // changes them before then changes the expectation too.
        return [=, this](State& s) {
            s.isRecording = true;
            s.recordingStartTime = now;
            s.sourceAppBundleID = frontApp ? frontApp->bundleIdentifier : std::nullopt;
            s.sourceAppName = frontApp ? frontApp->name : std::nullopt;
            TranscriptionMeta meta;
            meta.pipelineStartTime = now;
            meta.language = language;
            s.transcriptionMeta = meta;
            // Without a live engine isStreaming isn't touched, so the expectation fits a state
            // where it is still false.
            if (engine != Feature::LiveEngine::none) {
                s.isStreaming = true;
            }
            s.dictationMode = mode;
            s.liveEngine = engine;
        };
    }

    // What finishing with `text` does to a state that had no other dictation fields set.
    std::function<void(State&)> finishedWith(std::string text, int id = 0,
                                             std::function<void(State&)> more = {}) {
        // The id counts identifiers from the incrementing generator, 0 being the first. A test in
        // which others were handed out earlier has to pass the later number.
        return [=, this](State& s) {
            s.isTranscribing = false;
            s.isPrewarming = false;
            s.isEnhancing = false;
            s.lastTranscriptionText = text;
            s.transcriptionMeta.reset();
            s.dictationMode.reset();
            s.liveEngine = Feature::LiveEngine::none;
            s.recordingURL.reset();
            s.finishedTranscriptID = uuidNumber(id);
            // The path the recorder returned, not the saved- path that the persistence fake moves
            // the file to.
            s.finishedAudioURL = recordingFile;
            // Runs last, so a test can add fields or override those set above.
            if (more) {
                more(s);
            }
        };
    }

    // Lets the clear-text timer of a finished dictation run out.
    void clearText() {
        // Moves the store's clock forward by 30 seconds without really waiting. The clear action
        // must then arrive, and it also drops any partial text.
        store->advance(std::chrono::seconds(30));
        store->receive(Feature::ClearTranscriptionText{}, [](State& s) {
            s.lastTranscriptionText.reset();
            s.partialTranscriptText.reset();
        });
    }

    std::vector<std::string> pasted() const {
        std::vector<std::string> texts;
        for (const auto& call : calls.only({"paste("})) {
            // Strips the 6 characters of "paste(" and the closing parenthesis, 7 in total:
            // "paste(hi)" has 9 characters, so 2 are kept from position 6. Parentheses inside the
            // pasted text survive, and an empty paste gives an empty string.
            texts.push_back(call.substr(6, call.size() - 7));
        }
        return texts;
    }

    // The handler the hotkey monitor registered.
    bool deliver(const InputEvent& event) {
        // The handler is copied under the lock and called after it is released. A handler that
        // leads to its own removal would otherwise lock the same std::mutex twice on one thread,
        // which is undefined and typically hangs.
        InputEventHandler handler;
        {
            std::lock_guard lock(handlerMutex);
            handler = inputHandler;
        }
        if (!handler) {
            ADD_FAILURE() << "no input handler registered";
            return false;
        }
        return handler(event);
    }
    bool hasHandler() {
        std::lock_guard lock(handlerMutex);
        return static_cast<bool>(inputHandler);
    }

    // A stream that is already finished and holds nothing, so whoever reads it reaches the end at
    // once. Tests that need partial texts put their own stream in systemPartials.
    static std::shared_ptr<AsyncStream<std::string>> finishedTexts() {
        auto stream = std::make_shared<AsyncStream<std::string>>();
        stream->finish();
        return stream;
    }

    DictationCalls calls;
    // The clock stands still unless a test assigns a new date, which allows start times to be
    // compared exactly.
    Date now = Date{800000000};
    std::optional<FrontmostApplication> frontApp =
        FrontmostApplication{"org.gnome.TextEditor", "Text Editor"};
    std::filesystem::path recordingFile;
    std::map<std::string, std::string> keys;
    bool keyringUnreachable = false;  // keychain.get throws as a stopped keyring does
    std::string batchText = "hello";
    std::optional<std::string> transcribeError;
    std::string systemText = "system text";
    bool systemStopError = false;
    std::string enhancedText = "Enhanced.";
    std::optional<std::string> saveError;
    std::optional<std::string> loadedModel;
    LocalStreamingStopResult stopResult;
    std::optional<std::string> tailText;
    // Finished from the start, as are the other default streams, so an effect that reads it ends
    // by itself. A test that wants audio to flow replaces it before the recording starts.
    std::shared_ptr<AsyncStream<AudioBuffer>> buffers = [] {
        auto stream = std::make_shared<AsyncStream<AudioBuffer>>();
        stream->finish();
        return stream;
    }();
    std::shared_ptr<AsyncStream<Meter>> levels = [] {
        auto stream = std::make_shared<AsyncStream<Meter>>();
        stream->finish();
        return stream;
    }();
    std::shared_ptr<AsyncStream<std::string>> systemPartials = finishedTexts();
    // When set, finishing a system session holds until it opens, as a recogniser still
    // recognising.
    std::shared_ptr<Gate> systemFinishGate;
    // Serves as the number of the newest session and as the mark of the current one, since feed
    // compares against it.
    int systemSessionsStarted = 0;
    CallLog systemEnds;
    // When set, the next system recogniser start holds until it opens, as a pack still loading.
    std::shared_ptr<Gate> systemStartGate;
    // When set, the next local streaming start holds until it opens, as a model still loading.
    std::shared_ptr<Gate> modelLoadGate;
    // Realtime connects wait until their start is cancelled.
    bool connectNeverAnswers = false;
    std::shared_ptr<LocalStreamingEventStream> localEvents = [] {
        auto stream = std::make_shared<LocalStreamingEventStream>();
        stream->finish();
        return stream;
    }();
    std::shared_ptr<RealtimeASREventStream> realtimeEvents = [] {
        auto stream = std::make_shared<RealtimeASREventStream>();
        stream->finish();
        return stream;
    }();
    std::mutex handlerMutex;
    // Empty until the feature registers its handler and again after the token removes it.
    InputEventHandler inputHandler;
    // What the hotkey handler asked of the key layer, on the thread that delivers events.
    std::vector<MaskTapRequest> maskRequests;
    LogCapture logs{LogCapture::Output::silenced};
    // Private parts of log lines appear in full during these tests, so expectations can match the
    // actual text.
    ScopedPrivateLogging revealed{true};
};

}  // namespace dictova::testing
