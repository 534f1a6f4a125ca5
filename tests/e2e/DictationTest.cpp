// A dictation from the hotkey to the text in the focused window, through the real program with
// every outside part real and private to the run. Each run checks what a person would see
// afterwards: the words in their window, the new history entry with its recording, the usage
// statistics, their clipboard as it was, and no key of ours in their window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>
#include <thread>

#include "core/rules/LlmOutputCleanup.h"
#include "core/rules/TextTrim.h"
#include "e2e/DictationRun.h"
#include "support/AlacrittyWindow.h"
#include "support/FakeMprisPlayer.h"
#include "support/FirefoxWindow.h"
#include "support/GnomeTerminalWindow.h"
#include "support/KittyWindow.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackWebSocketServer.h"
#include "support/OpenboxWindowManager.h"
#include "support/ParcelliteClipboardManager.h"
#include "support/Polling.h"
#include "support/TemporaryFolder.h"

// Last: Xlib's macros clash with other headers.
#include <X11/keysym.h>

namespace dictova::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: a loaded two-core machine runs the engines slowly.
constexpr auto textTimeout = 60s;

// The generated Whisper model's one answer, whatever it hears.
constexpr std::string_view whisperAnswer = "dictova";

void copyFile(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// The generated Whisper model installed as the catalogue's "small", the way a download leaves it.
void installWhisperModel(const fs::path& dataFolder) {
    copyFile(fs::path(DICTOVA_E2E_MODELS) / "whisper-test.bin",
             dataFolder / "models" / "ggerganov" / "whisper.cpp" / "small" / "ggml-small.bin");
}

HotKey controlOptionD() {
    return HotKey{Key::d, Modifiers{Modifier::control, Modifier::option}};
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// How long after each chord `application` fetched its paste, as the program logs it.
std::vector<long long> fetchDelays(const std::string& log, const std::string& application) {
    const std::string marker = "Paste fetched by " + application + " ";
    std::vector<long long> delays;
    for (auto at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
        delays.push_back(std::stoll(log.substr(at + marker.size())));
    }
    return delays;
}

void printFetchDelays(const std::string& log, const std::string& application) {
    std::cout << application << " fetched its pastes after the chord in (ms):";
    for (const long long delay : fetchDelays(log, application)) {
        std::cout << " " << delay;
    }
    std::cout << "\n";
}

class DictationTest : public ::testing::Test {
  protected:
    ~DictationTest() override {
        if (HasFailure()) {
            std::cerr << "--- program log ---\n" << run.session().log() << "\n";
        }
    }

    void startProgram(const std::map<std::string, std::optional<std::string>>& environment = {},
                      bool openProbe = true) {
        const std::string problem = run.start(environment, openProbe);
        ASSERT_EQ(problem, "");
    }

    // The entry the dictation added, its recording, the statistics and the clipboard.
    void expectDictationKept(const std::string& text, bool clipboardToRestore = true) {
        ASSERT_TRUE(run.waitForHistoryEntries(1)) << "no history entry";
        const auto history = run.history().history;
        ASSERT_EQ(history.size(), 1u);
        const auto& entry = history.front();
        EXPECT_EQ(entry.text, text);
        EXPECT_EQ(entry.audioPath.parent_path(), run.session().dataFolder() / "Recordings");
        EXPECT_TRUE(fs::is_regular_file(entry.audioPath)) << entry.audioPath;
        EXPECT_EQ(readFile(entry.audioPath).substr(0, 4), "RIFF");
        EXPECT_GT(entry.duration, 1.0);

        // The statistics are written on their own, shortly after the history.
        pollUntil([&] { return run.usageStats().sessionCount >= 1; }, 10s, 50ms);
        const auto stats = run.usageStats();
        EXPECT_EQ(stats.sessionCount, 1);
        EXPECT_EQ(stats.totalCharacterCount, UsageStats::characterCount(text));
        EXPECT_GT(stats.totalDurationSeconds, 1.0);

        if (!clipboardToRestore) {
            return;
        }
        EXPECT_TRUE(run.waitForClipboardRestored())
            << "clipboard holds: " << run.clipboard("UTF8_STRING").value_or("(nothing)");
    }

    // Starts the program in cloud mode with an OpenAI key, the hotkey Control+Option+D and
    // `vendor` standing in for OpenAI, answering every upload with `answer`.
    void startWithOpenAIAnswering(LoopbackHttpServer& vendor, const std::string& answer) {
        vendor.route(
            "POST", "/v1/audio/transcriptions",
            ScriptedResponse{.status = 200, .body = answer, .contentType = "application/json"});
        ASSERT_TRUE(run.storeApiKey("dictova_openai_key", "sk-e2e-secret"));
        run.writeOpenAICloudSettings([](DictovaSettings& s) { s.hotkey = controlOptionD(); });
        startProgram({{"DICTOVA_OPENAI_BASE_URL", vendor.baseURL()}});
    }

    // No key of the given names reached the window (Qt's names: "D", "Esc").
    void expectNoKeysInProbe(const std::vector<std::string>& names) {
        for (const auto& stroke : run.probe().strokes()) {
            EXPECT_EQ(std::find(names.begin(), names.end(), stroke.name), names.end())
                << "the probe received " << (stroke.press ? "a press" : "a release") << " of "
                << stroke.name << " (" << stroke.modifiers << ")";
        }
    }

    // Dictates a phrase with the hotkey Control+Option+D and waits for the probe to hold
    // `expected`; the chord's key never reaches the probe.
    void dictateWithChord(int phrase, const std::string& expected) {
        run.dictate({XK_Control_L, XK_Alt_L, XK_d}, DictationRun::phraseSpeech(phrase));
        EXPECT_TRUE(run.probe().waitForText(expected, textTimeout))
            << "the probe holds: " << run.probe().text();
        expectNoKeysInProbe({"D"});
    }

    // Holds Alt until the recording runs, then says phrase 3 (without waiting for the end).
    void holdAltAndSayPhrase() {
        const std::size_t mark = run.session().log().size();
        run.keyboard().press(XK_Alt_L);
        ASSERT_TRUE(run.session().waitForLog("Recording started", 10s, mark));
        run.speaker().say(DictationRun::phraseSpeech(3));
    }

    // Holds Alt, says phrase 3 and taps Escape a second into it, then lets go of Alt.
    void cancelWithEscapeWhileSpeaking() {
        ASSERT_NO_FATAL_FAILURE(holdAltAndSayPhrase());
        std::this_thread::sleep_for(1s);
        run.keyboard().tap(XK_Escape);
        std::this_thread::sleep_for(300ms);
        run.keyboard().release(XK_Alt_L);
        run.speaker().waitUntilSaid();
    }

    // Dictates phrase 3 with the system recogniser and `behavior` for the other sounds:
    // `whileRecording` runs once the speech started, and the phrase must be typed and kept.
    void dictateWithAudioBehavior(RecordingAudioBehavior behavior,
                                  const std::function<void()>& whileRecording) {
        run.writeSettings([behavior](DictovaSettings& s) {
            s.transcriptionMode = "system";
            s.systemTranscriptionLocale = "en-US";
            s.recordingAudioBehavior = behavior;
        });
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_NO_FATAL_FAILURE(holdAltAndSayPhrase());
        whileRecording();
        run.speaker().waitUntilSaid();
        std::this_thread::sleep_for(300ms);
        run.keyboard().release(XK_Alt_L);

        const std::string phrase = DictationRun::phraseText(3);
        EXPECT_TRUE(run.probe().waitForText(phrase, textTimeout))
            << "the probe holds: " << run.probe().text();
        expectDictationKept(phrase);
    }

    // Two taps of Alt within the double-tap window: the second locks the recording on. A
    // loaded machine may see the taps too far apart; then they are tapped again, as a person
    // would, after the dictation the second tap started has been let go.
    void doubleTapAlt() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::size_t mark = run.session().log().size();
            run.keyboard().press(XK_Alt_L);
            ASSERT_TRUE(run.session().waitForLog("Recording started", 10s, mark));
            run.keyboard().release(XK_Alt_L);
            std::this_thread::sleep_for(100ms);
            const std::size_t second = run.session().log().size();
            run.keyboard().tap(XK_Alt_L);
            ASSERT_TRUE(run.session().waitForLog("Recording started", 10s, second));
            if (!run.session().waitForLog("Recording stopped duration", 700ms, second)) {
                return;
            }
            std::this_thread::sleep_for(500ms);
        }
        FAIL() << "two taps of Alt never locked the recording on";
    }

    // Taps Control+Option+D in "Use double-tap only" mode, where a tap starts a dictation and the
    // next one stops it, and waits for the log to say so. A loaded machine may spread a start
    // tap's keys beyond the tap window, which starts nothing; it is then tapped again.
    void tapChord() {
        for (const auto keysym : {XK_Control_L, XK_Alt_L, XK_d}) {
            run.keyboard().press(keysym);
        }
        for (const auto keysym : {XK_d, XK_Alt_L, XK_Control_L}) {
            run.keyboard().release(keysym);
        }
    }
    bool tapChordUntilLogged(std::string_view logged) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::size_t mark = run.session().log().size();
            tapChord();
            if (run.session().waitForLog(logged, 5s, mark)) {
                return true;
            }
        }
        return false;
    }

    // Under openbox with parcellite reading every new clipboard, the terminal `open` starts
    // gets two dictations, the first right after the program's start. Each arrives once; the
    // release-to-text times are printed.
    void dictateIntoATerminalBesideAClipboardManager(
        const std::string& name, const std::function<std::unique_ptr<TerminalWindow>()>& open) {
        useSystemRecogniser();
        ASSERT_NO_FATAL_FAILURE(startProgram({}, false));
        OpenboxWindowManager openbox(run.session().display());
        EXPECT_TRUE(openbox.waitUntilManaging()) << openbox.output();
        ParcelliteClipboardManager manager(run.session().display());
        EXPECT_TRUE(manager.waitUntilWatching()) << "parcellite never read the clipboard";
        const auto terminal = open();
        ASSERT_TRUE(terminal->waitUntilTakingKeys(run.keyboard())) << terminal->problem();
        std::size_t dictations = 0;
        for (const int phrase : {3, 1}) {
            const std::string text = DictationRun::phraseText(phrase);
            const auto released = run.dictate({XK_Alt_L}, DictationRun::phraseSpeech(phrase));
            const bool arrived = pollUntil(
                [&] { return occurrences(terminal->received(), text) == 1; }, textTimeout, 2ms);
            EXPECT_TRUE(arrived) << "the terminal holds: " << terminal->received();
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - released);
            std::cout << "release to text in " << name << ": " << took.count() << " ms\n";
            EXPECT_TRUE(run.waitForHistoryEntries(++dictations));
        }
    }

    // Mistral's realtime transcription, served by `vendor`.
    void startWithMistralRealtime(const LoopbackWebSocketServer& vendor) {
        ASSERT_TRUE(run.storeApiKey("dictova_mistral_key", "mistral-e2e-secret"));
        run.writeSettings([](DictovaSettings& s) {
            s.transcriptionMode = "cloud";
            s.cloudTranscriptionVendor = "mistral";
            s.cloudTranscriptionModel = "voxtral-mini-transcribe-realtime-2602";
        });
        startProgram({{"DICTOVA_MISTRAL_BASE_URL", vendor.httpBaseURL()}});
    }

    // The generated Whisper model, with the hotkey Control+Option+D.
    void useLocalWhisperWithChord() {
        installWhisperModel(run.session().dataFolder());
        run.writeSettings([](DictovaSettings& s) {
            s.transcriptionMode = "local";
            s.selectedModel = "small";
            s.hotkey = controlOptionD();
        });
    }

    void useSystemRecogniser() {
        run.writeSettings([](DictovaSettings& s) {
            s.transcriptionMode = "system";
            s.systemTranscriptionLocale = "en-US";
        });
    }

    DictationRun run;
};

TEST_F(DictationTest, SystemRecogniserTypesTheSpokenWords) {
    run.writeSettings([](DictovaSettings& s) {
        s.transcriptionMode = "system";
        s.systemTranscriptionLocale = "en-US";
    });
    startProgram();
    const std::string phrase = DictationRun::phraseText(1);
    run.dictate({XK_Alt_L}, DictationRun::phraseSpeech(1));
    EXPECT_TRUE(run.probe().waitForText(phrase, textTimeout))
        << "the probe holds: " << run.probe().text();
    expectDictationKept(phrase);
}

TEST_F(DictationTest, EscapeDuringTheRecordingKeepsNothing) {
    run.writeSettings([](DictovaSettings& s) {
        s.transcriptionMode = "system";
        s.systemTranscriptionLocale = "en-US";
    });
    startProgram();
    ASSERT_NO_FATAL_FAILURE(cancelWithEscapeWhileSpeaking());

    // Given time to do wrong: nothing is typed, kept or recorded.
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(run.probe().text(), "");
    EXPECT_TRUE(run.history().history.empty());
    EXPECT_EQ(run.usageStats().sessionCount, 0);
    EXPECT_TRUE(run.recordings().empty()) << run.recordings().front();
    expectNoKeysInProbe({"Esc"});
    EXPECT_TRUE(run.waitForClipboardRestored(2s));
}

TEST_F(DictationTest, LocalWhisperModelTypesWhatTheHistoryKeeps) {
    useLocalWhisperWithChord();
    startProgram();
    dictateWithChord(3, std::string(whisperAnswer));
    expectDictationKept(std::string(whisperAnswer));
    EXPECT_EQ(run.history().history.front().asrVendor, "Whisper");
}

TEST_F(DictationTest, LocalStreamingShowsLiveTextAndTypesTheResult) {
    installWhisperModel(run.session().dataFolder());
    run.writeSettings([](DictovaSettings& s) {
        s.transcriptionMode = "local";
        s.selectedModel = "small";
        s.localStreamingEnabled = true;
    });
    startProgram();
    // The key is held until the overlay shows live text, as a person watching it would.
    const std::size_t mark = run.session().log().size();
    run.keyboard().press(XK_Alt_L);
    ASSERT_TRUE(run.session().waitForLog("Recording started", 10s, mark));
    run.speaker().say(DictationRun::phraseSpeech(1));
    EXPECT_TRUE(run.session().waitForLog("Overlay shows live text", textTimeout, mark))
        << "the overlay never showed live text";
    run.speaker().waitUntilSaid();
    run.keyboard().release(XK_Alt_L);

    // The live text is the segments as the engine wrote them (a Whisper segment starts with a
    // space), and the probe receives exactly what the history keeps.
    ASSERT_TRUE(run.waitForHistoryEntries(1, textTimeout)) << "no history entry";
    const std::string kept = run.history().history.front().text;
    EXPECT_EQ(text::trimBlanks(kept), whisperAnswer);
    EXPECT_TRUE(run.probe().waitForText(kept, textTimeout))
        << "the probe holds: " << run.probe().text();
    expectDictationKept(kept);
    EXPECT_EQ(run.history().history.front().asrVendor, "Whisper (Streaming)");
}

TEST_F(DictationTest, CloudBatchUploadsTheRecordingAndTypesTheAnswer) {
    LoopbackHttpServer vendor;
    ASSERT_NO_FATAL_FAILURE(
        startWithOpenAIAnswering(vendor, R"({"text":"The vendor heard this."})"));
    dictateWithChord(3, "The vendor heard this.");
    expectDictationKept("The vendor heard this.");

    const auto requests = vendor.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& upload = requests.front();
    EXPECT_EQ(upload.header("Authorization"), "Bearer sk-e2e-secret");
    EXPECT_NE(upload.header("Content-Type").find("multipart/form-data"), std::string::npos);
    // The recording the history keeps is the file that went up.
    const std::string wav = readFile(run.history().history.front().audioPath);
    ASSERT_GT(wav.size(), 44u);
    const auto file =
        std::find_if(upload.formParts.begin(), upload.formParts.end(),
                     [](const RecordedFormPart& part) { return part.name == "file"; });
    ASSERT_NE(file, upload.formParts.end()) << "the request carried no file";
    EXPECT_EQ(file->content, wav) << "the request did not carry the recording";
    EXPECT_EQ(run.session().log().find("sk-e2e-secret"), std::string::npos)
        << "the key reached the log";
}

// A vendor's escape sequences and bell never reach the focused window or the history.
TEST_F(DictationTest, ControlCharactersFromTheVendorAreNeverTyped) {
    LoopbackHttpServer vendor;
    ASSERT_NO_FATAL_FAILURE(
        startWithOpenAIAnswering(vendor, R"({"text":"Plain\u001b[2J words\u0007 only."})"));
    dictateWithChord(3, "Plain[2J words only.");
    expectDictationKept("Plain[2J words only.");
}

TEST_F(DictationTest, CloudRealtimeTypesTheCommittedSegments) {
    LoopbackWebSocketServer vendor;
    vendor.greet({R"({"type":"session.created","session_id":"e2e"})"});
    ASSERT_NO_FATAL_FAILURE(startWithMistralRealtime(vendor));

    const std::size_t mark = run.session().log().size();
    run.keyboard().press(XK_Alt_L);
    ASSERT_TRUE(run.session().waitForLog("Recording started", 10s, mark));
    ASSERT_TRUE(vendor.waitForConnection(20s));
    run.speaker().say(DictationRun::phraseSpeech(3));
    // The vendor answers while audio streams in, as a realtime service does.
    ASSERT_TRUE(vendor.waitForFrames(WebSocketFrame::Kind::text, 3, 20s));
    vendor.sendText(R"({"type":"transcription.segment","result":{"text":"Streamed words,"}})");
    vendor.sendText(R"({"type":"transcription.segment","result":{"text":" committed twice."}})");
    ASSERT_TRUE(run.session().waitForLog("total: 32", 10s, mark));
    run.speaker().waitUntilSaid();
    run.keyboard().release(XK_Alt_L);

    EXPECT_TRUE(run.probe().waitForText("Streamed words, committed twice.", textTimeout))
        << "the probe holds: " << run.probe().text();
    expectDictationKept("Streamed words, committed twice.");
    const auto frames = vendor.textFrames();
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const std::string& frame) {
        return frame.find("input_audio.append") != std::string::npos;
    })) << "no audio went to the vendor";
}

// A realtime service that never answers the handshake: Escape turns the microphone off at once,
// not when the connect gives up (10 s), and the next press records at once.
TEST_F(DictationTest, EscapeWhileTheRealtimeServiceNeverAnswersStopsTheMicrophoneAtOnce) {
    LoopbackWebSocketServer vendor;
    vendor.holdHandshakes(true);
    ASSERT_NO_FATAL_FAILURE(startWithMistralRealtime(vendor));

    for (int dictation = 1; dictation <= 2; ++dictation) {
        SCOPED_TRACE(dictation);
        const std::size_t mark = run.session().log().size();
        const auto pressed = std::chrono::steady_clock::now();
        run.keyboard().press(XK_Alt_L);
        ASSERT_TRUE(run.session().waitForLog("Recording started", 10s, mark));
        const auto started = std::chrono::steady_clock::now() - pressed;
        ASSERT_TRUE(pollUntil(
            [&] { return vendor.handshakes().size() >= static_cast<std::size_t>(dictation); },
            20s));
        const std::size_t escape = run.session().log().size();
        const auto cancelled = std::chrono::steady_clock::now();
        run.keyboard().tap(XK_Escape);
        ASSERT_TRUE(run.session().waitForLog("Recording stopped", 15s, escape));
        const auto stopped = std::chrono::steady_clock::now() - cancelled;
        run.keyboard().release(XK_Alt_L);
        const auto inMs = [](auto duration) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
        };
        std::cout << "[ measure  ] dictation " << dictation << ": recording started "
                  << inMs(started) << " ms after the press, stopped " << inMs(stopped)
                  << " ms after Escape" << std::endl;
        // Generous bounds for a loaded machine; waiting for the connect takes 10 s.
        EXPECT_LT(stopped, 3s) << "the microphone stayed on after Escape";
        EXPECT_LT(started, 3s) << "the press waited for the earlier dictation";
        std::this_thread::sleep_for(500ms);
    }
    EXPECT_EQ(run.probe().text(), "");
    EXPECT_TRUE(run.recordings().empty());
}

TEST_F(DictationTest, LocalLanguageModelAnswerIsTypedAsTheRulesDecide) {
    copyFile(fs::path(DICTOVA_E2E_MODELS) / "llama-test.gguf",
             run.session().dataFolder() / "llm-models" / "e2e-model" / "model.gguf");
    run.writeSettings([](DictovaSettings& s) {
        s.transcriptionMode = "system";
        s.systemTranscriptionLocale = "en-US";
        s.aiEnhanceEnabled = true;
        s.aiEnhanceProvider = "local";
        s.aiEnhanceLocalModelId = "e2e-model";
    });
    startProgram();
    const std::string phrase = DictationRun::phraseText(3);
    // The generated model answers "dictova" to anything; the clean-up rules keep that answer
    // or fall back to what was said.
    const std::string expected = LlmOutputCleanup::sanitizeOutput("dictova", phrase);
    run.dictate({XK_Alt_L}, DictationRun::phraseSpeech(3));
    EXPECT_TRUE(run.probe().waitForText(expected, textTimeout))
        << "the probe holds: " << run.probe().text();
    expectDictationKept(expected);
    const auto entry = run.history().history.front();
    EXPECT_EQ(entry.rawAsrText, phrase);
    EXPECT_EQ(entry.aiVendor, "Local");
}

TEST_F(DictationTest, PlayingMediaIsPausedDuringTheDictationAndPlaysAfter) {
    FakeMprisPlayer player(run.session().bus(), {.name = "e2e"});
    ASSERT_TRUE(player.started());
    ASSERT_EQ(player.status(), "Playing");
    ASSERT_NO_FATAL_FAILURE(dictateWithAudioBehavior(RecordingAudioBehavior::pauseMedia, [&] {
        pollUntil([&] { return player.status() == "Paused"; }, 10s, 50ms);
        EXPECT_EQ(player.status(), "Paused") << "the player kept playing during the recording";
    }));
    pollUntil([&] { return player.status() == "Playing"; }, 10s, 50ms);
    EXPECT_EQ(player.status(), "Playing") << "the player was not resumed";
}

TEST_F(DictationTest, MuteSilencesTheOutputDuringTheDictationAndRestoresIt) {
    auto& pulse = run.session().pulse();
    ASSERT_EQ(pulse.pactl({"set-sink-volume", "@DEFAULT_SINK@", "70%"}).exitStatus, 0);
    ASSERT_EQ(pulse.sinkVolumePercent(), 70);
    ASSERT_NO_FATAL_FAILURE(dictateWithAudioBehavior(RecordingAudioBehavior::mute, [&] {
        pollUntil([&] { return pulse.sinkVolumePercent() == 0; }, 10s, 50ms);
        EXPECT_EQ(pulse.sinkVolumePercent(), 0) << "the output was not silenced";
    }));
    pollUntil([&] { return pulse.sinkVolumePercent() == 70; }, 10s, 50ms);
    EXPECT_EQ(pulse.sinkVolumePercent(), 70) << "the output volume was not restored";
}

// A page with a focused text area that reports, ten times a second, what the area holds, the
// height of the page's viewport (a menu bar that opens makes it smaller) and whether the area
// has the keyboard focus.
constexpr std::string_view reportingPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Dictova page</title></head>
<body style="margin:0">
<textarea id="area" autofocus style="width:90%;height:200px"></textarea>
<script>
const area = document.getElementById("area");
area.focus();
setInterval(() => {
  fetch("/state", {method: "POST", body: JSON.stringify({
    value: area.value, height: window.innerHeight,
    focused: document.hasFocus() && document.activeElement === area})});
}, 100);
</script></body></html>)";

TEST_F(DictationTest, DefaultHotkeyIntoFirefoxTypesTheTextAndLeavesTheMenuBarClosed) {
    LoopbackHttpServer site;
    std::mutex mutex;
    nlohmann::json state;
    site.route("GET", "/",
               ScriptedResponse{.status = 200,
                                .body = std::string(reportingPage),
                                .contentType = "text/html; charset=utf-8"});
    site.route("POST", "/state", [&](const RecordedRequest& request) {
        auto parsed = nlohmann::json::parse(request.body, nullptr, false);
        if (parsed.is_object()) {
            std::lock_guard lock(mutex);
            state = std::move(parsed);
        }
        return ScriptedResponse{.status = 204};
    });
    auto latest = [&] {
        std::lock_guard lock(mutex);
        return state;
    };
    auto waitForPage = [&](const std::function<bool(const nlohmann::json&)>& condition,
                           std::chrono::milliseconds timeout) {
        return pollUntil(
            [&] {
                const auto now = latest();
                return now.is_object() && condition(now);
            },
            timeout, 100ms);
    };

    run.writeSettings([](DictovaSettings& s) {
        s.transcriptionMode = "system";
        s.systemTranscriptionLocale = "en-US";
    });
    startProgram({}, false);
    FirefoxWindow firefox(run.session().display(), site.baseURL() + "/");
    ASSERT_TRUE(waitForPage(
        [&](const auto& page) {
            if (page.value("focused", false)) {
                return true;
            }
            firefox.focus();
            return false;
        },
        90s))
        << "the page's text area never had the focus: " << latest().dump() << "\n"
        << firefox.output();
    // The window settles (its first layout) before the height is taken.
    std::this_thread::sleep_for(1s);
    const int height = latest().value("height", 0);

    const std::string phrase = DictationRun::phraseText(3);
    run.dictate({XK_Alt_L}, DictationRun::phraseSpeech(3));
    EXPECT_TRUE(waitForPage([&](const auto& page) { return page.value("value", "") == phrase; },
                            textTimeout))
        << "the page holds: " << latest().dump();
    expectDictationKept(phrase, false);

    // A menu bar opened by a lone Alt would take the next key and push the page down.
    std::this_thread::sleep_for(500ms);
    run.keyboard().tap(XK_x);
    EXPECT_TRUE(
        waitForPage([&](const auto& page) { return page.value("value", "") == phrase + "x"; }, 10s))
        << "a key typed after the dictation did not reach the page: " << latest().dump();
    EXPECT_EQ(latest().value("height", 0), height) << "the menu bar opened";
}

// gnome-terminal under openbox, as on many desktops: its server is started by the session bus,
// it fetches a paste some time after the chord (later still on a loaded machine), and openbox
// holds Alt+Escape. Every dictation arrives once, the first after the terminal's start and two
// in quick succession included, and the Escape that ends a locked recording stays ours.
TEST_F(DictationTest, GnomeTerminalUnderOpenboxGetsEveryDictationOnceAndNoEscape) {
    useSystemRecogniser();
    startProgram({}, false);
    OpenboxWindowManager openbox(run.session().display());
    ASSERT_TRUE(openbox.waitUntilManaging()) << openbox.output();
    GnomeTerminalWindow terminal(run.session().display(), run.session().bus());
    ASSERT_TRUE(terminal.waitUntilTakingKeys(run.keyboard())) << terminal.problem();

    const std::string first = DictationRun::phraseText(3);
    run.dictate({XK_Alt_L}, DictationRun::phraseSpeech(3));
    EXPECT_TRUE(
        pollUntil([&] { return occurrences(terminal.received(), first) == 1; }, textTimeout, 50ms))
        << "the terminal holds: " << terminal.received();

    // The second press comes 300 ms after the first release, once the first is transcribed
    // (a press before that would cancel it): the two pastes follow each other closely.
    const std::string second = DictationRun::phraseText(1);
    const std::string third = DictationRun::phraseText(2);
    const auto released = run.dictate({XK_Alt_L}, DictationRun::phraseSpeech(1), 100ms);
    EXPECT_TRUE(
        run.session().waitForLog("System ASR streaming completed", textTimeout, run.logMark()));
    std::this_thread::sleep_until(released + 300ms);
    run.dictate({XK_Alt_L}, DictationRun::phraseSpeech(2));
    EXPECT_TRUE(pollUntil(
        [&] {
            const std::string text = terminal.received();
            return occurrences(text, second) == 1 && occurrences(text, third) == 1;
        },
        textTimeout, 50ms))
        << "the terminal holds: " << terminal.received();
    EXPECT_TRUE(run.waitForHistoryEntries(3));

    // A recording ended with Escape while Alt is held: nothing is kept, nothing reaches the
    // terminal, though openbox holds Alt+Escape. Openbox took its keys anew when the first key
    // typed here announced the keyboard again, right before the first dictation; it still holds
    // Alt+Escape, which that dictation's Escape grab waited for.
    ASSERT_TRUE(openbox.waitUntilManaging()) << openbox.output();
    ASSERT_NO_FATAL_FAILURE(cancelWithEscapeWhileSpeaking());
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(terminal.received().find('\x1b'), std::string::npos)
        << "Escape reached the terminal: " << terminal.received();
    EXPECT_EQ(run.history().history.size(), 3u);
    // The next paste waits for the last one's fetch; how long gnome-terminal takes sets its
    // bound.
    printFetchDelays(run.session().log(), "gnome-terminal-server");
}

// alacritty reads the clipboard on X connections apart from its window's: its fetch is still its
// own, so every dictation arrives once and the user's clipboard comes back after each.
TEST_F(DictationTest, AlacrittyGetsEveryDictationAndTheUsersClipboardComesBackEachTime) {
    useSystemRecogniser();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    OpenboxWindowManager openbox(run.session().display());
    ASSERT_TRUE(openbox.waitUntilManaging()) << openbox.output();
    AlacrittyWindow terminal(run.session().display());
    ASSERT_TRUE(terminal.waitUntilTakingKeys(run.keyboard())) << terminal.problem();

    std::map<int, std::size_t> dictated;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("dictation " + std::to_string(round + 1));
        const int phrase = round % 3 + 1;
        const std::string text = DictationRun::phraseText(phrase);
        const std::size_t times = ++dictated[phrase];
        run.dictate({XK_Alt_L}, DictationRun::phraseSpeech(phrase));
        EXPECT_TRUE(pollUntil([&] { return occurrences(terminal.received(), text) == times; },
                              textTimeout, 20ms))
            << "the terminal holds: " << terminal.received();
        EXPECT_TRUE(run.waitForClipboardRestored())
            << "clipboard holds: " << run.clipboard("UTF8_STRING").value_or("(nothing)");
        ASSERT_TRUE(run.waitForHistoryEntries(static_cast<std::size_t>(round) + 1));
    }
    EXPECT_EQ(run.session().log().find("paste not fetched"), std::string::npos);
    printFetchDelays(run.session().log(), "Alacritty");
}

// A clipboard manager reads every new clipboard at once; the terminal's own requests are what a
// paste waits for. gnome-terminal asks which types the clipboard offers before it pastes, kitty
// does not: neither makes the first dictation after the program's start wait. What is checked is
// the program's own wait between the text going on the clipboard and the paste chord, as the
// program logs it: the whole release-to-text time (printed) also holds the clipboard owner's
// answers and the machine's load, which are not the paste's to decide.
struct ChordWait {
    std::chrono::milliseconds afterTheText{-1};
    bool waitedForTheLook = false;
};

ChordWait firstChordWait(const std::string& log, const std::string& application) {
    const std::string marker = "Paste chord sent to " + application + " ";
    ChordWait wait;
    const auto at = log.find(marker);
    if (at == std::string::npos) {
        return wait;
    }
    const std::string line = log.substr(at, log.find('\n', at) - at);
    wait.afterTheText = std::chrono::milliseconds(std::stoll(line.substr(marker.size())));
    wait.waitedForTheLook = line.find("waited for its look") != std::string::npos;
    return wait;
}

// The old bound the chord waited out was a second; a terminal's own look comes within a few
// milliseconds of the new clipboard.
constexpr auto promptly = 300ms;

void expectAPromptChord(const std::string& log, const std::string& application,
                        bool waitsForTheLook) {
    const ChordWait wait = firstChordWait(log, application);
    ASSERT_GE(wait.afterTheText.count(), 0) << "no paste chord to " << application << " was logged";
    EXPECT_EQ(wait.waitedForTheLook, waitsForTheLook) << application;
    EXPECT_LT(wait.afterTheText, promptly) << application;
}

TEST_F(DictationTest, GnomeTerminalBesideAClipboardManagerGetsTheFirstDictationPromptly) {
    ASSERT_NO_FATAL_FAILURE(dictateIntoATerminalBesideAClipboardManager("gnome-terminal", [&] {
        return std::make_unique<GnomeTerminalWindow>(run.session().display(), run.session().bus());
    }));
    // Its paste is off until it has looked at the types of the first clipboard with text.
    expectAPromptChord(run.session().log(), "gnome-terminal-server", true);
}

TEST_F(DictationTest, KittyBesideAClipboardManagerGetsTheFirstDictationPromptly) {
    ASSERT_NO_FATAL_FAILURE(dictateIntoATerminalBesideAClipboardManager(
        "kitty", [&] { return std::make_unique<KittyWindow>(run.session().display()); }));
    expectAPromptChord(run.session().log(), "kitty", false);
}

// The first tap of a double-tap lock records a moment of a backlog the sound source delivers
// at once (a busy machine, a Bluetooth microphone) and is discarded; ending its recogniser
// takes a while. The locked recording that follows keeps recording and is pasted.
TEST_F(DictationTest, DoubleTapLockAfterABackloggedStartRecordsAndPastes) {
    useSystemRecogniser();
    startProgram();
    // Four seconds of float samples wait in the pipe; the speech goes there before the tap.
    ASSERT_TRUE(run.session().pulse().setPipeCapacity(4 * DictovaSession::speechRate * 4));
    run.speaker().say(DictationRun::phraseSpeech(1));
    run.speaker().waitUntilSaid();

    ASSERT_NO_FATAL_FAILURE(doubleTapAlt());
    std::this_thread::sleep_for(1s);
    const std::string phrase = DictationRun::phraseText(3);
    run.speaker().say(DictationRun::phraseSpeech(3));
    run.speaker().waitUntilSaid();
    std::this_thread::sleep_for(300ms);
    run.keyboard().tap(XK_Alt_L);
    EXPECT_TRUE(run.probe().waitForText(phrase, textTimeout))
        << "the probe holds: " << run.probe().text();
    EXPECT_EQ(run.session().log().find("called while engine was idle"), std::string::npos);
    expectDictationKept(phrase);
}

// "Use double-tap only": a tap starts a dictation at once, so the next one may begin while the
// last is still being uploaded. Here both uploads are under way together and the first answer
// comes first: each text arrives once, in order, and each history entry keeps its own text,
// recording, duration and recogniser. (Without a window manager no application is active; the
// feature's own tests show that each entry names its own.)
TEST_F(DictationTest, OverlappingTapOnlyDictationsAreEachKeptAsTheirOwn) {
    LoopbackHttpServer vendor;
    std::mutex mutex;
    std::condition_variable changed;
    int uploads = 0;
    bool answerSecond = false;
    auto answer = [](const std::string& text) {
        return ScriptedResponse{.status = 200,
                                .body = R"({"text":")" + text + R"("})",
                                .contentType = "application/json"};
    };
    vendor.route("POST", "/v1/audio/transcriptions", [&](const RecordedRequest&) {
        std::unique_lock lock(mutex);
        const int number = ++uploads;
        changed.notify_all();
        if (number == 1) {
            // The first answer waits until the second dictation is being uploaded too.
            changed.wait_for(lock, textTimeout, [&] { return uploads >= 2; });
            return answer("First dictation.");
        }
        // The second answers once the first text is in, so that the order is known.
        changed.wait_for(lock, textTimeout, [&] { return answerSecond; });
        return answer("Second dictation.");
    });
    auto uploadsMade = [&] {
        std::lock_guard lock(mutex);
        return uploads;
    };
    ASSERT_TRUE(run.storeApiKey("dictova_openai_key", "sk-e2e-secret"));
    run.writeOpenAICloudSettings([](DictovaSettings& s) {
        s.hotkey = controlOptionD();
        s.useDoubleTapOnly = true;
    });
    ASSERT_NO_FATAL_FAILURE(startProgram({{"DICTOVA_OPENAI_BASE_URL", vendor.baseURL()}}));

    // Says a phrase between a start tap and a stop tap; answers when the recording started.
    auto dictate = [&](int phrase) {
        EXPECT_TRUE(tapChordUntilLogged("Recording started")) << "a tap started nothing";
        const Date started = Date::now();
        run.speaker().say(DictationRun::phraseSpeech(phrase));
        run.speaker().waitUntilSaid();
        std::this_thread::sleep_for(300ms);
        // The stop needs no timing: the key going down stops a running dictation.
        const std::size_t mark = run.session().log().size();
        tapChord();
        EXPECT_TRUE(run.session().waitForLog("Recording stopped duration", 10s, mark));
        return started;
    };
    const Date firstStart = dictate(3);
    ASSERT_TRUE(pollUntil([&] { return uploadsMade() == 1; }, textTimeout, 20ms));
    const Date secondStart = dictate(1);
    ASSERT_TRUE(pollUntil([&] { return uploadsMade() == 2; }, textTimeout, 20ms));

    EXPECT_TRUE(run.probe().waitForText("First dictation.", textTimeout))
        << "the probe holds: " << run.probe().text();
    {
        std::lock_guard lock(mutex);
        answerSecond = true;
    }
    changed.notify_all();
    EXPECT_TRUE(run.probe().waitForText("First dictation.Second dictation.", textTimeout))
        << "the probe holds: " << run.probe().text();
    ASSERT_TRUE(run.waitForHistoryEntries(2, textTimeout));
    const auto history = run.history().history;
    ASSERT_EQ(history.size(), 2u);
    const Transcript& second = history[0];
    const Transcript& first = history[1];
    EXPECT_EQ(first.text, "First dictation.");
    EXPECT_EQ(second.text, "Second dictation.");
    EXPECT_NE(first.audioPath, second.audioPath);
    double total = 0;
    for (const auto& [entry, start] : {std::pair{first, firstStart}, {second, secondStart}}) {
        SCOPED_TRACE(entry.text);
        EXPECT_TRUE(fs::is_regular_file(entry.audioPath)) << entry.audioPath;
        // The entry's duration runs from its own start to its own text.
        EXPECT_NEAR(entry.timestamp.secondsSince(start), entry.duration, 1.5);
        EXPECT_EQ(entry.asrVendor, "OpenAI");
        EXPECT_EQ(entry.asrModel, "gpt-4o-transcribe");
        total += entry.duration;
    }
    pollUntil([&] { return run.usageStats().sessionCount >= 2; }, 10s, 50ms);
    const auto stats = run.usageStats();
    EXPECT_EQ(stats.sessionCount, 2);
    EXPECT_NEAR(stats.totalDurationSeconds, total, 0.001);
}

// The hotkey Control+Option+D is let go key first and Alt stays held: the paste that falls due
// meanwhile waits until Alt is let go and then arrives as plain text, Alt never joining it.
TEST_F(DictationTest, PasteDueWhileAltIsHeldArrivesAsPlainTextAfterIt) {
    useLocalWhisperWithChord();
    startProgram();
    const std::size_t mark = run.session().log().size();
    for (const auto keysym : {XK_Control_L, XK_Alt_L, XK_d}) {
        run.keyboard().press(keysym);
        std::this_thread::sleep_for(30ms);
    }
    ASSERT_TRUE(run.session().waitForLog("Recording started", 10s, mark));
    run.speaker().say(DictationRun::phraseSpeech(3));
    run.speaker().waitUntilSaid();
    std::this_thread::sleep_for(300ms);
    run.keyboard().release(XK_d);
    run.keyboard().release(XK_Control_L);

    ASSERT_TRUE(run.waitForHistoryEntries(1, textTimeout));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(run.probe().text(), "") << "the paste went out while Alt was held";
    const auto letGo = std::chrono::steady_clock::now();
    run.keyboard().release(XK_Alt_L);
    EXPECT_TRUE(run.probe().waitForText(std::string(whisperAnswer), textTimeout))
        << "the probe holds: " << run.probe().text();
    EXPECT_GE(run.probe().lastChange().value_or(letGo), letGo);
    for (const auto& stroke : run.probe().strokes()) {
        EXPECT_TRUE(stroke.name != "V" || stroke.modifiers == "control")
            << "V arrived with " << stroke.modifiers;
    }
    expectDictationKept(std::string(whisperAnswer));
}

}  // namespace
}  // namespace dictova::testing
