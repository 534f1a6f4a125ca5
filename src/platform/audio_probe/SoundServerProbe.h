// Whether the sound server accepts a connection from us: what the microphone grant means on a
// Linux desktop, where no prompt exists.
#pragma once

#include <string>

namespace dictova {

struct SoundServerProbe {
    bool connected = false;
    // "connected", or why not (the sound server's own error text, "timed out").
    std::string detail;
};

// Connects to the server named by `server` (empty: the default one) without starting one, waits
// at most three seconds for it to answer, and disconnects.
SoundServerProbe probeSoundServer(const std::string& server);

}  // namespace dictova
