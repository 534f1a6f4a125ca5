#pragma once

#include "clients/app_events/AppEventsClient.h"

namespace dictova {

// Notifications delivered on the process's main executor to the observers registered in this
// process; the application state is Qt's (a QGuiApplication must exist for it to be active).
AppEventsClient liveAppEventsClient();

}  // namespace dictova
