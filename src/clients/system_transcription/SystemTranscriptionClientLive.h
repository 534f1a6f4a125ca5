#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "clients/system_transcription/SpeechAudioConverter.h"
#include "clients/system_transcription/SpeechPackReservations.h"
#include "clients/system_transcription/SpeechPackSource.h"
#include "clients/system_transcription/SystemTranscriptionClient.h"
#include "engines/sphinx/SphinxRecognizer.h"

namespace dictova {

// One recognition over 16 kHz mono samples, as the streaming session drives it: partial
// hypotheses while an utterance goes on, a final text when it ends and at finish().
class SpeechAnalysis {
  public:
    virtual ~SpeechAnalysis() = default;
    virtual std::vector<SphinxEvent> accept(std::span<const float> samples) = 0;
    virtual std::vector<SphinxEvent> finish() = 0;
};

// The system speech recogniser on PocketSphinx. Language packs are PocketSphinx model folders:
// the system's (/usr/share/pocketsphinx/model/<language>) and the user's, downloaded into
// "speech-packs/<locale>" of the data folder. Reservations are a small document beside them.
//
// One object serves the process. Its state sits behind one mutex; recognition, downloads and
// the waits of a stop run outside it. At most one streaming session runs: a worker thread
// takes the fed buffers in order, recognises them and hands every result to the session's
// partial-results stream.
class SystemTranscriptionClientLive
    : public std::enable_shared_from_this<SystemTranscriptionClientLive> {
  public:
    struct Environment {
        std::vector<std::filesystem::path> systemPackRoots;
        // The application's data folder; packs and reservations live in it. Throwing means
        // there is none: no user packs, and downloads and reservations fail.
        std::function<std::filesystem::path()> dataFolder;
        std::vector<SpeechPackSource> packSources;
        SpeechPackDownload download;
        int maximumReservedLocales = 5;
        // How a streaming session recognises; PocketSphinx when empty.
        std::function<std::unique_ptr<SpeechAnalysis>(const SphinxLanguagePack&)> startAnalysis;
    };

    static constexpr std::string_view packsFolderName = "speech-packs";

    // The system's packs, the application's data folder, the bundled pack list. Downloads fail
    // until the application gives a downloader (HubRepository::downloadFiles).
    static Environment defaultEnvironment();

    explicit SystemTranscriptionClientLive(Environment environment);
    ~SystemTranscriptionClientLive();
    SystemTranscriptionClientLive(const SystemTranscriptionClientLive&) = delete;
    SystemTranscriptionClientLive& operator=(const SystemTranscriptionClientLive&) = delete;

    // The live record over this object (which it keeps alive).
    SystemTranscriptionClient client();

    // The live record when some installed pack loads, else
    // SystemTranscriptionClient::unavailable().
    static SystemTranscriptionClient liveValue(Environment environment = defaultEnvironment());

    // Whether some installed pack loads in PocketSphinx; the loaded recogniser is kept for use.
    bool loadsAnyPack();

    std::vector<Locale> supportedLocales();
    std::vector<Locale> installedLocales();
    std::vector<SystemASRLocaleStatus> assetStatus(const std::vector<Locale>& locales);
    int maximumReservedLocales() const { return environment_.maximumReservedLocales; }
    std::vector<Locale> reservedLocales();
    void downloadAsset(const Locale& locale);
    void releaseAsset(const Locale& locale);
    std::string transcribeFile(const std::filesystem::path& file, const Locale& locale);
    SystemASRStreamingSession startStreaming(const Locale& locale, std::stop_token stop = {});
    void feedBuffer(AudioBuffer buffer);
    std::string stopStreaming();
    void cancelStreaming();
    std::optional<AudioFormat> bestAudioFormat(const Locale& locale);

    // The format every session takes: 16 kHz mono 16-bit.
    static AudioFormat recognizerFormat();

    // For tests: how many converters feeding has made, and whether a session runs.
    int convertersMade() const;
    bool hasActiveSession() const;

  private:
    struct Session;
    class RecognizerPool;
    struct InstalledPack {
        Locale locale;  // BCP 47 form
        SphinxLanguagePack pack;
        bool fromSystem = false;
    };

    std::vector<InstalledPack> installedPacks();
    std::optional<InstalledPack> installedPack(const Locale& locale);
    std::optional<std::filesystem::path> packsFolder(bool create);
    Shared<SpeechPackReservations> reservations();
    bool reserve(const Locale& locale);
    void resetSessionLocked();
    // The sessions handed out end through these: a session that is no longer the current one
    // is never mistaken for the one that replaced it.
    void feedSession(const std::shared_ptr<Session>& session, AudioBuffer buffer);
    std::string finishSession(const std::shared_ptr<Session>& session);
    void cancelSession(const std::shared_ptr<Session>& session);
    std::shared_ptr<Session> currentSession() const;
    // Ends a session taken out of `session_` and answers its text.
    std::string collect(const std::shared_ptr<Session>& session);
    void installPack(const SpeechPackSource& source);
    void checkLoadable(const InstalledPack& pack);

    Environment environment_;
    std::shared_ptr<RecognizerPool> pool_;
    std::mutex downloadMutex_;
    std::mutex checkedMutex_;
    std::set<std::filesystem::path> checkedPacks_;

    mutable std::mutex mutex_;
    std::shared_ptr<Session> session_;
    std::optional<SpeechAudioConverter> converter_;
    int convertersMade_ = 0;
    std::vector<std::shared_ptr<Session>> retired_;
};

}  // namespace dictova
