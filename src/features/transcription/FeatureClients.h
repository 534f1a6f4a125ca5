// The records the dictation feature reaches its clients through.
#pragma once

#include "clients/application_terminator/ApplicationTerminatorClient.h"
#include "clients/frontmost_application/FrontmostApplicationClient.h"
#include "clients/key_event_monitor/KeyEventMonitorClient.h"
#include "clients/keychain/KeychainClient.h"
#include "clients/recording/RecordingClient.h"
#include "clients/sleep_management/SleepManagementClient.h"
#include "clients/sound_effects/SoundEffectsClient.h"
#include "clients/streaming_transcription/StreamingTranscriptionClient.h"
#include "clients/system_transcription/SystemTranscriptionClient.h"
#include "clients/transcript_persistence/TranscriptPersistenceClient.h"
#include "features/transcription/PendingClients.h"

namespace dictova::dictation {

using TranscriptionClient = pending::TranscriptionClient;
using PasteboardClient = pending::PasteboardClient;
using LocalLLMClient = pending::LocalLLMClient;
using AIEnhanceClient = pending::AIEnhanceClient;
using AppleIntelligenceClient = pending::AppleIntelligenceClient;
using CloudTranscriptionClient = pending::CloudTranscriptionClient;
using CloudTranscriptionError = pending::CloudTranscriptionError;
using LocalStreamingEvent = pending::LocalStreamingEvent;
using LocalStreamingStopResult = pending::LocalStreamingStopResult;
using TailContext = pending::TailContext;
using LocalStreamingEventStream = pending::LocalStreamingEventStream;

}  // namespace dictova::dictation
