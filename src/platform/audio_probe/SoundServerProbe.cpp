/*
 * Tries a connection to the sound server and reports how it went. It drives a PulseAudio main loop
 * of its own on the calling thread, so the call blocks until the server answers, an error occurs
 * or the time is up. Context and loop are released on each path that created them.
 */
#include "platform/audio_probe/SoundServerProbe.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>

#include <chrono>
#include <thread>

namespace dictova {

SoundServerProbe probeSoundServer(const std::string& server) {
    pa_mainloop* loop = pa_mainloop_new();
    if (loop == nullptr) {
        return {false, "no main loop"};
    }
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Dictova");
    SoundServerProbe result{false, "no context"};
    if (context != nullptr) {
        if (pa_context_connect(context, server.empty() ? nullptr : server.c_str(),
                               PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            result.detail = pa_strerror(pa_context_errno(context));
        } else {
            // The steady clock keeps the limit at three seconds even when the system time is
            // changed.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            // Set in advance: it stands if the loop runs out without reaching one of the breaks.
            result.detail = "timed out";
            while (std::chrono::steady_clock::now() < deadline) {
                const pa_context_state_t state = pa_context_get_state(context);
                if (state == PA_CONTEXT_READY) {
                    result = {true, "connected"};
                    break;
                }
                if (!PA_CONTEXT_IS_GOOD(state)) {
                    result.detail = pa_strerror(pa_context_errno(context));
                    break;
                }
                // The 0 asks for a pass that does not block; a blocking one could sleep past the
                // deadline when the server stays silent.
                const int dispatched = pa_mainloop_iterate(loop, 0, nullptr);
                if (dispatched < 0) {
                    result.detail = "the sound server's event loop failed";
                    break;
                }
                // Nothing was due, so a short nap keeps the loop from using a full core. After
                // real work the next pass follows at once.
                if (dispatched == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
            pa_context_disconnect(context);
        }
        // The context uses the loop's API, so it is let go before the loop is freed.
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return result;
}

}  // namespace dictova
