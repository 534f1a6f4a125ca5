// Live text while a streaming engine transcribes, and how a cloud realtime dictation settles
// its final text after the recorder stopped: at once, on a segment that arrives during the
// grace time, or by uploading the recording when no segment came.
#include <chrono>

#include "core/catalog/CloudTranscriptionModelRegistry.h"
#include "features/transcription/DictationFixture.h"

namespace dictova::testing {
namespace {

using namespace std::chrono_literals;
using Engine = Feature::LiveEngine;
using Event = RealtimeASREvent;

class StreamingFinalization : public DictationTest {
  protected:
    StreamingFinalization() {
        setSettings([](DictovaSettings& s) {
            s.transcriptionMode = "cloud";
            s.cloudTranscriptionVendor = "mistral";
            s.cloudTranscriptionModel = realtimeModel;
        });
    }

    // A realtime dictation whose recorder has stopped and committed the audio.
    State afterStop() {
        State s = transcribingState();
        s.dictationMode = "cloud";
        s.liveEngine = Engine::cloudRealtime;
        return s;
    }

    void commit(const std::string& segment, const std::string& buffer, bool wasPending = false) {
        store->send(Feature::StreamingEvent{Event::committedTranscript(segment)}, [&](State& s) {
            s.committedTextBuffer = buffer;
            s.partialTranscriptText = buffer;
            if (wasPending) {
                s.pendingStreamingAudioURL.reset();
            }
        });
    }

    // The buffer becomes the final text and the live text goes; nothing is left waiting.
    void receiveFinalize() {
        store->receive(Feature::FinalizeStreaming{recordingFile}, [](State& s) {
            s.committedTextBuffer.clear();
            s.partialTranscriptText.reset();
            s.pendingStreamingAudioURL.reset();
        });
    }

    static constexpr const char* realtimeModel = "voxtral-mini-transcribe-realtime-2602";
};

TEST_F(StreamingFinalization, RealtimeEventsBuildTheLiveText) {
    struct Step {
        Event event;
        std::optional<std::string> buffer;  // none: unchanged
        std::optional<std::string> shown;   // none: unchanged
    };
    // Chinese output shows in traditional characters, as the dictation will insert it.
    const Step steps[] = {
        {Event::sessionStarted("s-1"), std::nullopt, std::nullopt},
        {Event::partialTranscript("Hel"), std::nullopt, "Hel"},
        {Event::committedTranscript("Hello"), "Hello", "Hello"},
        // A partial follows the committed text directly; no separator is added.
        {Event::partialTranscript(" wor"), std::nullopt, "Hello wor"},
        {Event::committedTranscript("这是"), "Hello这是", "Hello這是"},
        {Event::error(RealtimeASRError::serverError("overloaded")), std::nullopt, std::nullopt},
        {Event::disconnected(), std::nullopt, std::nullopt},
    };
    State recording;
    recording.isRecording = true;
    recording.isStreaming = true;
    recording.liveEngine = Engine::cloudRealtime;
    makeStore(recording);
    for (const auto& step : steps) {
        store->send(Feature::StreamingEvent{step.event}, [&](State& s) {
            if (step.buffer) {
                s.committedTextBuffer = *step.buffer;
            }
            if (step.shown) {
                s.partialTranscriptText = *step.shown;
            }
        });
    }
    store->finish();
    EXPECT_TRUE(logs.contains("Streaming session started: s-1"));
    EXPECT_TRUE(logs.contains("Streaming committed segment: 2 chars, total: 7"));
    EXPECT_TRUE(logs.contains("Streaming error: " +
                              RealtimeASRError::serverError("overloaded").errorDescription()));
    EXPECT_TRUE(logs.contains("Streaming disconnected"));
}

TEST_F(StreamingFinalization, TheFinalTextSettlesAfterTheCommit) {
    struct Row {
        const char* name;
        std::vector<std::string> committedBefore;  // before the recorder's audio is ready
        std::chrono::seconds wait;                 // then this much time passes
        std::optional<std::string> lateSegment;    // and this segment arrives
        bool keyStored;
        std::optional<std::string> inserted;  // none: the dictation ends in `error`
        std::vector<std::string> calls;       // of the uploads and insertions
    };
    const std::string noKey = "No API key configured for cloud transcription.";
    const std::string upload = "cloud.transcribe(mistral,k," +
                               CloudTranscriptionModelRegistry::batchModelId(realtimeModel) + ")";
    const Row rows[] = {
        {"text already committed: no wait",
         {"Hello", " world"},
         0s,
         std::nullopt,
         true,
         "Hello world",
         {"paste(Hello world)"}},
        {"a segment during the wait ends it at once",
         {},
         3s,
         "Late",
         true,
         "Late",
         {"paste(Late)"}},
        {"nothing in five seconds: the recording is uploaded",
         {},
         5s,
         std::nullopt,
         true,
         "hello",
         {"keychain.get(dictova_mistral_key)", upload, "paste(hello)"}},
        {"nothing, and no key to upload with",
         {},
         5s,
         std::nullopt,
         false,
         std::nullopt,
         {"keychain.get(dictova_mistral_key)"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        keys.clear();
        if (row.keyStored) {
            keys["dictova_mistral_key"] = "k";
        }
        makeStore(afterStop());
        std::string buffer;
        for (const auto& segment : row.committedBefore) {
            buffer += segment;
            commit(segment, buffer);
        }
        const bool waits = buffer.empty();
        store->send(Feature::StreamingAudioReady{finishRecording()}, [&](State& s) {
            s.recordingURL = recordingFile;
            if (waits) {
                s.pendingStreamingAudioURL = recordingFile;
            }
        });
        if (waits) {
            store->advance(row.wait);
            if (row.lateSegment) {
                buffer = *row.lateSegment;
                commit(*row.lateSegment, buffer, true);
            }
        }
        receiveFinalize();
        // A timer cancelled by the segment sends nothing more.
        store->advance(5s);
        if (!buffer.empty()) {
            store->receive(Feature::StreamingCompleted{buffer, recordingFile},
                           finishedWith(buffer));
            clearText();
        } else if (row.inserted) {
            store->receive(Feature::TranscriptionResult{*row.inserted, recordingFile},
                           finishedWith(*row.inserted));
            clearText();
        } else {
            store->receive(Feature::TranscriptionError{noKey, recordingFile}, [&](State& s) {
                s.isTranscribing = false;
                s.error = noKey;
                s.dictationMode.reset();
                s.liveEngine = Engine::none;
                s.recordingURL.reset();
            });
        }
        store->finish();
        EXPECT_EQ(calls.only({"keychain", "cloud", "paste("}), row.calls);
        // The realtime session is closed whichever way the text came.
        EXPECT_TRUE(calls.contains("streaming.disconnect"));
        EXPECT_FALSE(std::filesystem::exists(recordingFile));
        store.reset();
        calls.clear();
    }
}

// A grace time that ran out must not stay armed: the next realtime dictation's first committed
// segment is live text, not the end of a dictation that is long over.
TEST_F(StreamingFinalization, AGraceTimeThatRanOutLeavesNothingToTheNextDictation) {
    keys["dictova_mistral_key"] = "k";
    isCloudApiKeySet().set(true);
    realtimeEvents = std::make_shared<RealtimeASREventStream>();
    makeStore(afterStop());
    store->send(Feature::StreamingAudioReady{finishRecording()}, [&](State& s) {
        s.recordingURL = recordingFile;
        s.pendingStreamingAudioURL = recordingFile;
    });
    store->advance(5s);
    receiveFinalize();
    store->receive(Feature::TranscriptionResult{"hello", recordingFile}, finishedWith("hello"));
    clearText();

    store->send(Feature::StartRecording{}, started(Engine::cloudRealtime, "cloud"));
    realtimeEvents->yield(Event::committedTranscript("Next"));
    store->receive(Feature::StreamingEvent{Event::committedTranscript("Next")}, [](State& s) {
        s.committedTextBuffer = "Next";
        s.partialTranscriptText = "Next";
    });
    realtimeEvents->finish();
    store->cancelInFlightEffects();
    store->finish();
    EXPECT_TRUE(store->state().isRecording);
}

// A double-tap lock starts the next dictation at once, without cancelling the one still
// waiting for its text. The next start replaces that one's session, so it waits no more: it is
// uploaded at once, as its own dictation, closing its own session only and leaving what the
// recording one holds: its session stays connected and its stop still stops the recorder.
TEST_F(StreamingFinalization, AnEarlierDictationsEndLeavesTheRecordingOneAlone) {
    keys["dictova_mistral_key"] = "k";
    isCloudApiKeySet().set(true);
    // Three seconds of speech, then the release: the recording waits for the session's text.
    auto speakAndRelease = [&] {
        now = now.adding(3);
        store->send(Feature::StopRecording{}, [](State& s) {
            s.isRecording = false;
            s.isStreaming = false;
            s.isTranscribing = true;
            s.transcriptionMeta->asrVendor = "Mistral";
            s.transcriptionMeta->asrModel = realtimeModel;
            s.transcriptionMeta->asrStartTime = s.recordingStartTime;
        });
        store->receive(Feature::StreamingAudioReady{recordingFile}, [this](State& s) {
            s.recordingURL = recordingFile;
            s.pendingStreamingAudioURL = recordingFile;
        });
    };
    makeStore();
    store->send(Feature::StartRecording{}, started(Engine::cloudRealtime, "cloud"));
    speakAndRelease();

    realtimeEvents = std::make_shared<RealtimeASREventStream>();
    store->send(Feature::StartRecording{}, [&](State& s) {
        Feature::DictationFacts earlier;
        earlier.isTranscribing = true;
        earlier.recordingStartTime = s.recordingStartTime;
        earlier.sourceAppBundleID = s.sourceAppBundleID;
        earlier.sourceAppName = s.sourceAppName;
        earlier.transcriptionMeta = s.transcriptionMeta;
        earlier.dictationMode = "cloud";
        earlier.liveEngine = Engine::cloudRealtime;
        earlier.recordingURL = recordingFile;
        s.earlierDictations = {earlier};
        s.isTranscribing = false;
        s.recordingURL.reset();
        s.pendingStreamingAudioURL.reset();
        started(Engine::cloudRealtime, "cloud")(s);
    });
    store->receive(Feature::FinalizeStreaming{recordingFile});
    store->receive(Feature::TranscriptionResult{"hello", recordingFile}, [&](State& s) {
        s.earlierDictations.clear();
        s.lastTranscriptionText = "hello";
        s.finishedTranscriptID = uuidNumber(0);
        s.finishedAudioURL = recordingFile;
    });
    EXPECT_TRUE(calls.contains("streaming.disconnect(other session)"))
        << "the earlier session stayed open";
    EXPECT_FALSE(calls.contains("streaming.disconnect")) << "the recording one was disconnected";

    calls.clear();
    speakAndRelease();
    EXPECT_TRUE(calls.contains("recording.stop")) << "the microphone stayed on";
    realtimeEvents->finish();
    store->send(Feature::Cancel{}, [](State& s) {
        s.isTranscribing = false;
        s.lastTranscriptionText.reset();
        s.transcriptionMeta.reset();
        s.pendingStreamingAudioURL.reset();
        s.dictationMode.reset();
        s.liveEngine = Engine::none;
        s.recordingURL.reset();
    });
    store->finish();
}

TEST_F(StreamingFinalization, SystemPartialsShowAsTheDictationWillInsertThem) {
    struct Row {
        const char* text;
        std::optional<std::string> shown;
    };
    const Row rows[] = {
        {"hello there", "hello there"},
        {"这是", "這是"},
        {"", std::nullopt},
    };
    State recording = systemStreamingRecording("zh_CN");
    recording.partialTranscriptText = "earlier";
    makeStore(recording);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        store->send(Feature::SystemStreamingPartial{row.text},
                    [&](State& s) { s.partialTranscriptText = row.shown; });
    }
}

}  // namespace
}  // namespace dictova::testing
