#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arch/DependencyKeys.h"
#include "arch/Operation.h"
#include "clients/system_transcription/SystemASRAssetStatus.h"
#include "clients/system_transcription/SystemASREngineType.h"
#include "clients/system_transcription/SystemASRError.h"
#include "clients/system_transcription/SystemASRStreamingSession.h"
#include "core/audio/AudioBuffer.h"
#include "core/values/Locale.h"

namespace dictova {

using SystemASRLocaleStatus = std::pair<Locale, SystemASRAssetStatus>;

// The door to the system speech recogniser and its language packs. Every operation may be
// called from any thread; all but isAvailable and engineType may block (they read the disk,
// download or recognise), so callers run them off the main thread. Failures are thrown:
// SystemASRError for the client's own, the engine's and the file system's errors unchanged.
struct SystemTranscriptionClient {
    static constexpr std::string_view key = DependencyKeys::systemTranscription;

    Operation<bool()> isAvailable{"SystemTranscriptionClient.isAvailable", false};
    Operation<SystemASREngineType()> engineType{"SystemTranscriptionClient.engineType",
                                                SystemASREngineType::unavailable};
    // Locales a pack exists for (installed or downloadable), and those installed.
    Operation<std::vector<Locale>()> supportedLocales{"SystemTranscriptionClient.supportedLocales"};
    Operation<std::vector<Locale>()> installedLocales{"SystemTranscriptionClient.installedLocales"};
    // One pair per given locale, in order, duplicates included; compared by BCP 47 identifier.
    Operation<std::vector<SystemASRLocaleStatus>(const std::vector<Locale>&)> assetStatus{
        "SystemTranscriptionClient.assetStatus"};
    // Reserves the locale, then installs its pack unless one is there already.
    Operation<void(const Locale&)> downloadAsset{"SystemTranscriptionClient.downloadAsset"};
    Operation<void(const Locale&)> releaseAsset{"SystemTranscriptionClient.releaseAsset"};
    Operation<int()> maximumReservedLocales{"SystemTranscriptionClient.maximumReservedLocales", 0};
    Operation<std::vector<Locale>()> reservedLocales{"SystemTranscriptionClient.reservedLocales"};
    // Recognises a whole recording (any format libsndfile reads).
    Operation<std::string(const std::filesystem::path&, const Locale&)> transcribeFile{
        "SystemTranscriptionClient.transcribeFile"};
    // At most one session runs: starting one discards the one before, and its text. A start
    // whose stop was requested before it took the running session's place ends nothing and
    // throws: an abandoned start never ends the session of a start made after it.
    Operation<SystemASRStreamingSession(const Locale&, std::stop_token)> startStreaming{
        "SystemTranscriptionClient.startStreaming"};
    Operation<void(AudioBuffer)> feedBuffer{"SystemTranscriptionClient.feedBuffer"};
    // Ends the session and answers its final text; "" when none runs.
    Operation<std::string()> stopStreaming{"SystemTranscriptionClient.stopStreaming"};
    // Ends the session at once without recognising what it still holds (an abandoned
    // dictation wants no text); nothing when none runs.
    Operation<void()> cancelStreaming{"SystemTranscriptionClient.cancelStreaming"};
    Operation<std::optional<AudioFormat>(const Locale&)> bestAudioFormat{
        "SystemTranscriptionClient.bestAudioFormat"};

    // Every operation unimplemented.
    static SystemTranscriptionClient testValue();
    // No recogniser on this machine: not available, empty lists, and every operation that can
    // fail throws SystemASRError::Code::unavailable.
    static SystemTranscriptionClient unavailable();
};

}  // namespace dictova
