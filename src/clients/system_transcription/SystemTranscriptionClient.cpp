/*
 * Builds the two clients that need no engine: one with its operations left as the header declares
 * them, one that answers for a machine without a recogniser.
 */
#include "clients/system_transcription/SystemTranscriptionClient.h"

namespace dictova {

SystemTranscriptionClient SystemTranscriptionClient::testValue() {
    return {};
}

SystemTranscriptionClient SystemTranscriptionClient::unavailable() {
    using Code = SystemASRError::Code;
    SystemTranscriptionClient client;
    client.isAvailable = [] { return false; };
    client.engineType = [] { return SystemASREngineType::unavailable; };
    client.supportedLocales = [] { return std::vector<Locale>{}; };
    client.installedLocales = [] { return std::vector<Locale>{}; };
    client.reservedLocales = [] { return std::vector<Locale>{}; };
    // Zero agrees with the empty reserved list: no locale can be held.
    client.maximumReservedLocales = [] { return 0; };
    client.bestAudioFormat = [](const Locale&) { return std::optional<AudioFormat>{}; };
    // Throws for an empty list of locales too, so a caller checks isAvailable first or catches.
    client.assetStatus = [](const std::vector<Locale>&) -> std::vector<SystemASRLocaleStatus> {
        throw SystemASRError(Code::unavailable);
    };
    client.downloadAsset = [](const Locale&) { throw SystemASRError(Code::unavailable); };
    client.releaseAsset = [](const Locale&) { throw SystemASRError(Code::unavailable); };
    client.transcribeFile = [](const std::filesystem::path&, const Locale&) -> std::string {
        throw SystemASRError(Code::unavailable);
    };
    client.startStreaming = [](const Locale&, std::stop_token) -> SystemASRStreamingSession {
        throw SystemASRError(Code::unavailable);
    };
    client.feedBuffer = [](AudioBuffer) { throw SystemASRError(Code::unavailable); };
    client.stopStreaming = []() -> std::string { throw SystemASRError(Code::unavailable); };
    // Does nothing instead of throwing: startStreaming fails here, so there is no session to end
    // and a caller may cancel without a catch.
    client.cancelStreaming = [] {};
    return client;
}

}  // namespace dictova
