#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "arch/AsyncStream.h"
#include "arch/DependencyKeys.h"
#include "arch/Operation.h"
#include "core/audio/AudioBuffer.h"
#include "core/catalog/CloudTranscriptionVendor.h"
#include "core/records/RealtimeASREvent.h"

namespace dictova {

using RealtimeASREventStream = AsyncStream<RealtimeASREvent>;

// A realtime cloud transcription session: audio goes up buffer by buffer while the user
// speaks, and partial and committed text comes back as events. One session at a time.
struct StreamingTranscriptionClient {
    static constexpr std::string_view key = DependencyKeys::streamingTranscription;

    // Opens a session and answers its events, which also name the session for commit and
    // disconnect; fails with the vendor's error when it cannot connect. A stop request ends a
    // connect still waiting for the service (it then fails) and keeps it from replacing the
    // session of a later start.
    Operation<std::shared_ptr<RealtimeASREventStream>(
        CloudTranscriptionVendor vendor, const std::string& apiKey, const std::string& model,
        const std::optional<std::string>& language, std::stop_token stop)>
        startSession{"StreamingTranscriptionClient.startSession"};
    // Sends one buffer in its own format to the service of `session`; the client converts it
    // for the service. A buffer of a session a later start replaced is dropped.
    Operation<void(const AudioBuffer& buffer,
                   const std::shared_ptr<RealtimeASREventStream>& session)>
        sendAudioBuffer{"StreamingTranscriptionClient.sendAudioBuffer"};
    // Tells the service of `session` that no more audio follows; it answers with committed
    // text. Like disconnect, it does nothing once a later start replaced that session, and
    // acts on the current session when `session` is null.
    Operation<void(const std::shared_ptr<RealtimeASREventStream>& session)> commit{
        "StreamingTranscriptionClient.commit"};
    Operation<void(const std::shared_ptr<RealtimeASREventStream>& session)> disconnect{
        "StreamingTranscriptionClient.disconnect"};
    // Whether the current session's service holds a socket; false without a session.
    Operation<bool()> isConnected{"StreamingTranscriptionClient.isConnected", false};

    static StreamingTranscriptionClient testValue() { return {}; }
};

}  // namespace dictova
