/*
 * Transcription requests go through the live client, to check which engine family serves them,
 * when a Whisper model is loaded again, and what becomes of temporary clips and running downloads.
 * Calls to the built-in families are recorded and read back with `engineCalls()`, while Whisper
 * loads are counted in `whisperLoads`. Tests that need different behaviour copy `configuration`,
 * replace one hook and build their own client from the copy, so the hook has to be set before the
 * client is made.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include "clients/transcription/HubTestSupport.h"

#include "core/log/LogCapture.h"
#include "core/records/DownloadErrorMessage.h"

namespace dictova::testing {
namespace {

namespace fs = std::filesystem;

using TranscriptionHub = HubTest;

// A language left out stays nullopt, which the options keep apart from a named one such as "de".
WhisperDecodingOptions oneThread(std::optional<std::string> language = std::nullopt) {
    WhisperDecodingOptions options;
    options.threads = 1;
    options.language = std::move(language);
    return options;
}

// Parakeet and Qwen3 names match exactly; anything else, letter case included, is a
// Whisper name.
TEST_F(TranscriptionHub, RoutesByExactModelName) {
    struct Case {
        std::string model;
        std::string family;  // "" for the Whisper route
        // The language the engine must be given. The requests in the loop pass "de", yet a
        // Parakeet call has to record none, while a Qwen3 call has to record "de".
        std::optional<std::string> language;
    };
    const Case cases[] = {
        {"parakeet-tdt-0.6b-v3-coreml", "Parakeet", std::nullopt},
        {"parakeet-tdt-0.6b-v2-coreml", "Parakeet", std::nullopt},
        {"qwen3-asr-0.6b-coreml", "Qwen3", "de"},
        {"qwen3-asr-0.6b-int8-coreml", "Qwen3", "de"},
        {"Parakeet-tdt-0.6b-v3-coreml", "", std::nullopt},
        {"QWEN3-asr-0.6b-coreml", "", std::nullopt},
    };
    const auto recording = data / "take.wav";
    writeFile(recording, "RIFF");
    // Gives the hub one other model, so that the Whisper cases meet a working hub that lacks just
    // the name asked for.
    publish("tiny");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        // Without this the calls of earlier cases would add up, and the exact count of two below
        // would hold for the first case only.
        calls.clear();
        if (c.family.empty()) {
            // Not published: the Whisper route asks the hub and finds no such model.
            const auto error = errorOf<DomainError>(
                [&] { live->transcribe(recording, c.model, oneThread("de"), {}); });
            EXPECT_EQ(error.code(), -5);
            EXPECT_TRUE(engineCalls().empty());
            continue;
        }
        EXPECT_EQ(live->transcribe(recording, c.model, oneThread("de"), {}), c.family + " text");
        const auto seen = engineCalls();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].family, c.family);
        EXPECT_EQ(seen[0].operation, "ensureLoaded");
        EXPECT_EQ(seen[1].operation, "transcribe");
        EXPECT_EQ(seen[1].language, c.language);
        EXPECT_EQ(live->currentModelName(), c.model);
    }
    // The misspelt names take the Whisper route but fail before any engine is created.
    EXPECT_EQ(whisperLoads, 0);
}

TEST_F(TranscriptionHub, AWhisperModelStaysLoadedUntilAnotherFamilyIsUsed) {
    install("tiny");
    const auto speech = festivalSpeech();
    LogCapture capture(LogCapture::Output::silenced);
    ScopedPrivateLogging reveal(true);

    live->transcribe(speech, "tiny", oneThread(), {});
    live->transcribe(speech, "tiny", oneThread(), {});
    EXPECT_EQ(whisperLoads, 1);
    EXPECT_EQ(capture.count("Whisper ensureLoaded model=tiny took"), 1u);

    // Using Parakeet gives up the Whisper engine, so the next request for "tiny" has to load it
    // again: one load before, one after, two in all.
    live->transcribe(speech, "parakeet-tdt-0.6b-v3-coreml", oneThread(), {});
    live->transcribe(speech, "tiny", oneThread(), {});
    EXPECT_EQ(whisperLoads, 2);
    EXPECT_EQ(live->currentModelName(), "tiny");
}

TEST_F(TranscriptionHub, ThePaddedClipIsGoneAfterSuccessAndFailure) {
    const auto recording = data / "short.wav";
    writeFile(recording, "RIFF");
    const auto padded = data / "short-parakeet-padded.wav";
    std::vector<double> minimums;
    auto config = configuration;
    // Takes the place of the padding step: it notes the minimum length asked for and writes a real
    // file, so that its removal can be seen on disk. The client must delete this clip and leave
    // the recording alone.
    config.prepareClip = [&](const fs::path&, const Logger&, double minimum) {
        minimums.push_back(minimum);
        writeFile(padded, "padded");
        return PreparedClip{padded, padded};
    };
    // This local `hub` is a client, and it hides the fixture's model hub of the same name for the
    // rest of the test.
    auto hub = std::make_shared<TranscriptionClientLive>(config);

    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "engine fails" : "engine succeeds");
        // The lambda is wrapped in std::function because a bare lambda and nullptr have no common
        // type for the conditional. An empty function lets the engine succeed.
        engineFails = fails ? std::function<void(const std::string&)>([](const std::string&) {
            throw std::runtime_error("recognition failed");
        })
                            : nullptr;
        for (const std::string model : {"parakeet-tdt-0.6b-v3-coreml", "qwen3-asr-0.6b-coreml"}) {
            if (fails) {
                EXPECT_THROW(hub->transcribe(recording, model, oneThread(), {}),
                             std::runtime_error);
            } else {
                EXPECT_NO_THROW(hub->transcribe(recording, model, oneThread(), {}));
            }
            EXPECT_FALSE(fs::exists(padded));
            EXPECT_TRUE(fs::exists(recording));
            // The engine must have been given the padded clip, not the original; otherwise its
            // absence afterwards would prove little.
            EXPECT_EQ(engineCalls().back().argument, padded.string());
        }
    }
    // Two outcomes times two models make four clips, each prepared with the same minimum of 1.5.
    EXPECT_EQ(minimums, std::vector<double>(4, 1.5));
}

TEST_F(TranscriptionHub, TranscribesSpeechWithADownloadedWhisperModelAndLogsItsTimes) {
    publish("tiny");
    LogCapture capture(LogCapture::Output::silenced);
    ScopedPrivateLogging reveal(true);
    std::vector<std::int64_t> progress;

    // The model is published but not installed, so this one call downloads, loads and transcribes,
    // and its progress has to run from 0 to 100 over all of it.
    const auto text =
        live->transcribe(festivalSpeech(), "tiny", oneThread("en"),
                         [&](const Progress& p) { progress.push_back(p.completedUnitCount); });

    (void)text;  // random weights: any text will do
    // Has to stop the test when it fails, since front() and back() on an empty vector are
    // undefined.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    for (const char* line : {"Whisper ensureLoaded model=tiny took ",
                             "Transcribing with Whisper model=tiny file=1.wav",
                             "Whisper transcription took ", "Whisper request total elapsed "}) {
        EXPECT_TRUE(capture.contains("Transcription", line)) << line;
    }
    EXPECT_TRUE(capture.contains("Models", "Preparing model download and load for tiny"));
}

TEST_F(TranscriptionHub, NoEngineAfterLoadingIsAnError) {
    install("tiny");
    auto config = configuration;
    // The factory returns a null engine without throwing. As the model is already installed, no
    // download error can come first, and the client itself has to notice the missing engine.
    config.createWhisperEngine = [](const fs::path&) { return std::shared_ptr<WhisperEngine>(); };
    auto hub = std::make_shared<TranscriptionClientLive>(config);

    const auto error =
        errorOf<DomainError>([&] { hub->transcribe(festivalSpeech(), "tiny", oneThread(), {}); });
    EXPECT_EQ(error.domain(), "TranscriptionClient");
    EXPECT_EQ(error.code(), -1);
    EXPECT_EQ(std::string(error.what()), "Failed to initialize Whisper for model: tiny");
}

TEST_F(TranscriptionHub, TheRecordCallsTheLiveHubAndStopsItsDownload) {
    // 4096 bytes every 100 ms is at most about 40 KB a second, slow enough for the stop to arrive
    // in mid-transfer.
    publish("tiny",
            ScriptedResponse{.chunkSize = 4096, .chunkDelay = std::chrono::milliseconds(100)});
    const auto client = TranscriptionClientLive::client(live);
    std::stop_source stop;
    std::atomic<bool> started = false;
    auto download = std::async(std::launch::async, [&] {
        client.downloadModel(
            "tiny",
            [&](const Progress& p) {
                // The flag is only ever set, never cleared, so the polling loop can't miss it
                // between two reports.
                if (p.completedUnitCount > 0) {
                    started = true;
                }
            },
            stop.get_token());
    });
    while (!started) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop.request_stop();
    ASSERT_EQ(download.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_THROW(download.get(), URLError);
    EXPECT_FALSE(client.isModelDownloaded("tiny"));
    // A stopped download counts as absent, not incomplete, so no partial file may remain that
    // would offer the model for repair.
    EXPECT_EQ(client.validateModelHealth("tiny"), ModelHealthStatus::notDownloaded());
    EXPECT_EQ(client.getRecommendedModels().defaultModel, "parakeet-tdt-0.6b-v3-coreml");
}

}  // namespace
}  // namespace dictova::testing
