// One person dictating into the real program: the settings prepared in the data folder, the
// program started on a DictovaSession, a probe window focused, the hotkey held with XTest while
// festival speech goes into the microphone pipe, then what the program left behind (the probe's
// text, the history document and its recording, the usage statistics, the clipboard).
// The end-to-end tests and the latency benchmark share it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/records/DictovaSettings.h"
#include "core/records/TranscriptionHistory.h"
#include "core/records/UsageStats.h"
#include "support/DictovaSession.h"
#include "support/PipeSpeaker.h"
#include "support/TextProbe.h"
#include "support/XTestKeyboard.h"

namespace dictova::testing {

class DictationRun {
  public:
    using Clock = std::chrono::steady_clock;

    // What the clipboard holds before every run, as two types: the restore must bring back both.
    static constexpr std::string_view clipboardText = "copied before the dictation";
    static constexpr std::string_view clipboardHtml = "<b>copied before the dictation</b>";

    DictationRun();
    ~DictationRun();

    DictovaSession& session() { return session_; }
    // Every outside part is up; else what is missing.
    std::optional<std::string> failure() const { return session_.failure(); }

    // Settings of a person past onboarding, in English, who never downloads anything on the
    // way; `change` adds what the run is about.
    void writeSettings(const std::function<void(DictovaSettings&)>& change);

    // Stores a vendor's API key in the session's keyring, as the settings screen does.
    bool storeApiKey(const std::string& account, const std::string& key);
    // Settings of writeSettings, dictating through OpenAI's cloud transcription.
    void writeOpenAICloudSettings(const std::function<void(DictovaSettings&)>& change = {});

    // Starts the program, waits until it listens to the keyboard, then (with `openProbe`) opens
    // the probe window with the focus and the clipboard of clipboardText/clipboardHtml. Empty on
    // success, else what went wrong.
    std::string start(const std::map<std::string, std::optional<std::string>>& environment = {},
                      bool openProbe = true);
    TextProbe& probe() { return *probe_; }
    XTestKeyboard& keyboard() { return keyboard_; }
    PipeSpeaker& speaker() { return *speaker_; }

    // Holds the keys (a chord, pressed in order), waits for the recording to start, says the
    // samples, waits `tail` more and releases the keys in reverse order. The time of the release.
    Clock::time_point dictate(const std::vector<unsigned long>& keysyms,
                              const std::vector<float>& samples,
                              std::chrono::milliseconds tail = std::chrono::milliseconds(300));
    // Log bytes at the moment the last dictation's keys went down (a search start for waitForLog).
    std::size_t logMark() const { return logMark_; }

    // The stored documents, re-read each call; the defaults while a file is missing.
    TranscriptionHistory history() const;
    UsageStats usageStats() const;
    bool waitForHistoryEntries(std::size_t count,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // What another program reads from the clipboard as `target` ("UTF8_STRING", "text/html").
    std::optional<std::string> clipboard(const std::string& target) const;
    bool waitForClipboardRestored(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The files under Recordings.
    std::vector<std::filesystem::path> recordings() const;

    // Phrase n (from 1) of the test phrases: its words and festival's speech of it.
    static std::string phraseText(int n);
    static std::vector<float> phraseSpeech(int n);

  private:
    DictovaSession session_;
    XTestKeyboard keyboard_;
    std::unique_ptr<PipeSpeaker> speaker_;
    std::unique_ptr<TextProbe> probe_;
    std::size_t logMark_ = 0;
};

}  // namespace dictova::testing
