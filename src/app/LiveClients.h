// The live values of the clients that stand on the desktop's platform layers, assembled here
// where the application wires its dependencies, so that clients and platform layers never
// include each other.
#pragma once

#include <memory>
#include <string>

#include "arch/MainExecutor.h"
#include "clients/key_event_monitor/KeyEventMonitorClient.h"
#include "clients/permission/PermissionClientLive.h"
#include "clients/streaming_transcription/StreamingTranscriptionClient.h"
#include "clients/system_transcription/SystemTranscriptionClient.h"
#include "clients/transcription/TranscriptionClientLive.h"

namespace dictova {

// The grants as the desktop gives them: the X display named by `display` (empty: $DISPLAY)
// for accessibility (XTest) and input monitoring (XInput2 raw events), the sound server named
// by `soundServer` (empty: the default one) for the microphone. Each call asks afresh.
PermissionProbes livePermissionProbes(std::string display = "", std::string soundServer = "");

// One key-event monitor on this session's backend (X11 when a display can be opened, an inert
// one otherwise), fed on `mainThread`, the application's main loop.
KeyEventMonitorClient liveKeyEventMonitorClient(std::shared_ptr<MainExecutor> mainThread);

// The one transcription hub of the program: the Parakeet and Qwen3 clients with the model
// hub's downloads, short clips padded, recordings read through libsndfile, the repository
// setting read from the shared settings. Call once and register the result: every feature
// must reach the same hub.
TranscriptionClient liveTranscriptionClient();
// The system speech recogniser: PocketSphinx over the system's language packs and those in the
// data folder, new packs fetched file by file from the model hub. The unavailable value when no
// pack loads.
SystemTranscriptionClient liveSystemTranscriptionClient();
// Realtime cloud sessions with ElevenLabs and Mistral over WebSockets on a network thread of
// their own, at the vendor addresses in force (each overridable for tests). Needs the
// application object before the first session starts.
StreamingTranscriptionClient liveStreamingTranscriptionClient();

}  // namespace dictova
