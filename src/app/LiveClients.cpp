/*
 * Each factory fills a set of options or callbacks with the real display, sound server, model
 * downloads and vendor addresses, then wraps the result in the client type the features use. The
 * callbacks run long after their factory has returned, so they hold copies of what they need.
 * Settings, addresses and probe results are fetched when a callback runs, not when the client is
 * built.
 */
#include "app/LiveClients.h"

#include "clients/clip_preparer/ParakeetClipPreparer.h"
#include "clients/key_event_monitor/KeyEventMonitorClientLive.h"
#include "clients/parakeet/ParakeetClientLive.h"
#include "clients/qwen3/Qwen3ClientLive.h"
#include "clients/speech_models/SpeechAudioFile.h"
#include "clients/streaming_transcription/StreamingTranscriptionClientLive.h"
#include "clients/system_transcription/SystemTranscriptionClientLive.h"
#include "engines/hub/HubRepository.h"
#include "features/shared/SharedKeys.h"
#include "platform/audio_probe/SoundServerProbe.h"
#include "platform/net/QtWebSocketTransport.h"
#include "platform/net/VendorEndpoints.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11KeyEventBackend.h"

namespace dictova {
namespace {

// One display probe serves two permissions, and `wantRawInput` picks which capability is judged. A
// connection problem is reported first, as the capabilities mean nothing without a display. A
// display with XInput2 raw events but no XTest gives {true, "XInput2 raw events"} for input
// monitoring and {false, "no XTest"} for accessibility.
PermissionProbeResult probeX11(const std::string& display, bool wantRawInput) {
    const X11DisplayProbe probe = probeX11Display(display);
    if (!probe.problem.empty()) {
        return {false, probe.problem};
    }
    if (wantRawInput) {
        const bool raw = probe.capabilities.rawInput;
        return {raw, raw ? "XInput2 raw events" : "no XInput2 raw events"};
    }
    const bool synthetic = probe.capabilities.syntheticInput;
    return {synthetic, synthetic ? "XTest" : "no XTest"};
}

}  // namespace

PermissionProbes livePermissionProbes(std::string display, std::string soundServer) {
    PermissionProbes probes;
    // Every call probes again, so a sound server that starts later is noticed without rebuilding
    // the probes.
    probes.microphone = [soundServer] {
        const SoundServerProbe probe = probeSoundServer(soundServer);
        return PermissionProbeResult{probe.connected, probe.detail};
    };
    probes.accessibility = [display] { return probeX11(display, false); };
    probes.inputMonitoring = [display] { return probeX11(display, true); };
    return probes;
}

KeyEventMonitorClient liveKeyEventMonitorClient(std::shared_ptr<MainExecutor> mainThread) {
    // Takes its own copy of `mainThread`, and must come before the std::move below, which leaves
    // the pointer null.
    auto backend = makeDesktopKeyEventBackend(mainThread);
    KeyEventMonitorClientLive::Options options;
    options.publishedPermissions = hotkeyPermissionState();
    return KeyEventMonitorClientLive::client(
        KeyEventMonitorClientLive::create(std::move(backend), std::move(mainThread), options));
}

TranscriptionClient liveTranscriptionClient() {
    // Both model families and their configurations share this one way to fetch files.
    const SpeechModelDownload download = [](const SpeechModelDownloadRequest& request) {
        HubRepository::downloadFiles(request.repository, request.files, request.folder);
    };
    // Turns either client type into the common LocalModelClient; they need no shared base, since
    // the generic lambda is compiled once for each. The callbacks are matched to the members by
    // position, so their order must follow the struct, and each holds its own copy of the client.
    auto family = [](auto client) {
        return LocalModelClient{
            [client](const std::string& name) { return client.isModelAvailable(name); },
            [client](const std::string& name, const ProgressCallback& progress) {
                client.ensureLoaded(name, progress);
            },
            [client](const std::filesystem::path& file,
                     const std::optional<std::string>& language) {
                // Parakeet's transcribe takes no language, so the choice is dropped for it. The
                // test has to be made at compile time: with a plain `if`, both calls would have to
                // compile for both clients.
                if constexpr (std::is_same_v<decltype(client), ParakeetClient>) {
                    (void)language;
                    return client.transcribe(file);
                } else {
                    return client.transcribe(file, language);
                }
            },
            [client](const std::string& name) { client.deleteCache(name); },
            [client](const std::string& name) { return client.damagedFiles(name); },
        };
    };
    // Starts from the defaults, so a field not assigned below keeps its default value.
    auto configuration = TranscriptionClientLive::defaultConfiguration();
    ParakeetClientLive::Configuration parakeet;
    parakeet.download = download;
    configuration.parakeet = family(ParakeetClientLive::make(std::move(parakeet)));
    Qwen3ClientLive::Configuration qwen3;
    qwen3.backend.download = download;
    configuration.qwen3 = family(Qwen3ClientLive::make(std::move(qwen3)));
    configuration.prepareClip = [](const std::filesystem::path& recording, const Logger& logger,
                                   double minimumDuration) {
        const auto prepared = ParakeetClipPreparer::prepareClip(recording, logger, minimumDuration);
        return PreparedClip{prepared.url, prepared.cleanupURL};
    };
    configuration.readAudio = [](const std::filesystem::path& file) {
        return SpeechAudioFile::readMono16k(file);
    };
    // Read on each call, so a model chosen later in the settings is seen by the client already
    // built.
    configuration.selectedModelRepo = [] { return dictovaSettings().get().selectedModelRepo; };
    return TranscriptionClientLive::client(
        std::make_shared<TranscriptionClientLive>(std::move(configuration)));
}

SystemTranscriptionClient liveSystemTranscriptionClient() {
    auto environment = SystemTranscriptionClientLive::defaultEnvironment();
    // Speech packs come through the same repository download as the models above, with the source
    // naming the repository and its files.
    environment.download = [](const SpeechPackSource& source, const std::filesystem::path& folder) {
        HubRepository::downloadFiles(source.repository, source.files, folder);
    };
    return SystemTranscriptionClientLive::liveValue(std::move(environment));
}

StreamingTranscriptionClient liveStreamingTranscriptionClient() {
    // The opener keeps the transport's network thread for as long as a service may need it.
    const WebSocketOpener opener = QtWebSocketTransport().opener();
    // One clock and one opener are shared by both vendors' environments.
    const auto clock = std::make_shared<ContinuousClock>();
    // Capturing by reference is enough for this helper, which is only called before the function
    // returns. The address callback inside it lives on in the service, so it copies `vendor`.
    auto environment = [&](VendorEndpoints::Vendor vendor) {
        return RealtimeServiceEnvironment{
            opener, [vendor] { return VendorEndpoints::webSocketBaseURL(vendor); }, clock};
    };
    return StreamingTranscriptionClientLive::client(
        std::make_shared<StreamingTranscriptionClientLive>(
            StreamingTranscriptionClientLive::services(
                environment(VendorEndpoints::Vendor::elevenLabs),
                environment(VendorEndpoints::Vendor::mistral))));
}

}  // namespace dictova
