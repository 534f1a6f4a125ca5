// A tap-only start ("Use double-tap only") begins the next dictation at once, while the last one
// is still being uploaded, recognised, rewritten or waiting for its realtime text. Each ends as
// its own dictation: its own text, history entry and figures, and its end leaves the later one's
// state, flags and Escape grab alone.
#include <chrono>
#include <fstream>

#include "core/catalog/CloudTranscriptionModelRegistry.h"
#include "features/transcription/DictationFixture.h"

namespace dictova::testing {
namespace {

using namespace std::chrono_literals;
using Engine = Feature::LiveEngine;
using Event = RealtimeASREvent;

constexpr const char* realtimeModel = "voxtral-mini-transcribe-realtime-2602";
const FrontmostApplication editor{"org.gnome.TextEditor", "Text Editor"};
const FrontmostApplication browser{"org.mozilla.firefox", "Firefox"};

class OverlappingDictations : public DictationTest {
  protected:
    OverlappingDictations() {
        setSettings([](DictovaSettings& s) {
            s.hotkey = HotKey{Key::x, Modifiers{Modifier::command}};
            s.useDoubleTapOnly = true;
        });
        isCloudApiKeySet().set(true);
        keys["dictova_openai_key"] = "sk";
        keys["dictova_mistral_key"] = "k";
    }

    ~OverlappingDictations() override {
        for (auto& gate : uploadGates) {
            gate->open();
        }
        for (auto& gate : {commitGate, enhanceGate, systemFinishGate}) {
            if (gate) {
                gate->open();
            }
        }
    }

    // Each recording is a file of its own, and each upload answers with its own text once its
    // gate opens, so that the test decides which dictation hears back first.
    void install(Dependencies& d) override {
        DictationTest::install(d);
        RecordingClient recording = d.get<RecordingClient>();
        recording.stopRecording = [this] {
            calls.add("recording.stop");
            const auto file = recordingNumber(++recordingsMade);
            std::ofstream(file) << "RIFF";
            return file;
        };
        d.set(recording);
        CloudTranscriptionClient cloud;
        cloud.transcribe = [this](const std::filesystem::path& file, CloudTranscriptionVendor,
                                  const std::string&, const std::string& model,
                                  const std::optional<std::string>&, std::stop_token) {
            calls.add("cloud.transcribe(" + file.filename().string() + "," + model + ")");
            const auto n = static_cast<std::size_t>(++uploadsMade);
            if (n <= uploadGates.size()) {
                uploadGates[n - 1]->wait();
            }
            return n <= uploadTexts.size() ? uploadTexts[n - 1] : batchText;
        };
        d.set(cloud);
        StreamingTranscriptionClient streaming = d.get<StreamingTranscriptionClient>();
        const auto commit = streaming.commit;
        streaming.commit = [this, commit](const std::shared_ptr<RealtimeASREventStream>& to) {
            if (auto gate = std::exchange(commitGate, nullptr)) {
                gate->wait();
            }
            commit(to);
        };
        d.set(streaming);
        AIEnhanceClient ai = d.get<AIEnhanceClient>();
        const auto enhance = ai.enhance;
        ai.enhance = [this, enhance](const std::string& text, AIProvider provider,
                                     const std::string& key,
                                     const std::optional<std::string>& model,
                                     const std::string& prompt, std::stop_token stop) {
            if (enhanceGate) {
                enhanceGate->wait();
            }
            return enhance(text, provider, key, model, prompt, stop);
        };
        d.set(ai);
    }

    std::filesystem::path recordingNumber(int n) const {
        return home.root() / ("recording-" + std::to_string(n) + ".wav");
    }

    void useCloudBatch() {
        setSettings([](DictovaSettings& s) {
            s.transcriptionMode = "cloud";
            s.cloudTranscriptionVendor = "openai";
            s.cloudTranscriptionModel = "whisper-1";
        });
    }

    void useRealtime() {
        setSettings([](DictovaSettings& s) {
            s.transcriptionMode = "cloud";
            s.cloudTranscriptionVendor = "mistral";
            s.cloudTranscriptionModel = realtimeModel;
        });
    }

    // What the stop of a dictation that proceeds writes, with the recogniser's labels.
    static std::function<void(State&)> stopped(const std::string& vendor,
                                               std::optional<std::string> model,
                                               std::optional<Date> asrStart, bool streaming) {
        return [=](State& s) {
            s.isRecording = false;
            s.isStreaming = false;
            s.isTranscribing = true;
            s.error.reset();
            s.transcriptionMeta->asrVendor = vendor;
            s.transcriptionMeta->asrModel = model;
            s.transcriptionMeta->asrStartTime = streaming ? s.recordingStartTime : asrStart;
            if (vendor == Transcript::systemRecognizerVendor) {
                s.partialTranscriptText.reset();
            }
        };
    }

    // The earlier dictation as the start of the next one sets it aside: its own facts, taken
    // from the state, which then holds the new dictation's.
    static Feature::DictationFacts asideFrom(const State& s) {
        Feature::DictationFacts facts;
        facts.isTranscribing = s.isTranscribing;
        facts.isEnhancing = s.isEnhancing;
        facts.recordingStartTime = s.recordingStartTime;
        facts.sourceAppBundleID = s.sourceAppBundleID;
        facts.sourceAppName = s.sourceAppName;
        facts.partialTranscriptText = s.partialTranscriptText;
        facts.committedTextBuffer = s.committedTextBuffer;
        facts.transcriptionMeta = s.transcriptionMeta;
        facts.dictationMode = s.dictationMode;
        facts.liveEngine = s.liveEngine;
        facts.recordingURL = s.recordingURL;
        return facts;
    }

    std::function<void(State&)> startedOver(
        Engine engine, const std::string& mode,
        std::function<void(Feature::DictationFacts&)> more = {}) {
        return [=, this](State& s) {
            Feature::DictationFacts earlier = asideFrom(s);
            if (more) {
                more(earlier);
            }
            s.earlierDictations.push_back(earlier);
            s.isTranscribing = false;
            s.isEnhancing = false;
            s.partialTranscriptText.reset();
            s.committedTextBuffer.clear();
            s.pendingStreamingAudioURL.reset();
            s.recordingURL.reset();
            started(engine, mode)(s);
        };
    }

    // An earlier dictation's text is in: it is gone from the state, whose last text it is now.
    std::function<void(State&)> earlierFinished(const std::string& text, int id, int recording) {
        return [=, this](State& s) {
            s.earlierDictations.clear();
            s.lastTranscriptionText = text;
            s.finishedTranscriptID = uuidNumber(id);
            s.finishedAudioURL = recordingNumber(recording);
        };
    }

    std::function<void(State&)> laterFinished(const std::string& text, int id, int recording) {
        return [=, this](State& s) {
            finishedWith(text, id)(s);
            s.finishedAudioURL = recordingNumber(recording);
        };
    }

    // Both clear-text timers run out.
    void clearBothTexts() {
        store->advance(30s);
        for (int i = 0; i < 2; ++i) {
            store->receive(Feature::ClearTranscriptionText{}, [](State& s) {
                s.lastTranscriptionText.reset();
                s.partialTranscriptText.reset();
            });
        }
    }

    struct Expected {
        std::string text;
        double duration;
        std::string app;
        std::optional<double> asrProcessingTime;
    };

    // The history holds the dictations newest first, each with its own recording and facts, and
    // the statistics count both.
    void expectHistory(const std::vector<Expected>& oldestFirst) {
        const auto history = transcriptionHistory().get().history;
        ASSERT_EQ(history.size(), oldestFirst.size());
        double total = 0;
        for (std::size_t i = 0; i < oldestFirst.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& expected = oldestFirst[i];
            const Transcript& entry = history[history.size() - 1 - i];
            EXPECT_EQ(entry.text, expected.text);
            EXPECT_EQ(entry.audioPath,
                      home.root() / ("saved-recording-" + std::to_string(i + 1) + ".wav"));
            EXPECT_EQ(entry.duration, expected.duration);
            EXPECT_EQ(entry.sourceAppName, expected.app);
            EXPECT_EQ(entry.asrProcessingTime, expected.asrProcessingTime);
            EXPECT_EQ(entry.totalProcessingTime, expected.duration);
            total += expected.duration;
        }
        const UsageStats stats = usageStats().get();
        EXPECT_EQ(stats.sessionCount, static_cast<std::int64_t>(oldestFirst.size()));
        EXPECT_EQ(stats.totalDurationSeconds, total);
    }

    std::vector<std::shared_ptr<Gate>> uploadGates;
    std::vector<std::string> uploadTexts;
    int uploadsMade = 0;
    int recordingsMade = 0;
    // When set, the next commit of a realtime session holds until it opens.
    std::shared_ptr<Gate> commitGate;
    // When set, the language model answers once it opens.
    std::shared_ptr<Gate> enhanceGate;
    const Date t0 = now;
};

// Dictation A (three seconds in the editor) is uploaded; a tap starts B in the browser; B
// stops and is uploaded too; A's answer comes first, then B's.
class UploadOverlap : public OverlappingDictations {
  protected:
    UploadOverlap() {
        useCloudBatch();
        uploadGates = {std::make_shared<Gate>(), std::make_shared<Gate>()};
        uploadTexts = {"First words.", "Second words."};
    }

    void bothStoppedAndTheFirstAnswered() {
        frontApp = editor;
        makeStore();
        store->send(Feature::StartRecording{}, started(Engine::none, "cloud"));
        now = t0.adding(3);
        store->send(Feature::StopRecording{}, stopped("OpenAI", "whisper-1", now, false));
        ASSERT_TRUE(eventually([&] { return uploadsMade == 1; }));

        now = t0.adding(4);
        frontApp = browser;
        store->send(Feature::StartRecording{}, startedOver(Engine::none, "cloud"));
        now = t0.adding(6);
        store->send(Feature::StopRecording{}, stopped("OpenAI", "whisper-1", now, false));
        ASSERT_TRUE(eventually([&] { return uploadsMade == 2; }));

        now = t0.adding(7);
        uploadGates[0]->open();
        store->receive(Feature::TranscriptionResult{"First words.", recordingNumber(1)},
                       earlierFinished("First words.", 0, 1));
        // B is still being transcribed, and shown so.
        EXPECT_TRUE(store->state().isTranscribing);
    }
};

TEST_F(UploadOverlap, EachDictationIsKeptWithItsOwnFacts) {
    ASSERT_NO_FATAL_FAILURE(bothStoppedAndTheFirstAnswered());
    now = t0.adding(8);
    uploadGates[1]->open();
    store->receive(Feature::TranscriptionResult{"Second words.", recordingNumber(2)},
                   laterFinished("Second words.", 1, 2));
    clearBothTexts();
    store->finish();
    EXPECT_EQ(pasted(), (std::vector<std::string>{"First words.", "Second words."}));
    // A took 7 s from its start to its text and its upload 4 s; B 4 s and 2 s.
    expectHistory({{"First words.", 7, "Text Editor", 4}, {"Second words.", 4, "Firefox", 2}});
    const auto history = transcriptionHistory().get().history;
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[1].asrVendor, "OpenAI");
    EXPECT_EQ(history[0].asrVendor, "OpenAI") << "the later dictation lost its meta record";
}

// A's text leaves B transcribing: Escape still cancels B, whose answer is then thrown away with
// its recording, and the log says what was discarded.
TEST_F(UploadOverlap, EscapeStillCancelsTheLaterDictationAfterTheEarlierText) {
    ASSERT_NO_FATAL_FAILURE(bothStoppedAndTheFirstAnswered());
    store->send(Feature::Cancel{}, [](State& s) {
        s.isTranscribing = false;
        s.lastTranscriptionText.reset();
        s.transcriptionMeta.reset();
        s.dictationMode.reset();
        s.liveEngine = Engine::none;
    });
    uploadGates[1]->open();
    store->finish();
    EXPECT_EQ(pasted(), std::vector<std::string>{"First words."});
    EXPECT_TRUE(calls.contains("sound.cancel"));
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(recordingNumber(2)); }))
        << "the cancelled recording was left behind";
    EXPECT_TRUE(
        logs.contains("Cancelled 1 dictation(s) still being transcribed; their text is discarded"));
}

// A's recogniser fails while B records: B keeps recording, its Escape grab stays (Escape
// cancels B and never reaches the focused application), and B ends as its own dictation.
TEST_F(OverlappingDictations, AnEarlierRecognisersFailureLeavesTheRecordingOneAlone) {
    setSettings([](DictovaSettings& s) {
        s.transcriptionMode = "system";
        s.systemTranscriptionLocale = "en-US";
    });
    systemFinishGate = std::make_shared<Gate>();
    frontApp = editor;
    makeStore();
    store->send(Feature::StartRecording{}, started(Engine::systemAnalyzer, "system"));
    ASSERT_TRUE(eventually([&] { return systemSessionsStarted == 1; }));
    now = t0.adding(3);
    store->send(Feature::StopRecording{}, stopped(std::string(Transcript::systemRecognizerVendor),
                                                  std::nullopt, std::nullopt, true));
    ASSERT_TRUE(eventually([&] { return systemEnds.contains("finish 1"); }));

    now = t0.adding(4);
    frontApp = browser;
    store->send(Feature::StartRecording{}, startedOver(Engine::systemAnalyzer, "system"));
    ASSERT_TRUE(eventually([&] { return systemSessionsStarted == 2; }));
    calls.clear();
    systemStopError = true;
    systemFinishGate->open();
    const std::string failure = SystemASRError(SystemASRError::Code::noActiveSession).what();
    store->receive(Feature::TranscriptionError{failure, recordingNumber(1)}, [&](State& s) {
        s.earlierDictations.clear();
        s.error = failure;
    });
    EXPECT_TRUE(store->state().isRecording);
    EXPECT_FALSE(calls.contains("grab.dictationEscape()")) << "the recording one lost Escape";
    EXPECT_FALSE(std::filesystem::exists(recordingNumber(1)));

    systemStopError = false;
    now = t0.adding(6);
    store->send(Feature::StopRecording{}, stopped(std::string(Transcript::systemRecognizerVendor),
                                                  std::nullopt, std::nullopt, true));
    store->receive(Feature::TranscriptionResult{"system text", recordingNumber(2)},
                   laterFinished("system text", 0, 2));
    clearText();
    store->finish();
    EXPECT_EQ(pasted(), std::vector<std::string>{"system text"});
    const auto history = transcriptionHistory().get().history;
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].duration, 2);
    EXPECT_EQ(history[0].sourceAppName, "Firefox");
    EXPECT_EQ(history[0].asrVendor, Transcript::systemRecognizerVendor);
}

// A realtime dictation stopped; a tap starts B, whose session replaces A's. A's session sends
// nothing more, so A ends with the segments it has, or with the upload of its recording when it
// has none: never with B's words, nothing typed twice, no sentence lost.
TEST_F(OverlappingDictations, AnEarlierRealtimeDictationEndsWithItsOwnWords) {
    struct Row {
        const char* name;
        std::optional<std::string> committedBeforeStop;  // A's own segment
        bool handedOverBeforeTheStart;  // A's recording reached the feature before B began
        std::string firstText;
        std::vector<std::string> uploads;
    };
    const std::string upload = "cloud.transcribe(recording-1.wav," +
                               CloudTranscriptionModelRegistry::batchModelId(realtimeModel) + ")";
    const Row rows[] = {
        {"waiting for its first segment: uploaded at once", std::nullopt, true, "hello", {upload}},
        {"its segment in, its recording handed over later",
         "First words.",
         false,
         "First words.",
         {}},
        {"nothing in, its recording handed over later: uploaded",
         std::nullopt,
         false,
         "hello",
         {upload}},
    };
    useRealtime();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        now = t0;
        frontApp = editor;
        recordingsMade = 0;
        const auto first = std::make_shared<RealtimeASREventStream>();
        const auto second = std::make_shared<RealtimeASREventStream>();
        realtimeEvents = first;
        const auto handOver = std::make_shared<Gate>();
        commitGate = row.handedOverBeforeTheStart ? nullptr : handOver;
        makeStore();
        store->send(Feature::StartRecording{}, started(Engine::cloudRealtime, "cloud"));
        ASSERT_TRUE(eventually([&] { return !calls.only({"streaming.start"}).empty(); }));
        const std::string own = row.committedBeforeStop.value_or("");
        if (row.committedBeforeStop) {
            first->yield(Event::committedTranscript(own));
            store->receive(Feature::StreamingEvent{Event::committedTranscript(own)}, [&](State& s) {
                s.committedTextBuffer = own;
                s.partialTranscriptText = own;
            });
        }
        now = t0.adding(3);
        store->send(Feature::StopRecording{}, stopped("Mistral", realtimeModel, {}, true));
        if (row.handedOverBeforeTheStart) {
            store->receive(Feature::StreamingAudioReady{recordingNumber(1)}, [&](State& s) {
                s.recordingURL = recordingNumber(1);
                s.pendingStreamingAudioURL = recordingNumber(1);
            });
        } else {
            ASSERT_TRUE(eventually([&] { return calls.contains("recording.stop"); }));
        }

        now = t0.adding(4);
        frontApp = browser;
        realtimeEvents = second;
        store->send(Feature::StartRecording{}, startedOver(Engine::cloudRealtime, "cloud"));
        if (row.handedOverBeforeTheStart) {
            store->receive(Feature::FinalizeStreaming{recordingNumber(1)});
        } else {
            handOver->open();
            store->receive(Feature::StreamingAudioReady{recordingNumber(1)}, [&](State& s) {
                for (auto& earlier : s.earlierDictations) {
                    earlier.recordingURL = recordingNumber(1);
                }
            });
            store->receive(Feature::FinalizeStreaming{recordingNumber(1)}, [](State& s) {
                for (auto& earlier : s.earlierDictations) {
                    earlier.committedTextBuffer.clear();
                    earlier.partialTranscriptText.reset();
                }
            });
        }
        if (row.uploads.empty()) {
            store->receive(Feature::StreamingCompleted{row.firstText, recordingNumber(1)},
                           earlierFinished(row.firstText, 0, 1));
        } else {
            store->receive(Feature::TranscriptionResult{row.firstText, recordingNumber(1)},
                           earlierFinished(row.firstText, 0, 1));
        }

        // B's words are B's alone.
        second->yield(Event::committedTranscript("Next words."));
        store->receive(Feature::StreamingEvent{Event::committedTranscript("Next words.")},
                       [](State& s) {
                           s.committedTextBuffer = "Next words.";
                           s.partialTranscriptText = "Next words.";
                       });
        now = t0.adding(6);
        store->send(Feature::StopRecording{}, stopped("Mistral", realtimeModel, {}, true));
        store->receive(Feature::StreamingAudioReady{recordingNumber(2)},
                       [&](State& s) { s.recordingURL = recordingNumber(2); });
        store->receive(Feature::FinalizeStreaming{recordingNumber(2)}, [](State& s) {
            s.committedTextBuffer.clear();
            s.partialTranscriptText.reset();
        });
        store->receive(Feature::StreamingCompleted{"Next words.", recordingNumber(2)},
                       laterFinished("Next words.", 1, 2));
        clearBothTexts();
        first->finish();
        second->finish();
        store->finish();
        EXPECT_EQ(pasted(), (std::vector<std::string>{row.firstText, "Next words."}));
        EXPECT_EQ(calls.only({"cloud.transcribe"}), row.uploads);
        // A's session and B's are each closed through their own handle.
        EXPECT_TRUE(calls.contains("streaming.disconnect(other session)"));
        EXPECT_TRUE(calls.contains("streaming.disconnect"));
        expectHistory({{row.firstText, 4, "Text Editor", 4}, {"Next words.", 2, "Firefox", 2}});
        store.reset();
        calls.clear();
        transcriptionHistory().set({});
        usageStats().set({});
    }
}

// Escape while B records and A still ends: both are abandoned, the log says A's text was thrown
// away, and no recording of either is left behind, whichever phase A was in.
TEST_F(OverlappingDictations, EscapeDuringTheOverlapLeavesNoRecordingBehind) {
    struct Row {
        const char* name;
        bool realtime;  // else A is being rewritten by the language model
    };
    const Row rows[] = {
        {"A waits for its realtime text", true},
        {"A is being enhanced", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        now = t0;
        recordingsMade = 0;
        uploadsMade = 0;
        // The realtime A's upload, or A's enhancement, holds until the end.
        uploadGates = {std::make_shared<Gate>()};
        enhanceGate = std::make_shared<Gate>();
        const Engine engine = row.realtime ? Engine::cloudRealtime : Engine::none;
        if (row.realtime) {
            useRealtime();
        } else {
            useCloudBatch();
            uploadGates.clear();
            setSettings([](DictovaSettings& s) {
                s.aiEnhanceEnabled = true;
                s.aiEnhanceProvider = "openai";
            });
        }
        realtimeEvents = std::make_shared<RealtimeASREventStream>();
        makeStore();
        store->send(Feature::StartRecording{}, started(engine, "cloud"));
        now = t0.adding(3);
        if (row.realtime) {
            ASSERT_TRUE(eventually([&] { return !calls.only({"streaming.start"}).empty(); }));
            store->send(Feature::StopRecording{}, stopped("Mistral", realtimeModel, {}, true));
            store->receive(Feature::StreamingAudioReady{recordingNumber(1)}, [&](State& s) {
                s.recordingURL = recordingNumber(1);
                s.pendingStreamingAudioURL = recordingNumber(1);
            });
        } else {
            store->send(Feature::StopRecording{}, stopped("OpenAI", "whisper-1", now, false));
            // Its text is in and the language model is at work.
            ASSERT_TRUE(eventually([&] {
                store->skipReceivedActions();
                return store->state().isEnhancing;
            }));
        }

        now = t0.adding(4);
        realtimeEvents = std::make_shared<RealtimeASREventStream>();
        store->send(Feature::StartRecording{}, startedOver(engine, "cloud"));
        if (row.realtime) {
            store->receive(Feature::FinalizeStreaming{recordingNumber(1)});
            EXPECT_TRUE(eventually([&] { return uploadsMade == 1; }));
        }
        store->send(Feature::Cancel{}, [](State& s) {
            s.isRecording = false;
            s.isStreaming = false;
            s.transcriptionMeta.reset();
            s.lastTranscriptionText.reset();
            s.dictationMode.reset();
            s.liveEngine = Engine::none;
            s.earlierDictations.clear();
        });
        for (auto& gate : uploadGates) {
            gate->open();
        }
        enhanceGate->open();
        store->finish();
        EXPECT_TRUE(pasted().empty());
        EXPECT_TRUE(logs.contains(
            "Cancelled 1 dictation(s) still being transcribed; their text is discarded"));
        for (int n : {1, 2}) {
            EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(recordingNumber(n)); }))
                << recordingNumber(n) << " was left behind";
        }
        store.reset();
        calls.clear();
    }
}

}  // namespace
}  // namespace dictova::testing
