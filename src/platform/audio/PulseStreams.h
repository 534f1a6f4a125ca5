// What our recording and playback streams share. Every call here is made with the
// connection's lock held, from outside its main loop thread.
#pragma once

#include <pulse/operation.h>
#include <pulse/sample.h>
#include <pulse/stream.h>

#include <string>

#include "platform/audio/PulseConnection.h"

namespace dictova {

// We never wait for these operations' answers.
void forgetOperation(pa_operation* operation);

// A playback stream tagged with its media role ("event", "music"), so the desktop's mixer
// can tell feedback sounds from recordings. Throws PulseError.
pa_stream* newPlaybackStream(const PulseConnection& pulse, const std::string& name,
                             const pa_sample_spec& spec, const char* role);

// Waits until a connecting stream is ready; throws PulseError(failure + the server's reason)
// when it fails instead. The stream's state callback must signal the main loop.
void waitUntilReady(const PulseConnection& pulse, pa_stream* stream, const std::string& failure);

// Disconnects the stream unless the server has already ended it.
void disconnectIfConnected(pa_stream* stream);

}  // namespace dictova
