#pragma once

#include <memory>
#include <optional>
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

    // Opens a session; fails with the vendor's error when it cannot connect.
    Operation<std::shared_ptr<RealtimeASREventStream>(
        CloudTranscriptionVendor vendor, const std::string& apiKey, const std::string& model,
        const std::optional<std::string>& language)>
        startSession{"StreamingTranscriptionClient.startSession"};
    // Sends one buffer in its own format; the client converts it for the service.
    Operation<void(const AudioBuffer& buffer)> sendAudioBuffer{
        "StreamingTranscriptionClient.sendAudioBuffer"};
    // Tells the service that no more audio follows; it answers with committed text.
    Operation<void()> commit{"StreamingTranscriptionClient.commit"};
    Operation<void()> disconnect{"StreamingTranscriptionClient.disconnect"};
    // Whether the current session's service holds a socket; false without a session.
    Operation<bool()> isConnected{"StreamingTranscriptionClient.isConnected", false};

    static StreamingTranscriptionClient testValue() { return {}; }
};

}  // namespace dictova
