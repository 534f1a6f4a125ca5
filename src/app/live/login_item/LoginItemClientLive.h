#pragma once

#include "clients/login_item/LoginItemClient.h"

namespace dictova {

// The autostart entry "com.dictova.macos.desktop" that starts this program.
LoginItemClient liveLoginItemClient();

}  // namespace dictova
