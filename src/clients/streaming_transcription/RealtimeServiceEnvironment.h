#pragma once

#include <functional>
#include <memory>
#include <string>

#include "arch/Clock.h"
#include "core/net/WebSocketConnection.h"

namespace dictova {

// What a realtime service needs from outside: a way to open sockets, the vendor's base
// address ("wss://host", no trailing "/"; read at every connect so a test can redirect it),
// and the clock its timers sleep on.
struct RealtimeServiceEnvironment {
    WebSocketOpener openSocket;
    std::function<std::string()> baseURL;
    std::shared_ptr<Clock> clock;
};

}  // namespace dictova
