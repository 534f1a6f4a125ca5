/*
 * Fills one Dependencies value with the live clients. The constructor starts from
 * Dependencies::live() and sets client after client through a reference to the member, so the
 * finished set is in place when it returns. Clients backed by an object with a lifetime of its own
 * take it from Owned or permissions_, while the others come straight from factory functions.
 * Recorder, sounds and pasteboard share one settings handle.
 */
#include "app/AppDependencies.h"

#include <utility>

#include "app/LiveClients.h"
#include "app/live/ai_enhance/AIEnhanceClientLive.h"
#include "app/live/cloud_transcription/CloudTranscriptionClientLive.h"
#include "app/live/application_state/ApplicationStateClientLive.h"
#include "app/live/audio_player/AudioPlayerClientLive.h"
#include "app/live/file_manager/FileManagerClientLive.h"
#include "app/live/frontmost_application/FrontmostApplicationClientLive.h"
#include "app/live/keychain/KeychainClientLive.h"
#include "app/live/local_llm_download/LocalLLMDownloadClientLive.h"
#include "app/live/login_item/LoginItemClientLive.h"
#include "app/live/recording/RecordingClientLive.h"
#include "app/live/sleep_management/SleepManagementClientLive.h"
#include "app/live/sound_effects/SoundEffectsClientLive.h"
#include "clients/apple_intelligence/AppleIntelligenceClientLive.h"
#include "clients/application_terminator/ApplicationTerminatorClient.h"
#include "clients/local_llm/LocalLLMClientLive.h"
#include "clients/pasteboard/PasteboardClientLive.h"
#include "clients/transcript_persistence/TranscriptPersistenceClientLive.h"
#include "features/shared/SharedKeys.h"
#include "platform/x11/X11PasteboardBackend.h"
#include "ui/common/Localization.h"

namespace dictova {

// Defined here so that the header needs none of the live client headers. The pasteboard is a
// shared_ptr because its client is made from the shared pointer itself, not through a member call
// as with the recorder.
struct AppDependencies::Owned {
    std::unique_ptr<RecordingClientLive> recorder;
    std::unique_ptr<SoundEffectsClientLive> sounds;
    std::unique_ptr<AudioPlayerClientLive> audioPlayer;
    std::shared_ptr<PasteboardClientLive> pasteboard;
    TranscriptPersistenceClientLive persistence;
};

AppDependencies::AppDependencies(Options options)
    : owned_(std::make_unique<Owned>()), dependencies_(Dependencies::live()) {
    Dependencies& d = dependencies_;
    const Shared<DictovaSettings> settings = dictovaSettings();
    // Holds the shared handle and asks it on every call, so a changed setting is seen without
    // building the client again.
    const auto readSettings = [settings] { return settings.get(); };

    d.set(options.appEvents);
    ApplicationTerminatorClient terminator;
    terminator.terminate = options.terminate;
    d.set(terminator);

    d.set(liveKeyEventMonitorClient(options.mainThread));
    permissions_ = PermissionClientLive::create(livePermissionProbes(), options.showPermissionHelp);
    d.set(PermissionClientLive::client(permissions_));

    RecordingClientLive::Options recorder;
    recorder.settings = readSettings;
    owned_->recorder = std::make_unique<RecordingClientLive>(std::move(recorder));
    d.set(owned_->recorder->client());

    SoundEffectsClientLive::Options sounds;
    sounds.settings = readSettings;
    owned_->sounds = std::make_unique<SoundEffectsClientLive>(std::move(sounds));
    d.set(owned_->sounds->client());

    owned_->audioPlayer = std::make_unique<AudioPlayerClientLive>();
    d.set(owned_->audioPlayer->client());

    owned_->pasteboard = PasteboardClientLive::create(makeDesktopPasteboardBackend(), settings);
    d.set(PasteboardClientLive::client(owned_->pasteboard));

    d.set(SleepManagementClientLive::client());
    d.set(owned_->persistence.client());
    d.set(frontmostApplicationClientLive());
    d.set(KeychainClientLive::client());
    d.set(liveSystemTranscriptionClient());
    d.set(liveStreamingTranscriptionClient());
    d.set(liveFileManagerClient());
    d.set(liveLoginItemClient());
    d.set(liveApplicationStateClient());
    d.set(localLLMDownloadClientLive());
    // The texts features compose follow the interface language as the windows do.
    d.set(InterfaceTexts{[](std::string_view english) {
        // The length is passed along because a string_view need not end in a NUL. The translation
        // is looked up at each call, not once at start-up.
        return localized(QString::fromUtf8(english.data(), static_cast<qsizetype>(english.size())))
            .toStdString();
    }});

    d.set(liveTranscriptionClient());
    d.set(AIEnhanceClientLive::liveValue());
    d.set(CloudTranscriptionClientLive::liveValue());
    d.set(LocalLLMClientLive::liveValue());
    d.set(AppleIntelligenceClientLive::liveValue());
}

// Defaulted here, where Owned is complete, since unique_ptr needs the full type to delete it.
// Members go in reverse order of declaration: the clients in dependencies_ first, then
// permissions_, then the objects in owned_, so the clients are gone before what stands behind
// them.
AppDependencies::~AppDependencies() = default;

}  // namespace dictova
