#pragma once

#include <functional>
#include <memory>
#include <string>

#include "arch/AsyncStream.h"
#include "core/audio/AudioBuffer.h"

namespace dictova {

// What a started streaming session hands back. `partialResults` carries the text of every
// result as it comes (volatile hypotheses while an utterance goes on, then its final text),
// one result's text per element; it ends when the session ends, whether it stopped, failed or
// was replaced. `audioFormat` is what the recogniser takes: buffers fed in it need no
// conversion. `feed`, `finish` and `cancel` act on this session alone, whatever runs by then:
// `feed` hands it a recorded buffer (and throws SystemASRError::Code::noActiveSession once it
// ended or was replaced), `finish` ends it and answers its final text ("" once it was
// cancelled or replaced), `cancel` ends it without recognising what it still holds (also
// while a `finish` recognises it).
struct SystemASRStreamingSession {
    std::shared_ptr<AsyncStream<std::string>> partialResults;
    AudioFormat audioFormat;
    std::function<void(AudioBuffer)> feed = [](AudioBuffer) {};
    std::function<std::string()> finish = [] { return std::string(); };
    std::function<void()> cancel = [] {};
};

}  // namespace dictova
