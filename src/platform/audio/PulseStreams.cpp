/*
 * Small helpers around PulseAudio streams: creating one for playback, waiting for it to connect,
 * and ending it. Failures carry the connection's last error as a PulseError.
 */
#include "platform/audio/PulseStreams.h"

#include <pulse/proplist.h>
#include <pulse/thread-mainloop.h>

namespace dictova {

void forgetOperation(pa_operation* operation) {
    // Dropping the reference does not cancel the operation; it still runs on the server.
    if (operation != nullptr) {
        pa_operation_unref(operation);
    }
}

pa_stream* newPlaybackStream(const PulseConnection& pulse, const std::string& name,
                             const pa_sample_spec& spec, const char* role) {
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, role);
    pa_stream* stream =
        pa_stream_new_with_proplist(pulse.context(), name.c_str(), &spec, nullptr, properties);
    // The stream keeps its own copy of the properties, so the list is freed whether or not
    // creation worked.
    pa_proplist_free(properties);
    if (stream == nullptr) {
        throw PulseError("Could not create a playback stream: " + pulse.lastError());
    }
    return stream;
}

void waitUntilReady(const PulseConnection& pulse, pa_stream* stream, const std::string& failure) {
    for (;;) {
        const auto state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) {
            return;
        }
        if (!PA_STREAM_IS_GOOD(state)) {
            throw PulseError(failure + pulse.lastError());
        }
        // Waiting releases the lock so that the main loop can run, and takes it again before
        // returning. Any signal on this loop ends the wait, so the state is read anew each time.
        pa_threaded_mainloop_wait(pulse.mainloop());
    }
}

void disconnectIfConnected(pa_stream* stream) {
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        pa_stream_disconnect(stream);
    }
}

}  // namespace dictova
