#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "arch/AsyncStream.h"
#include "core/records/RealtimeASREvent.h"

namespace dictova {

// A vendor's realtime transcription service, for one session. The streaming client reads
// `events()`, calls `connect` once, `sendAudio` for every converted buffer, `sendAudio("",
// true)` at the end of speech, and `disconnect`. Every operation may be called from any thread
// and blocks only its caller; several `sendAudio` calls may be in flight at once, up to the
// service's own bound, beyond which audio is dropped.
class RealtimeASRProvider {
  public:
    virtual ~RealtimeASRProvider() = default;

    // Opens the vendor's session; throws RealtimeASRError when it cannot. `languageCode` is
    // absent when no language is set.
    virtual void connect(const std::string& apiKey, const std::string& model,
                         const std::optional<std::string>& languageCode,
                         const std::string& audioFormat) = 0;
    // One chunk of audio (commit false), or the end of speech (empty audio, commit true).
    // Without an open socket it does nothing. A failed audio send is thrown.
    virtual void sendAudio(std::string_view audio, bool commit) = 0;
    // Stops the service's threads and closes the socket with the normal-closure code; never
    // throws. Nothing more arrives on `events()` afterwards.
    virtual void disconnect() = 0;
    // Ends a connect still waiting for the service's answer (it then fails) and any later
    // one; returns at once, from any thread. The socket is left for disconnect().
    virtual void cancelConnect() {}
    // Made once with the service and never finished: its reader stops by cancelling.
    virtual std::shared_ptr<AsyncStream<RealtimeASREvent>> events() const = 0;
    // True from the moment `connect` made the socket until `disconnect`, also after the
    // connection failed (the failure arrives as events).
    virtual bool isConnected() const = 0;
};

}  // namespace dictova
