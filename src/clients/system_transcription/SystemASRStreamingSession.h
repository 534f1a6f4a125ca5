#pragma once

#include <memory>
#include <string>

#include "arch/AsyncStream.h"
#include "core/audio/AudioBuffer.h"

namespace dictova {

// What a started streaming session hands back. `partialResults` carries the text of every
// result as it comes (volatile hypotheses while an utterance goes on, then its final text),
// one result's text per element; it ends when the session ends, whether it stopped, failed or
// was replaced. `audioFormat` is what the recogniser takes: buffers fed in it need no
// conversion.
struct SystemASRStreamingSession {
    std::shared_ptr<AsyncStream<std::string>> partialResults;
    AudioFormat audioFormat;
};

}  // namespace dictova
