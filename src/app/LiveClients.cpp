#include "app/LiveClients.h"

#include "clients/key_event_monitor/KeyEventMonitorClientLive.h"
#include "clients/system_transcription/SystemTranscriptionClientLive.h"
#include "features/shared/SharedKeys.h"
#include "platform/audio_probe/SoundServerProbe.h"
#include "platform/net/ModelHubFileDownload.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11KeyEventBackend.h"

namespace dictova {
namespace {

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
    probes.microphone = [soundServer] {
        const SoundServerProbe probe = probeSoundServer(soundServer);
        return PermissionProbeResult{probe.connected, probe.detail};
    };
    probes.accessibility = [display] { return probeX11(display, false); };
    probes.inputMonitoring = [display] { return probeX11(display, true); };
    return probes;
}

KeyEventMonitorClient liveKeyEventMonitorClient(std::shared_ptr<MainExecutor> mainThread) {
    auto backend = makeDesktopKeyEventBackend(mainThread);
    KeyEventMonitorClientLive::Options options;
    options.publishedPermissions = hotkeyPermissionState();
    return KeyEventMonitorClientLive::client(
        KeyEventMonitorClientLive::create(std::move(backend), std::move(mainThread), options));
}

TranscriptionClient liveTranscriptionClient(LocalModelClient parakeet, LocalModelClient qwen3) {
    auto configuration = TranscriptionClientLive::defaultConfiguration();
    if (parakeet.ensureLoaded) {
        configuration.parakeet = std::move(parakeet);
    }
    if (qwen3.ensureLoaded) {
        configuration.qwen3 = std::move(qwen3);
    }
    configuration.selectedModelRepo = [] { return dictovaSettings().get().selectedModelRepo; };
    return TranscriptionClientLive::client(
        std::make_shared<TranscriptionClientLive>(std::move(configuration)));
}

SystemTranscriptionClient liveSystemTranscriptionClient() {
    auto environment = SystemTranscriptionClientLive::defaultEnvironment();
    environment.download = [](const SpeechPackSource& source, const std::filesystem::path& folder) {
        net::downloadModelHubFiles(source.repository, source.files, folder);
    };
    return SystemTranscriptionClientLive::liveValue(std::move(environment));
}

}  // namespace dictova
