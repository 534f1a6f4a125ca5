/*
 * Drives the real program through a dictation and reads back what it left. A run writes the
 * settings, calls start, then dictate, and afterwards polls the history, the clipboard and the
 * recordings folder. The session owns the display, the sound server and the data folder that the
 * other parts use, so it is built first and its failure is checked before the rest. Results come
 * from files and the clipboard, never from inside the program, hence the polling with time limits.
 */
#include "e2e/DictationRun.h"

#include <fstream>
#include <thread>

#include "features/shared/SharedKeys.h"
#include "support/Polling.h"
#include "support/TemporaryFolder.h"

namespace dictova::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

DictationRun::DictationRun() : session_(DICTOVA_PROGRAM), keyboard_(session_.display()) {
    // Without a working session speaker_ stays null, so speaker and dictate may be used only when
    // failure is empty.
    if (!session_.failure()) {
        speaker_ = std::make_unique<PipeSpeaker>(session_.pulse());
    }
}

DictationRun::~DictationRun() {
    // The program goes first: its clean-up still talks to the display and the sound server.
    session_.stop();
    probe_.reset();
}

void DictationRun::writeSettings(const std::function<void(DictovaSettings&)>& change) {
    // Each call begins from the defaults, so changes made by an earlier call do not carry over.
    DictovaSettings settings;
    settings.hasCompletedOnboarding = true;
    settings.hasCompletedModelBootstrap = true;
    settings.hasCompletedStorageMigration = true;
    settings.hasSeenCloudPrivacyNotice = true;
    settings.hasSeenKeychainExplanation = true;
    settings.uiLanguage = "en";
    settings.selectedModel = "";
    // Runs last, so the caller can override any of the values above.
    change(settings);
    writeFile(session_.dataFolder() / "dictova_settings.json",
              settingsFileCodec().encode(settings));
}

bool DictationRun::storeApiKey(const std::string& account, const std::string& key) {
    return session_.keyring().store(account, key,
                                    {{"service", "com.dictova.macos"}, {"account", account}});
}

void DictationRun::writeOpenAICloudSettings(const std::function<void(DictovaSettings&)>& change) {
    writeSettings([&](DictovaSettings& s) {
        s.transcriptionMode = "cloud";
        s.cloudTranscriptionVendor = "openai";
        s.cloudTranscriptionModel = "gpt-4o-transcribe";
        // The default argument is an empty function, and calling one throws
        // std::bad_function_call. Running it after the cloud fields lets a caller choose another
        // model.
        if (change) {
            change(s);
        }
    });
}

std::string DictationRun::start(
    const std::map<std::string, std::optional<std::string>>& environment, bool openProbe) {
    if (const auto failure = session_.failure()) {
        return *failure;
    }
    if (!keyboard_.opened()) {
        return "no XTest keyboard on the display";
    }
    // Nothing may reach a real vendor, the model hub or the update feed: every base address
    // not set by the run leads to a closed loopback port.
    std::map<std::string, std::optional<std::string>> variables;
    for (const char* name :
         {"DICTOVA_OPENAI_BASE_URL", "DICTOVA_GROQ_BASE_URL", "DICTOVA_GEMINI_BASE_URL",
          "DICTOVA_ANTHROPIC_BASE_URL", "DICTOVA_MISTRAL_BASE_URL", "DICTOVA_ELEVENLABS_BASE_URL",
          "DICTOVA_MODEL_HUB_BASE_URL", "DICTOVA_UPDATE_FEED_BASE_URL"}) {
        variables[name] = "http://127.0.0.1:9";
    }
    // Applied after the defaults, so a value from the caller wins. An empty optional also takes
    // the place of the closed port for that name.
    for (const auto& [name, value] : environment) {
        variables[name] = value;
    }
    session_.launch(variables);
    // This log line is the sign that hotkeys will be noticed; keys pressed earlier could be
    // missed.
    if (!session_.waitForLog("Started monitoring key events", 60s)) {
        return "the program did not start listening to the keyboard";
    }
    // Without the probe, probe_ stays null on a first start and probe must not be called.
    if (!openProbe) {
        return {};
    }
    // The probe comes up after the program's own windows, so it keeps the focus.
    std::this_thread::sleep_for(500ms);
    TextProbe::Options options;
    options.display = session_.display();
    options.clipboard = {{"text/plain", std::string(clipboardText)},
                         {"text/html", std::string(clipboardHtml)}};
    probe_ = std::make_unique<TextProbe>(options);
    if (!probe_->waitUntilReady(30s)) {
        return "the probe window did not get the focus";
    }
    return {};
}

DictationRun::Clock::time_point DictationRun::dictate(const std::vector<unsigned long>& keysyms,
                                                      const std::vector<float>& samples,
                                                      std::chrono::milliseconds tail) {
    // Taken before the first key goes down, so the wait below cannot be satisfied by the
    // "Recording started" of an earlier dictation.
    logMark_ = session_.log().size();
    for (const auto keysym : keysyms) {
        keyboard_.press(keysym);
        std::this_thread::sleep_for(30ms);
    }
    // Speech said before the recorder runs would be lost, as it is for a person.
    session_.waitForLog("Recording started", 10s, logMark_);
    speaker_->say(samples);
    speaker_->waitUntilSaid();
    std::this_thread::sleep_for(tail);
    // The key pressed first, usually the modifier of a chord, is let go last.
    for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it) {
        keyboard_.release(*it);
    }
    // Read after the last release, which makes it the starting point for measuring how long the
    // text takes to arrive.
    return Clock::now();
}

TranscriptionHistory DictationRun::history() const {
    const auto file = session_.dataFolder() / "transcription_history.json";
    if (!fs::exists(file)) {
        return {};
    }
    return historyFileCodec().decode(readFile(file));
}

UsageStats DictationRun::usageStats() const {
    const auto file = session_.dataFolder() / "usage_stats.json";
    if (!fs::exists(file)) {
        return {};
    }
    return usageStatsFileCodec().decode(readFile(file));
}

bool DictationRun::waitForHistoryEntries(std::size_t count,
                                         std::chrono::milliseconds timeout) const {
    return pollUntil(
        [&] {
            // Decoding can throw on a document that is not complete, and an exception leaving this
            // lambda would end the polling.
            try {
                return history().history.size() >= count;
            } catch (const std::exception&) {
                return false;  // caught between write and rename: read again
            }
        },
        timeout, 50ms);
}

std::optional<std::string> DictationRun::clipboard(const std::string& target) const {
    const auto result = runCommand({"xclip", "-selection", "clipboard", "-o", "-t", target},
                                   {{"DISPLAY", session_.display()}}, 10s);
    // A failed read, for instance when the clipboard does not offer this type, gives no value,
    // which differs from an empty text.
    if (result.exitStatus != 0) {
        return std::nullopt;
    }
    return result.output;
}

bool DictationRun::waitForClipboardRestored(std::chrono::milliseconds timeout) {
    return pollUntil(
        [&] {
            // An empty optional never equals a string, so a failed read just leads to another try.
            // Both types must be back in the same round.
            return clipboard("UTF8_STRING") == std::string(clipboardText) &&
                   clipboard("text/html") == std::string(clipboardHtml);
        },
        timeout, 50ms);
}

std::vector<fs::path> DictationRun::recordings() const {
    std::vector<fs::path> files;
    const auto folder = session_.dataFolder() / "Recordings";
    std::error_code error;
    // With the error code a missing folder yields an empty range instead of an exception, so no
    // recordings gives an empty list. The order of the entries is unspecified.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        files.push_back(entry.path());
    }
    return files;
}

std::string DictationRun::phraseText(int n) {
    std::ifstream in(DICTOVA_E2E_PHRASES);
    std::string line;
    // Blank lines are read but not counted. With the lines "a", "" and "b", phrase 2 is "b": the
    // count is 1 after "a", stays 1 on the blank and reaches 2 on "b", which ends the loop.
    for (int i = 0; i < n && std::getline(in, line);) {
        if (!line.empty()) {
            ++i;
        }
    }
    return line;
}

std::vector<float> DictationRun::phraseSpeech(int n) {
    // The files are named by number, so 1.wav must speak the first non-blank line that phraseText
    // counts.
    return readWavSamples(fs::path(DICTOVA_E2E_SPEECH) / (std::to_string(n) + ".wav"));
}

}  // namespace dictova::testing
